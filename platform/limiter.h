// The last stage of the mix, between the library's mixer and the card. The
// mixer mixes every voice at a quarter of its level (VOLUME_PER_VOICE in
// platform/mixer_setup.h), so however many effects pile up on the music its
// sum stays far from its own clamp; the limiter brings each chunk back up by
// LIMITER_GAIN and, wherever that would pass LIMITER_CEILING, rides the gain
// down smoothly: it sees LIMITER_AHEAD frames ahead (the output is held back
// by as much) and lets the gain back up over some 80 ms. Under the ceiling
// the chunk is only multiplied, so a tune alone plays at its own level.
#pragma once

#include <array>
#include <cstdint>

constexpr int LIMITER_GAIN = 4;          // what VOLUME_PER_VOICE took off
constexpr double LIMITER_CEILING = 0.87; // -1.2 dBFS: no sample goes over -1
constexpr int LIMITER_AHEAD = 64;        // 1.5 ms at 44.1 kHz

struct Limiter {
    // The last LIMITER_AHEAD + 1 frames in, left and right (the oldest goes out).
    std::array<int32_t, 2 * (LIMITER_AHEAD + 1)> held{};
    // The gain each of those frames alone would allow.
    std::array<float, LIMITER_AHEAD + 1> allowed{};
    float least = 1; // the least of them, in slot `least_at`
    int least_at = 0;
    // The released gains of the last LIMITER_AHEAD frames, averaged into the
    // gain applied, and their sum.
    std::array<float, LIMITER_AHEAD> smoothed{};
    double smoothed_sum = 0;
    float released = 1; // the gain recovering towards 1
    int at = 0;         // the next slot of `held` and `allowed`
    int smoothed_at = 0;
    bool started = false;
};

// Limits `frames` interleaved stereo frames in place, as the mixer wrote them
// (`is_signed`: signed 16-bit, else unsigned with 0x8000 as silence).
void limit_chunk(Limiter& limiter, uint16_t* stereo, int frames, bool is_signed);
