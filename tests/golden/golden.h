// The golden replays: whole games recorded from the soak player and kept in
// tests/golden/, each of which must still lead to its recorded end.
#pragma once

#include "game/replay.h"

#include <string>
#include <vector>

// The golden files, sorted by name.
std::vector<std::string> golden_replays();

// What a replay's game holds, counted as it is played back drawn: the score
// messages of its finds, the pauses and F9s given, and how it ended.
struct ReplayContent {
    int circuits = 0;
    int loops = 0;
    int specials = 0;
    int lines = 0; // line clears of any size
    int pauses = 0;
    int next_levels = 0;
    bool overflow = false; // ended by a piece above the pit, not given up
};
ReplayContent content_of(const Replay& replay);
std::string describe(const ReplayContent& c);
