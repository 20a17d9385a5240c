// What the play loop and its pause take from the player: logical commands
// and held controls rather than keys, so that a game can be recorded as it
// is played and played back whatever the keys are bound to.
//
// A frame of play reads its command first, then the held controls for its
// moves, presents its picture, and reads them again for the hold counters'
// count-down: two samples a frame, each control read at most once in each.
// Playing back answers every read from the replay.
#pragma once

#include "game/replay.h"

// The frame's one command from the key buffer. Begins a frame of play.
Command next_play_command();
// One frame of the pause: its command (only COMMAND_PAUSE ends the pause).
Command next_pause_command();
// Whether a control is held, for the frame's moves.
bool control_held(Control control);
// Whether it is held for the count-down, after the frame's picture is out.
bool control_still_held(Control control);

// Every frame from the next one is written into `replay`'s streams, until
// finish_recording closes the last frame and counts them.
void start_recording(Replay& replay);
void finish_recording();

// The frames come from `replay` instead of the keys. Past its recorded
// frames every frame gives up, so a game that no longer ends where it did
// ends at once. Each command read first asks `watcher` (when given), which
// may end the playback: the pause then ends and the game is given up.
using ReplayWatcher = bool (*)();
// Without `shown`, a pause is over at once: its frames change nothing in
// the game, and a replay may hold one of billions of frames.
void start_playback(const Replay& replay, ReplayWatcher watcher = nullptr, bool shown = true);
// Frames played back so far; whether the game ran past the recorded ones,
// or the watcher ended it.
uint32_t playback_frames();
// Frames of play and of the pause read back since the playback began: the
// work a check did.
uint64_t playback_reads();
bool playback_overran();
bool playback_stopped();

// Back to the keys, neither recording nor playing back.
void controls_live();
