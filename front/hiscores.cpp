#include "front/hiscores.h"

#include "game/pit.h"
#include "platform/platform.h"
#include "platform/scancodes.h"
#include "present/frame.h"
#include "present/stars.h"
#include "present/text.h"
#include "shell/resources.h"
#include "shell/settings.h"
#include "shell/sound.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int MODES = 3;
constexpr int RECORD_SIZE = 12;
constexpr mode_t NEW_FILE_MODE = S_IRUSR | S_IWUSR;

using HiScoreTable = std::array<std::array<HiScore, HISCORE_ROWS>, MODES>;
using FileImage = std::array<unsigned char, HISCORE_FILE_SIZE>;

constexpr HiScoreTable built_in_table() {
    HiScoreTable t{};
    constexpr int scores[HISCORE_ROWS] = {500, 250, 200, 150, 100};
    for (auto& mode : t)
        for (int r = 0; r < HISCORE_ROWS; ++r) {
            mode[r].score = scores[r];
            mode[r].level = HISCORE_ROWS - r;
            mode[r].initials[0] = 'X';
            mode[r].initials[1] = '.';
            mode[r].initials[2] = 'Y';
            mode[r].initials[3] = 0;
        }
    return t;
}

bool entry_active = false;

void put_le32(unsigned char* at, int32_t value) {
    const uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(v >> (8 * i));
}

int32_t get_le32(const unsigned char* at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(at[i]) << (8 * i);
    return static_cast<int32_t>(v);
}

// The table as the file holds it: mode 0 rows 0-4, then modes 1 and 2.
FileImage encode_table() {
    FileImage image{};
    unsigned char* at = image.data();
    for (const auto& mode : high_scores)
        for (const HiScore& row : mode) {
            put_le32(at, row.score);
            put_le32(at + 4, row.level);
            std::memcpy(at + 8, row.initials, 4);
            at += RECORD_SIZE;
        }
    return image;
}

void decode_table(const FileImage& image) {
    const unsigned char* at = image.data();
    for (auto& mode : high_scores)
        for (HiScore& row : mode) {
            row.score = get_le32(at);
            row.level = get_le32(at + 4);
            std::memcpy(row.initials, at + 8, 4);
            at += RECORD_SIZE;
        }
}

// Reads up to `size` bytes; the count read, stopping early at the end of the
// file or at an error.
size_t read_some(int fd, unsigned char* to, size_t size) {
    size_t got = 0;
    while (got < size) {
        const ssize_t n = read(fd, to + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += size_t(n);
    }
    return got;
}

bool write_all(int fd, const unsigned char* from, size_t size) {
    size_t put = 0;
    while (put < size) {
        const ssize_t n = write(fd, from + put, size - put);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        put += size_t(n);
    }
    return true;
}

// The rename has to reach the disk too, or a crash can bring the old file back.
void sync_current_directory() {
    const int dir = open(".", O_RDONLY | O_DIRECTORY);
    if (dir < 0) return;
    fsync(dir);
    close(dir);
}

void draw_entry_rows(int new_row) {
    char text[64];
    for (int j = 0; j < HISCORE_ROWS; ++j) {
        const HiScore& row = high_scores[settings.game_mode][j];
        char initials[4];
        initials_text(row, initials);
        std::snprintf(text, sizeof text, "%d  %-3s  %3d  %7d", j + 1, initials, row.level,
                      row.score);
        textout_centre(back_buffer, game_font, text, W / 2, 150 + 8 * j, j == new_row ? 1 : 3);
    }
}

} // namespace

HiScoreTable high_scores = built_in_table();

const char initials_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVXYZ. ~<>";

void reset_high_scores() { high_scores = built_in_table(); }

void load_high_scores() {
    const int fd = open(HISCORE_FILE, O_RDONLY);
    if (fd < 0) return; // no file: the built-in table stands
    // A short file replaces only the bytes it holds, a cut record included:
    // lay the file over the table's own image and decode the whole.
    FileImage image = encode_table();
    FileImage from_file{};
    const size_t got = read_some(fd, from_file.data(), from_file.size());
    close(fd);
    std::memcpy(image.data(), from_file.data(), got);
    decode_table(image);
}

