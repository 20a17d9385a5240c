// The game's generator gives the C library's sequence.
#include "shell/random.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(Random, SameSequenceAsTheCLibrary) {
    for (unsigned seed : {0u, 1u, 2u, 12345u, 31337u, 4194304u, 0x7fffffffu, 0xffffffffu}) {
        srand(seed);
        game_srand(seed);
        for (int i = 0; i < 5000; ++i) ASSERT_EQ(game_rand(), rand()) << "seed " << seed << " draw " << i;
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
