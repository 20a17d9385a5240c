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
#include <cerrno>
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
int entry_mode = 0, entry_row = 0;

// Rows entered in this run that the file does not hold yet, oldest first:
// each save puts them all into what it reads, so a save that failed is made
// good by the next one.
struct UnsavedRow {
    int mode;
    HiScore row;
};
std::vector<UnsavedRow> unsaved;

std::string notice;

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
FileImage encode_table(const HiScoreTable& table) {
    FileImage image{};
    unsigned char* at = image.data();
    for (const auto& mode : table)
        for (const HiScore& row : mode) {
            put_le32(at, row.score);
            put_le32(at + 4, row.level);
            std::memcpy(at + 8, row.initials, 4);
            at += RECORD_SIZE;
        }
    return image;
}

void decode_table(const FileImage& image, HiScoreTable& table) {
    const unsigned char* at = image.data();
    for (auto& mode : table)
        for (HiScore& row : mode) {
            row.score = get_le32(at);
            row.level = get_le32(at + 4);
            std::memcpy(row.initials, at + 8, 4);
            at += RECORD_SIZE;
        }
}

// A short file replaces only the bytes it holds, a cut record included: the
// file is laid over `under`'s own image and the whole decoded.
void lay_file_over(const std::vector<unsigned char>& file, HiScoreTable& under) {
    FileImage image = encode_table(under);
    if (!file.empty()) std::memcpy(image.data(), file.data(), std::min(file.size(), image.size()));
    decode_table(image, under);
}

// Puts `row` in at the first row whose score is strictly less (so among
// equal scores the older row stays higher), the old row 4 dropping out.
// The row it took, or HISCORE_ROWS when none.
int place_of(const std::array<HiScore, HISCORE_ROWS>& rows, int32_t score) {
    int r = 0;
    while (r < HISCORE_ROWS && rows[r].score >= score) ++r;
    return r;
}

int insert_row(std::array<HiScore, HISCORE_ROWS>& rows, const HiScore& row) {
    const int r = place_of(rows, row.score);
    if (r == HISCORE_ROWS) return r;
    for (int j = HISCORE_ROWS - 2; j >= r; --j) rows[j + 1] = rows[j];
    rows[r] = row;
    return r;
}

// The title's line for a save that failed, at most 40 characters.
const char* failed_notice(const ScoreSave& save) {
    switch (save.trouble) {
    case SCORE_UNREADABLE: return "SCORE NOT SAVED: FILE UNREADABLE";
    case SCORE_NOT_REGULAR: return "SCORE NOT SAVED: NOT A PLAIN FILE";
    case SCORE_LOCKED: return "SCORE NOT SAVED: FILE KEPT LOCKED";
    case SCORE_FINE:
    case SCORE_FAILED: break;
    }
    switch (save.error) {
    case ENOSPC:
    case EDQUOT: return "SCORE NOT SAVED: DISK FULL";
    case EACCES:
    case EPERM: return "SCORE NOT SAVED: NO PERMISSION";
    case EROFS: return "SCORE NOT SAVED: READ-ONLY DISK";
    default: return "SCORE NOT SAVED: WRITE ERROR";
    }
}

