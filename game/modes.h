// The three modes as a table of routines, the shape tables and piece making.
#pragma once

#include "game/pit.h"

#include <array>

constexpr int ROTATE_CLOCKWISE = 0;
constexpr int ROTATE_ANTICLOCKWISE = 2;

// After a piece locks, play_game calls settle first and new_piece second, so a new piece enters a
// settled pit. A failed lock calls neither.
struct GameMode {
    void (*new_piece)(int special);
    void (*rotate)(int direction);
    void (*settle)();
    // Zero or less means no special pieces. Otherwise it divides a counter that starts at 1 and
    // rises before the test: with 5, the call after the fourth lock asks for a special.
    int special_interval;
};

constexpr int MODE_WIRE = 0;
constexpr int MODE_COLUMNS = 1;
constexpr int MODE_CLASSIC = 2;
constexpr int MODE_COUNT = 3;

// Rows stand in the order of the MODE_ constants.
extern const std::array<GameMode, MODE_COUNT> game_modes;
const GameMode& current_mode(); // the row for settings.game_mode

struct WireChoiceSet {
    int count;
    CellCode codes[5];
};

extern const std::array<std::array<std::array<int, 4>, 4>, 7> shape_templates; // [kind][row][col]
extern const std::array<std::array<std::array<int, 2>, 4>, 7>
    shape_pivots; // [kind][state] = {col, row}
extern const std::array<int, 7> shape_heights;
extern const std::array<WireChoiceSet, 11> wire_choice_sets;
extern const std::array<CellCode, 7> classic_colours;

void new_wire_piece(int special);
void new_columns_piece(int special);
void new_classic_piece(int special);
void rotate_wire_piece(int direction);
void rotate_classic_piece(int direction);
void cycle_columns_piece(int direction);
