// A held key is one press, on every screen: the double repeats a held key's
// press as the X server does, and none of the repeats may act as a press.
// Scripts run on the double's clock, so a hold lasts as long as a player's.
#include "front/hiscores.h"
#include "front/title.h"
#include "game/pit.h"
#include "platform/headless.h"
#include "platform/scancodes.h"
#include "present/frame.h"
#include "shell/cycle.h"
#include "shell/resources.h"
#include "shell/settings.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace {

// Longer than the repeat delay, so a held key repeats some 60 times.
constexpr long long HOLD_MS = 3000;

struct Step {
    long long at_ms;
    std::function<void()> act;
};

long long now_ms() { return headless_clock_ns() / 1000000; }

class HeldKeys : public ::testing::Test {
protected:
    ScratchDir dir;

    void SetUp() override {
        start_headless_game();
        reset_high_scores();
        headless_set_frame_limit(20000);
    }

    // Runs `body` with the steps taken as their times come, counted from now;
    // `each_frame` sees every presented frame.
    void script(std::vector<Step> steps, const std::function<void()>& body,
                const std::function<void(int)>& each_frame = {}) {
        const long long start = now_ms();
        size_t next = 0;
        headless_on_frame([&](int f) {
            if (f != 0 && each_frame) each_frame(f);
            while (next < steps.size() && now_ms() - start >= steps[next].at_ms)
                steps[next++].act();
        });
        body();
        headless_on_frame(nullptr);
        EXPECT_EQ(next, steps.size()) << "the screen ended before its script";
    }
};

Step press(long long at, int scan) {
    return {at, [scan] { headless_press(scan); }};
}
Step release(long long at, int scan) {
    return {at, [scan] { headless_release(scan); }};
}
Step tap(long long at, int scan) {
    return {at, [scan] { headless_tap(scan); }};
}

TEST_F(HeldKeys, EachTitleSettingStepsOnceForAHold) {
    struct Case {
        int scan;
        int Settings::*field;
        int after;
    };
    const Case cases[] = {
        {SCAN_F1, &Settings::game_mode, 1},  {SCAN_F2, &Settings::start_level, 2},
        {SCAN_F3, &Settings::pit_width, 11}, {SCAN_F4, &Settings::motion_sickness, 0},
        {SCAN_F5, &Settings::music_on, 0},
    };
    for (const Case& c : cases) {
        start_headless_game();
        script({press(100, c.scan), release(100 + HOLD_MS, c.scan), tap(HOLD_MS + 300, SCAN_ESC)},
               title_screen);
        EXPECT_EQ(settings.*c.field, c.after) << "key " << c.scan;
        EXPECT_EQ(settings.quit_requested, 1) << "key " << c.scan;
    }
}

TEST_F(HeldKeys, AHeldF9RaisesTheLevelOnce) {
    script({press(100, SCAN_F9), release(100 + HOLD_MS, SCAN_F9), tap(HOLD_MS + 300, SCAN_ESC)},
           run_one_game);
    EXPECT_EQ(level, 2);
}

TEST_F(HeldKeys, AHeldPauseKeyPausesOnceAndStaysPaused) {
    // The left wall stands at x 8: the pause's silhouette paints it 254.
    const auto paused = [] { return getpixel(headless_last_frame(), 10, 100) == 254; };
    int frames_in_hold = 0, paused_in_hold = 0;
    bool paused_after_release = false;
    const long long start = now_ms();
    script({press(100, SCAN_P),
            release(100 + HOLD_MS, SCAN_P),
            {HOLD_MS + 400, [&] { paused_after_release = paused(); }},
            tap(HOLD_MS + 500, SCAN_P),
            tap(HOLD_MS + 800, SCAN_ESC)},
           run_one_game, [&](int) {
               const long long t = now_ms() - start;
               if (t < 200 || t > HOLD_MS) return;
               ++frames_in_hold;
               if (paused()) ++paused_in_hold;
           });
    EXPECT_GT(frames_in_hold, 150);
    EXPECT_EQ(paused_in_hold, frames_in_hold);
    EXPECT_TRUE(paused_after_release);
}

// Drop held from the start of a game, through Esc, the game-over effect and
// the initials entry: the effect runs its whole course and no initial is
// chosen until Space is pressed anew.
TEST_F(HeldKeys, SpaceHeldThroughTheEndOfAGameSkipsNothingAndChoosesNothing) {
    for (HiScore& row : high_scores[0]) row.score = -1; // any game takes row 0
    write_score_table(high_scores);
    std::string initials_at_release;
    script({press(100, SCAN_SPACE),
            tap(1000, SCAN_ESC),
            {6000,
             [&] {
                 initials_at_release = high_scores[0][0].initials;
                 headless_release(SCAN_SPACE);
             }},
            tap(6200, SCAN_LEFT),
            tap(6400, SCAN_SPACE)},
           run_one_game);
    EXPECT_EQ(initials_at_release, "");
    EXPECT_STREQ(high_scores[0][0].initials, "");
    EXPECT_FALSE(high_score_entry_active());

    // The effect's frames: after the game-over sample, before the entry's tune.
    const std::vector<HeadlessEvent>& events = headless_events();
    int effect_frames = -1;
    for (const HeadlessEvent& e : events) {
        if (e.kind == HeadlessEvent::SAMPLE && e.value == RES_SAMPLE_GAME_OVER) effect_frames = 0;
        if (e.kind == HeadlessEvent::MIDI_PLAY && e.value == RES_HISCORE_MUSIC) break;
        if (e.kind == HeadlessEvent::FRAME && effect_frames >= 0) ++effect_frames;
    }
    EXPECT_EQ(effect_frames, 150);
}

// The Space that leaves a screen the title called is still down when the
// title comes back: it must not start a game there.
TEST_F(HeldKeys, TheSpaceThatLeavesASubScreenDoesNotStartAGame) {
    script({tap(100, SCAN_I), press(500, SCAN_SPACE), release(500 + HOLD_MS, SCAN_SPACE),
            tap(HOLD_MS + 800, SCAN_ESC)},
           title_screen);
    EXPECT_EQ(settings.quit_requested, 1) << "after the instructions";

    start_headless_game();
    std::vector<Step> steps = {tap(100, SCAN_R)};
    const int keys[] = {SCAN_LEFT, SCAN_RIGHT, SCAN_UP, SCAN_DOWN, SCAN_SPACE, SCAN_P};
    for (int i = 0; i < 6; ++i) steps.push_back(tap(300 + 200 * i, keys[i]));
    steps.push_back(press(1800, SCAN_SPACE));
    steps.push_back(release(1800 + HOLD_MS, SCAN_SPACE));
    steps.push_back(tap(HOLD_MS + 2100, SCAN_ESC));
    script(steps, title_screen);
    EXPECT_EQ(settings.quit_requested, 1) << "after the key redefinition";
}

} // namespace
