/*
 * Checks how burnt cells leave the pit: the collapse and the drop on their own, then the whole
 * sequence with frames, sound and sparks. Step tests draw a picture into the pit, run one function
 * and compare cells or owner ids with a second picture. Sequence tests pass a list of (column,
 * row) entries to burn_cells or burn_out and read the headless counters. Pit, settings and
 * particles are globals, so the fixtures reset them first. draw_pit_picture fills the lowest rows,
 * down to row 16; draw_pit_rows starts at a given row.
 */
#include "shell/random.h"
#include "game/burnout.h"
#include "game/pit.h"
#include "platform/headless.h"
#include "present/particles.h"
#include "shell/resources.h"
#include "shell/settings.h"
#include "tests/rules_picture.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

// The collapse and the dropping on their own: no drawing, no sound.
class CollapseTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings = Settings{};
        empty_pit();
    }
};

// Both burning cells lie below b, so it falls two rows, 13 to 15; a has one below it and falls
// from 15 to 16.
TEST_F(CollapseTest, EachCellFallsOneRowPerBurningCellBelowIt) {
    // B, burning, A, burning from row 13 down.
    draw_pit_picture({"b", "*", "a", "*"});
    collapse_burnt();
    EXPECT_EQ(pit_picture(4),
              (Picture{"............", "............", "b...........", "a..........."}));
}

// Row 0 has nothing above it to move down. The b below keeps its row, because a cell is lowered by
// burning cells under it, not over it.
TEST_F(CollapseTest, ABurningCellInRowZeroJustEmpties) {
    draw_pit_rows(0, {"*a", "b."});
    collapse_burnt();
    EXPECT_EQ(pit.cells[0][0], CELL_EMPTY);
    EXPECT_EQ(pit.cells[1][0], code_of('b'));
    EXPECT_EQ(pit.cells[0][1], code_of('a'));
}

TEST_F(CollapseTest, SevenBurningRowsLowerEverythingAboveBySeven) {
    Picture column;
    Picture owners;
    for (int r = 0; r < 10; ++r) {
        column.push_back(std::string(1, char('a' + r % 7)));
        owners.push_back(std::string(1, char('1' + r % 3)));
    }
    for (int r = 10; r < 17; ++r) {
        column.push_back("*");
        owners.push_back("4");
    }
    draw_pit_rows(0, column, owners);
    collapse_burnt();
    // The rows vacated at the top must lose their owner ids along with their cells.
    for (int r = 0; r < 7; ++r) {
        EXPECT_EQ(pit.cells[r][0], CELL_EMPTY) << r;
        EXPECT_EQ(pit.owner[r][0], 0) << r;
    }
    // r - 7 is the row the cell came from: row 16 expects the letter of old row 9, 'a' + 2. Its id
    // is 0, since moving a cell releases its piece.
    for (int r = 7; r < 17; ++r) {
        EXPECT_EQ(pit.cells[r][0], code_of(char('a' + (r - 7) % 7))) << r;
        EXPECT_EQ(pit.owner[r][0], 0) << r;
    }
}

TEST_F(CollapseTest, PiecesThatLoseOrMoveACellAreReleasedEverywhere) {
    // Piece 1 loses a cell in column 1; piece 2 sits above the burnt cell in
    // column 1 and reaches into column 3; piece 3 stands beside, untouched;
    // piece 4 is in a column with nothing burning but shares nothing.
    draw_pit_picture({".bbb..", ".b.c..", ".*ac.d", "aaac.d"},
                     {".222..", ".2.3..", ".1.3.4", "1113.4"});
    // Both b cells in column 1 drop one row. Piece 2 is released in columns 2 and 3 too, where
    // nothing moves; the b in column 2 stays above the gap in row 14, since collapsing does not
    // drop loose cells.
    collapse_burnt();
    EXPECT_EQ(pit_picture(4),
              (Picture{"..bb........", ".b.c........", ".bac.d......", "aaac.d......"}));
    EXPECT_EQ(owner_picture(4),
              (Picture{"............", "...3........", "...3.4......", "...3.4......"}));
    // and the empty place left in column 1 carries no id
    EXPECT_EQ(pit.owner[13][1], 0);
}

