// The game's one random generator: the same sequence as the C library's
// rand() after srand() (glibc's additive feedback generator), without the
// lock glibc takes on every call. The title's melt draws over 100,000
// numbers a frame, where that lock alone costs most of a millisecond.
#pragma once

#include <array>
#include <cstdint>

struct RandomState {
    std::array<uint32_t, 31> table;
    int front;
    int rear;
};
extern RandomState random_state;

void game_srand(unsigned seed);

inline int random_step(uint32_t* table, int& front, int& rear) {
    const uint32_t value = table[front] += table[rear];
    if (++front == 31) front = 0;
    if (++rear == 31) rear = 0;
    return int(value >> 1);
}

inline int game_rand() {
    return random_step(random_state.table.data(), random_state.front, random_state.rear);
}

// The generator's numbers a batch at a time, for a tight loop: made ahead
// into one flat history (no wrapping indices, no chain of table updates),
// handed out by a pointer the loop keeps in a register. Nothing else may
// draw between random_batch_first() and random_batch_finish().
constexpr int RANDOM_LAG = 31;
constexpr int RANDOM_BATCH = 1024;

// Raw values: the number the generator gives is the value shifted right once.
inline int random_batch_value(uint32_t raw) { return int(raw >> 1); }

// The first batch made from the generator's state; the next batch once the
// last one is used up. Each returns RANDOM_BATCH values.
const uint32_t* random_batch_first();
const uint32_t* random_batch_next();
// Leaves the generator just after the value before `next`, as if each value
// handed out had come from game_rand().
void random_batch_finish(const uint32_t* next);
