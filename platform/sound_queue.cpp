/*
 * Pure arithmetic that paces the mixer: chunks to mix, time to sleep, a queue reckoned from the
 * clock, and timer ticks, with the running state kept by the caller.
 */
#include "platform/sound_queue.h"

#include <algorithm>

namespace {
constexpr int64_t NS = 1000000000;
constexpr long TIMER_TICKS_A_SECOND = 1193181; // the library's TIMERS_PER_SECOND
constexpr int64_t LEAST_WAIT_NS = 1000000;
} // namespace

long chunks_due(long queued, long room, long target, bool sample_started) {
    const long fit = std::max(0L, target - queued) / MIX_CHUNK;
    const long n = std::max(fit, sample_started ? 1L : 0L);
    return std::min(n, std::max(0L, room) / MIX_CHUNK);
}

int64_t ns_until_low(long queued, long rate) {
    // With 1792 queued at 44100 a second, 1351 frames lie above the low mark: about 30.6 ms.
    return std::max(LEAST_WAIT_NS, int64_t(queued - QUEUE_LOW) * NS / rate);
}

long clock_queue(int64_t written, int64_t& start_ns, int64_t now_ns, long rate) {
    const int64_t played = (now_ns - start_ns) * rate / NS;
    if (played > written) {
        // Rounded up, so that exactly `written` frames have played now.
        start_ns = now_ns - (written * NS + rate - 1) / rate;
        return 0;
    }
    return long(written - played);
}

long timer_ticks_for(long frames, long rate, long& remainder) {
    remainder += frames * TIMER_TICKS_A_SECOND;
    const long ticks = remainder / rate;
    // Carrying the fraction keeps rounding from adding up: from 0, 441 frames at 44100 give 11931
    // ticks and leave 35721.
    remainder -= ticks * rate;
    return ticks;
}
