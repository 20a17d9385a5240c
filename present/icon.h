// The game's icon, drawn from its own sprites: a 3 x 3 patch of circuit
// board at twice its size. The installed icon and the window's are the same.
#pragma once

#include <allegro.h>

#include <vector>

constexpr int GAME_ICON_SIZE = 48;

// GAME_ICON_SIZE x GAME_ICON_SIZE pixels of 0xAARRGGBB, rows from the top;
// colour 0 is transparent.
std::vector<unsigned> game_icon(const DATAFILE* data);
