#include "game/pit.h"

#include "shell/settings.h"

#include <cstdint>

namespace {

// A piece with no cells: what next_piece holds before the first game.
Piece no_piece() {
    Piece p{};
    p.special = 0;
    p.kind = -1;
    for (auto& row : p.cells)
        for (auto& cell : row) cell = CELL_EMPTY;
    return p;
}

} // namespace

Pit pit;
Piece current_piece = no_piece();
Piece next_piece = no_piece();
int piece_col = 0;
int piece_row = 0;
int piece_rotation = 0;
int score = 0;
int level = 1;

int pit_columns() {
    const int width = settings.pit_width;
    if (width < 1) return 1;
    if (width > PIT_MAX_WIDTH) return PIT_MAX_WIDTH;
    return width;
}

bool piece_fits(int col, int row) {
    const int width = pit_columns();
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            if (current_piece.cells[y][x] == CELL_EMPTY) continue;
            const int px = col - current_piece.pivot_col + x;
            const int py = row - current_piece.pivot_row + y;
            if (px < 0 || px >= width || py >= PIT_ROWS) return false;
            // Above the top every cell is free: pieces come in from there.
            if (py >= 0 && pit.cells[py][px] != CELL_EMPTY) return false;
        }
    }
    return true;
}

int lock_piece(int owner_id) {
    // A special block is never stored; the settle finds it by piece_col/row.
    if (current_piece.special) return piece_row < 0 ? 1 : 0;
    const int width = pit_columns();
    // Column by column: cells met before a failing one stay written, which
    // does no harm since a failed lock ends the game.
    for (int x = 0; x < 4; ++x) {
        for (int y = 0; y < 4; ++y) {
            const CellCode code = current_piece.cells[y][x];
            if (code == CELL_EMPTY) continue;
            const int px = piece_col - current_piece.pivot_col + x;
            const int py = piece_row - current_piece.pivot_row + y;
            if (px < 0 || px >= width || py < 0 || py >= PIT_ROWS) return 1;
            pit.cells[py][px] = code;
            pit.owner[py][px] = owner_id;
        }
    }
    return 0;
}

void empty_pit() {
    // All twelve columns, not just those in use: nothing stale is left behind
    // for a later, wider game.
    for (int r = 0; r < PIT_ROWS; ++r) {
        for (int c = 0; c < PIT_MAX_WIDTH; ++c) {
            pit.cells[r][c] = CELL_EMPTY;
            pit.owner[r][c] = 0;
        }
    }
}

void add_score(long long points) {
    // Compared before adding, so even a huge `points` cannot overflow here.
    const long long room_up = static_cast<long long>(INT32_MAX) - score;
    const long long room_down = static_cast<long long>(INT32_MIN) - score;
    if (points >= room_up)
        score = INT32_MAX;
    else if (points <= room_down)
        score = INT32_MIN;
    else
        score = static_cast<int>(score + points);
}

void raise_level() {
    if (level < INT32_MAX) ++level;
}