TEST_F(CollapseTest, ReleaseOwnerClearsOneIdOnly) {
    draw_pit_picture({"ab", "ab"}, {"12", "21"});
    release_owner(2);
    EXPECT_EQ(owner_picture(2), (Picture{"1...........", ".1.........."}));

    // Out to the last column in use.
    settings.pit_width = 7;
    // Id 2 also sits in column 6, the last of a pit seven wide, where a loop ending one column
    // early would miss it. The rows of owner_picture are as long as the pit is wide.
    draw_pit_picture({"ab....a", "ab....b"}, {"12....2", "21....1"});
    release_owner(2);
    EXPECT_EQ(owner_picture(2), (Picture{"1......", ".1....1"}));
}

// Every column in use is collapsed and dropped, the first and the last too.
TEST_F(CollapseTest, TheFirstAndLastColumnsCollapseAndDrop) {
    struct Case {
        const char* name;
        void (*step)();
        Picture before, after;
    };
    const Case cases[] = {
        {"collapse", collapse_burnt, {"a....b", "*....*"}, {"......", "a....b"}},
        {"drop", drop_loose_cells, {"a....b", "......", "......"}, {"......", "......", "a....b"}},
    };
    for (int width : {6, 9, 12}) {
        settings.pit_width = width;
        for (const Case& c : cases) {
            // Widen the pictures: the cells of the last column stay last.
            const auto widen = [width](Picture p) {
                // Puts the filler just before the last character: at width 9 "a....b" becomes
                // "a.......b".
                for (std::string& row : p) row.insert(row.size() - 1, std::string(width - 6, '.'));
                return p;
            };
            draw_pit_picture(widen(c.before));
            c.step();
            EXPECT_EQ(pit_picture(int(c.after.size())), widen(c.after))
                << c.name << ", width " << width;
        }
    }
}

// The search climbs from the given row to the first filled cell and asks whether that cell has
// owner 0. From (0, 16) it passes the empty row 16 and stops at c in row 15.
TEST_F(CollapseTest, NearestIsLooseLooksUpToTheFirstCell) {
    draw_pit_picture({"a.b", "...", "c..", "..."}, {"..1", "...", "...", "..."});
    EXPECT_TRUE(nearest_is_loose(0, 16));
    EXPECT_TRUE(nearest_is_loose(0, 13)); // the cell itself counts
    EXPECT_FALSE(nearest_is_loose(0, 12));
    EXPECT_FALSE(nearest_is_loose(1, 16)); // empty up to row 0
    EXPECT_FALSE(nearest_is_loose(2, 16)); // owned
    EXPECT_FALSE(nearest_is_loose(0, -1));
}

// Column 0 before and after one drop; an empty before_owners means that no cell has an owner.
struct DropCase {
    const char* name;
    Picture before_cells, before_owners, after_cells;
};

// An owned cell keeps its place and is a floor for loose cells above it. In the last case c, owned
// by 7, stays in row 16, and a and b close up on it in rows 14 and 15.
TEST_F(CollapseTest, LooseCellsFallAndOwnedOnesHang) {
    const DropCase cases[] = {
        {"a loose cell falls to the bottom", {"a", ".", ".", "."}, {}, {".", ".", ".", "a"}},
        {"two loose cells end stacked", {"a", ".", "b", ".", "."}, {}, {".", ".", ".", "a", "b"}},
        {"an owned cell stays, the loose cell on it too",
         {"a", "b", ".", "."},
         {".", "5", ".", "."},
         {"a", "b", ".", "."}},
        // The run below an owned cell drops; the owned cell stays with its piece.
        {"a loose cell under a hanging piece falls",
         {"b", "a", ".", "."},
         {"5", ".", ".", "."},
         {"b", ".", ".", "a"}},
        {"a gap between loose cells on an owned cell closes",
         {"a", ".", "b", ".", "c"},
         {".", ".", ".", ".", "7"},
         {".", ".", "a", "b", "c"}},
    };
    for (const DropCase& c : cases) {
        draw_pit_picture(c.before_cells, c.before_owners);
        drop_loose_cells();
        Picture column;
        for (const std::string& row : pit_picture(int(c.after_cells.size())))
            column.push_back(row.substr(0, 1));
        EXPECT_EQ(column, c.after_cells) << c.name;
    }
}

