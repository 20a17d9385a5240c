/*
 * Does the frame arithmetic between the mixer and the device. The mixing side gets a place from
 * queue_next_chunk, fills it and then calls queue_chunk_done, while queue_take drains the other
 * end. Both positions only grow: their difference is what waits, their remainder by QUEUE_FRAMES
 * the place in the ring. pace_after builds on clock_queue to hold back a device that takes too
 * fast.
 */
#include "platform/sound_queue.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr int64_t NS = 1000000000;
constexpr long TIMER_TICKS_A_SECOND = 1193181; // the library's TIMERS_PER_SECOND
constexpr int64_t DECIDE_NS = 2 * NS;
static_assert(QUEUE_FRAMES % MIX_CHUNK == 0, "a chunk never wraps around the queue's end");
} // namespace

long chunks_due(long queued, long room, long target, bool sample_started) {
    const long fit = std::max(0L, target - queued) / MIX_CHUNK;
    const long n = std::max(fit, sample_started ? 1L : 0L);
    return std::min(n, std::max(0L, room) / MIX_CHUNK);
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
    // What the division leaves is carried on, so no time is lost: 441 frames at 44100 give 11931
    // ticks and leave 35721.
    remainder += frames * TIMER_TICKS_A_SECOND;
    const long ticks = remainder / rate;
    remainder -= ticks * rate;
    return ticks;
}

long queue_waiting(const SoundQueue& q) {
    return long(q.put.load(std::memory_order_acquire) - q.taken.load(std::memory_order_acquire));
}

int16_t* queue_next_chunk(SoundQueue& q) {
    if (queue_waiting(q) > QUEUE_FRAMES - MIX_CHUNK) return nullptr;
    const uint64_t at = q.put.load(std::memory_order_relaxed) % QUEUE_FRAMES;
    return q.frames.data() + 2 * at;
}

void queue_chunk_done(SoundQueue& q) { q.put.fetch_add(MIX_CHUNK, std::memory_order_release); }

long queue_take(SoundQueue& q, int16_t* out, long frames, int16_t silence) {
    const uint64_t from = q.taken.load(std::memory_order_relaxed);
    const long n = std::min(frames, long(q.put.load(std::memory_order_acquire) - from));
    for (long done = 0; done < n;) {
        const long at = long((from + done) % QUEUE_FRAMES);
        const long run = std::min(n - done, QUEUE_FRAMES - at);
        std::memcpy(out + 2 * done, q.frames.data() + 2 * at, sizeof(int16_t) * 2 * run);
        done += run;
    }
    std::fill(out + 2 * n, out + 2 * frames, silence);
    // Stored only after the copy: once the mixing side sees the new position it may overwrite
    // these frames.
    q.taken.store(from + n, std::memory_order_release);
    return n;
}

int64_t pace_after(DevicePace& pace, long frames, int64_t now_ns, long rate) {
    if (pace.given == 0) pace.start_ns = pace.window_ns = now_ns;
    pace.given += frames;
    const long ahead = clock_queue(pace.given, pace.start_ns, now_ns, rate);
    if (!pace.no_queue) {
        // Measured from the window's start, not from zero, so a slow drift never adds up to the
        // limit.
        if (ahead - pace.window_ahead > CLOCK_LEAD) {
            pace.no_queue = true;
        } else if (now_ns - pace.window_ns > DECIDE_NS) {
            pace.window_ns = now_ns;
            pace.window_ahead = ahead;
        }
    }
    if (!pace.no_queue || ahead <= CLOCK_LEAD) return 0;
    // At 44100, 4537 frames ahead is 441 over the lead: a wait of 10 ms.
    return int64_t(ahead - CLOCK_LEAD) * NS / rate;
}
