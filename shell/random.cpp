#include "shell/random.h"

RandomState random_state;

namespace {
// Before the first seed, as the C library: srand(1).
const bool seeded = (game_srand(1), true);
} // namespace

void game_srand(unsigned seed) {
    RandomState& s = random_state;
    int32_t word = seed == 0 ? 1 : int32_t(seed);
    s.table[0] = uint32_t(word);
    // Park and Miller's minimal standard generator fills the table,
    // computed without overflow as glibc does.
    for (int i = 1; i < 31; ++i) {
        const int32_t hi = word / 127773;
        const int32_t lo = word % 127773;
        word = 16807 * lo - 2836 * hi;
        if (word < 0) word += 2147483647;
        s.table[i] = uint32_t(word);
    }
    s.front = 3;
    s.rear = 0;
    for (int i = 0; i < 310; ++i) game_rand();
}
