/*
 * Tests settle_classic, which adds the level to the score, then burns full rows, scores them and
 * posts a message. The rows' value is 10 times the level, doubled for each row after the first.
 * Clearing takes two frames, burning and collapse, with no drop of loose cells. Score, level, pit
 * and messages are globals, set up by the fixture or the test before the call.
 */
#include "game/lines.h"
#include "game/modes.h"
#include "game/pit.h"
#include "platform/headless.h"
#include "present/messages.h"
#include "present/particles.h"
#include "shell/resources.h"
#include "shell/settings.h"
#include "tests/rules_picture.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

class LinesTest : public ::testing::Test {
protected:
    void SetUp() override {
        start_headless_game();
        settings.game_mode = MODE_CLASSIC;
        headless_reset();
        free_particles();
        reset_score_messages();
        // At level 2 a plain settle gives 2 and a single row 10 * 2 = 20, so the two parts of the
        // score can be told apart.
        level = 2;
    }
    void TearDown() override { free_particles(); }

    static int burn_sounds() { return samples_played(RES_SAMPLE_BURN); }
    // Colour 0 marks a slot without a message and reads as an empty string.
    static std::string message(int row) {
        const ScoreMessage& m = score_messages[row];
        return m.colour == 0 ? "" : std::string(m.text) + " " + std::to_string(m.value);
    }
    static int particle_count() {
        int n = 0;
        for (Particle* p = particle_head; p; p = p->next) ++n;
        return n;
    }
};

TEST_F(LinesTest, NoFullRowScoresOnlyTheLevel) {
    draw_pit_picture({"aaaaaaaaaaa.", "bbbbbbbbbbb."});
    settle_classic();
    EXPECT_EQ(score, 2);
    EXPECT_EQ(message(0), "");
    EXPECT_EQ(headless_frames(), 0);
    EXPECT_TRUE(headless_samples().empty());
}

TEST_F(LinesTest, AFullBottomRowIsASingle) {
    draw_pit_picture({".c..........", "abcdefgabcde"});
    settle_classic();
    // 2 for the settle plus 20 for the row. The 60 sparks are 12 cells times 5.
    EXPECT_EQ(score, 11 * 2);
    EXPECT_EQ(message(0), "Single 20");
    EXPECT_EQ(particle_count(), 60);
    EXPECT_EQ(burn_sounds(), 1);
    EXPECT_EQ(headless_frames(), 2);
    EXPECT_EQ(pit_picture(2), (Picture{"............", ".c.........."}));
}

TEST_F(LinesTest, RowsNeedNotBeAdjacent) {
    draw_pit_picture(
        {"d...........", "cccccccccccc", "b..b........", "aaaaaaaaaaaa", "e..........."});
    pit.cells[0][0] = code_of('a');
    pit.cells[1][5] = code_of('f');
    // Rows 13 and 15 are full. A cell falls by the number of full rows below it: row 14 by one,
    // rows 0, 1 and 12 by two, row 16 not at all.
    settle_classic();
    EXPECT_EQ(message(0), "Double 40");
    EXPECT_EQ(score, 2 + 40);
    EXPECT_EQ(headless_frames(), 2);
    // Old row 14 ends in row 15, old row 12 in row 14; rows 0 and 1 end empty.
    EXPECT_EQ(pit_picture(PIT_ROWS)[15], "b..b........");
    EXPECT_EQ(pit_picture(PIT_ROWS)[14], "d...........");
    EXPECT_EQ(pit_picture(PIT_ROWS)[16], "e...........");
    EXPECT_EQ(pit_picture(PIT_ROWS)[2], "a...........");
    EXPECT_EQ(pit_picture(PIT_ROWS)[3], ".....f......");
    EXPECT_EQ(pit_picture(PIT_ROWS)[0], "............");
    EXPECT_EQ(pit_picture(PIT_ROWS)[1], "............");
}

TEST_F(LinesTest, TheCountNamesTheMessageAndDoublesTheValue) {
    const struct {
        int lines;
        const char* text;
        int value; // at level 2
    } cases[] = {{1, "Single", 20}, {2, "Double", 40}, {3, "Triple", 80}, {4, "GRAVIX!", 160}};
    for (const auto& c : cases) {
        // Counters, sparks, messages and score would add up over the cases, so they are cleared
        // for each.
        headless_reset();
        free_particles();
        reset_score_messages();
        score = 0;
        // The single a on top must end in the bottom row however many rows burn. Three rows are
        // worth 10 * 2 * 4 = 80.
        Picture rows(c.lines, "gggggggggggg");
        rows.insert(rows.begin(), "a...........");
        draw_pit_picture(rows);
        settle_classic();
        EXPECT_EQ(message(0), std::string(c.text) + " " + std::to_string(c.value)) << c.lines;
        EXPECT_EQ(score, 2 + c.value) << c.lines;
        EXPECT_EQ(particle_count(), 5 * 12 * c.lines) << c.lines;
        EXPECT_EQ(headless_frames(), 2) << c.lines;
        EXPECT_EQ(burn_sounds(), 1) << c.lines;
        EXPECT_EQ(pit_picture(1), (Picture{"a..........."})) << c.lines;
    }
}

// The b in column 7 stands one row above the burnt row and would come down if the collapse went
// beyond the width.
TEST_F(LinesTest, ANarrowPitIsFullAtItsWidth) {
    settings.pit_width = 6;
    draw_pit_picture({"aaaaaa"});
    pit.cells[16][6] = CELL_EMPTY; // beyond the width: never looked at
    pit.cells[15][7] = code_of('b');
    settle_classic();
    EXPECT_EQ(message(0), "Single 20");
    EXPECT_EQ(pit.cells[16][0], CELL_EMPTY);
    EXPECT_EQ(pit.cells[15][7], code_of('b'));
}

TEST_F(LinesTest, TheTopRowIsClearedLikeAnyOther) {
    draw_pit_rows(0, {"bbbbbbbbbbbb", "a..........."});
    settle_classic();
    EXPECT_EQ(message(0), "Single 20");
    EXPECT_EQ(pit.cells[0][0], CELL_EMPTY);
    EXPECT_EQ(pit.cells[1][0], code_of('a'));
}

// a comes down from row 14 to 15 for the burnt row 16, then stays above the empty bottom row.
TEST_F(LinesTest, ClassicCellsAboveAHoleDoNotFall) {
    draw_pit_picture({"a...........", "............", "bbbbbbbbbbbb"});
    settle_classic();
    EXPECT_EQ(pit_picture(3), (Picture{"............", "a...........", "............"}));
}

// Four rows at this level would be worth 80 times INT32_MAX. Value and score must both stop at the
// limit instead of wrapping round.
TEST_F(LinesTest, ScoreAndMessageStopAtTheLargest32BitValue) {
    level = INT32_MAX;
    draw_pit_picture(Picture(4, "cccccccccccc"));
    settle_classic();
    EXPECT_EQ(score, INT32_MAX);
    EXPECT_EQ(score_messages[0].value, INT32_MAX);
}

TEST_F(LinesTest, ClassicModeSettlesThroughItsRow) {
    draw_pit_picture({"aaaaaaaaaaaa"});
    // Reaches settle_classic through the mode table, with the mode chosen in SetUp.
    current_mode().settle();
    EXPECT_EQ(message(0), "Single 20");
}

} // namespace
