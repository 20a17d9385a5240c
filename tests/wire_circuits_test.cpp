// The searches on their own: what each finds, from where, in what order.
#include "shell/random.h"
#include "wire/circuits.h"
#include "game/pit.h"
#include "shell/settings.h"
#include "tests/rules_picture.h"

#include <gtest/gtest.h>

namespace {

class SearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings = Settings{};
        empty_pit();
        current_piece.special = 0;
    }
    CellList list;
};

TEST_F(SearchTest, TwelveHorizontalsAreACircuitFromTheLeftWall) {
    draw_pit_rows(10, {"------------"});
    ASSERT_TRUE(find_circuit(list));
    EXPECT_EQ(entries_of(list),
              "(0,10)(1,10)(2,10)(3,10)(4,10)(5,10)(6,10)(7,10)(8,10)(9,10)(10,10)(11,10)");
}

TEST_F(SearchTest, ASingleCornerJoinsTheRightWallToTheBottom) {
    for (int width : {12, 7}) {
        settings.pit_width = width;
        empty_pit();
        pit.cells[16][width - 1] = WIRE_RIGHT_DOWN;
        ASSERT_TRUE(find_circuit(list)) << width;
        EXPECT_EQ(entries_of(list), "(" + std::to_string(width - 1) + ",16)");
    }
}

TEST_F(SearchTest, ACircuitMayReturnToTheWallItLeft) {
    draw_pit_rows(5, {"T", "J"});
    ASSERT_TRUE(find_circuit(list));
    EXPECT_EQ(entries_of(list), "(0,6)(0,5)");
}

TEST_F(SearchTest, AChainThroughTheTopIsNoCircuit) {
    Picture column(16, "|");
    column.push_back("J");
    draw_pit_picture(column);
    EXPECT_FALSE(find_circuit(list));
    EXPECT_EQ(list.count(), 0);
    EXPECT_FALSE(find_loop(list));
    EXPECT_EQ(list.count(), 0);
}

TEST_F(SearchTest, DeadEndsAreNeitherCircuitsNorLoops) {
    draw_pit_picture(
        {"---.........", "|...........", "|.....r--T..", "L-+-..|..|..", "..|...L--J.."});
    // The ring on the right is a loop, so take one of its corners away first.
    pit.cells[16][9] = CELL_EMPTY;
    EXPECT_FALSE(find_circuit(list));
    EXPECT_EQ(list.count(), 0);
    EXPECT_FALSE(find_loop(list));
    EXPECT_EQ(list.count(), 0);
}

TEST_F(SearchTest, CircuitsAreTriedBottomRowFirstLeftWallBeforeRight) {
    // Row 16 has a right-wall circuit, row 15 a left-wall one: row 16 wins.
    draw_pit_picture({"------------", "...........r"});
    ASSERT_TRUE(find_circuit(list));
    EXPECT_EQ(entries_of(list), "(11,16)");
    // Two circuits in one row end to end: the left wall's is found.
    draw_pit_picture({"T.........r-", "|.........|.", "J.........L-"});
    ASSERT_TRUE(find_circuit(list));
    EXPECT_EQ(entries_of(list), "(0,16)(0,15)(0,14)");
}

TEST_F(SearchTest, BottomEntriesComeAfterEveryWall) {
    // Left wall to bottom: found from the wall, not from the bottom.
    draw_pit_picture({"----T.......", "....|.......", "....|......."});
    ASSERT_TRUE(find_circuit(list));
    EXPECT_EQ(entries_of(list), "(0,14)(1,14)(2,14)(3,14)(4,14)(4,15)(4,16)");
    // Bottom to bottom: only the bottom entries find it, the left one first.
    draw_pit_picture({"r-T.........", "|.|........."});
    ASSERT_TRUE(find_circuit(list));
    EXPECT_EQ(entries_of(list), "(0,16)(0,15)(1,15)(2,15)(2,16)");
}

TEST_F(SearchTest, RingOfFourIsALoopFromItsLowerRightCorner) {
    draw_pit_picture({"...rT.......", "...LJ......."});
    EXPECT_FALSE(find_circuit(list));
    ASSERT_TRUE(find_loop(list));
    EXPECT_EQ(entries_of(list), "(4,16)(3,16)(3,15)(4,15)");
}

