// The game's generator gives the C library's sequence.
#include "shell/random.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// The C library's rand() is the reference only where that is glibc's: the
// Windows one is another generator. The golden replays, verified there,
// show the game's is the same everywhere.
#ifdef _WIN32
#define SKIP_WITHOUT_GLIBC() GTEST_SKIP() << "rand() here is not glibc's"
#else
#define SKIP_WITHOUT_GLIBC() (void)0
#endif

// glibc's first numbers for the seeds 1 and 12345, on every system.
TEST(Random, TheSequenceIsGlibcsEverywhere) {
    game_srand(1);
    for (int want : {1804289383, 846930886, 1681692777, 1714636915, 1957747793})
        EXPECT_EQ(game_rand(), want);
    game_srand(12345);
    for (int want : {383100999, 858300821, 357768173, 455528251, 133005921})
        EXPECT_EQ(game_rand(), want);
}

TEST(Random, SameSequenceAsTheCLibrary) {
    SKIP_WITHOUT_GLIBC();
    for (unsigned seed : {0u, 1u, 2u, 12345u, 31337u, 4194304u, 0x7fffffffu, 0xffffffffu}) {
        srand(seed);
        game_srand(seed);
        for (int i = 0; i < 5000; ++i)
            ASSERT_EQ(game_rand(), rand()) << "seed " << seed << " draw " << i;
    }
}

// The generator as the program finds it, taken before any test draws or seeds.
struct UnseededState : ::testing::Environment {
    static RandomState state;
    static bool taken;
    void SetUp() override {
        if (taken) return; // a repeated run starts from whatever the last one left
        state = random_state;
        taken = true;
    }
};
RandomState UnseededState::state;
bool UnseededState::taken = false;
::testing::Environment* const unseeded_environment =
    ::testing::AddGlobalTestEnvironment(new UnseededState);

TEST(Random, UnseededIsSeedOne) {
    SKIP_WITHOUT_GLIBC();
    ASSERT_TRUE(UnseededState::taken);
    const RandomState before = random_state;
    random_state = UnseededState::state;
    std::vector<int> unseeded;
    for (int i = 0; i < 100; ++i) unseeded.push_back(game_rand());
    srand(1);
    std::vector<int> seed_one;
    for (int i = 0; i < 100; ++i) seed_one.push_back(rand());
    EXPECT_EQ(unseeded, seed_one);
    random_state = before;
}

} // namespace

namespace {

// Taking n numbers a batch at a time, then finishing, leaves the generator
// where n calls would have: across batch edges, and before the first batch.
TEST(Random, BatchesGiveTheSameNumbersAndLeaveTheSamePlace) {
    SKIP_WITHOUT_GLIBC();
    for (int taken :
         {0, 1, 2, RANDOM_BATCH - 1, RANDOM_BATCH, RANDOM_BATCH + 1, 3 * RANDOM_BATCH + 7}) {
        SCOPED_TRACE(taken);
        srand(77);
        game_srand(77);
        for (int i = 0; i < 13; ++i) ASSERT_EQ(game_rand(), rand()); // not at the seed's own place
        if (taken > 0) {
            const uint32_t* next = random_batch_first();
            const uint32_t* end = next + RANDOM_BATCH;
            for (int i = 0; i < taken; ++i) {
                if (next == end) {
                    next = random_batch_next();
                    end = next + RANDOM_BATCH;
                }
                ASSERT_EQ(random_batch_value(*next++), rand()) << "number " << i;
            }
            random_batch_finish(next);
        }
        for (int i = 0; i < 100; ++i) ASSERT_EQ(game_rand(), rand()) << "after, number " << i;
    }
}

} // namespace
