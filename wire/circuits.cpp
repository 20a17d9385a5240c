#include "wire/circuits.h"

#include "game/burnout.h"
#include "present/messages.h"

#include <array>

namespace {

// The settle's own list. A special match can list far more than the pit's
// 204 cells (every other cell once for each of four neighbours), so the list
// grows; reserving the worst case keeps a settle from allocating.
CellList found;

// No trace that ends can be longer than this: every cell passed once, a cross
// twice. Only a trace started inside a closed wire could go on; it is cut off.
constexpr int MAX_TRACE = 2 * PIT_ROWS * PIT_MAX_WIDTH;

bool leaves_pit(int column, int row, int width) {
    return column < 0 || column >= width || row < 0 || row >= PIT_ROWS;
}

bool fail(CellList& list) {
    list.clear();
    return false;
}

// States (cell, direction of entry) that a failed loop trace of this search
// has passed. The step rule is reversible, so a trace that meets one can
// only be on the same open path and fail too: it stops there, and one
// search costs at most one step per state instead of one trace per cell.
// This holds only because a loop closes on the state the trace began with.
using Visited = std::array<std::array<std::array<bool, 4>, PIT_MAX_WIDTH>, PIT_ROWS>;

bool follow_loop(int c0, int r0, CellList& list, Visited* visited) {
    const int width = pit_columns();
    if (leaves_pit(c0, r0, width)) return fail(list);
    list.append(c0, r0);
    // The current leaves the candidate through its left side.
    Direction d = DIR_LEFT;
    int column = c0 - 1;
    int row = r0;
    for (int steps = 0; steps < MAX_TRACE; ++steps) {
        if (leaves_pit(column, row, width)) return fail(list);
        if (visited) {
            bool& seen = (*visited)[row][column][d];
            if (seen) return fail(list);
            seen = true;
        }
        const int e = wire_step(pit.cells[row][column], d);
        if (e == -1) return fail(list);
        list.append(column, row);
        d = e;
        column += direction_dx[d];
        row += direction_dy[d];
        // Back in the candidate. It closes the loop only when it passes the
        // current on out through its left side, where the trace began; coming
        // in by a side without a connector is a chain that merely touches it,
        // and a cross met along its other wire is passed like any other cell.
        if (column == c0 && row == r0 && wire_step(pit.cells[r0][c0], d) == DIR_LEFT) return true;
    }
    return fail(list);
}

long long find_value(const CellList& list, int factor) {
    return static_cast<long long>(list.count()) * level * factor;
}

} // namespace

void settle_wire() {
    if (found.entries.capacity() == 0) found.entries.reserve(4 * PIT_ROWS * PIT_MAX_WIDTH);

    add_score(level); // every locked piece

    if (current_piece.special) {
        collect_special(found);
        if (found.count() != 0) {
            const long long value = find_value(found, 1);
            add_score(value);
            push_score_message("SPECIAL", clamp_points(value));
            burn_out(found, true);
        }
    }
    // Each burn-out can make a new circuit, so search again from the start.
    while (find_circuit(found)) {
        const long long value = find_value(found, 10);
        add_score(value);
        push_score_message("CIRCUIT", clamp_points(value));
        burn_out(found, true);
    }
    // Circuits made by a loop's burn-out wait for the next piece's settle.
    while (find_loop(found)) {
        const long long value = find_value(found, 10);
        add_score(value);
        push_score_message("LOOP", clamp_points(value));
        burn_out(found, true);
    }
}

bool find_circuit(CellList& list) {
    list.clear();
    const int width = pit_columns();
    for (int row = PIT_ROWS - 1; row >= 0; --row) {
        if (trace_circuit(0, row, DIR_RIGHT, list)) return true;
        if (trace_circuit(width - 1, row, DIR_LEFT, list)) return true;
    }
    for (int column = 0; column < width; ++column)
        if (trace_circuit(column, PIT_ROWS - 1, DIR_UP, list)) return true;
    return false;
}

bool trace_circuit(int column, int row, Direction entry, CellList& list) {
    const int width = pit_columns();
    if (leaves_pit(column, row, width)) return fail(list);
    Direction d = entry;
    for (int steps = 0; steps < MAX_TRACE; ++steps) {
        const int e = wire_step(pit.cells[row][column], d);
        if (e == -1) return fail(list);
        list.append(column, row);
        d = e;
        column += direction_dx[d];
        row += direction_dy[d];
        if (row == -1) return fail(list);                // out through the top: no circuit
        if (leaves_pit(column, row, width)) return true; // a wall or the bottom
    }
    return fail(list);
}

bool find_loop(CellList& list) {
    list.clear();
    const int width = pit_columns();
    Visited visited{};
    for (int row = PIT_ROWS - 1; row >= 0; --row) {
        for (int column = 0; column < width; ++column) {
            const CellCode code = pit.cells[row][column];
            // The codes with a connector on their left side.
            if (code != WIRE_CROSS && code != WIRE_HORIZONTAL && code != WIRE_LEFT_DOWN &&
                code != WIRE_LEFT_UP)
                continue;
            if (follow_loop(column, row, list, &visited)) return true;
        }
    }
    return false;
}

bool trace_loop(int c0, int r0, CellList& list) { return follow_loop(c0, r0, list, nullptr); }

void collect_special(CellList& list) {
    list.clear();
    const int width = pit_columns();
    const int c = piece_col;
    const int r = piece_row;
    if (leaves_pit(c, r, width)) return;
    // The special's own cell is never stored, so it is empty and not matched.
    if (r > 0) collect_code(pit.cells[r - 1][c], list);
    if (r < PIT_ROWS - 1) collect_code(pit.cells[r + 1][c], list);
    if (c > 0) collect_code(pit.cells[r][c - 1], list);
    if (c < width - 1) collect_code(pit.cells[r][c + 1], list);
}

void collect_code(int code, CellList& list) {
    if (code == CELL_EMPTY) return;
    const int width = pit_columns();
    for (int column = 0; column < width; ++column)
        for (int row = 0; row < PIT_ROWS; ++row)
            if (pit.cells[row][column] == code) list.append(column, row);
}
