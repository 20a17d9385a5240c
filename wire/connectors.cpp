#include "wire/connectors.h"

#include "game/pit.h"

namespace {

// Rows are the codes 21..27; columns the direction the current enters moving in.
constexpr std::array<std::array<int, 4>, 7> step_table = {{
    {0, 1, 2, 3},   // cross: straight on, either wire
    {-1, 1, -1, 3}, // vertical
    {0, -1, 2, -1}, // horizontal
    {-1, 0, 3, -1}, // left-down: in from below leaves left, in from the left leaves down
    {3, 2, -1, -1}, // right-down
    {1, -1, -1, 2}, // right-up
    {-1, -1, 1, 0}, // left-up
}};

constexpr std::array<int, 7> clockwise_table = {21, 23, 22, 27, 24, 25, 26};
constexpr std::array<int, 7> anticlockwise_table = {21, 23, 22, 25, 26, 27, 24};

constexpr bool is_wire(int code) { return code >= WIRE_CROSS && code <= WIRE_LEFT_UP; }

} // namespace

int wire_step(int code, Direction entry) {
    if (!is_wire(code) || entry < 0 || entry > 3) return -1;
    return step_table[code - WIRE_CROSS][entry];
}

int rotate_wire_clockwise(int code) {
    return is_wire(code) ? clockwise_table[code - WIRE_CROSS] : -1;
}

int rotate_wire_anticlockwise(int code) {
    return is_wire(code) ? anticlockwise_table[code - WIRE_CROSS] : -1;
}
