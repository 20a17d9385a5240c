// How far ahead of the device the sound is mixed, the queue the device's
// thread takes it from, and the clock the tunes' player moves on.
#include "platform/sound_queue.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace {

struct Due {
    const char* what;
    long queued, room;
    bool sample;
    long chunks;
};

TEST(SoundQueue, MixesUpToTheTargetAndAtLeastAChunkForANewSample) {
    const Due cases[] = {
        {"an empty card is filled to the target", 0, QUEUE_FRAMES, false, QUEUE_TARGET / MIX_CHUNK},
        {"a frame after a top-up: a frame's worth", QUEUE_TARGET - 630, QUEUE_FRAMES, false, 1},
        {"a frame after a chunk short of the target", QUEUE_TARGET - 512 - 630, QUEUE_FRAMES, false,
         2},
        {"at the target nothing is due", QUEUE_TARGET, QUEUE_FRAMES, false, 0},
        {"above it (a device that takes more) neither", QUEUE_TARGET + 700, QUEUE_FRAMES, false, 0},
        {"a sample started at the target still gets its chunk", QUEUE_TARGET, QUEUE_FRAMES, true,
         1},
        {"a sample started below the target: what is due", QUEUE_TARGET - 1100, QUEUE_FRAMES, true,
         2},
        {"no more than there is room for", 0, 2 * MIX_CHUNK + 10, false, 2},
        {"no room, no chunk, not even for a sample", QUEUE_TARGET, MIX_CHUNK - 1, true, 0},
        {"a device that reports less than nothing", 0, -5, true, 0},
    };
    for (const Due& c : cases)
        EXPECT_EQ(chunks_due(c.queued, c.room, QUEUE_TARGET, c.sample), c.chunks) << c.what;
}

TEST(SoundQueue, ADeviceWithoutAQueueIsPacedByTheClock) {
    int64_t start = 5000000000;
    // 10 ms after the start 441 of 1,000 frames written have played.
    EXPECT_EQ(clock_queue(1000, start, start + 10000000), 559);
    EXPECT_EQ(start, 5000000000);
    // Written no faster than played: the queue is empty, not negative, and
    // the clock starts again from there instead of asking for a burst.
    EXPECT_EQ(clock_queue(1000, start, start + 100000000), 0);
    const int64_t now = 5100000000;
    EXPECT_EQ(clock_queue(1000, start, now), 0);
    EXPECT_EQ(clock_queue(1000 + 441 + 441, start, now + 10000000), 441);
}

TEST(SoundQueue, TheTunesClockLosesNoTickOverAnyNumberOfChunks) {
    long remainder = 0, ticks = 0;
    for (long frames = 0; frames < 60 * SOUND_RATE; frames += MIX_CHUNK)
        ticks += timer_ticks_for(MIX_CHUNK, SOUND_RATE, remainder);
    // 60 s of chunks (the last one past the minute): exactly their length.
    const long chunks = (60 * SOUND_RATE + MIX_CHUNK - 1) / MIX_CHUNK;
    EXPECT_EQ(ticks, chunks * MIX_CHUNK * 1193181LL / SOUND_RATE);
    EXPECT_EQ(remainder, chunks * MIX_CHUNK * 1193181LL % SOUND_RATE);
}

// Chunks numbered frame by frame, put in as the mixer does and taken out in
// steps of another size (SDL asks for what its conversions need), across
// the queue's end many times over.
TEST(SoundQueue, WhatIsTakenIsWhatWasPutInItsOrderAndSilenceAfterIt) {
    auto q = std::make_unique<SoundQueue>();
    int16_t next_put = 0, next_taken = 0;
    auto put_chunk = [&] {
        int16_t* into = queue_next_chunk(*q);
        ASSERT_NE(into, nullptr);
        for (int i = 0; i < MIX_CHUNK; ++i, ++next_put) into[2 * i] = into[2 * i + 1] = next_put;
        queue_chunk_done(*q);
    };
    constexpr long STEP = 300;
    std::vector<int16_t> out(2 * MIX_CHUNK);
    for (long taken = 0; taken < 3 * QUEUE_FRAMES; taken += STEP) {
        while (queue_waiting(*q) < 3 * MIX_CHUNK) put_chunk();
        ASSERT_EQ(queue_take(*q, out.data(), STEP), STEP);
        for (int i = 0; i < STEP; ++i, ++next_taken)
            ASSERT_TRUE(out[2 * i] == next_taken && out[2 * i + 1] == next_taken) << taken;
    }
    while (queue_waiting(*q) > 0) queue_take(*q, out.data(), 1);
    next_taken = next_put;
    // Half a take there: the rest is the device's silence, and nothing is
    // taken twice.
    put_chunk();
    ASSERT_EQ(queue_take(*q, out.data(), MIX_CHUNK - DEVICE_FRAMES / 2),
              MIX_CHUNK - DEVICE_FRAMES / 2);
    EXPECT_EQ(queue_take(*q, out.data(), DEVICE_FRAMES, int16_t(0x8000)), DEVICE_FRAMES / 2);
    EXPECT_EQ(out[2 * (DEVICE_FRAMES / 2 - 1)], int16_t(next_taken + MIX_CHUNK - 1));
    EXPECT_EQ(out[2 * (DEVICE_FRAMES / 2)], int16_t(0x8000));
    EXPECT_EQ(out[2 * DEVICE_FRAMES - 1], int16_t(0x8000));
    EXPECT_EQ(queue_waiting(*q), 0);
    EXPECT_EQ(queue_take(*q, out.data(), DEVICE_FRAMES), 0);
}