// The drop has to take row 0 as a source too. The hanging b in row 2 leaves row 1 as the lowest
// free place for a.
TEST_F(CollapseTest, ALooseCellInRowZeroFallsIntoRowOne) {
    draw_pit_rows(0, {"a", ".", "b"}, {".", ".", "5"}); // b hangs
    drop_loose_cells();
    EXPECT_EQ(pit.cells[0][0], CELL_EMPTY);
    EXPECT_EQ(pit.cells[1][0], code_of('a'));
    EXPECT_EQ(pit.cells[2][0], code_of('b'));
}

TEST_F(CollapseTest, DroppingCarriesOwnerIdsAndLeavesNoIdOnEmptyCells) {
    draw_pit_picture({"b", "a", ".", "."}, {"5", ".", ".", "."});
    drop_loose_cells();
    EXPECT_EQ(owner_picture(4)[0].substr(0, 1), "5");
    for (int r = 14; r < 16; ++r) EXPECT_EQ(pit.owner[r][0], 0);
    EXPECT_EQ(pit.owner[16][0], 0);
    EXPECT_EQ(pit.cells[16][0], code_of('a'));
}

// Width 6 uses columns 0 to 5. The burning cell in column 6 and the loose one in column 7 would
// change if either step ran beyond the width.
TEST_F(CollapseTest, ColumnsBeyondTheWidthAreNeverTouched) {
    settings.pit_width = 6;
    pit.cells[16][6] = CELL_BURNING;
    pit.cells[10][7] = code_of('a');
    collapse_burnt();
    drop_loose_cells();
    EXPECT_EQ(pit.cells[16][6], CELL_BURNING);
    EXPECT_EQ(pit.cells[10][7], code_of('a'));
}

// The whole sequence, with the real drawing and the headless double.
class BurnOutTest : public ::testing::Test {
protected:
    // The counters are cleared after the game start, so a test counts what its own calls cause.
    void SetUp() override {
        start_headless_game();
        headless_reset();
        free_particles();
    }
    void TearDown() override { free_particles(); }
    // Walks the global list, so sparks left by an earlier call in the same test count as well.
    static int particle_count() {
        int n = 0;
        for (Particle* p = particle_head; p; p = p->next) ++n;
        return n;
    }
    static int burn_sounds() { return samples_played(RES_SAMPLE_BURN); }
};

TEST_F(BurnOutTest, ThreeFramesWithDroppingTwoWithout) {
    // Burning d lowers f by one and leaves it over a hole; the wire modes
    // then drop it, the classic mode leaves it hanging.
    const Picture before = {"af", "b.", "cd", "e."};
    CellList list;
    list.append(0, 16);
    list.append(1, 15);

    draw_pit_picture(before);
    // One frame shows the burning cells, one the collapse and one the drop. Two entries with five
    // sparks each give 10.
    burn_out(list, true);
    EXPECT_EQ(headless_frames(), 3);
    EXPECT_EQ(burn_sounds(), 1);
    EXPECT_EQ(particle_count(), 10);
    EXPECT_EQ(pit_picture(4),
              (Picture{"............", "a...........", "b...........", "cf.........."}));

    // The counters start from zero again. This run ends after the collapse, with f moved from row
    // 13 to 14 above two empty cells.
    headless_reset();
    draw_pit_picture(before);
    burn_out(list, false);
    EXPECT_EQ(headless_frames(), 2);
    EXPECT_EQ(burn_sounds(), 1);
    EXPECT_EQ(pit_picture(4),
              (Picture{"............", "af..........", "b...........", "c..........."}));
}

TEST_F(BurnOutTest, TheFirstFrameShowsTheBurningCells) {
    draw_pit_picture({"a"});
    CellList list;
    list.append(0, 16);
    std::vector<int> seen;
    // Reads the pit at the moment a frame is shown, which the final state could not tell.
    headless_on_frame([&](int frame) {
        if (frame > 0) seen.push_back(pit.cells[16][0]);
    });
    burn_out(list, true);
    // The callback refers to the local seen, so it has to be removed before seen goes out of
    // scope.
    headless_on_frame(nullptr);
    EXPECT_EQ(seen, (std::vector<int>{CELL_BURNING, CELL_EMPTY, CELL_EMPTY}));
}

