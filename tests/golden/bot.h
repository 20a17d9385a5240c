// A player for the golden replays: it steers each piece to the place that
// scores best (circuits and loops found by the game's own searches, full
// lines, a low and even pit), pauses and presses F9 when told, and after a
// while stacks the pieces up until one comes to rest above the pit.
#pragma once

#include "tests/soak/player.h"

#include <vector>

struct BotPlan {
    SoakGame game;
    unsigned dice;                // the bot's own choices
    int reckless_after;           // frames of play after which it stacks pieces up
    int drop_one_in;              // each frame at its place, the drop is held one time in this many
    std::vector<int> pauses;      // frames of play where a pause begins
    int pause_frames;             // how long each lasts, roughly
    std::vector<int> next_levels; // frames of play where F9 is pressed
};

// Plays one game through run_one_game() on the headless double (the game's
// replay is then in replays/last.zrp). Nothing may qualify for the table.
void bot_play(const BotPlan& plan);
