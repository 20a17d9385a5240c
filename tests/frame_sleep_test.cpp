// The frame clock's sleep on the system's own clock, on every system the
// game is built for: a game whose sleep returns early races.
#include "platform/frame_clock.h"

#include <gtest/gtest.h>

namespace {

TEST(FrameSleep, NeverWakesBeforeItsDeadline) {
    for (int64_t ms : {1, 5, 14, 30}) {
        const int64_t deadline = monotonic_now_ns() + ms * 1000000;
        sleep_until_ns(deadline);
        EXPECT_GE(monotonic_now_ns(), deadline) << ms << " ms";
    }
    sleep_until_ns(monotonic_now_ns() - 1000000); // one passed already: back at once
}

TEST(FrameSleep, SeventyFramesTakeASecond) {
    FrameClock clock;
    const int64_t start = monotonic_now_ns();
    int64_t first = 0;
    for (int i = 0; i <= FRAMES_PER_SECOND; ++i) {
        const int64_t deadline = frame_clock_next(clock, monotonic_now_ns());
        if (i == 0) first = deadline;
        sleep_until_ns(deadline);
    }
    EXPECT_GE(monotonic_now_ns() - first, NS_PER_SECOND);
    EXPECT_GE(monotonic_now_ns() - start, NS_PER_SECOND);
}

} // namespace
