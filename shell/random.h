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

// The generator's position held in locals for a tight loop (the loop's own
// byte stores would otherwise force it back to memory at every draw). Take
// it, draw with it, give it back before anything else draws.
struct RandomRun {
    uint32_t* table = random_state.table.data();
    int front = random_state.front;
    int rear = random_state.rear;
    int draw() { return random_step(table, front, rear); }
    void give_back() {
        random_state.front = front;
        random_state.rear = rear;
    }
};
