#include "present/stars.h"
// placeholder until the presentation lands
std::array<Star, STAR_COUNT> stars{};
void init_starfield() {}
void erase_stars() {}
void move_stars() {}