// One line on standard error naming the file from the root, and the
// title's line.
void report_save(const ScoreSave& save, ScoreSaveEnd end, bool in_place, const std::string& why) {
    const char* path = save.shown_path.c_str();
    switch (end) {
    case SAVE_DONE: return;
    case SAVE_KEPT_OLD:
        std::fprintf(stderr, "the high scores could not be saved to %s: %s%s\n", path, why.c_str(),
                     in_place && !save.made_for_lock ? "; the file keeps its old table" : "");
        notice = failed_notice(save);
        return;
    case SAVE_NOT_FLUSHED:
        std::fprintf(stderr,
                     "the high scores were written to %s, but %s: the new table may not last\n",
                     path, why.c_str());
        notice = "SCORE SAVED, BUT THE DISK HAD AN ERROR";
        return;
    case SAVE_DAMAGED:
        std::fprintf(stderr,
                     "the high scores could not be saved to %s: %s, and its old table could not "
                     "be put back: the file may hold parts of both\n",
                     path, why.c_str());
        notice = "SCORE FILE DAMAGED BY A WRITE ERROR";
        return;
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

void reset_high_scores() {
    high_scores = built_in_table();
    unsaved.clear();
    notice.clear();
}

const char* high_score_notice() { return notice.c_str(); }
void clear_high_score_notice() { notice.clear(); }

void load_high_scores() {
    // A save killed part-way may have left its temporary file behind.
    remove_score_leftovers(HISCORE_FILE);
    // Read under the replays' lock, so no save is between its row's replay
    // and its table while the replays no row has are weeded out.
    std::string why;
    ReplayLock replays = lock_replays(false, why);
    // Only a regular file is read, and nothing waits on a FIFO; anything
    // else leaves the built-in table, as a missing file does. A file that is
    // there and cannot be read is said, since no save will replace it.
    std::vector<unsigned char> from_file;
    const FileRead got = read_regular_file(HISCORE_FILE, from_file, HISCORE_FILE_SIZE);
    if (got == FILE_UNREADABLE || got == FILE_NOT_REGULAR) {
        const std::string what =
            got == FILE_NOT_REGULAR ? "it is not a regular file" : std::strerror(errno);
        std::fprintf(stderr,
                     "the high scores in %s cannot be read (%s): the built-in table is shown, "
                     "and no save will replace the file\n",
                     score_file_shown_path(HISCORE_FILE).c_str(), what.c_str());
        notice = "SCORE FILE UNREADABLE: BUILT-IN TABLE";
    }
    if (got == FILE_READ || got == FILE_TOO_LARGE) {
        lay_file_over(from_file, high_scores);
        // Only a table that was read says which replays have no row.
        prune_replays(replays, high_scores);
    }
    unlock_replays(replays);
}

void save_high_scores() {
    // The row being typed, as far as it goes (a signal saves it too).
    if (entry_active && !unsaved.empty()) unsaved.back().row = high_scores[entry_mode][entry_row];
    if (unsaved.empty()) return;

    ScoreSave save;
    std::string why;
    if (!start_score_save(HISCORE_FILE, save, why)) {
        finish_score_save(save);
        std::fprintf(stderr, "the high scores could not be saved to %s: %s\n",
                     save.shown_path.c_str(), why.c_str());
        notice = failed_notice(save);
        return; // the table in memory keeps the rows, and the next save tries again
    }
    HiScoreTable table = built_in_table();
    lay_file_over(save.held, table);
    for (const UnsavedRow& u : unsaved) insert_row(table[u.mode], u.row);
    const FileImage image = encode_table(table);

    // Under the table's lock, the new row's replay reaches the disk before
    // the table that names it.
    ReplayLock replays = begin_replay_save(table);
    ScoreSaveEnd end = SAVE_DONE;
    bool in_place = false;
    if (save.made_for_lock ||
        !std::equal(image.begin(), image.end(), save.held.begin(), save.held.end()))
        end = commit_score_save(save, image.data(), image.size(), in_place, why);
    // The replays no row has go only once the table without those rows
    // stands; otherwise they may still be the old table's.
    if (end == SAVE_DONE || end == SAVE_NOT_FLUSHED)
        end_replay_save(replays, table);
    else
        unlock_replays(replays);
    finish_score_save(save);

    if (end == SAVE_DONE || end == SAVE_NOT_FLUSHED) unsaved.clear();
    // What the file holds now, other games' rows and all; rows still unsaved
    // stand in it as they will once saved.
    high_scores = table;
    report_save(save, end, in_place, why);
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

    const int place = place_of(rows, new_score);
    if (place == HISCORE_ROWS) return; // does not qualify: no row to take
    // The row it displaces, its first byte of initials cleared.
    HiScore fresh = rows[place];
    fresh.initials[0] = 0;
    fresh.level = settings.start_level;
    fresh.score = new_score;
    const int r = insert_row(rows, fresh);
    HiScore& entry = rows[r];
    entry_mode = mode;
    entry_row = r;
    unsaved.push_back({mode, entry});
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
    unsaved.back().row = entry;
    entry_active = false;
}
