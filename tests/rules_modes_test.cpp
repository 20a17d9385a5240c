/*
 * Checks how each mode makes, places and turns its pieces. A new_..._piece call moves next_piece
 * into current_piece, places it just above the pit and makes a new next_piece, so a piece made by
 * one call falls from the following call on. Tests therefore fill next_piece first, or call twice.
 * Random pieces are predicted by seeding the generator and repeating its draws in the same order.
 * Pieces, position, rotation and settings are globals, and the fixture does not reset next_piece,
 * which can carry over from an earlier test.
 */
#include "shell/random.h"
#include "game/modes.h"
#include "game/lines.h"
#include "game/pit.h"
#include "shell/settings.h"
#include "wire/circuits.h"
#include "wire/connectors.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>

namespace {

using Cells = std::set<std::pair<int, int>>; // (column, row) in the pit

// Maps the 4 by 4 grid to pit positions so that the pivot cell lands on (piece_col, piece_row).
// Rows are negative while the piece is above the pit.
Cells occupied_cells() {
    Cells out;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            if (current_piece.cells[y][x] != CELL_EMPTY)
                out.insert({piece_col - current_piece.pivot_col + x,
                            piece_row - current_piece.pivot_row + y});
    return out;
}

// next_piece set to an ordinary shape of `kind` in state 0, with wire codes
// from the first member of each choice set.
void make_next(int kind) {
    // kind indexes the shape tables directly, so it must be 0 to 6. The generator is not used,
    // which leaves the sequence of draws undisturbed.
    next_piece.special = 0;
    next_piece.kind = kind;
    next_piece.pivot_col = shape_pivots[kind][0][0];
    next_piece.pivot_row = shape_pivots[kind][0][1];
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // A negative template value marks an empty place; the others are indexes into
            // wire_choice_sets.
            const int v = shape_templates[kind][y][x];
            next_piece.cells[y][x] = v < 0 ? CELL_EMPTY : wire_choice_sets[v].codes[0];
        }
}

// Position and rotation are not part of Piece, so callers check them separately.
bool same_piece(const Piece& a, const Piece& b) {
    return a.special == b.special && a.kind == b.kind && a.pivot_col == b.pivot_col &&
           a.pivot_row == b.pivot_row && std::memcmp(a.cells, b.cells, sizeof a.cells) == 0;
}

// wire_step takes a direction of travel, so a connector on one side is tested by a step that
// enters there and heads the opposite way. This relies on opposite directions being two apart,
// modulo 4.
bool connects(int code, int side) { return wire_step(code, (side + 2) % 4) != -1; }

// Every two neighbouring cells of the falling piece face each other with connectors.
void expect_wired(const char* what) {
    // Looking right and down meets each neighbouring pair once, and the limits x < 3 and y < 3
    // keep the look-ahead inside the grid.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const int code = current_piece.cells[y][x];
            if (code == CELL_EMPTY) continue;
            if (x < 3 && current_piece.cells[y][x + 1] != CELL_EMPTY) {
                EXPECT_TRUE(connects(code, DIR_RIGHT)) << what;
                EXPECT_TRUE(connects(current_piece.cells[y][x + 1], DIR_LEFT)) << what;
            }
            if (y < 3 && current_piece.cells[y + 1][x] != CELL_EMPTY) {
                EXPECT_TRUE(connects(code, DIR_DOWN)) << what;
                EXPECT_TRUE(connects(current_piece.cells[y + 1][x], DIR_UP)) << what;
            }
        }
}

class ModesTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings = Settings{};
        empty_pit();
        score = 0;
        level = 1;
        // A fixed seed makes the random pieces the same in each run.
        game_srand(1);
    }
};

TEST_F(ModesTest, TheRowFollowsTheModeSetting) {
    const int intervals[] = {40, 60, 99};
    for (int mode = 0; mode < MODE_COUNT; ++mode) {
        settings.game_mode = mode;
        // Comparing addresses shows that current_mode returns the table row itself and not a copy.
        EXPECT_EQ(&current_mode(), &game_modes[mode]);
        EXPECT_EQ(current_mode().special_interval, intervals[mode]);
    }
    EXPECT_EQ(game_modes[MODE_WIRE].settle, &settle_wire);
    EXPECT_EQ(game_modes[MODE_COLUMNS].settle, &settle_wire);
    EXPECT_EQ(game_modes[MODE_CLASSIC].settle, &settle_classic);
}

TEST_F(ModesTest, NewPiecesStartWhollyAboveThePitInTheMiddleColumn) {
    for (int width : {12, 7, 6}) {
        settings.pit_width = width;
        for (int kind = 0; kind < 7; ++kind) {
            make_next(kind);
            new_wire_piece(0);
            int lowest = -100;
            for (auto [c, r] : occupied_cells()) lowest = std::max(lowest, r);
            EXPECT_EQ(lowest, -1) << "kind " << kind;
            // Integer division puts both width 7 and width 6 in column 3.
            EXPECT_EQ(piece_col, width / 2);
            EXPECT_EQ(piece_rotation, 0);
        }
    }
}

