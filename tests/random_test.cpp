// The game's generator gives the C library's sequence.
#include "shell/random.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

TEST(Random, SameSequenceAsTheCLibrary) {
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
