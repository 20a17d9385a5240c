// The play loop's input, live, recorded or played back. A sample is taken
// the first time a control is read in its half of the frame and kept for
// the rest of it, which is what the loop would see anyway: it reads each
// control at most once in each half. A control the loop did not read is
// sampled as the frame closes, so that the runs stay long.
#include "game/controls.h"

#include "platform/platform.h"
#include "platform/scancodes.h"
#include "shell/settings.h"

namespace {

enum Source { LIVE, RECORDING, PLAYBACK };

struct Half {
    unsigned bits = 0;
    unsigned read = 0; // which bits were sampled
};

Source source = LIVE;
Half moves, count_down;
bool frame_open = false;

// Recording.
ReplayWriter writer;
Command frame_command = COMMAND_NONE;
uint32_t pause_frames = 0;

// Playing back.
ReplayReader reader;
ReplayWatcher watcher = nullptr;
bool pauses_shown = true;
uint32_t pause_left = 0;
uint32_t frames_played = 0;
uint64_t reads = 0;
bool overran = false;
bool stopped = false;

int binding(Control control) {
    switch (control) {
    case CONTROL_LEFT: return game_keys.key_left;
    case CONTROL_RIGHT: return game_keys.key_right;
    case CONTROL_TURN_UP: return game_keys.key_rotate_up;
    case CONTROL_TURN_DOWN: return game_keys.key_rotate_down;
    case CONTROL_DROP: return game_keys.key_drop;
    default: return -1;
    }
}

bool live_held(Control control) { return platform_key_held(binding(control)); }

// Esc, the pause key and F9 mean the same in play whatever else is bound;
// the bindings keep them apart, and every other key means nothing here.
Command command_of(int key) {
    if (key < 0) return COMMAND_NONE;
    if (key == SCAN_ESC) return COMMAND_GIVE_UP;
    if (key == game_keys.key_pause) return COMMAND_PAUSE;
    if (key == SCAN_F9) return COMMAND_NEXT_LEVEL;
    return COMMAND_NONE;
}

void fill_unread(Half& half) {
    for (int c = 0; c < CONTROL_COUNT; ++c) {
        const unsigned bit = 1u << c;
        if (!(half.read & bit) && live_held(Control(c))) half.bits |= bit;
        half.read |= bit;
    }
}

void close_frame() {
    if (!frame_open) return;
    frame_open = false;
    if (source != RECORDING) return;
    fill_unread(moves);
    fill_unread(count_down);
    writer_frame(writer, frame_command, moves.bits, count_down.bits);
    // A pause's length follows the command of the frame it paused.
    if (frame_command == COMMAND_PAUSE) writer_pause(writer, pause_frames);
}

bool sample(Half& half, Control control) {
    const unsigned bit = 1u << control;
    if (source != PLAYBACK && !(half.read & bit)) {
        if (live_held(control)) half.bits |= bit;
        half.read |= bit;
    }
    return (half.bits & bit) != 0;
}

bool watcher_ends() {
    if (!stopped && watcher && watcher()) stopped = true;
    return stopped;
}

Command next_played_command() {
    ++frames_played;
    ++reads;
    Command command = COMMAND_NONE;
    uint32_t pause = 0;
    if (!reader_frame(reader, command, pause, moves.bits, count_down.bits)) {
        overran = true;
        moves.bits = count_down.bits = 0;
        return COMMAND_GIVE_UP;
    }
    pause_left = pause;
    if (watcher_ends()) return COMMAND_GIVE_UP;
    return command;
}

} // namespace

Command next_play_command() {
    close_frame();
    frame_open = true;
    moves = Half{};
    count_down = Half{};
    if (source == PLAYBACK) return next_played_command();
    frame_command = command_of(platform_next_key());
    if (frame_command == COMMAND_PAUSE) pause_frames = 0;
    return frame_command;
}

Command next_pause_command() {
    if (source == PLAYBACK) {
        ++reads;
        if (watcher_ends() || pause_left <= 1 || !pauses_shown) {
            pause_left = 0;
            return COMMAND_PAUSE;
        }
        --pause_left;
        return COMMAND_NONE;
    }
    // Anything but the pause key is thrown away in the pause.
    const Command command =
        command_of(platform_next_key()) == COMMAND_PAUSE ? COMMAND_PAUSE : COMMAND_NONE;
    if (source == RECORDING) ++pause_frames;
    return command;
}

bool control_held(Control control) { return sample(moves, control); }
bool control_still_held(Control control) { return sample(count_down, control); }

void start_recording(Replay& replay) {
    controls_live();
    writer_begin(writer, replay);
    source = RECORDING;
}

void finish_recording() {
    if (source != RECORDING) return;
    close_frame();
    writer_finish(writer);
    source = LIVE;
}

void start_playback(const Replay& replay, ReplayWatcher watch, bool shown) {
    controls_live();
    reader_begin(reader, replay);
    watcher = watch;
    pauses_shown = shown;
    source = PLAYBACK;
}

uint32_t playback_frames() { return frames_played; }
uint64_t playback_reads() { return reads; }
bool playback_overran() { return overran; }
bool playback_stopped() { return stopped; }

void controls_live() {
    source = LIVE;
    frame_open = false;
    watcher = nullptr;
    pauses_shown = true;
    pause_left = 0;
    frames_played = 0;
    reads = 0;
    overran = false;
    stopped = false;
}
