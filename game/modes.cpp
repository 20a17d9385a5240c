#include "shell/random.h"
#include "game/modes.h"

#include "game/lines.h"
#include "shell/settings.h"
#include "wire/circuits.h"
#include "wire/connectors.h"

#include <cstdlib>

namespace {
constexpr int N = -1; // no cell in a template
}

const std::array<GameMode, MODE_COUNT> game_modes = {{
    {new_wire_piece, rotate_wire_piece, settle_wire, 40},          // "GRAVIX WIRE"
    {new_columns_piece, cycle_columns_piece, settle_wire, 60},     // "DOROROZ IVIR"
    {new_classic_piece, rotate_classic_piece, settle_classic, 99}, // "GRAVIX CLASSIC"
}};

const GameMode& current_mode() {
    const int mode = settings.game_mode;
    return game_modes[(mode >= 0 && mode < MODE_COUNT) ? mode : MODE_WIRE];
}

// Template values name the wire choice set a GRAVIX WIRE cell is drawn from.
const std::array<std::array<std::array<int, 4>, 4>, 7> shape_templates = {{
    {{{N, 0, N, N}, {N, 5, N, N}, {N, 5, N, N}, {N, 1, N, N}}},  // bar
    {{{6, 6, N, N}, {6, 6, N, N}, {N, N, N, N}, {N, N, N, N}}},  // square
    {{{N, 0, N, N}, {2, 6, 3, N}, {N, N, N, N}, {N, N, N, N}}},  // three with one above
    {{{2, 8, N, N}, {N, 5, N, N}, {N, 5, N, N}, {N, N, N, N}}},  // hook, right leg
    {{{N, 10, 3, N}, {N, 5, N, N}, {N, 5, N, N}, {N, N, N, N}}}, // hook, left leg
    {{{2, 8, N, N}, {N, 9, 3, N}, {N, N, N, N}, {N, N, N, N}}},  // step down
    {{{N, 10, 3, N}, {2, 7, N, N}, {N, N, N, N}, {N, N, N, N}}}, // step up
}};

const std::array<std::array<std::array<int, 2>, 4>, 7> shape_pivots = {{
    {{{1, 1}, {1, 1}, {2, 1}, {1, 2}}},
    {{{0, 0}, {2, 0}, {2, 2}, {0, 2}}},
    {{{1, 1}, {2, 1}, {2, 2}, {1, 2}}},
    {{{1, 1}, {2, 1}, {2, 2}, {1, 2}}},
    {{{1, 1}, {2, 1}, {2, 2}, {1, 2}}},
    {{{1, 1}, {2, 1}, {2, 2}, {1, 2}}},
    {{{1, 1}, {2, 1}, {2, 2}, {1, 2}}},
}};

const std::array<int, 7> shape_heights = {4, 2, 2, 3, 3, 2, 2};

const std::array<WireChoiceSet, 11> wire_choice_sets = {{
    {4, {22, 21, 24, 25, -1}}, // 0: bottom
    {4, {22, 21, 27, 26, -1}}, // 1: top
    {4, {23, 21, 25, 26, -1}}, // 2: right
    {4, {23, 21, 24, 27, -1}}, // 3: left
    {2, {23, 21, -1, -1, -1}}, // 4: left and right
    {2, {22, 21, -1, -1, -1}}, // 5: top and bottom
    {1, {21, -1, -1, -1, -1}}, // 6: all four
    {2, {27, 21, -1, -1, -1}}, // 7: left and top
    {2, {24, 21, -1, -1, -1}}, // 8: left and bottom
    {2, {26, 21, -1, -1, -1}}, // 9: right and top
    {2, {25, 21, -1, -1, -1}}, // 10: right and bottom
}};

const std::array<CellCode, 7> classic_colours = {29, 30, 31, 32, 33, 34, 35};

namespace {

bool valid_kind(int kind) { return kind >= 0 && kind < 7; }

void clear_grid(Piece& p) {
    for (auto& row : p.cells)
        for (auto& cell : row) cell = CELL_EMPTY;
}

// Start row for a piece whose kind cannot be trusted: its lowest cell on row -1.
int row_above_pit(const Piece& p) {
    int lowest = -1;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            if (p.cells[y][x] != CELL_EMPTY) lowest = y;
    return p.pivot_row - (lowest + 1);
}

// The first half of every new-piece routine: next_piece becomes the falling one.
// The first promotion of a game takes whatever the last game (of any mode, or
// none) left in next_piece; it is replaced at once, so only its start row
// must be computed safely.
void promote_next_piece(bool columns_mode) {
    current_piece.pivot_col = next_piece.pivot_col;
    current_piece.pivot_row = next_piece.pivot_row;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) current_piece.cells[y][x] = next_piece.cells[y][x];
    current_piece.kind = next_piece.kind;
    current_piece.special = next_piece.special;

