#include "front/title.h"

#include "front/hiscores.h"
#include "front/instructions.h"
#include "front/redefine.h"
#include "front/replay_store.h"
#include "platform/platform.h"
#include "platform/scancodes.h"
#include "present/effects.h"
#include "present/frame.h"
#include "present/text.h"
#include "shell/resources.h"
#include "shell/settings.h"
#include "shell/sound.h"

#include <cstdint>
#include <cstdio>

// Indexed by mode number 0 to 2. The steps in title_screen wrap at 3, which keeps the index off
// the end marker.
const std::array<const char*, 4> mode_names = {"GRAVIX WIRE", "DOROROZ IVIR", "GRAVIX CLASSIC",
                                               nullptr};

// 30 frames a row.
const std::array<const char*, 18> top_captions = {
    "ZERURADA - a puzzle of burning wires",
    "Press SPACE to start",
    "This game helped along by",
    "Late nights and cold coffee",
    "The hum of an old soldering iron",
    "Everyone who ever lost a sock",
    "Rainy weekends with nothing on",
    "A very patient cat",
    "This game not at ALL helped by",
    "Blown fuses and tangled cables",
    "Alarm clocks set far too early",
    "The neighbour's brand new drum kit",
    " ",
    "Shaken, not stirred...",
    " ",
    "Hello to anyone who may know me",
    " ",
    nullptr,
};

// 50 frames a row.
const std::array<const char*, 4> middle_captions = {
    "PRESS SPACE TO PLAY", "PRESS I FOR INSTRUCTIONS", "PRESS R TO REDFINE KEYS", nullptr};

// After the last middle row while a replay of the mode is kept.
const char* const watch_caption = "PRESS W TO WATCH THE BEST";
// In the middle row's place for a while after W with none kept.
const char* const no_game_caption = "NO GAME TO WATCH YET";
constexpr int NO_GAME_FRAMES = 140;

// 75 frames a row.
const std::array<const char*, 3> bottom_captions = {"Made with the Allegro library",
                                                    "Allegro: a game programming library", nullptr};

namespace {

// The periods count passes of the title loop, not time. All four divide 150, so on every 150th
// frame the three captions and the score table step together.
constexpr uint32_t TOP_PERIOD = 30;
constexpr uint32_t MIDDLE_PERIOD = 50;
constexpr uint32_t BOTTOM_PERIOD = 75;
constexpr uint32_t SCORES_PERIOD = 150;
constexpr int NOTICE_COLOUR = 4; // coral: no other text has it, and the melt leaves it be

// NO carries a trailing space so that the centred line keeps its length when a setting is
// switched.
const char* yes_no(int flag) { return flag ? "YES" : "NO "; }

// Steps a caption index on, back to 0 at the table's end marker.
template <std::size_t N> int next_caption(const std::array<const char*, N>& table, int row) {
    // The row passed in must lie before the end marker, or the look-up runs past the table. With
    // bottom_captions, row 0 gives 1, and row 1 meets the nullptr at 2 and gives 0.
    ++row;
    return table[row] ? row : 0;
}

// The middle rows, and the line for W at the end marker's place while the
// best game of the mode can be watched.
constexpr int WATCH_ROW = int(middle_captions.size()) - 1;

// WATCH_ROW is 3, the marker's own index, so it has to be caught before next_caption, which would
// step to 4, outside the array.
int next_middle(int row) {
    if (row == WATCH_ROW) return 0;
    // Asked only when leaving row 2, so the replay directory is not consulted on every frame. With
    // no replay kept, next_caption finds the marker and goes back to 0.
    if (row + 1 == WATCH_ROW && best_replay_kept(high_scores, settings.game_mode)) return WATCH_ROW;
    return next_caption(middle_captions, row);
}

// The table holds nullptr at WATCH_ROW, so that row must never be drawn straight from
// middle_captions.
const char* middle_caption(int row) {
    return row == WATCH_ROW ? watch_caption : middle_captions[row];
}

void set_title_text_mode() { text_mode(settings.slow_mode ? 0 : -1); }

void draw_title(int colour, int top, int middle, int bottom, int shown_mode, bool no_game) {
    char text[96];
    textout_centre(back_buffer, game_font, top_captions[top], W / 2, 8, colour);
    textout_centre(back_buffer, game_font, "ZERURADA", W / 2, H / 4 - 8, colour);

    std::snprintf(text, sizeof text, "GAME MODE - %s", mode_names[settings.game_mode]);
    textout_centre(back_buffer, game_font, text, W / 2, H / 2 - 30, colour);
    std::snprintf(text, sizeof text, "LEVEL - %-2d   WIDTH - %-2d", settings.start_level,
                  settings.pit_width);
    textout_centre(back_buffer, game_font, text, W / 2, H / 2 - 22, colour);
    std::snprintf(text, sizeof text, "MOTION SICKNESS - %3s   MUSIC - %3s",
                  yes_no(settings.motion_sickness), yes_no(settings.music_on));
    textout_centre(back_buffer, game_font, text, W / 2, H / 2 - 14, colour);

    textout_centre(back_buffer, game_font, no_game ? no_game_caption : middle_caption(middle),
                   W / 2, H / 2, colour);

    std::snprintf(text, sizeof text, "BEST %s SCORES", mode_names[shown_mode]);
    textout_centre(back_buffer, game_font, text, W / 2, H / 2 + 16, colour);
    for (int i = 0; i < HISCORE_ROWS; ++i) {
        const HiScore& row = high_scores[shown_mode][i];
        char initials[4];
        initials_text(row, initials);
        std::snprintf(text, sizeof text, "%d  %-3s  %3d  %7d", i + 1, initials, row.level,
                      row.score);
        textout_centre(back_buffer, game_font, text, W / 2, H / 2 + 34 + 8 * i, colour);
    }

    // Under the table, where the player looks for the row just entered: a
    // failed save, or a file that could not be read; else a replay that was
    // not kept or no longer plays.
    const char* notice = *high_score_notice() ? high_score_notice() : replay_notice();
    if (*notice)
        textout_centre(back_buffer, game_font, notice, W / 2, H / 2 + 34 + 8 * HISCORE_ROWS + 3,
                       NOTICE_COLOUR);

    textout_centre(back_buffer, game_font, bottom_captions[bottom], W / 2, H - 12, 1);
    line(back_buffer, 0, H - 2, W - 1, H - 2, colour);
}

} // namespace

