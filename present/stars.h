// The starfield behind the game.
#pragma once

#include <array>

// A point in space, not on the screen: project_star divides by z, which stays above 0 once
// init_starfield has seeded the field.
struct Star {
    float x;
    float y;
    float z;
    int colour; // 150..198
};

constexpr int STAR_COUNT = 1000;
extern std::array<Star, STAR_COUNT> stars;
struct StarVector {
    float x, y, z;
};
extern StarVector star_velocity;
extern StarVector star_step;
extern int star_ticks;

struct ScreenPoint {
    int sx, sy;
};

void init_starfield();
ScreenPoint project_star(const Star& star);
void erase_stars();
void move_stars();

// A replay watched with the starfield off: the recorded flag still seeds the
// field (those random numbers are the game's), but hidden, the stars are
// neither moved nor drawn nor erased.
void set_stars_hidden(bool hidden);
