// The pit, the falling and next pieces, and the game state.
#pragma once

#include <array>
#include <vector>

using CellCode = int;

constexpr CellCode CELL_EMPTY = -1;
constexpr CellCode CELL_SPECIAL = 20;
constexpr CellCode WIRE_CROSS = 21;
constexpr CellCode WIRE_VERTICAL = 22;
constexpr CellCode WIRE_HORIZONTAL = 23;
constexpr CellCode WIRE_LEFT_DOWN = 24;
constexpr CellCode WIRE_RIGHT_DOWN = 25;
constexpr CellCode WIRE_RIGHT_UP = 26;
constexpr CellCode WIRE_LEFT_UP = 27;
constexpr CellCode CELL_BURNING = 28;
constexpr CellCode CELL_CLASSIC_FIRST = 29; // 29 + shape kind

constexpr int PIT_ROWS = 17;
constexpr int PIT_MAX_WIDTH = 12;

// cells[row][column], row 0 at the top. Only columns below pit_width are in use.
struct Pit {
    CellCode cells[PIT_ROWS][PIT_MAX_WIDTH];
    int owner[PIT_ROWS][PIT_MAX_WIDTH]; // 0: loose; else the piece counter of its lock
};
extern Pit pit;

struct Piece {
    int special;
    int kind; // 0..6; -1 for a GRAVIX WIRE special block
    int pivot_col;
    int pivot_row;
    CellCode cells[4][4]; // cells[row][column]
};
extern Piece current_piece;
extern Piece next_piece;
extern int piece_col;
extern int piece_row;
extern int piece_rotation;

extern int score;
extern int level;

// Cells collected for removal, in the order found; an entry may repeat.
struct CellEntry {
    int column;
    int row;
};
struct CellList {
    std::vector<CellEntry> entries;
    int count() const { return int(entries.size()); }
    void clear() { entries.clear(); }
    void append(int column, int row) { entries.push_back({column, row}); }
};

bool piece_fits(int col, int row);
int lock_piece(int owner_id); // 0 on success

// Every cell in use empty with owner id 0.
void empty_pit();

// settings.pit_width, kept inside 1..PIT_MAX_WIDTH so no walk of the pit can
// leave its arrays whatever the setting holds.
int pit_columns();

// score and level stop at the largest 32-bit signed value.
void add_score(long long points);
// Points worked out in 64 bits, cut to what a score message can show.
inline int clamp_points(long long points) {
    return points > 2147483647LL        ? 2147483647
           : points < -2147483647LL - 1 ? -2147483647 - 1
                                        : int(points);
}
void raise_level();
