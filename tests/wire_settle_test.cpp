// The wire modes' settle: scores, messages, frames and sounds of each find.
#include "wire/circuits.h"
#include "game/pit.h"
#include "platform/headless.h"
#include "present/messages.h"
#include "present/particles.h"
#include "present/text.h"
#include "shell/resources.h"
#include "shell/settings.h"
#include "tests/rules_picture.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

class SettleWireTest : public ::testing::Test {
protected:
    void SetUp() override {
        start_headless_game();
        headless_reset();
        free_particles();
        reset_score_messages();
        current_piece.special = 0;
        // With level 3, a locked piece scores 3, each listed cell of a circuit or loop 30, and
        // each listed cell of a special match 3. The expected sums below are built from these.
        level = 3;
    }
    void TearDown() override { free_particles(); }

    static int burn_sounds() { return samples_played(RES_SAMPLE_BURN); }
    // Row 0 holds the newest message and older ones move down, so a settle with two finds shows
    // the second in row 0. A row whose colour is 0 counts as empty.
    static std::string message(int row) {
        const ScoreMessage& m = score_messages[row];
        return m.colour == 0 ? "" : std::string(m.text) + " " + std::to_string(m.value);
    }
    // Sets only the flag and the position. The pit is left as drawn, so the cell at (col, row) has
    // to be empty there, as a special is never stored.
    static void land_special(int col, int row) {
        current_piece.special = 1;
        piece_col = col;
        piece_row = row;
    }
};

TEST_F(SettleWireTest, EveryPieceScoresTheLevel) {
    settle_wire();
    EXPECT_EQ(score, 3);
    EXPECT_EQ(headless_frames(), 0);
    EXPECT_TRUE(headless_samples().empty());
    EXPECT_EQ(message(0), "");
}

struct FindCase {
    const char* name;
    int top;
    Picture cells;
    const char* text;
    // Entries in the find's list, not separate cells: the figure of eight covers seven cells, but
    // its cross is passed twice and counts as two.
    int count;
};

TEST_F(SettleWireTest, EachFindScoresItsCellsTimesLevelTimesTenInThreeFrames) {
    const FindCase cases[] = {
        {"twelve horizontals", 10, {"------------"}, "CIRCUIT", 12},
        {"one corner", 16, {"...........r"}, "CIRCUIT", 1},
        {"left-wall return", 5, {"T", "J"}, "CIRCUIT", 2},
        {"ring of four", 15, {"...rT", "...LJ"}, "LOOP", 4},
        {"ring of six", 15, {"...r-T", "...L-J"}, "LOOP", 6},
        {"figure of eight", 10, {"rT..", "L+T.", ".LJ."}, "LOOP", 8},
    };
    for (const FindCase& c : cases) {
        // SetUp runs once for the whole table, so each case has to clear the frames, sounds,
        // particles, messages and score left by the one before.
        headless_reset();
        free_particles();
        reset_score_messages();
        score = 0;
        draw_pit_rows(c.top, c.cells);
        settle_wire();
        const int value = c.count * 3 * 10;
        EXPECT_EQ(score, 3 + value) << c.name;
        EXPECT_EQ(message(0), std::string(c.text) + " " + std::to_string(value)) << c.name;
        EXPECT_EQ(message(1), "") << c.name;
        EXPECT_EQ(headless_frames(), 3) << c.name;
        EXPECT_EQ(burn_sounds(), 1) << c.name;
        EXPECT_EQ(pit_picture(PIT_ROWS), Picture(PIT_ROWS, "............")) << c.name;
    }
}

// The corner in row 16 takes a current from the left wall and turns it up through sixteen
// verticals to row -1, which the trace rejects although it has left the pit.
TEST_F(SettleWireTest, AChainOutThroughTheTopScoresOnlyTheLevel) {
    Picture column(16, "|");
    column.push_back("J");
    draw_pit_picture(column);
    settle_wire();
    EXPECT_EQ(score, 3);
    EXPECT_EQ(headless_frames(), 0);
}

