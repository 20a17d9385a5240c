// The hashes a replay ends with, and the generator as a replay keeps it.
#include "game/replay.h"

#include "game/pit.h"
#include "shell/random.h"

#include <algorithm>

namespace {

// Boils the pit and the number generator down to 64-bit FNV-1a values, and converts the
// generator's ring to and from a list that starts at its oldest word. Because generator_hash goes
// through generator_words, it depends on the order of the words and not on where the ring's front
// stands.
struct Fnv {
    uint64_t h = 0xcbf29ce484222325ull;
    void byte(uint8_t b) {
        h ^= b;
        h *= 0x100000001b3ull;
    }
    void word(uint32_t v) {
        for (int i = 0; i < 4; ++i) byte(uint8_t(v >> (8 * i)));
    }
};

} // namespace

std::array<uint32_t, GENERATOR_WORDS> generator_words() {
    std::array<uint32_t, GENERATOR_WORDS> words{};
    for (int i = 0; i < GENERATOR_WORDS; ++i)
        words[i] = random_state.table[(random_state.front + i) % GENERATOR_WORDS];
    return words;
}

void set_generator_words(const std::array<uint32_t, GENERATOR_WORDS>& words) {
    std::copy(words.begin(), words.end(), random_state.table.begin());
    // With the oldest word at 0, the rear belongs at 28.
    random_state.front = 0;
    random_state.rear = GENERATOR_WORDS - 3;
}

uint64_t pit_hash() {
    Fnv f;
    const int width = pit_columns();
    // Width goes first, so pits of different widths feed in different bytes.
    f.word(uint32_t(width));
    for (int r = 0; r < PIT_ROWS; ++r)
        for (int c = 0; c < width; ++c) {
            f.word(uint32_t(pit.cells[r][c]));
            f.word(uint32_t(pit.owner[r][c]));
        }
    return f.h;
}

uint64_t generator_hash() {
    Fnv f;
    for (uint32_t w : generator_words()) f.word(w);
    return f.h;
}