TEST_F(SearchTest, RingOfSixIsFoundFromItsLowerStraight) {
    draw_pit_picture({"...r-T......", "...L-J......"});
    EXPECT_FALSE(find_circuit(list));
    ASSERT_TRUE(find_loop(list));
    EXPECT_EQ(entries_of(list), "(4,16)(3,16)(3,15)(4,15)(5,15)(5,16)");
}

TEST_F(SearchTest, FigureOfEightListsTheCrossTwice) {
    draw_pit_rows(10, {"rT..", "L+T.", ".LJ."});
    EXPECT_FALSE(find_circuit(list));
    ASSERT_TRUE(find_loop(list));
    EXPECT_EQ(entries_of(list), "(2,12)(1,12)(1,11)(1,10)(0,10)(0,11)(1,11)(2,11)");
}

TEST_F(SearchTest, ALoopTraceThatReachesTheEdgeEnds) {
    // A horseshoe open at the left wall: the trace steps out of the pit.
    draw_pit_picture({"-T", ".|", "-J"});
    EXPECT_FALSE(find_loop(list));
    EXPECT_EQ(list.count(), 0);
}

// A chain that comes back against a side of the candidate that has no
// connector has not closed: it merely touches the candidate.
TEST_F(SearchTest, AChainTouchingTheCandidateIsNoLoop) {
    const Picture touching[] = {
        {"r-", "LJ"},   // back into a horizontal from below
        {"r-T", "LJJ"}, // back into a left-up corner from its right side
        {"r+", "LJ"},   // back into a cross along its other wire, then out at the top
    };
    for (const Picture& p : touching) {
        draw_pit_picture(p);
        EXPECT_FALSE(find_loop(list)) << p[0];
        EXPECT_EQ(list.count(), 0);
    }
}

TEST_F(SearchTest, ACrossCandidateMetAlongItsOtherWireIsPassed) {
    // The figure of eight traced from its cross: the first return comes in
    // along the cross's vertical wire and goes on through it.
    draw_pit_rows(10, {"rT..", "L+T.", ".LJ."});
    ASSERT_TRUE(trace_loop(1, 11, list));
    EXPECT_EQ(entries_of(list), "(1,11)(0,11)(0,10)(1,10)(1,11)(1,12)(2,12)(2,11)");
}

// The search skips traces it knows must fail; it must still find exactly
// what trying every candidate in turn finds.
TEST_F(SearchTest, FindLoopAgreesWithTracingEveryCandidateInTurn) {
    game_srand(99);
    int loops = 0;
    for (int round = 0; round < 3000; ++round) {
        settings.pit_width = 6 + round % 7;
        empty_pit();
        const int empties = game_rand() % 4;
        for (int r = 0; r < PIT_ROWS; ++r)
            for (int c = 0; c < settings.pit_width; ++c)
                pit.cells[r][c] =
                    game_rand() % 8 < empties ? CELL_EMPTY : WIRE_CROSS + game_rand() % 7;
        CellList expected;
        bool found = false;
        for (int r = PIT_ROWS - 1; r >= 0 && !found; --r)
            for (int c = 0; c < settings.pit_width && !found; ++c) {
                const int code = pit.cells[r][c];
                if (code == WIRE_CROSS || code == WIRE_HORIZONTAL || code == WIRE_LEFT_DOWN ||
                    code == WIRE_LEFT_UP)
                    found = trace_loop(c, r, expected);
            }
        EXPECT_EQ(find_loop(list), found) << round;
        EXPECT_EQ(entries_of(list), entries_of(expected)) << round;
        loops += found;
        if (HasFailure()) return;
    }
    EXPECT_GT(loops, 50); // the pits were not all loopless
}

