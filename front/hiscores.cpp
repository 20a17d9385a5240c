// The table in memory and the initials entry; the file is front/score_save.cpp's.
#include "front/hiscores.h"

#include "front/score_codec.h"
#include "front/score_merge.h"
#include "front/score_save.h"
#include "platform/platform.h"
#include "game/pit.h"
#include "platform/scancodes.h"
#include "present/frame.h"
#include "present/stars.h"
#include "present/text.h"
#include "shell/resources.h"
#include "shell/settings.h"
#include "shell/sound.h"

#include <cstdio>

namespace {

// Runs the initials entry after a game: the score is placed in its mode's rows, the new row is
// announced with row_entered, and the player's letters are typed straight into the live table
// until '>' is chosen, when row_typed follows. The drawing and the key handling share that one
// row, so what shows each frame is what the table holds.
constexpr int MODES = 3;

bool entry_active = false;

// Indexes by settings.game_mode without a check and relies on enter_high_score having refused a
// mode outside 0..2. The padded fields keep a row's width steady, so a deleted letter is
// overwritten by a blank.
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

ScoreTable high_scores = built_in_table();

const char initials_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVXYZ. ~<>";

// Row 4 is the lowest, so beating it is enough. A tie does not qualify.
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
    // Leaves out the terminating zero: L is 30, so '<' is at 28 and '>' at 29.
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
    // A reference, not a copy: the rows must not be reordered while the loop runs.
    HiScore& entry = rows[r];
    row_entered(mode, r);
    entry_active = true;

    start_music(RES_HISCORE_MUSIC);
    // Text paints its background in colour 0, wiping last frame's letters; only the top 51 lines
    // are cleared each frame.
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
        // The cursor steps through its three sprites, one every ten frames.
        if (frame % 10 == 0)
            cursor = cursor == RES_CURSOR_FIRST + 2 ? RES_CURSOR_FIRST : cursor + 1;
        ++frame;
        textout_centre(back_buffer, game_font, "ENTER YOUR INITIALS", W / 2, H / 2, 5);

        const int key = platform_next_key();
        if (key < 0) {
            // no key this frame
        } else if (key == game_keys.key_left || key == SCAN_LEFT) {
            play_sound(RES_SAMPLE_FALL);
            // With three letters typed, either direction just swaps between '<' and '>'.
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
                // At 3, n drops to 2 and the third letter becomes the end; the cursor may then
                // roam the whole alphabet again.
                if (n > 0) entry.initials[--n] = 0;
            } else if (c == '>') {
                // Accepted at any n, so a row may keep empty initials.
                finished = true;
            } else if (n < 3) { // the cursor never rests on a letter with three typed
                entry.initials[n] = c;
                // n is at most 2 here, so the zero lands no further than initials[3].
                entry.initials[n + 1] = 0;
                // The third letter sends the cursor to '>', ready to confirm.
                if (++n == 3) p = L - 1;
            }
        }

        draw_entry_rows(r);
        if (settings.motion_sickness) move_stars();
        present_frame();
    }

    stop_music();
    entry_active = false;
    row_typed();
}
