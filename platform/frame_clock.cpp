/*
 * Works out when each frame is due and sleeps until then, all on the monotonic clock, which
 * setting the system's time does not move.
 */
#include "platform/frame_clock.h"

#include <cerrno>
#include <time.h>

int64_t frame_deadline(const FrameClock& clock, int64_t frame) {
    // Multiplying first matters: a period rounded to 14285714 ns would lose 20 ns every 70 frames.
    return clock.start_ns + frame * NS_PER_SECOND / FRAMES_PER_SECOND;
}

int64_t frame_clock_next(FrameClock& clock, int64_t now_ns) {
    if (!clock.started) {
        clock.started = true;
        clock.start_ns = now_ns;
        clock.frame = 0;
    }
    clock.frame += 1;
    int64_t deadline = frame_deadline(clock, clock.frame);
    int64_t late = now_ns - deadline;
    if (late > RESYNC_FRAMES * NS_PER_SECOND / FRAMES_PER_SECOND) {
        clock.start_ns = now_ns;
        clock.frame = 0;
        deadline = now_ns;
    }
    return deadline;
}

int64_t monotonic_now_ns() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * NS_PER_SECOND + ts.tv_nsec;
}

void sleep_until_ns(int64_t deadline_ns) {
    timespec ts;
    ts.tv_sec = deadline_ns / NS_PER_SECOND;
    ts.tv_nsec = deadline_ns % NS_PER_SECOND;
    // The deadline is absolute, so a sleep cut short by a signal resumes with the same value.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {}
}