// A pit full of crosses and corners with nothing to find, every trace long.
TEST_F(SearchTest, ABusyPitCanHoldNoFind) {
    draw_pit_rows(0,
                  {"++rTrTr++++T", "Tr+++JLTLTr+", "L++JLTr+TL+J", "rJLT+L+J+r+T", "++JL++JTL+rJ",
                   "L+TTrTr++++T", "r++T+L+++JLJ", "+rJL+TLTJrT+", "+LTrJL+++JLT", "+++LT+TLTr+J",
                   "+++TLT+r+JrT", "+rJJr++J+rJ+", "L+Tr+JLTLJr+", "r+JL+Tr+r++J", "+LT++++++rT+",
                   "++LTL++++++T", "L++L+J++LJL+"});
    EXPECT_FALSE(find_circuit(list));
    EXPECT_FALSE(find_loop(list));
    EXPECT_EQ(list.count(), 0);
}

TEST_F(SearchTest, SpecialBesideVerticalsListsEachOfThemOncePerNeighbour) {
    draw_pit_picture({"|.|...", "|.|...", "..|||."});
    piece_col = 3; // verticals below and to the left, nothing above or right
    piece_row = 15;
    collect_special(list);
    // below then left, each every 22 column by column from the top
    const std::string verticals = "(0,14)(0,15)(2,14)(2,15)(2,16)(3,16)(4,16)";
    EXPECT_EQ(entries_of(list), verticals + verticals);
}

TEST_F(SearchTest, SpecialNeighboursAreTakenAboveBelowLeftRight) {
    draw_pit_picture({"..+...", ".-.T..", "..J..."});
    piece_col = 2;
    piece_row = 15;
    collect_special(list);
    EXPECT_EQ(entries_of(list), "(2,14)(2,16)(1,15)(3,15)");
}

TEST_F(SearchTest, SpecialInTheBottomRightCornerHasOnlyTwoNeighbours) {
    draw_pit_picture({"|...........", "...........+", "+.........-."});
    piece_col = 11;
    piece_row = 16;
    collect_special(list);
    // above: every cross (column 0 first), left: every horizontal
    EXPECT_EQ(entries_of(list), "(0,16)(11,15)(10,16)");
}

TEST_F(SearchTest, ANarrowPitHasNoNeighbourBeyondItsWidth) {
    settings.pit_width = 6;
    draw_pit_picture({".....|"});
    pit.cells[16][6] = WIRE_CROSS; // stale, beyond the width
    pit.cells[10][7] = WIRE_CROSS;
    piece_col = 5;
    piece_row = 15;
    collect_special(list);
    EXPECT_EQ(entries_of(list), "(5,16)");
    piece_row = 16;
    collect_special(list);
    EXPECT_EQ(list.count(), 0);
}

TEST_F(SearchTest, SpecialBetweenEmptyCellsCollectsNothing) {
    draw_pit_picture({"|...|.", "|...|."});
    piece_col = 2;
    piece_row = 16;
    collect_special(list);
    EXPECT_EQ(list.count(), 0);
    collect_code(CELL_EMPTY, list);
    EXPECT_EQ(list.count(), 0);
}

TEST_F(SearchTest, SpecialMatchTakesMoreThanEightHundredEntries) {
    for (int r = 0; r < PIT_ROWS; ++r)
        for (int c = 0; c < PIT_MAX_WIDTH; ++c) pit.cells[r][c] = WIRE_CROSS;
    piece_col = 5;
    piece_row = 8;
    pit.cells[8][5] = CELL_EMPTY;
    collect_special(list);
    EXPECT_EQ(list.count(), 4 * 203);
    EXPECT_EQ(entries_of(list).substr(0, 10), "(0,0)(0,1)");
}

TEST_F(SearchTest, SearchesEmptyTheListFirst) {
    list.append(3, 3);
    EXPECT_FALSE(find_circuit(list));
    EXPECT_EQ(list.count(), 0);
    list.append(3, 3);
    EXPECT_FALSE(find_loop(list));
    EXPECT_EQ(list.count(), 0);
    list.append(3, 3);
    collect_special(list);
    EXPECT_EQ(list.count(), 0);
}

TEST_F(SearchTest, ATraceStartedInsideAClosedWireEnds) {
    draw_pit_picture({"...rT.......", "...LJ......."});
    // Entering the ring's left-down corner from its left: round and round.
    EXPECT_FALSE(trace_circuit(4, 15, DIR_RIGHT, list));
    EXPECT_EQ(list.count(), 0);
}

} // namespace