TEST_F(ModesTest, StartPlacesOfBarSquareAndColumn) {
    settings.pit_width = 12;
    make_next(0);
    new_wire_piece(0);
    EXPECT_EQ(occupied_cells(), (Cells{{6, -4}, {6, -3}, {6, -2}, {6, -1}}));
    // Promotion does not depend on the mode that made the piece: the classic call brings in the
    // square from make_next.
    make_next(1);
    new_classic_piece(0);
    EXPECT_EQ(occupied_cells(), (Cells{{6, -2}, {7, -2}, {6, -1}, {7, -1}}));
    // The first call makes the column as next_piece, the second brings it into play.
    new_columns_piece(0);
    new_columns_piece(0);
    EXPECT_EQ(occupied_cells(), (Cells{{6, -3}, {6, -2}, {6, -1}}));

    settings.pit_width = 7;
    make_next(0);
    new_wire_piece(0);
    EXPECT_EQ(occupied_cells(), (Cells{{3, -4}, {3, -3}, {3, -2}, {3, -1}}));
    new_columns_piece(0);
    new_columns_piece(0);
    EXPECT_EQ(occupied_cells(), (Cells{{3, -3}, {3, -2}, {3, -1}}));
}

TEST_F(ModesTest, SpecialBlockStartsOnRowMinusOne) {
    // The argument 1 asks for a special block as the next piece, so it is the second call that
    // puts it into current_piece.
    new_wire_piece(1);
    new_wire_piece(0);
    EXPECT_TRUE(current_piece.special);
    EXPECT_EQ(current_piece.kind, -1);
    EXPECT_EQ(occupied_cells(), (Cells{{6, -1}}));
    EXPECT_EQ(current_piece.cells[0][0], CELL_SPECIAL);
    new_columns_piece(1);
    new_columns_piece(0);
    EXPECT_TRUE(current_piece.special);
    EXPECT_EQ(occupied_cells(), (Cells{{6, -1}}));
}

// What the last game (or no game) left in next_piece is taken over first;
// its kind may be anything, and no table may be read with it.
TEST_F(ModesTest, FirstPromotionTakesAnyLeftoverPieceSafely) {
    for (int kind : {-1, 7, 99, -12345}) {
        new_columns_piece(0); // a column in next_piece, its kind untouched
        next_piece.kind = kind;
        new_wire_piece(0);
        // A column has its pivot on the top one of three cells, so the lowest is on -3 + 2 = -1.
        // This row has to come from the cells, since kind is out of range.
        EXPECT_EQ(piece_row, -3) << kind; // lowest cell on row -1
        rotate_wire_piece(ROTATE_CLOCKWISE);
        EXPECT_EQ(piece_rotation, 0);
        new_columns_piece(0);
        next_piece.kind = kind;
        new_classic_piece(0);
        EXPECT_EQ(piece_row, -3) << kind;
        rotate_classic_piece(ROTATE_ANTICLOCKWISE);
        EXPECT_EQ(piece_rotation, 0);
    }
    // A piece with no cells at all.
    next_piece.kind = 50;
    next_piece.special = 0;
    for (auto& row : next_piece.cells)
        for (auto& cell : row) cell = CELL_EMPTY;
    // Without a filled cell there is no lowest row to go by, and the piece starts at its own
    // pivot_row.
    new_classic_piece(0);
    EXPECT_EQ(piece_row, current_piece.pivot_row);
}

TEST_F(ModesTest, WirePieceDrawsKindFirstThenOneCodePerCellColumnByColumn) {
    game_srand(77);
    const int kind = game_rand() % 7;
    int expected[4][4];
    // Columns outside and rows inside, as the draws must come in this order. An empty place takes
    // no draw, but a set with a single code still takes one.
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y) {
            const int v = shape_templates[kind][y][x];
            expected[y][x] =
                v < 0 ? CELL_EMPTY
                      : wire_choice_sets[v].codes[game_rand() % wire_choice_sets[v].count];
        }
    // The draw that follows the piece. If new_wire_piece took one more or one fewer, the last
    // check would read another place in the sequence.
    const int after = game_rand();
    game_srand(77);
    new_wire_piece(0);
    EXPECT_EQ(next_piece.kind, kind);
    EXPECT_EQ(std::memcmp(next_piece.cells, expected, sizeof expected), 0);
    EXPECT_EQ(next_piece.pivot_col, shape_pivots[kind][0][0]);
    EXPECT_EQ(next_piece.pivot_row, shape_pivots[kind][0][1]);
    EXPECT_EQ(game_rand(), after);
}

