#include "shell/cycle.h"

#include "front/hiscores.h"
#include "front/replay_store.h"
#include "front/title.h"
#include "game/modes.h"
#include "game/pit.h"
#include "game/play.h"
#include "platform/places.h"
#include "platform/platform.h"
#include "present/effects.h"
#include "present/frame.h"
#include "present/text.h"
#include "present/icon.h"
#include "shell/datafile_shape.h"
#include "shell/replay_play.h"
#include "shell/resources.h"
#include "shell/settings.h"
#include "shell/sound.h"

#include <cstdio>
#include <cstdlib>

void start_sound(const char* patch_set) {
    if (!settings.sound_on) return;
    // The synth reads the patch set with no checks of its own: only one
    // that passes ours reaches it. Without music the samples still play.
    const char* problem = patch_set_problem(patch_set);
    if (platform_install_sound(problem ? nullptr : patch_set) != 0) fatal_error(platform_error());
    set_music_available(platform_music_available());
    if (!platform_music_available()) {
        // Said only to a player who asked for music: with -m it is off anyway
        // (and F5 then does nothing).
        if (settings.music_on)
            std::fprintf(stderr, "music is off: %s\n", problem ? problem : platform_error());
        settings.music_on = 0;
    }
}

void start_up() {
    platform_set_quit_handler(end_program);
    std::string why;
    if (!platform_enter_player_directory(why)) fatal_error(why.c_str());
    if (platform_init() != 0) fatal_error(platform_error());
    load_resources(platform_game_file(DATAFILE_NAME).c_str());
    const std::vector<unsigned> icon = game_icon(game_datafile);
    platform_set_icon(icon.data(), GAME_ICON_SIZE, GAME_ICON_SIZE);
    start_sound(platform_game_file(PATCH_SET_NAME).c_str());
    fill_blocked_keys();
    hand_keys_to_pad();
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

namespace {
Replay last_game;
} // namespace

void run_one_game() {
    clear_high_score_notice(); // shown on the title until the next game
    set_replay_notice("");
    // From before the first piece is made: that is the game's first number.
    begin_game_record(last_game);
    prepare_game();
    play_game();
    end_game_record(last_game);
    std::string why;
    if (!keep_last_replay(last_game, why))
        std::fprintf(stderr, "the replay of the game could not be kept in %s/: %s\n",
                     REPLAY_DIRECTORY, why.c_str());
    show_game_over();
    if (score_qualifies(score, settings.game_mode)) {
        replay_waits_for_row(last_game);
        enter_high_score();
        save_high_scores();
    }
}

void run_title() {
    while (title_screen() == TITLE_WATCH) watch_best_replay(settings.game_mode);
}

void run_main_cycle() {
    run_title();
    while (!settings.quit_requested) {
        run_one_game();
        run_title();
    }
}

void save_entry_on_the_way_out() {
    if (high_score_entry_active() || high_scores_saving()) save_high_scores_at_exit();
}

void end_program(QuitReason why) {
    save_entry_on_the_way_out();
    if (why == QUIT_DISPLAY_LOST) {
        // Nothing may touch the display, not even the library's own
        // shutdown at exit.
        std::fprintf(stderr, "%s\n", platform_error());
        std::fflush(stderr);
        std::_Exit(1);
    }
    platform_shutdown();
    std::exit(0);
}
