// The seven wire pieces: which sides they join, and how they turn.
#pragma once

#include <array>

using Direction = int;
constexpr Direction DIR_LEFT = 0;
constexpr Direction DIR_UP = 1;
constexpr Direction DIR_RIGHT = 2;
constexpr Direction DIR_DOWN = 3;

constexpr std::array<int, 4> direction_dx = {-1, 0, 1, 0};
constexpr std::array<int, 4> direction_dy = {0, -1, 0, 1};

// The direction a current entering `code` moving `entry` leaves in, or -1.
int wire_step(int code, Direction entry);
int rotate_wire_clockwise(int code);
int rotate_wire_anticlockwise(int code);