TEST_F(SettleWireTest, ACircuitMadeByACircuitsCollapseIsFoundInTheSameSettle) {
    // The return in column 0 burns; column 0 drops two rows and completes row 15.
    draw_pit_picture({"-...........", "|...........", "T-----------", "J|||||||||||"});
    settle_wire();
    // 3 for the piece, 60 for the two-cell return and 360 for the completed row make 423. The
    // second find needs no new piece because the circuit search starts over after each burn-out.
    EXPECT_EQ(score, 3 + 2 * 30 + 12 * 30);
    EXPECT_EQ(message(0), "CIRCUIT 360");
    EXPECT_EQ(message(1), "CIRCUIT 60");
    EXPECT_EQ(headless_frames(), 6);
    EXPECT_EQ(burn_sounds(), 2);
    EXPECT_EQ(pit_picture(2), (Picture{"............", "||||||||||||"}));
}

// Loops are searched only after the circuit search has come up empty, and settle_wire does not go
// back to circuits. The two horizontals fall into the ring's place and complete row 16, which
// stays unburnt until the next call.
TEST_F(SettleWireTest, ACircuitMadeByALoopsCollapseWaitsForTheNextPiece) {
    draw_pit_picture({"...--.......", "...rT.......", "---LJ-------"});
    settle_wire();
    EXPECT_EQ(score, 3 + 4 * 30);
    EXPECT_EQ(message(0), "LOOP 120");
    EXPECT_EQ(headless_frames(), 3);
    EXPECT_EQ(pit_picture(1), (Picture{"------------"}));

    // Clears the frame count, so the 3 expected below belongs to the second settle alone. The
    // score carries on from 123 and reaches 486.
    headless_reset();
    settle_wire();
    EXPECT_EQ(score, 3 + 4 * 30 + 3 + 12 * 30);
    EXPECT_EQ(message(0), "CIRCUIT 360");
    EXPECT_EQ(headless_frames(), 3);
}

TEST_F(SettleWireTest, SpecialBesideVerticalsBurnsEachOfThemTwice) {
    draw_pit_picture({"|.|...", "|.|...", "..|||."});
    land_special(3, 15);
    settle_wire();
    // The vertical below and the one to the left each list all seven, giving 14 entries at 3
    // points: 42. Specials lack the factor of ten that circuits and loops get.
    const int value = 2 * 7 * 3;
    EXPECT_EQ(score, 3 + value);
    EXPECT_EQ(message(0), "SPECIAL " + std::to_string(value));
    EXPECT_EQ(headless_frames(), 3);
    EXPECT_EQ(burn_sounds(), 1);
    int sparks = 0;
    for (Particle* p = particle_head; p; p = p->next) ++sparks;
    // Ten sparks for each separate cell, although each is listed twice; counting by entries would
    // give 140.
    EXPECT_EQ(sparks, 10 * 7);
    EXPECT_EQ(pit_picture(PIT_ROWS), Picture(PIT_ROWS, "............"));
}

TEST_F(SettleWireTest, TwoLoopsBurnInOneSettle) {
    draw_pit_rows(15, {".rT..rT.....", ".LJ..LJ....."});
    settle_wire();
    // Each ring is a find of its own, with its own message, sound and three frames; the score is 3
    // + 120 + 120 = 243.
    EXPECT_EQ(score, 3 + 2 * 4 * 30);
    EXPECT_EQ(message(0), "LOOP 120");
    EXPECT_EQ(message(1), "LOOP 120");
    EXPECT_EQ(headless_frames(), 6);
    EXPECT_EQ(burn_sounds(), 2);
    EXPECT_EQ(pit_picture(PIT_ROWS), Picture(PIT_ROWS, "............"));
}

