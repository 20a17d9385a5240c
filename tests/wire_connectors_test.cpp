/*
 * Checks the step and turn rules of wire pieces: stepping is compared with a table written by
 * hand, and the rotation maps are then tested through that same step rule as well as against each
 * other. Directions are the numbers 0 to 3 in clockwise order (left, up, right, down), so adding 2
 * modulo 4 reverses one, and adding 1 or 3 gives a quarter turn either way. The tests share no
 * changing state, so their order does not matter.
 */
#include "wire/connectors.h"
#include "game/pit.h"

#include <gtest/gtest.h>

namespace {

constexpr int NONE = -1;

struct StepRow {
    int code;
    // Indexed by the direction of motion, not the side entered: moving right means coming in
    // through the left side. A left-down corner therefore holds 3 at index 2, and NONE at index 0
    // because its right side is closed.
    int leaves[4]; // entering moving left, up, right, down
};

// The step rule, written out as the players see it.
const StepRow step_rows[] = {
    {WIRE_CROSS, {0, 1, 2, 3}},
    {WIRE_VERTICAL, {NONE, 1, NONE, 3}},
    {WIRE_HORIZONTAL, {0, NONE, 2, NONE}},
    {WIRE_LEFT_DOWN, {NONE, 0, 3, NONE}},
    {WIRE_RIGHT_DOWN, {3, 2, NONE, NONE}},
    {WIRE_RIGHT_UP, {1, NONE, NONE, 2}},
    {WIRE_LEFT_UP, {NONE, NONE, 1, 0}},
};

TEST(WireStep, FollowsTheConnectorsOfEveryPiece) {
    for (const StepRow& row : step_rows)
        for (int d = 0; d < 4; ++d)
            EXPECT_EQ(wire_step(row.code, d), row.leaves[d]) << "code " << row.code << " d " << d;
}

TEST(WireStep, CodesWithoutConnectorsStopEveryCurrent) {
    for (int code : {CELL_EMPTY, 0, 19, CELL_SPECIAL, CELL_BURNING, 29, 32, 35, 36, 1000}) {
        for (int d = 0; d < 4; ++d) EXPECT_EQ(wire_step(code, d), NONE) << code;
        EXPECT_EQ(rotate_wire_clockwise(code), NONE) << code;
        EXPECT_EQ(rotate_wire_anticlockwise(code), NONE) << code;
    }
}

TEST(WireStep, DirectionsOutsideTheFourStopTheCurrent) {
    for (int d : {-1, 4, 100}) EXPECT_EQ(wire_step(WIRE_CROSS, d), NONE);
}

TEST(WireStep, SendingACurrentBackRetracesTheWireAndNothingTurnsBack) {
    for (int code = WIRE_CROSS; code <= WIRE_LEFT_UP; ++code) {
        for (int d = 0; d < 4; ++d) {
            const int e = wire_step(code, d);
            if (e == NONE) continue;
            // For a left-down corner, moving right (2) leaves down (3); sent back moving up (1),
            // the current must leave moving left (0). The loop trace's early stop relies on this
            // reversibility.
            EXPECT_EQ(wire_step(code, (e + 2) % 4), (d + 2) % 4) << code << " " << d;
            EXPECT_NE(e, (d + 2) % 4)
                << "code " << code << " sends the current back out where it came in";
        }
    }
}

TEST(WireRotation, AClockwiseTurnAddsOneToEveryDirection) {
    for (int code = WIRE_CROSS; code <= WIRE_LEFT_UP; ++code) {
        for (int d = 0; d < 4; ++d) {
            const int e = wire_step(code, d);
            // The piece and the entry turn together, so the exit must turn too: a left-down corner
            // maps 2 to 3, its clockwise turn 3 to 0.
            const int cw = wire_step(rotate_wire_clockwise(code), (d + 1) % 4);
            const int acw = wire_step(rotate_wire_anticlockwise(code), (d + 3) % 4);
            EXPECT_EQ(cw, e == NONE ? NONE : (e + 1) % 4) << code << " " << d;
            EXPECT_EQ(acw, e == NONE ? NONE : (e + 3) % 4) << code << " " << d;
        }
    }
}

TEST(WireRotation, MapsAreInversesAndFourTurnsGiveTheCodeBack) {
    for (int code = WIRE_CROSS; code <= WIRE_LEFT_UP; ++code) {
        EXPECT_EQ(rotate_wire_anticlockwise(rotate_wire_clockwise(code)), code);
        EXPECT_EQ(rotate_wire_clockwise(rotate_wire_anticlockwise(code)), code);
        // Corners need all four turns to come back; straights are back after two.
        int cw = code, acw = code;
        for (int i = 0; i < 4; ++i) {
            cw = rotate_wire_clockwise(cw);
            acw = rotate_wire_anticlockwise(acw);
        }
        EXPECT_EQ(cw, code);
        EXPECT_EQ(acw, code);
    }
}

TEST(WireRotation, CornersCycleStraightsSwapTheCrossStays) {
    EXPECT_EQ(rotate_wire_clockwise(WIRE_LEFT_DOWN), WIRE_LEFT_UP);
    EXPECT_EQ(rotate_wire_clockwise(WIRE_LEFT_UP), WIRE_RIGHT_UP);
    EXPECT_EQ(rotate_wire_clockwise(WIRE_RIGHT_UP), WIRE_RIGHT_DOWN);
    EXPECT_EQ(rotate_wire_clockwise(WIRE_RIGHT_DOWN), WIRE_LEFT_DOWN);
    EXPECT_EQ(rotate_wire_anticlockwise(WIRE_LEFT_DOWN), WIRE_RIGHT_DOWN);
    EXPECT_EQ(rotate_wire_clockwise(WIRE_VERTICAL), WIRE_HORIZONTAL);
    EXPECT_EQ(rotate_wire_anticlockwise(WIRE_HORIZONTAL), WIRE_VERTICAL);
    EXPECT_EQ(rotate_wire_clockwise(WIRE_CROSS), WIRE_CROSS);
    // A left-down corner turned clockwise, entered moving right, leaves moving up.
    EXPECT_EQ(wire_step(rotate_wire_clockwise(WIRE_LEFT_DOWN), DIR_RIGHT), DIR_UP);
}

} // namespace
