/*
 * Checks the pit's rules on the game's own globals: where a piece may stand, what locking it
 * writes, and how score, level and width are held in range. A test sets up current_piece, usually
 * from a text grid, then asks piece_fits about any candidate place, while lock_piece takes the
 * place from piece_col and piece_row. As those globals outlive a test, the fixture puts settings,
 * pit, score and level back before each one.
 */
#include "game/pit.h"
#include "shell/settings.h"
#include "tests/rules_picture.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

class PitTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings = Settings{};
        empty_pit();
        score = 0;
        level = 1;
    }
    // A piece given by its 4 x 4 grid, pivot and place.
    static void set_piece(const Picture& grid, int pivot_col, int pivot_row, int col, int row,
                          int special = 0) {
        current_piece.special = special;
        current_piece.kind = 0;
        current_piece.pivot_col = pivot_col;
        current_piece.pivot_row = pivot_row;
        // Rows the grid leaves out become empty, but a row that is given needs all four
        // characters, since code_of aborts on anything it doesn't know.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                current_piece.cells[y][x] = y < int(grid.size()) ? code_of(grid[y][x]) : CELL_EMPTY;
        piece_col = col;
        piece_row = row;
    }
    // The pivot is the bar's second cell from the top, so it covers rows row - 1 to row + 2 of
    // column col: at row 5, rows 4 to 7.
    static void set_bar(int col, int row) {
        set_piece({".|..", ".|..", ".|..", ".|.."}, 1, 1, col, row);
    }
};

TEST_F(PitTest, CellsAboveThePitAreFreeButTheBottomAndWallsAreNot) {
    set_bar(0, -3); // rows -4..-1
    EXPECT_TRUE(piece_fits(0, -3));
    EXPECT_TRUE(piece_fits(5, -1));  // rows -2..1, the upper two above the pit
    EXPECT_TRUE(piece_fits(0, 14));  // rows 13..16: resting on the bottom
    EXPECT_FALSE(piece_fits(0, 15)); // one lower would be row 17
    EXPECT_FALSE(piece_fits(-1, 5));
    EXPECT_TRUE(piece_fits(11, 5));
    EXPECT_FALSE(piece_fits(12, 5));
}

TEST_F(PitTest, TheNarrowPitEndsAtItsWidthThoughTheGridsAreWider) {
    settings.pit_width = 6;
    set_bar(5, 5);
    EXPECT_TRUE(piece_fits(5, 5));
    EXPECT_FALSE(piece_fits(6, 5));
}

TEST_F(PitTest, OccupiedAndBurningCellsBlockOnlyInsideThePit) {
    for (CellCode code : {WIRE_CROSS, CELL_BURNING, CELL_CLASSIC_FIRST}) {
        empty_pit();
        pit.cells[0][3] = code;
        set_bar(3, -3);
        EXPECT_TRUE(piece_fits(3, -3)) << code;  // lowest cell on row -1
        EXPECT_FALSE(piece_fits(3, -2)) << code; // lowest cell would be on row 0
        EXPECT_TRUE(piece_fits(4, -2)) << code;
    }
}

TEST_F(PitTest, LockWritesCodesAndOwnerIdAtThePiece) {
    set_piece({"-T..", ".|..", "...."}, 1, 1, 4, 15); // grid (1,1) on pit (4,15)
    ASSERT_EQ(lock_piece(7), 0);
    EXPECT_EQ(pit_picture(3), (Picture{"...-T.......", "....|.......", "............"}));
    EXPECT_EQ(owner_picture(3), (Picture{"...77.......", "....7.......", "............"}));
}

TEST_F(PitTest, LockFailsWhenAnyCellIsStillAbovePit) {
    set_bar(2, 0); // rows -1..2
    EXPECT_NE(lock_piece(1), 0);
}

TEST_F(PitTest, SpecialBlockWritesNothingAndFailsOnlyAbovePit) {
    set_piece({"....", "...."}, 0, 0, 4, 0, 1);
    // Set directly because code_of has no character for this code.
    current_piece.cells[0][0] = CELL_SPECIAL;
    EXPECT_EQ(lock_piece(3), 0);
    EXPECT_EQ(pit.cells[0][4], CELL_EMPTY);
    EXPECT_EQ(pit.owner[0][4], 0);
    piece_row = -1;
    EXPECT_NE(lock_piece(3), 0);
}

TEST_F(PitTest, ScoreAndLevelStopAtTheLargest32BitValue) {
    score = INT32_MAX - 5;
    add_score(3);
    EXPECT_EQ(score, INT32_MAX - 2);
    add_score(10);
    EXPECT_EQ(score, INT32_MAX);
    // Added to a positive score, this would overflow even 64 bits, so the limit can't be checked
    // on a plain sum.
    add_score(INT64_MAX);
    EXPECT_EQ(score, INT32_MAX);
    score = 0;
    // The low 32 bits of this value are all zero: cut to 32 bits before the limit is applied, it
    // would leave the score at 0.
    add_score(1LL << 40);
    EXPECT_EQ(score, INT32_MAX);

    level = INT32_MAX - 1;
    raise_level();
    EXPECT_EQ(level, INT32_MAX);
    raise_level();
    EXPECT_EQ(level, INT32_MAX);
}

TEST_F(PitTest, WidthOutsideItsRangeNeverLeavesTheGrid) {
    settings.pit_width = 40;
    EXPECT_EQ(pit_columns(), PIT_MAX_WIDTH);
    // A width of 0 still gives one column.
    settings.pit_width = 0;
    EXPECT_EQ(pit_columns(), 1);
}

} // namespace
