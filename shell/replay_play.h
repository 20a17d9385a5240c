// Games recorded, checked and watched: the main cycle's game as a replay,
// and a replay as a game again.
#pragma once

#include "game/replay.h"

#include <string>

// The game about to be prepared: its settings and the generator as they
// stand, and every frame from now on.
void begin_game_record(Replay& replay);
// After play_game: the frames and how the game ended.
void end_game_record(Replay& replay);

// What a replay led to when played back.
struct ReplayOutcome {
    int32_t score = 0;
    int32_t level = 0;
    uint32_t frames = 0;
    uint64_t pit_hash = 0;
    uint64_t generator_hash = 0;
    bool stopped = false; // the watcher left before the end
    uint64_t reads = 0;   // frames of play and of the pause read back: the work done
};

// Plays the replay back at full speed without drawing or showing anything
// and without a sound; the game's state is its own afterwards, but the
// Settings, the generator, the text background and the screen bitmaps are
// as they were before.
// With `answers`, Esc (which stops the check), the close button and the
// signals are answered about every 1/70 s.
ReplayOutcome check_replay(const Replay& replay, bool answers = false);
// The same, drawing every frame as in play and presenting it (the tests
// compare the two ways).
ReplayOutcome check_replay_drawn(const Replay& replay);

// Empty when the outcome is the recorded end, else what differs, in a few
// words ("score 120 where it was 140, the pit").
std::string replay_differences(const Replay& replay, const ReplayOutcome& outcome);

// One line of `zerurada-replay verify`: the mode, the row's initials, the
// start level, the recorded score, level reached and frames, and "ok" or
// what differs.
std::string replay_summary(const Replay& replay, const std::string& differences);

// Plays the replay on the screen as it was played, with its sounds (as
// the sound settings stand) and "REPLAY" in the panel, then its game-over
// effect. Esc leaves at once; Space held runs it four times as fast.
ReplayOutcome watch_replay(const Replay& replay);

// W on the title: checks and watches the best kept replay of `mode`. False
// (and nothing shown) when none is kept or it no longer leads to its end,
// which one line on standard error and the title then say.
bool watch_best_replay(int mode);
