#include "shell/cycle.h"

#include "front/hiscores.h"
#include "front/title.h"
#include "game/modes.h"
#include "game/pit.h"
#include "game/play.h"
#include "platform/platform.h"
#include "present/effects.h"
#include "present/frame.h"
#include "present/text.h"
#include "shell/resources.h"
#include "shell/settings.h"

#include <cstdlib>

void start_up() {
    if (platform_init() != 0) fatal_error(platform_error());
    load_resources(DATAFILE_NAME);
    if (settings.sound_on && platform_install_sound() != 0) fatal_error(platform_error());
    fill_blocked_keys();
    if (platform_open_display() != 0) fatal_error(platform_error());
    create_screen_bitmaps();
    clear(back_buffer);
    platform_set_palette(game_palette);
    load_high_scores();
}

void prepare_game() {
    score = 0;
    level = settings.start_level;
    empty_pit();
    current_mode().new_piece(0);
    current_mode().new_piece(0);
    draw_play_screen();
}

void run_one_game() {
    prepare_game();
    play_game();
    show_game_over();
    if (score_qualifies(score, settings.game_mode)) {
        enter_high_score();
        save_high_scores();
    }
}

void run_main_cycle() {
    title_screen();
    while (!settings.quit_requested) {
        run_one_game();
        title_screen();
    }
}

void close_program() {
    if (high_score_entry_active()) save_high_scores();
    platform_shutdown();
    std::exit(0);
}

void check_close_button() {
    if (platform_close_requested()) close_program();
}
