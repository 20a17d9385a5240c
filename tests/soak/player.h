// A headless player for soak runs: whole games through run_one_game() at full
// speed, random keys, and the game's invariants checked after every frame.
// Needs start_headless_game() first and a directory where "osscores" may be
// written.
#pragma once

#include <string>

// Game `index` of a run: its settings come from the index, so that any 840
// games in a row play every mode, width, start level, slow_mode and
// motion_sickness together; the seed fixes the game's and the player's dice.
struct SoakGame {
    int mode;
    int width;       // 6..12
    int start_level; // 1..10
    int slow_mode;
    int motion_sickness;
    int music_on;
    unsigned seed;
};
constexpr int SOAK_COMBINATIONS = 3 * 7 * 10 * 2 * 2;
SoakGame soak_game(long index);

struct SoakFigures {
    long games = 0;
    long pieces = 0; // locked without overflowing
    long frames = 0;
    long specials = 0; // special blocks that came into play
    long burns = 0;    // burn-outs (circuits, loops, specials, lines)
    long pauses = 0;
    long escapes = 0;             // games given up with Esc
    long high_scores = 0;         // initials entered and saved
    long capped = 0;              // games the player had to end itself
    int longest_without_lock = 0; // frames of play between two locks, at most
    int max_level = 0;
};

// Plays games first .. first + count - 1 and adds to `figures`. Stops at the
// first broken invariant, or a game that stops making progress (no piece
// comes to rest for a long while), and answers false with `failure` naming
// it, the game, its settings and the frame. A game that then cannot be
// ended, or that stops presenting frames for minutes, ends the process
// with the reason on standard error.
bool soak_games(long first, long count, SoakFigures& figures, std::string& failure);