TEST_F(ModesTest, ColumnAndClassicDraws) {
    game_srand(5);
    // Three draws give the column from top to bottom, each 21 to 25, and the fourth is the kind of
    // the classic piece made next. Its cells share the code 29 + kind, so 29 for kind 0 and 35 for
    // kind 6.
    const int top = 21 + game_rand() % 5, middle = 21 + game_rand() % 5,
              bottom = 21 + game_rand() % 5;
    const int kind = game_rand() % 7;
    game_srand(5);
    new_columns_piece(0);
    EXPECT_EQ(next_piece.cells[0][0], top);
    EXPECT_EQ(next_piece.cells[1][0], middle);
    EXPECT_EQ(next_piece.cells[2][0], bottom);
    EXPECT_EQ(next_piece.pivot_col, 0);
    EXPECT_EQ(next_piece.pivot_row, 0);
    new_classic_piece(0);
    EXPECT_EQ(next_piece.kind, kind);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(next_piece.cells[y][x],
                      shape_templates[kind][y][x] < 0 ? CELL_EMPTY : 29 + kind);
}

TEST_F(ModesTest, CodesEachModeProduces) {
    std::set<int> wire, columns;
    // next_piece comes from new_columns_piece at the first check and from new_wire_piece at the
    // second, so the two sets stay apart.
    for (int i = 0; i < 2000; ++i) {
        new_wire_piece(0);
        new_columns_piece(0);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                if (next_piece.cells[y][x] != CELL_EMPTY) columns.insert(next_piece.cells[y][x]);
            }
        new_wire_piece(0);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                if (next_piece.cells[y][x] != CELL_EMPTY) wire.insert(next_piece.cells[y][x]);
    }
    EXPECT_EQ(wire, (std::set<int>{21, 22, 23, 24, 25, 26, 27}));
    EXPECT_EQ(columns, (std::set<int>{21, 22, 23, 24, 25}));
}

// The request for a special block must be ignored: next_piece is checked after the first call, and
// the same piece again once the second has promoted it.
TEST_F(ModesTest, ClassicNeverMakesASpecialBlock) {
    new_classic_piece(1);
    EXPECT_EQ(next_piece.special, 0);
    new_classic_piece(1);
    EXPECT_EQ(current_piece.special, 0);
    EXPECT_GE(current_piece.kind, 0);
}

TEST_F(ModesTest, ClockwiseThenAnticlockwiseRestoresEveryShapeInEveryState) {
    for (auto rotate : {rotate_wire_piece, rotate_classic_piece}) {
        for (int kind = 0; kind < 7; ++kind) {
            make_next(kind);
            new_wire_piece(0);
            for (int state = 0; state < 4; ++state) {
                // Each state is left and re-entered in both directions; from state 0,
                // anticlockwise wraps to 3. Position must not change either way.
                const Piece before = current_piece;
                const int rotation = piece_rotation, col = piece_col, row = piece_row;
                rotate(ROTATE_CLOCKWISE);
                EXPECT_EQ(piece_rotation, (rotation + 1) % 4);
                rotate(ROTATE_ANTICLOCKWISE);
                EXPECT_TRUE(same_piece(current_piece, before))
                    << "kind " << kind << " state " << state;
                EXPECT_EQ(piece_rotation, rotation);
                rotate(5); // any direction but 0 turns anticlockwise
                rotate(ROTATE_CLOCKWISE);
                EXPECT_TRUE(same_piece(current_piece, before))
                    << "kind " << kind << " state " << state;
                EXPECT_EQ(piece_col, col);
                EXPECT_EQ(piece_row, row);
                rotate(ROTATE_CLOCKWISE); // on to the next state
            }
        }
    }
}

TEST_F(ModesTest, TurnsKeepThePivotCellAndTurnOffsetsAboutIt) {
    // Kinds 0 and 1, the bar and the square, do not follow this rule and have the next test.
    for (int kind = 2; kind < 7; ++kind) {
        make_next(kind);
        new_wire_piece(0);
        for (int turn = 0; turn < 4; ++turn) {
            Cells expected;
            // A clockwise turn takes an offset (dx, dy) to (-dy, dx) with rows counted downwards:
            // right of the pivot, (1, 0), becomes below it, (0, 1). This has to be worked out
            // before the turn, since occupied_cells reads current_piece.
            for (auto [c, r] : occupied_cells())
                expected.insert({piece_col - (r - piece_row), piece_row + (c - piece_col)});
            rotate_classic_piece(ROTATE_CLOCKWISE);
            EXPECT_EQ(occupied_cells(), expected) << "kind " << kind << " turn " << turn;
        }
    }
}

