// Frame timing of play: the fall delay per level, mode and speed, held keys
// repeating every ten frames, and gravity frames taking no input.
#include "tests/play_fixture.h"

#include <climits>

namespace {

struct DelayCase {
    int mode;
    int slow;
    int level;
    int frames;
};

// Rows of the delay table: level 1, level 10, the last level above the floor
// and the first level on it.
const DelayCase DELAYS[] = {
    {MODE_WIRE, 0, 1, 138},
    {MODE_WIRE, 0, 10, 30},
    {MODE_WIRE, 0, 12, 6},
    {MODE_WIRE, 0, 13, 3},
    {MODE_COLUMNS, 0, 1, 138},
    {MODE_COLUMNS, 0, 13, 3},
    {MODE_CLASSIC, 0, 1, 46},
    {MODE_CLASSIC, 0, 10, 10},
    {MODE_CLASSIC, 0, 11, 6},
    {MODE_CLASSIC, 0, 12, 3},
    {MODE_WIRE, 1, 1, 92},
    {MODE_WIRE, 1, 10, 20},
    {MODE_WIRE, 1, 12, 4},
    {MODE_WIRE, 1, 13, 3},
    {MODE_COLUMNS, 1, 1, 92},
    {MODE_CLASSIC, 1, 1, 28},
    {MODE_CLASSIC, 1, 10, 10},
    {MODE_CLASSIC, 1, 13, 4},
    {MODE_CLASSIC, 1, 14, 3},
    // F9 has no ceiling: the floor must hold however high the level climbs.
    {MODE_WIRE, 0, 1000, 3},
    {MODE_CLASSIC, 1, INT_MAX, 3},
};

class DropDelay : public ::testing::TestWithParam<DelayCase> {
protected:
    void SetUp() override { start_headless_game(); }
};

TEST_P(DropDelay, FollowsTheTableDownToTheFloor) {
    const DelayCase c = GetParam();
    settings.game_mode = c.mode;
    settings.slow_mode = c.slow;
    EXPECT_EQ(drop_delay(c.level), c.frames);
}

INSTANTIATE_TEST_SUITE_P(Table, DropDelay, ::testing::ValuesIn(DELAYS),
                         [](const ::testing::TestParamInfo<DelayCase>& info) {
                             const DelayCase& c = info.param;
                             return mode_level_label(c.mode, c.slow, c.level);
                         });

struct PeriodCase {
    int mode;
    int slow;
    int level;
    int period; // frames from one fall to the next
};

class GravityPeriod : public PlayLoop, public ::testing::WithParamInterface<PeriodCase> {};

// An untouched piece falls once every drop_delay + 1 frames.
TEST_P(GravityPeriod, UntouchedPieceFallsOnceAPeriod) {
    const PeriodCase c = GetParam();
    settings.game_mode = c.mode;
    settings.slow_mode = c.slow;
    level = c.level;
    place_piece(one_cell(), 0, 0);
    const int p = c.period;
    play(until(3 * p));
    EXPECT_EQ(falls(0), (std::vector<int>{p, 2 * p, 3 * p}));
    EXPECT_EQ(piece_row, 3);
    EXPECT_EQ(count_samples(RES_SAMPLE_FALL), 3);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, GravityPeriod,
    ::testing::Values(PeriodCase{MODE_WIRE, 0, 1, 139}, PeriodCase{MODE_COLUMNS, 0, 1, 139},
                      PeriodCase{MODE_CLASSIC, 0, 1, 47}, PeriodCase{MODE_WIRE, 0, 12, 7},
                      PeriodCase{MODE_WIRE, 0, 13, 4}, PeriodCase{MODE_CLASSIC, 0, 12, 4},
                      PeriodCase{MODE_WIRE, 1, 1, 93}, PeriodCase{MODE_CLASSIC, 1, 1, 29},
                      PeriodCase{MODE_CLASSIC, 1, 10, 11}, PeriodCase{MODE_CLASSIC, 1, 13, 5},
                      PeriodCase{MODE_CLASSIC, 1, 14, 4}, PeriodCase{MODE_WIRE, 0, INT_MAX, 4}),
    [](const ::testing::TestParamInfo<PeriodCase>& info) {
        const PeriodCase& c = info.param;
        return mode_level_label(c.mode, c.slow, c.level);
    });

using Timing = PlayLoop;

// F9 raises the level at once, but the running countdown is kept: the new
// delay starts with the next fall.
TEST_F(Timing, F9NewDelayStartsAtTheNextReload) {
    settings.motion_sickness = 0; // no stars over the panel
    place_piece(one_cell(), 0, 0);
    std::vector<int> panel_before;
    std::vector<int> panel_after;
    auto panel = [](std::vector<int>& out) {
        BITMAP* shown = headless_last_frame();
        for (int y = 40; y < 48; ++y)
            for (int x = 250; x < 306; ++x) out.push_back(getpixel(shown, x, y));
    };
    play(until(139 + 127 * 2, [&](int frame) {
        if (frame == 10) {
            panel(panel_before);
            headless_tap(SCAN_F9);
        }
        if (frame == 11) panel(panel_after);
    }));
    EXPECT_EQ(at(10).level, 1);
    EXPECT_EQ(at(11).level, 2);
    EXPECT_NE(panel_before, panel_after) << "the level on the panel is redrawn in the F9 frame";
    EXPECT_EQ(falls(0), (std::vector<int>{139, 139 + 127, 139 + 127 * 2}));
}

// Holding drop makes every tenth frame a gravity frame, one row at a time;
// letting go brings back the normal delay from the last fall.
TEST_F(Timing, HeldDropFallsOneRowEveryTenFrames) {
    place_piece(one_cell(), 0, 0);
    headless_press(game_keys.key_drop);
    play(until(171, [](int frame) {
        if (frame == 35) headless_release(game_keys.key_drop);
    }));
    EXPECT_EQ(falls(0), (std::vector<int>{2, 12, 22, 32, 171}));
    EXPECT_EQ(at(32).row, 4);
}

struct SidewaysCase {
    const char* name;
    bool tap; // let go after every frame it acts in and press again a frame later
    int start_col;
    int last_frame;
    std::vector<int> moves;
};

class TapOrHold : public PlayLoop, public ::testing::WithParamInterface<SidewaysCase> {};

TEST_P(TapOrHold, LeftActsAtTheseFrames) {
    const SidewaysCase& c = GetParam();
    place_piece(one_cell(), c.start_col, 0);
    headless_press(game_keys.key_left);
    const bool tap = c.tap;
    play(until(c.last_frame, [tap](int frame) {
        if (!tap) return;
        if (frame % 2 == 1)
            headless_release(game_keys.key_left);
        else
            headless_press(game_keys.key_left);
    }));
    EXPECT_EQ(sideways(c.start_col), c.moves);
    EXPECT_EQ(piece_col, c.start_col - int(c.moves.size()));
}

INSTANTIATE_TEST_SUITE_P(Keys, TapOrHold,
                         ::testing::Values(SidewaysCase{"Held", false, 11, 31, {1, 11, 21, 31}},
                                           SidewaysCase{"Tapped", true, 11, 9, {1, 3, 5, 7, 9}}),
                         [](const ::testing::TestParamInfo<SidewaysCase>& info) {
                             return std::string(info.param.name);
                         });

// Level 11: a fall every 19 frames. A key held from frame 8 would repeat at
// frame 19, a gravity frame, so it waits one frame and counts on from there.
TEST_F(Timing, GravityFrameTakesNoInput) {
    level = 11;
    place_piece(one_cell(), 11, 0);
    play(until(50, [](int frame) {
        if (frame == 8) headless_press(game_keys.key_left);
    }));
    EXPECT_EQ(falls(0), (std::vector<int>{19, 38}));
    EXPECT_EQ(sideways(11), (std::vector<int>{9, 20, 30, 40, 50}));
}

TEST_F(Timing, HeldDropWaitsForAnInputFrame) {
    level = 11;
    place_piece(one_cell(), 0, 0);
    play(until(41, [](int frame) {
        if (frame == 18) headless_press(game_keys.key_drop);
    }));
    EXPECT_EQ(falls(0), (std::vector<int>{19, 21, 31, 41}));
}

} // namespace
