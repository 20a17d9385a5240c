#include "shell/random.h"

#include "platform/simd.h"

#include <algorithm>

RandomState random_state;

namespace {
// The values before a batch (oldest first), then the batch, then room for
// the last step's spare lanes.
constexpr int BATCH_SPARE = 4;
std::array<uint32_t, RANDOM_LAG + RANDOM_BATCH + BATCH_SPARE> batch_history;

// Each value is the one 31 back plus the one 3 back.
const uint32_t* make_batch() {
    uint32_t* h = batch_history.data();
#if ZERU_SSE2
    // Three at a time are independent: four lanes a step, of which the
    // fourth is scratch that the next step's store writes over. The three
    // newest values ride in a register from step to step; read back from
    // memory, each would wait on the store just made.
    __m128i newest = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + RANDOM_LAG - 3));
    for (int i = RANDOM_LAG; i < RANDOM_LAG + RANDOM_BATCH; i += 3) {
        const __m128i back = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i - RANDOM_LAG));
        newest = _mm_add_epi32(back, newest);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(h + i), newest);
    }
#else
    // The same three at a time in three registers: through memory, each value
    // would wait on the store of the one before. The last step's spare
    // values land in the room after the batch.
    uint32_t a = h[RANDOM_LAG - 3], b = h[RANDOM_LAG - 2], c = h[RANDOM_LAG - 1];
    for (int i = RANDOM_LAG; i < RANDOM_LAG + RANDOM_BATCH; i += 3) {
        a += h[i - RANDOM_LAG];
        b += h[i + 1 - RANDOM_LAG];
        c += h[i + 2 - RANDOM_LAG];
        h[i] = a;
        h[i + 1] = b;
        h[i + 2] = c;
    }
#endif
    return h + RANDOM_LAG;
}
} // namespace

const uint32_t* random_batch_first() {
    const RandomState& s = random_state;
    for (int i = 0; i < RANDOM_LAG; ++i) batch_history[i] = s.table[(s.front + i) % RANDOM_LAG];
    return make_batch();
}

const uint32_t* random_batch_next() {
    const uint32_t* end = batch_history.data() + RANDOM_LAG + RANDOM_BATCH;
    std::copy(end - RANDOM_LAG, end, batch_history.begin());
    return make_batch();
}

void random_batch_finish(const uint32_t* next) {
    // The oldest of the 31 latest values is the one the next number adds to,
    // and the one three places from the newest is added to it.
    RandomState& s = random_state;
    std::copy(next - RANDOM_LAG, next, s.table.begin());
    s.front = 0;
    s.rear = RANDOM_LAG - 3;
}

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