// Sparks are thrown per entry, not per cell, so two equal entries give ten. burn_cells shows no
// frame itself; that is left to burn_out.
TEST_F(BurnOutTest, AnEntryListedTwiceBurnsOnceAndThrowsTenSparks) {
    draw_pit_picture({"ab"});
    CellList list;
    list.append(1, 16);
    list.append(1, 16);
    burn_cells(list);
    EXPECT_EQ(pit.cells[16][1], CELL_BURNING);
    EXPECT_EQ(pit.cells[16][0], code_of('a'));
    EXPECT_EQ(particle_count(), 10);
    EXPECT_EQ(burn_sounds(), 1);
    EXPECT_EQ(headless_frames(), 0);
}

// Each entry misses by one: column -1, column 6 at width 6, row 17 and row -1. The array does have
// a column 6, so the limit must be pit_width and not the array size.
TEST_F(BurnOutTest, EntriesOutsideThePitAreIgnored) {
    settings.pit_width = 6;
    CellList list;
    list.append(-1, 5);
    list.append(6, 16);
    list.append(0, 17);
    list.append(0, -1);
    burn_cells(list);
    EXPECT_EQ(particle_count(), 0);
    EXPECT_EQ(pit.cells[16][6], CELL_EMPTY);
}

// The list names 12 * 17 = 204 cells, which makes 1020 sparks, so neither the list nor the
// particles may run out below that.
TEST_F(BurnOutTest, OneSoundPerCallHoweverLongTheList) {
    CellList list;
    for (int c = 0; c < 12; ++c)
        for (int r = 0; r < PIT_ROWS; ++r) list.append(c, r);
    burn_cells(list);
    EXPECT_EQ(burn_sounds(), 1);
    EXPECT_EQ(particle_count(), 5 * 12 * 17);
    settings.sound_on = 0;
    burn_cells(list);
    EXPECT_EQ(burn_sounds(), 1);
}

TEST_F(BurnOutTest, SparksStartOnTheCellWithTheDrawsInOrder) {
    settings.pit_width = 9;
    draw_pit_picture({"a"});
    CellList list;
    list.append(4, 7);
    // A seed whose first four draws tell every order apart (and give no
    // still spark, which would be moved on).
    int seed = 1, r1 = 0, r2 = 0, r3 = 0, r4 = 0;
    for (;; ++seed) {
        game_srand(seed);
        // The comma operator fixes the order, so r1 is the first draw and r4 the fourth.
        r1 = game_rand(), r2 = game_rand(), r3 = game_rand(), r4 = game_rand();
        if (r1 % 5 != r2 % 5 && r3 % 8 != r4 % 8 && r1 % 8 != r4 % 8) break;
    }
    game_srand(seed);
    burn_cells(list);
    ASSERT_NE(particle_head, nullptr);
    // Cells are 8 pixels wide and the pit is centred on x = 64. Width 9 and cell (4, 7) give x0 =
    // 64 - 36 + 32 = 60 and y0 = 32 + 56 = 88.
    const int x0 = 64 - 4 * 9 + 8 * 4, y0 = 32 + 8 * 7;
    // The list head is the first spark, drawn in the order dy, dx, y, x. A draw modulo 5 less 2
    // gives a speed of -2 to 2; a draw modulo 8 keeps the start inside the cell.
    EXPECT_EQ(particle_head->x, x0 + r4 % 8);
    EXPECT_EQ(particle_head->y, y0 + r3 % 8);
    EXPECT_EQ(particle_head->dx, r2 % 5 - 2);
    EXPECT_EQ(particle_head->dy, r1 % 5 - 2);
    for (Particle* p = particle_head; p; p = p->next) {
        EXPECT_GE(p->x, x0);
        EXPECT_LT(p->x, x0 + 8);
        EXPECT_GE(p->y, y0);
        EXPECT_LT(p->y, y0 + 8);
        EXPECT_LE(std::abs(p->dx), 2);
        EXPECT_LE(std::abs(p->dy), 2);
    }
}

} // namespace