// An empty match list skips the score, message and burn-out of the special, so the one sound and
// the three frames come from the corner alone.
TEST_F(SettleWireTest, ASpecialThatMatchesNothingStillLetsCircuitsBeFound) {
    draw_pit_picture({"|..........r"});
    land_special(2, 16);
    settle_wire();
    EXPECT_EQ(score, 3 + 30);
    EXPECT_EQ(message(0), "CIRCUIT 30");
    EXPECT_EQ(message(1), "");
    EXPECT_EQ(headless_frames(), 3);
    EXPECT_EQ(burn_sounds(), 1);
}

TEST_F(SettleWireTest, ASpecialMatchComesBeforeTheCircuitsItMakes) {
    // Both neighbours of the special at (5,15) are crosses, so both crosses
    // are listed twice; column 5 drops and row 16 becomes twelve horizontals.
    draw_pit_picture({".....-......", ".....+......", ".....|......", "-----+------"});
    // The vertical drawn here only fills the picture; the special's own cell must be empty when it
    // lands.
    pit.cells[15][5] = CELL_EMPTY;
    land_special(5, 15);
    settle_wire();
    // Row 16 is a circuit even before the special burns, since a cross passes a current straight
    // through. The older message being SPECIAL is what shows that the match went first: four
    // entries at 3 points.
    EXPECT_EQ(message(1), "SPECIAL 12");
    EXPECT_EQ(message(0), "CIRCUIT 360");
    EXPECT_EQ(score, 3 + 12 + 360);
    EXPECT_EQ(headless_frames(), 6);
}

TEST_F(SettleWireTest, ScoreStopsAtTheLargest32BitValue) {
    level = INT32_MAX;
    // Only 100 points of room are left, so the points for the piece alone reach the limit. The
    // circuit's value, 120 times the level, is far beyond 32 bits; it is worked out in 64 bits and
    // clamped for the message.
    score = INT32_MAX - 100;
    draw_pit_rows(10, {"------------"});
    settle_wire();
    EXPECT_EQ(score, INT32_MAX);
    EXPECT_EQ(score_messages[0].value, INT32_MAX);
}

TEST_F(SettleWireTest, TheFirstFrameOfAFindCarriesItsScoreAndMessage) {
    settings.motion_sickness = 0; // no star on the texts' black
    draw_pit_picture({"...........r"});
    int score_seen = -1;
    std::string message_seen;
    BITMAP* first = nullptr;
    // Runs during the settle and looks at frame 1 alone. The picture has to be copied then, as two
    // more frames follow before settle_wire returns.
    headless_on_frame([&](int frame) {
        if (frame != 1) return;
        score_seen = score;
        message_seen = message(0);
        first = copy_of(headless_last_frame());
    });
    settle_wire();
    // The handler refers to this test's local variables, so it must be removed before they go out
    // of scope.
    headless_on_frame(nullptr);
    EXPECT_EQ(score_seen, 33);
    EXPECT_EQ(message_seen, "CIRCUIT 30");
    // And shows them: the panel's score and the new line in its first colour.
    ASSERT_NE(first, nullptr);
    // Draws the text on a black 8-bit bitmap and compares it byte for byte with the frame at (x,
    // y). The background counts too, so the padding spaces and anything drawn behind the letters
    // matter.
    const auto shows = [first](int x, int y, const char* text, int colour) {
        BITMAP* want = create_bitmap_ex(8, text_length(game_font, text), 8);
        textout_ex(want, game_font, text, 0, 0, colour, 0);
        bool same = true;
        for (int j = 0; j < 8 && same; ++j)
            same = std::memcmp(first->line[y + j] + x, want->line[j], size_t(want->w)) == 0;
        destroy_bitmap(want);
        return same;
    };
    EXPECT_TRUE(shows(250, 20, "     33", 1));
    EXPECT_TRUE(shows(200, 192, "CIRCUIT    30", 254));
    destroy_bitmap(first);
}

} // namespace
