// A short soak: some hundred and more whole games with random keys in every mode,
// width, start level, slow_mode and motion_sickness, the game's invariants
// checked after every frame. The long run is the `soak` program.
#include "tests/soak/player.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <set>

namespace {

constexpr long SHORT_RUN_GAMES = 160;

TEST(Soak, RandomGamesKeepTheInvariants) {
    start_headless_game();
    ScratchDir dir; // initials entry saves "osscores"
    SoakFigures figures;
    std::string failure;
    const bool ok = soak_games(0, SHORT_RUN_GAMES, figures, failure);
    EXPECT_TRUE(ok) << failure;
    EXPECT_EQ(figures.games, SHORT_RUN_GAMES);
    // The run must have exercised what it is meant to: locks, burns, pauses
    // and the initials entry.
    EXPECT_GT(figures.pieces, SHORT_RUN_GAMES);
    EXPECT_GT(figures.burns, 0);
    EXPECT_GT(figures.pauses, 0);
    EXPECT_GT(figures.high_scores, 0);
    std::printf("soak: %ld games, %ld pieces, %ld frames, %ld specials, %ld burns, %ld pauses, "
                "%ld high scores, %ld capped, at most %d frames without a lock\n",
                figures.games, figures.pieces, figures.frames, figures.specials, figures.burns,
                figures.pauses, figures.high_scores, figures.capped, figures.longest_without_lock);
}

// The settings of the short run's games reach every value of each setting.
TEST(Soak, ShortRunCoversEverySetting) {
    std::set<int> modes, widths, levels, slow, motion;
    for (long i = 0; i < SHORT_RUN_GAMES; ++i) {
        const SoakGame g = soak_game(i);
        modes.insert(g.mode);
        widths.insert(g.width);
        levels.insert(g.start_level);
        slow.insert(g.slow_mode);
        motion.insert(g.motion_sickness);
    }
    EXPECT_EQ(modes, (std::set<int>{0, 1, 2}));
    EXPECT_EQ(widths, (std::set<int>{6, 7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(levels, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(slow, (std::set<int>{0, 1}));
    EXPECT_EQ(motion, (std::set<int>{0, 1}));
}

// Every combination once in each stretch of SOAK_COMBINATIONS games.
TEST(Soak, GameSettingsVisitEveryCombination) {
    std::set<int> seen;
    for (long i = 0; i < SOAK_COMBINATIONS; ++i) {
        const SoakGame g = soak_game(i + 5);
        seen.insert(
            ((((g.mode * 7 + g.width - 6) * 10 + g.start_level - 1) * 2 + g.slow_mode) * 2) +
            g.motion_sickness);
    }
    EXPECT_EQ(int(seen.size()), SOAK_COMBINATIONS);
}

} // namespace
