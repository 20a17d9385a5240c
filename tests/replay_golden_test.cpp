// The golden replays: whole games of a few minutes in every mode, at
// several widths, start levels and speeds, recorded by tests/golden/bot.cpp.
// Each must lead to its recorded end, played back unseen, drawn and
// watched; any change in the rules shows as a score, a level, a frame count
// or a pit that is no longer the one recorded.
#include "tests/golden/golden.h"

#include "game/controls.h"
#include "game/modes.h"
#include "shell/replay_play.h"
#include "shell/settings.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>

namespace {

class GoldenReplays : public ::testing::Test {
protected:
    void SetUp() override { start_headless_game(); }
    void TearDown() override {
        headless_on_frame(nullptr);
        controls_live();
    }
};

Replay golden(const std::string& path) {
    Replay r;
    std::string why;
    EXPECT_TRUE(read_replay_file(path.c_str(), r, why)) << path << ": " << why;
    return r;
}

// One test a file, so that they run side by side.
class EachGoldenReplay : public GoldenReplays, public ::testing::WithParamInterface<std::string> {};

TEST_P(EachGoldenReplay, LeadsToItsEndEveryWayItIsPlayed) {
    const Replay r = golden(GetParam());
    const std::string unseen = replay_differences(r, check_replay(r));
    EXPECT_EQ(unseen, "") << replay_summary(r, unseen);
    start_headless_game();
    EXPECT_EQ(replay_differences(r, check_replay_drawn(r)), "") << "drawn";
    start_headless_game();
    EXPECT_EQ(replay_differences(r, watch_replay(r)), "") << "watched, with its sounds";
}

std::string file_name(const ::testing::TestParamInfo<std::string>& info) {
    std::string name = info.param.substr(info.param.rfind('/') + 1);
    name = name.substr(0, name.size() - 4);
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Golden, EachGoldenReplay, ::testing::ValuesIn(golden_replays()),
                         file_name);

TEST_F(GoldenReplays, ThereAreSome) { EXPECT_GE(golden_replays().size(), 6u); }

// Between them they play every mode at more than one width, start level and
// speed, and hold every kind of find, pauses and F9, each ending with a
// piece above the pit.
TEST_F(GoldenReplays, TogetherTheyHoldEveryRule) {
    std::set<int> modes, widths, levels, speeds, starfields;
    ReplayContent all;
    for (const std::string& path : golden_replays()) {
        const Replay r = golden(path);
        EXPECT_GE(r.end.frames, 2u * 60 * 70) << path << ": a few minutes";
        modes.insert(r.setup.mode);
        widths.insert(r.setup.pit_width);
        levels.insert(r.setup.start_level);
        speeds.insert(r.setup.slow_mode);
        starfields.insert(r.setup.motion_sickness);
        start_headless_game();
        const ReplayContent c = content_of(r);
        EXPECT_TRUE(c.overflow) << path;
        EXPECT_GT(c.pauses, 0) << path;
        if (r.setup.mode == MODE_CLASSIC)
            EXPECT_GT(c.lines, 0) << path;
        else
            EXPECT_TRUE(c.circuits > 0 && c.specials > 0) << path << ": " << describe(c);
        all.circuits += c.circuits;
        all.loops += c.loops;
        all.specials += c.specials;
        all.lines += c.lines;
        all.next_levels += c.next_levels;
    }
    EXPECT_EQ(modes.size(), 3u);
    EXPECT_GE(widths.size(), 3u);
    EXPECT_GE(levels.size(), 3u);
    EXPECT_EQ(speeds.size(), 2u);
    EXPECT_EQ(starfields.size(), 2u);
    EXPECT_GT(all.loops, 0);
    EXPECT_GT(all.next_levels, 0);
}

} // namespace