// The two sides at once, as the mixer and SDL's audio thread run: whatever
// the device's thread finds waiting is whole, in its order, and every
// frame comes once. (Under ThreadSanitizer, scripts/test.sh, a put that
// were seen before the chunk's frames would be a race.)
TEST(SoundQueue, OneThreadPutsWhileAnotherTakes) {
    auto q = std::make_unique<SoundQueue>();
    constexpr long FRAMES = 64 * QUEUE_FRAMES;
    std::thread mixer([&] {
        uint16_t next = 0;
        for (long put = 0; put < FRAMES;) {
            int16_t* into = queue_next_chunk(*q);
            if (!into) {
                std::this_thread::yield();
                continue;
            }
            for (int i = 0; i < MIX_CHUNK; ++i, ++next)
                into[2 * i] = into[2 * i + 1] = int16_t(next);
            queue_chunk_done(*q);
            put += MIX_CHUNK;
        }
    });
    std::vector<int16_t> out(2 * DEVICE_FRAMES);
    uint16_t next = 0;
    long taken = 0, bad = 0;
    while (taken < FRAMES) {
        const long got = queue_take(*q, out.data(), DEVICE_FRAMES, int16_t(0x7fff));
        for (long i = 0; i < got; ++i, ++next)
            if (out[2 * i] != int16_t(next) || out[2 * i + 1] != int16_t(next)) ++bad;
        for (long i = got; i < DEVICE_FRAMES; ++i)
            if (out[2 * i] != 0x7fff) ++bad;
        taken += got;
        if (got == 0) std::this_thread::yield();
    }
    mixer.join();
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(queue_waiting(*q), 0);
}

TEST(SoundQueue, AFullQueueRefusesAChunkRatherThanOverwriteWhatWaits) {
    auto q = std::make_unique<SoundQueue>();
    for (long i = 0; i < QUEUE_FRAMES / MIX_CHUNK; ++i) {
        ASSERT_NE(queue_next_chunk(*q), nullptr);
        queue_chunk_done(*q);
    }
    EXPECT_EQ(queue_next_chunk(*q), nullptr);
    std::vector<int16_t> out(2 * MIX_CHUNK);
    queue_take(*q, out.data(), MIX_CHUNK);
    EXPECT_NE(queue_next_chunk(*q), nullptr);
}

struct Pacing {
    const char* what;
    long slow_takes; // first, a card's pace (a disk holding the first writes up)
    long every_ns;   // then, between the device's takes of DEVICE_FRAMES
    bool held_back;
};

// A device that shows no queue takes as fast as it is given, and is held
// at CLOCK_LEAD ahead of the clock, even when it took slowly at first; one
// that plays by its own clock (even a little fast: a crystal off by 0.5%)
// is never held back, however long it plays.
TEST(SoundQueue, OnlyADeviceWithoutAQueueIsHeldBackByTheClock) {
    const long period = long(int64_t(DEVICE_FRAMES) * 1000000000 / SOUND_RATE);
    const Pacing cases[] = {
        {"no queue: takes back to back", 0, 10000, true},
        {"no queue after three slow seconds", 3 * 172, 10000, true},
        {"a card at its rate", 0, period, false},
        {"a card 0.5% fast", 0, long(int64_t(period) * 995 / 1000), false},
    };
    for (const Pacing& c : cases) {
        DevicePace pace;
        const int64_t opened = 7000000000;
        int64_t now = opened, waited = 0;
        for (int take = 0; take < 30 * 172; ++take) { // 30 s of a card's takes
            const int64_t wait = pace_after(pace, DEVICE_FRAMES, now);
            waited += wait;
            now += (take < c.slow_takes ? period : c.every_ns) + wait;
        }
        EXPECT_EQ(waited > 0, c.held_back) << c.what;
        if (c.held_back) {
            // Given no faster than the clock, with the lead and a take ahead.
            const int64_t played = (now - opened) * SOUND_RATE / 1000000000;
            EXPECT_LE(pace.given, played + CLOCK_LEAD + DEVICE_FRAMES) << c.what;
            EXPECT_GE(pace.given, played) << c.what;
        }
    }
}

} // namespace
