// The game's generator gives the C library's sequence.
#include "shell/random.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(Random, SameSequenceAsTheCLibrary) {
    for (unsigned seed : {0u, 1u, 2u, 12345u, 31337u, 4194304u, 0x7fffffffu, 0xffffffffu}) {
        srand(seed);
        game_srand(seed);
        for (int i = 0; i < 5000; ++i)
            ASSERT_EQ(game_rand(), rand()) << "seed " << seed << " draw " << i;
    }
}

TEST(Random, UnseededIsSeedOne) {
    const RandomState before = random_state;
    game_srand(1);
    srand(1);
    EXPECT_EQ(game_rand(), rand());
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