TEST_F(ModesTest, BarAlternatesUprightAndLyingAndSquareStaysPut) {
    make_next(0);
    new_wire_piece(0);
    // Puts the pivot, the second cell of the bar, on row 5. Turning the offsets strictly would lay
    // the bar over columns 4 to 7; it must lie over 5 to 8, and return to rows 4 to 7 on the next
    // turn.
    piece_row = 5;
    const Cells upright = {{6, 4}, {6, 5}, {6, 6}, {6, 7}};
    const Cells lying = {{5, 5}, {6, 5}, {7, 5}, {8, 5}};
    const Cells states[4] = {upright, lying, upright, lying};
    for (int turn = 1; turn <= 4; ++turn) {
        rotate_wire_piece(ROTATE_CLOCKWISE);
        EXPECT_EQ(occupied_cells(), states[turn % 4]) << turn;
    }
    // Four turns have led back to state 0, so four the other way must end in the same piece, codes
    // included.
    const Piece start = current_piece;
    for (int turn = 1; turn <= 4; ++turn) {
        rotate_wire_piece(ROTATE_ANTICLOCKWISE);
        EXPECT_EQ(occupied_cells(), states[turn % 4]) << turn;
    }
    EXPECT_TRUE(same_piece(current_piece, start));

    make_next(1);
    new_wire_piece(0);
    const Cells square = occupied_cells();
    for (int turn = 0; turn < 4; ++turn) {
        rotate_wire_piece(ROTATE_CLOCKWISE);
        EXPECT_EQ(occupied_cells(), square);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_TRUE(current_piece.cells[y][x] == CELL_EMPTY ||
                            current_piece.cells[y][x] == WIRE_CROSS);
    }
}

TEST_F(ModesTest, WireShapesStayWiredInEveryState) {
    // Turning moves cells to new neighbours, so rotate_wire_piece has to turn the wire codes too,
    // or the connectors would no longer meet.
    for (int i = 0; i < 300; ++i) {
        new_wire_piece(0);
        for (int turn = 0; turn < 4; ++turn) {
            expect_wired("clockwise");
            rotate_wire_piece(ROTATE_CLOCKWISE);
        }
        for (int turn = 0; turn < 4; ++turn) {
            rotate_wire_piece(ROTATE_ANTICLOCKWISE);
            expect_wired("anticlockwise");
        }
        // Stops after the first bad piece, so that one fault does not fill the output.
        if (HasFailure()) return;
    }
}

TEST_F(ModesTest, ClassicTurnKeepsItsColour) {
    make_next(3);
    new_classic_piece(0);
    // make_next gave wire codes; a classic turn moves codes unchanged.
    const int before = current_piece.cells[0][1];
    rotate_classic_piece(ROTATE_CLOCKWISE);
    // A clockwise turn of the grid takes [y][x] to [x][3 - y], so [0][1] goes to [1][3].
    EXPECT_EQ(current_piece.cells[1][3 - 0], before);
}

TEST_F(ModesTest, ColumnsCycleUpAndDown) {
    next_piece.special = 0;
    next_piece.pivot_col = next_piece.pivot_row = 0;
    for (auto& row : next_piece.cells)
        for (auto& cell : row) cell = CELL_EMPTY;
    next_piece.cells[0][0] = WIRE_CROSS;
    next_piece.cells[1][0] = WIRE_VERTICAL;
    next_piece.cells[2][0] = WIRE_HORIZONTAL;
    new_columns_piece(0);
    auto column = [] {
        return std::vector<int>{current_piece.cells[0][0], current_piece.cells[1][0],
                                current_piece.cells[2][0]};
    };
    // Direction 0 moves the codes up and the top one to the bottom, turning 21, 22, 23 into 22,
    // 23, 21. The first opposite step undoes this and the second gives 23, 21, 22.
    cycle_columns_piece(0);
    EXPECT_EQ(column(), (std::vector<int>{22, 23, 21}));
    cycle_columns_piece(ROTATE_ANTICLOCKWISE);
    cycle_columns_piece(ROTATE_ANTICLOCKWISE);
    EXPECT_EQ(column(), (std::vector<int>{23, 21, 22}));
    EXPECT_EQ(piece_rotation, 0);
    EXPECT_EQ(occupied_cells().size(), 3u);
}

TEST_F(ModesTest, SpecialBlockNeverTurnsOrCycles) {
    new_wire_piece(1);
    new_wire_piece(0);
    const Piece special = current_piece;
    // The block has kind -1, which is no index into the shape tables, so the turning functions
    // have to leave it alone in both directions.
    for (int direction : {ROTATE_CLOCKWISE, ROTATE_ANTICLOCKWISE}) {
        rotate_wire_piece(direction);
        rotate_classic_piece(direction);
        cycle_columns_piece(direction);
        EXPECT_TRUE(same_piece(current_piece, special));
        EXPECT_EQ(piece_rotation, 0);
    }
}

} // namespace