TitleChoice title_screen() {
    TitleChoice choice = TITLE_PLAY;
    int shown_mode = settings.game_mode;
    uint32_t frame = 0;
    int top = 0, middle = 0, bottom = 0;
    int no_game = 0; // frames left of the line that W found no game

    clear(back_buffer);
    platform_clear_keys();
    set_title_text_mode();
    start_music(RES_TITLE_MUSIC);

    for (;;) {
        if (settings.slow_mode)
            clear(back_buffer);
        else
            melt(0, 0, W - 1, H - 1);

        const int colour = (frame & 1) ? 255 : 1;
        draw_title(colour, top, middle, bottom, shown_mode, no_game > 0);
        if (no_game > 0) --no_game;

        const uint32_t n = ++frame;
        if (n % MIDDLE_PERIOD == 0) middle = next_middle(middle);
        if (n % TOP_PERIOD == 0) top = next_caption(top_captions, top);
        if (n % BOTTOM_PERIOD == 0) bottom = next_caption(bottom_captions, bottom);
        if (n % SCORES_PERIOD == 0) shown_mode = (shown_mode + 1) % 3;

        present_frame();

        const int key = platform_next_key();
        if (key == SCAN_ESC) {
            settings.quit_requested = 1;
            choice = TITLE_QUIT;
            break;
        }
        if (key == SCAN_SPACE) break;
        // The best game of the mode F1 shows, watched by the main cycle.
        // (Read afresh: the caption's answer may be a directory listing old.)
        if (key == SCAN_W && !best_replay_path(high_scores, settings.game_mode).empty()) {
            choice = TITLE_WATCH;
            break;
        }
        switch (key) {
        case SCAN_F1: settings.game_mode = (settings.game_mode + 1) % 3; break;
        case SCAN_F2:
            if (++settings.start_level > 10) settings.start_level = 1;
            break;
        case SCAN_F3:
            if (--settings.pit_width <= 5) settings.pit_width = 12;
            break;
        case SCAN_F4: settings.motion_sickness = settings.motion_sickness ? 0 : 1; break;
        case SCAN_F5:
            // Only while sound is on, and only when a tune can be heard.
            if (!music_available()) break;
            // stop_music() only stops while the flag is still set.
            if (settings.music_on) {
                stop_music();
                settings.music_on = 0;
            } else {
                settings.music_on = 1;
                start_music(RES_TITLE_MUSIC);
            }
            break;
        case SCAN_I:
            show_instructions();
            set_title_text_mode();
            clear(back_buffer);
            break;
        case SCAN_R:
            redefine_keys();
            set_title_text_mode();
            clear(back_buffer);
            break;
        case SCAN_W:
            no_game = NO_GAME_FRAMES; // none kept: a line saying so
            break;
        default: break; // swallowed
        }
    }

    stop_music();
    return choice;
}
