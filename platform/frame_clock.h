// The 70 Hz frame clock. Deadlines are computed from a fixed start, never
// accumulated, so 1/70 s (not a whole number of nanoseconds) does not drift.
#pragma once

#include <cstdint>

constexpr int FRAMES_PER_SECOND = 70;
constexpr int64_t NS_PER_SECOND = 1000000000;
// A frame later than this many periods resynchronises instead of bursting.
constexpr int64_t RESYNC_FRAMES = 4;

struct FrameClock {
    int64_t start_ns = 0; // deadline of frame 0
    int64_t frame = 0;    // frames presented since start_ns
    bool started = false;
};

int64_t frame_deadline(const FrameClock& clock, int64_t frame);

// Call once a frame has been shown, with the time now; answers the deadline
// to sleep until. After a stall of more than RESYNC_FRAMES periods the clock
// starts afresh from now, so the game slows down instead of racing.
int64_t frame_clock_next(FrameClock& clock, int64_t now_ns);

int64_t monotonic_now_ns();
void sleep_until_ns(int64_t deadline_ns);
