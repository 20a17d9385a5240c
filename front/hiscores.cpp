#include "front/hiscores.h"

#include "front/replay_store.h"
#include "front/score_file.h"
#include "game/pit.h"
#include "platform/platform.h"
#include "platform/scancodes.h"
#include "present/frame.h"
#include "present/stars.h"
#include "present/text.h"
#include "shell/datafile_shape.h"
#include "shell/resources.h"
#include "shell/settings.h"
#include "shell/sound.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int MODES = 3;
constexpr int RECORD_SIZE = 12;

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
    // A save killed part-way may have left its temporary file behind.
    remove_score_leftovers(HISCORE_FILE);
    // Read under the replays' lock, so no save is between its row's replay
    // and its table while the replays no row has are weeded out.
    std::string why;
    ReplayLock replays = lock_replays(false, why);
    // Only a regular file is read, and nothing waits on a FIFO; anything
    // else leaves the built-in table, as a missing file does.
    std::vector<unsigned char> from_file;
    const FileRead got = read_regular_file(HISCORE_FILE, from_file, HISCORE_FILE_SIZE);
    if (got == FILE_READ || got == FILE_TOO_LARGE) {
        // A short file replaces only the bytes it holds, a cut record
        // included: lay the file over the table's own image and decode the
        // whole.
        FileImage image = encode_table();
        if (!from_file.empty())
            std::memcpy(image.data(), from_file.data(), std::min(from_file.size(), image.size()));
        decode_table(image);
        // Only a table that was read says which replays have no row.
        prune_replays(replays, high_scores);
    }
    unlock_replays(replays);
}

void save_high_scores() {
    const FileImage image = encode_table();
    // The new row's replay reaches the disk before the table that names it.
    ReplayLock replays = begin_replay_save(high_scores);
    std::string why;
    if (!write_score_file(HISCORE_FILE, image.data(), image.size(), why))
        std::fprintf(stderr, "the high scores could not be saved to %s: %s\n", HISCORE_FILE,
                     why.c_str());
    end_replay_save(replays, high_scores);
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