void save_high_scores() {
    // Write a whole new file beside the old one and rename it over, so that a
    // crash or a full disk leaves the old scores rather than a cut file.
    const FileImage image = encode_table();

    mode_t keep_mode = NEW_FILE_MODE;
    struct stat old {};
    if (stat(HISCORE_FILE, &old) == 0 && S_ISREG(old.st_mode)) keep_mode = old.st_mode & 07777;

    char temp_name[] = "osscores.XXXXXX";
    const int fd = mkstemp(temp_name);
    if (fd < 0) return;

    bool ok = write_all(fd, image.data(), image.size());
    if (ok) ok = fchmod(fd, keep_mode) == 0;
    if (ok) ok = fsync(fd) == 0;
    if (close(fd) != 0) ok = false;
    if (ok) ok = rename(temp_name, HISCORE_FILE) == 0;
    if (!ok) {
        unlink(temp_name);
        return;
    }
    sync_current_directory();
}

bool score_qualifies(int final_score, int mode) {
    if (mode < 0 || mode >= MODES) return false;
    return final_score > high_scores[mode][HISCORE_ROWS - 1].score;
}

void initials_text(const HiScore& row, char out[4]) {
    int n = 0;
    for (; n < 3 && row.initials[n] != 0; ++n) {
        const unsigned char c = static_cast<unsigned char>(row.initials[n]);
        // A damaged file may hold anything; the font has printable ASCII only,
        // and the library would read other bytes as UTF-8.
        out[n] = (c >= 32 && c < 127) ? char(c) : '?';
    }
    out[n] = 0;
}

bool high_score_entry_active() { return entry_active; }

void enter_high_score() {
    const int mode = settings.game_mode;
    if (mode < 0 || mode >= MODES) return;
    auto& rows = high_scores[mode];
    const int new_score = score;

    clear(back_buffer);
    constexpr int L = sizeof initials_alphabet - 1;
    const int x0 = W / 2 - text_length(game_font, initials_alphabet) / 2 - 3;

    int r = 0;
    while (r < HISCORE_ROWS && rows[r].score >= new_score) ++r;
    if (r == HISCORE_ROWS) return; // does not qualify: no row to take
    for (int j = HISCORE_ROWS - 2; j >= r; --j) rows[j + 1] = rows[j];
    HiScore& entry = rows[r];
    entry.initials[0] = 0;
    entry.level = settings.start_level;
    entry.score = new_score;
    entry_active = true;

    start_music(RES_HISCORE_MUSIC);
    text_mode(0);

    int n = 0;
    int p = 0;
    int cursor = RES_CURSOR_FIRST;
    unsigned frame = 0;
    bool finished = false;
    while (!finished) {
        rectfill(back_buffer, 0, 0, W - 1, 50, 0);
        textout_centre(back_buffer, game_font, initials_alphabet, W / 2, 20, 1);
        draw_rle_sprite(back_buffer, sprite(cursor), x0 + 8 * p, 17);
        if (frame % 10 == 0)
            cursor = cursor == RES_CURSOR_FIRST + 2 ? RES_CURSOR_FIRST : cursor + 1;
        ++frame;
        textout_centre(back_buffer, game_font, "ENTER YOUR INITIALS", W / 2, H / 2, 5);

        const int key = platform_next_key();
        if (key < 0) {
            // no key this frame
        } else if (key == game_keys.key_left || key == SCAN_LEFT) {
            play_sound(RES_SAMPLE_FALL);
            if (n == 3)
                p = p == L - 2 ? L - 1 : L - 2;
            else
                p = p == 0 ? L - 1 : p - 1;
        } else if (key == game_keys.key_right || key == SCAN_RIGHT) {
            play_sound(RES_SAMPLE_FALL);
            if (n == 3)
                p = p == L - 2 ? L - 1 : L - 2;
            else
                p = p == L - 1 ? 0 : p + 1;
        } else if (key == game_keys.key_drop || key == SCAN_SPACE) {
            play_sound(RES_SAMPLE_LOCK);
            const char c = initials_alphabet[p];
            if (c == '<') {
                if (n > 0) entry.initials[--n] = 0;
            } else if (c == '>') {
                finished = true;
            } else if (n < 3) { // the cursor never rests on a letter with three typed
                entry.initials[n] = c;
                entry.initials[n + 1] = 0;
                if (++n == 3) p = L - 1;
            }
        }

        draw_entry_rows(r);
        if (settings.motion_sickness) move_stars();
        present_frame();
    }

    stop_music();
    entry_active = false;
}
