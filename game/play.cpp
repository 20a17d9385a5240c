// One game, frame by frame. Every pass of the loop is one presented frame, so
// every timer here is a count of frames. A frame is either a gravity frame
// (the piece tries to fall, and may lock) or an input frame (held keys move,
// turn or hurry the piece); never both.
#include "game/play.h"

#include "game/controls.h"
#include "game/modes.h"
#include "game/pit.h"
#include "platform/platform.h"
#include "present/frame.h"
#include "present/effects.h"
#include "present/messages.h"
#include "present/particles.h"
#include "present/stars.h"
#include "present/text.h"
#include "shell/resources.h"
#include "shell/settings.h"
#include "shell/sound.h"

namespace {

struct DropSpeed {
    int base;
    int step;
};

// [slow_mode][classic]
constexpr DropSpeed DROP_SPEEDS[2][2] = {
    {{150, 12}, {50, 4}},
    {{100, 8}, {30, 2}},
};

// Frames until a held key may act again.
struct HoldCounters {
    int left = 0;
    int right = 0;
    int rotate_up = 0;
    int rotate_down = 0;
    int drop = 0;
};

// An up key forgets its wait at once, which is why tapping beats holding.
void count_down(int& counter, Control control) {
    if (!control_still_held(control))
        counter = 0;
    else if (counter != 0)
        --counter;
}

// Turns the piece and takes the turn back when it does not fit. A blocked turn
// leaves the counter at 0 so the turn is tried again next input frame.
void try_turn(const GameMode& mode, int direction, int undo, int& counter) {
    mode.rotate(direction);
    if (piece_fits(piece_col, piece_row))
        counter = KEY_REPEAT_FRAMES;
    else
        mode.rotate(undo);
}

} // namespace

int drop_delay(int level) {
    const DropSpeed speed =
        DROP_SPEEDS[settings.slow_mode ? 1 : 0][settings.game_mode == MODE_CLASSIC ? 1 : 0];
    // Wide arithmetic: F9 lets the level climb without bound.
    const long long delay = speed.base - static_cast<long long>(speed.step) * level;
    return delay < MIN_DROP_DELAY ? MIN_DROP_DELAY : static_cast<int>(delay);
}

void play_game() {
    const GameMode& mode = current_mode();
    int piece_counter = 1;
    int pieces_at_level = 0;
    int drop_timer = drop_delay(level);
    HoldCounters hold;
    bool game_over = false;

    text_mode(0);
    platform_clear_keys();
    start_music(RES_GAME_MUSIC);
    if (settings.motion_sickness) init_starfield();
    free_particles();
    reset_score_messages();

    while (!game_over) {
        // Once-a-press commands come from the buffer; the rest of the frame
        // still runs after Esc.
        const Command command = next_play_command();
        if (command == COMMAND_GIVE_UP) game_over = true;
        if (command == COMMAND_PAUSE) pause_game();
        if (command == COMMAND_NEXT_LEVEL) {
            raise_level();
            draw_panel();
        }

        if (--drop_timer < 0) {
            erase_piece();
            if (piece_fits(piece_col, piece_row + 1)) {
                play_sound(RES_SAMPLE_FALL);
                ++piece_row;
                drop_timer = drop_delay(level);
                draw_piece();
                show_frame();
            } else {
                play_sound(RES_SAMPLE_LOCK);
                const int failed = lock_piece(piece_counter);
                ++piece_counter;
                if (failed) {
                    // Left in back_buffer unshown: the game-over effect
                    // starts from this picture.
                    game_over = true;
                    draw_piece();
                } else {
                    mode.settle();
                    mode.new_piece(mode.special_interval > 0 &&
                                   piece_counter % mode.special_interval == 0);
                    hold = HoldCounters{};
                    ++pieces_at_level;
                    // 5 x level in 64 bits: the level may be near its ceiling.
                    if (pieces_at_level == 5LL * level) {
                        raise_level();
                        pieces_at_level = 0;
                    }
                    drop_timer = drop_delay(level);
                    draw_pit();
                    draw_panel();
                    show_frame();
                }
            }
        } else {
            erase_piece();
            // Left wins over Right; once Left has acted, Right waits a frame.
            if (control_held(CONTROL_LEFT) && hold.left == 0) {
                hold.left = KEY_REPEAT_FRAMES;
                if (piece_fits(piece_col - 1, piece_row)) --piece_col;
            } else if (control_held(CONTROL_RIGHT) && hold.right == 0) {
                hold.right = KEY_REPEAT_FRAMES;
                if (piece_fits(piece_col + 1, piece_row)) ++piece_col;
            }
            // No instant drop: this only makes the next frame a gravity frame.
            if (control_held(CONTROL_DROP) && hold.drop == 0) {
                hold.drop = KEY_REPEAT_FRAMES;
                drop_timer = 0;
            }
            if (control_held(CONTROL_TURN_UP) && hold.rotate_up == 0)
                try_turn(mode, ROTATE_CLOCKWISE, ROTATE_ANTICLOCKWISE, hold.rotate_up);
            else if (control_held(CONTROL_TURN_DOWN) && hold.rotate_down == 0)
                try_turn(mode, ROTATE_ANTICLOCKWISE, ROTATE_CLOCKWISE, hold.rotate_down);
            draw_piece();
            show_frame();
        }

        count_down(hold.rotate_up, CONTROL_TURN_UP);
        count_down(hold.rotate_down, CONTROL_TURN_DOWN);
        count_down(hold.left, CONTROL_LEFT);
        count_down(hold.right, CONTROL_RIGHT);
        count_down(hold.drop, CONTROL_DROP);
    }

    stop_music();
    play_sound(RES_SAMPLE_GAME_OVER);
}