    piece_col = pit_columns() / 2;
    if (current_piece.special)
        piece_row = -1;
    else if (columns_mode)
        piece_row = -3;
    else if (valid_kind(current_piece.kind))
        piece_row = current_piece.pivot_row - shape_heights[current_piece.kind];
    else
        piece_row = row_above_pit(current_piece);
    piece_rotation = 0;
}

void make_special(Piece& p) {
    clear_grid(p);
    p.cells[0][0] = CELL_SPECIAL;
    p.pivot_col = 0;
    p.pivot_row = 0;
}

void set_state0_pivot(Piece& p) {
    p.pivot_col = shape_pivots[p.kind][0][0];
    p.pivot_row = shape_pivots[p.kind][0][1];
}

// Grid and pivot are built aside and then replace the falling piece's as one.
void turn_piece(int direction, bool turn_codes) {
    if (current_piece.special || !valid_kind(current_piece.kind)) return;
    const bool clockwise = direction == ROTATE_CLOCKWISE;
    const int rotation = ((piece_rotation % 4) + 4) % 4;
    const int new_rotation = clockwise ? (rotation + 1) % 4 : (rotation + 3) % 4;

    Piece turned = current_piece;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            CellCode code = current_piece.cells[y][x];
            if (turn_codes && code != CELL_EMPTY)
                code = clockwise ? rotate_wire_clockwise(code) : rotate_wire_anticlockwise(code);
            if (clockwise)
                turned.cells[x][3 - y] = code;
            else
                turned.cells[3 - x][y] = code;
        }
    }
    turned.pivot_col = shape_pivots[current_piece.kind][new_rotation][0];
    turned.pivot_row = shape_pivots[current_piece.kind][new_rotation][1];
    current_piece = turned;
    piece_rotation = new_rotation;
}

} // namespace

void new_wire_piece(int special) {
    promote_next_piece(false);
    next_piece.special = special ? 1 : 0;
    if (special) {
        next_piece.kind = -1;
        make_special(next_piece);
        return;
    }
    // Draw order matters for a seeded game: kind first, then one draw per
    // cell, column by column, a set of one included.
    const int kind = game_rand() % 7;
    next_piece.kind = kind;
    for (int x = 0; x < 4; ++x) {
        for (int y = 0; y < 4; ++y) {
            const int value = shape_templates[kind][y][x];
            if (value == N) {
                next_piece.cells[y][x] = CELL_EMPTY;
                continue;
            }
            const WireChoiceSet& set = wire_choice_sets[value];
            next_piece.cells[y][x] = set.codes[game_rand() % set.count];
        }
    }
    set_state0_pivot(next_piece);
}

void new_columns_piece(int special) {
    promote_next_piece(true);
    // kind is left as it is: this mode never reads it.
    next_piece.pivot_col = 0;
    next_piece.pivot_row = 0;
    next_piece.special = special ? 1 : 0;
    if (special) {
        make_special(next_piece);
        return;
    }
    clear_grid(next_piece);
    // Cross, straights and the two downward corners only: never 26 or 27.
    for (int y = 0; y < 3; ++y) next_piece.cells[y][0] = WIRE_CROSS + game_rand() % 5;
}

void new_classic_piece(int) {
    promote_next_piece(false);
    next_piece.special = 0;
    const int kind = game_rand() % 7;
    next_piece.kind = kind;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            next_piece.cells[y][x] =
                shape_templates[kind][y][x] == N ? CELL_EMPTY : classic_colours[kind];
    set_state0_pivot(next_piece);
}

void rotate_wire_piece(int direction) { turn_piece(direction, true); }

void rotate_classic_piece(int direction) { turn_piece(direction, false); }

void cycle_columns_piece(int direction) {
    if (current_piece.special) return;
    CellCode& top = current_piece.cells[0][0];
    CellCode& middle = current_piece.cells[1][0];
    CellCode& bottom = current_piece.cells[2][0];
    const CellCode old_top = top;
    if (direction == 0) {
        top = middle;
        middle = bottom;
        bottom = old_top;
    } else {
        top = bottom;
        bottom = middle;
        middle = old_top;
    }
}
