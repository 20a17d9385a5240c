#include "shell/random.h"
#include "game/burnout.h"

#include "present/frame.h"
#include "present/particles.h"
#include "shell/resources.h"
#include "shell/sound.h"

#include <cstdlib>

namespace {

constexpr int PARTICLES_PER_ENTRY = 5;

bool inside_pit(int column, int row, int width) {
    return column >= 0 && column < width && row >= 0 && row < PIT_ROWS;
}

void empty_cell(int row, int column) {
    pit.cells[row][column] = CELL_EMPTY;
    pit.owner[row][column] = 0;
}

} // namespace

void burn_out(const CellList& list, bool drop_loose) {
    burn_cells(list);
    draw_pit();
    draw_panel();
    show_frame();
    collapse_burnt();
    draw_pit();
    show_frame();
    if (drop_loose) {
        drop_loose_cells();
        draw_pit();
        show_frame();
    }
}

void burn_cells(const CellList& list) {
    play_sound(RES_SAMPLE_BURN);
    const int width = pit_columns();
    for (const CellEntry& e : list.entries) {
        // The searches only list cells of the pit; anything else is ignored
        // rather than written past the grid.
        if (!inside_pit(e.column, e.row, width)) continue;
        pit.cells[e.row][e.column] = CELL_BURNING;
        const int x = cell_x(e.column, width);
        const int y = cell_y(e.row);
        for (int i = 0; i < PARTICLES_PER_ENTRY; ++i) {
            // Drawn in this order, so a seeded game throws the same sparks.
            const int r1 = game_rand();
            const int r2 = game_rand();
            const int r3 = game_rand();
            const int r4 = game_rand();
            spawn_particle(x + r4 % 8, y + r3 % 8, r2 % 5 - 2, r1 % 5 - 2);
        }
    }
}

void release_owner(int id) {
    const int width = pit_columns();
    for (int c = 0; c < width; ++c)
        for (int r = 0; r < PIT_ROWS; ++r)
            if (pit.owner[r][c] == id) pit.owner[r][c] = 0;
}

void collapse_burnt() {
    const int width = pit_columns();
    for (int c = 0; c < width; ++c) {
        int row = PIT_ROWS - 1;
        while (row >= 0) {
            if (pit.cells[row][c] != CELL_BURNING) {
                --row;
                continue;
            }
            if (pit.owner[row][c] != 0) release_owner(pit.owner[row][c]);
            // Everything above drops one row; a piece with a cell moved is no
            // longer intact, so its id goes at once, in every column.
            for (int r = row; r > 0; --r) {
                pit.cells[r][c] = pit.cells[r - 1][c];
                pit.owner[r][c] = pit.owner[r - 1][c];
                if (pit.owner[r][c] != 0) release_owner(pit.owner[r][c]);
            }
            empty_cell(0, c);
            // Same row again: what just moved in may be burning too.
        }
    }
}

bool nearest_is_loose(int column, int row) {
    if (column < 0 || column >= pit_columns() || row >= PIT_ROWS) return false;
    for (int r = row; r >= 0; --r)
        if (pit.cells[r][column] != CELL_EMPTY) return pit.owner[r][column] == 0;
    return false;
}

void drop_loose_cells() {
    const int width = pit_columns();
    for (int c = 0; c < width; ++c) {
        int row = PIT_ROWS - 1;
        while (row >= 1) {
            if (pit.cells[row][c] != CELL_EMPTY || !nearest_is_loose(c, row - 1)) {
                --row;
                continue;
            }
            // The run above the hole: empty and loose cells up to the first cell
            // with an owner id, or to row 0. That cell ends the run and stays
            // where it is, with its piece, like every owned cell here; the run
            // below it drops and leaves an empty place under it.
            int top = row - 1;
            while (top > 0 && (pit.cells[top - 1][c] == CELL_EMPTY || pit.owner[top - 1][c] == 0))
                --top;
            for (int r = row; r > top; --r) {
                pit.cells[r][c] = pit.cells[r - 1][c];
                pit.owner[r][c] = pit.owner[r - 1][c];
            }
            empty_cell(top, c);
            // Same row again, until a cell has come down into the hole.
        }
    }
}
