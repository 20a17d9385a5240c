// How far ahead of the card the sound is mixed, and the clock the tunes'
// player moves on.
#include "platform/sound_queue.h"

#include <gtest/gtest.h>

namespace {

struct Due {
    const char* what;
    long queued, room;
    bool sample;
    long chunks;
};

TEST(SoundQueue, MixesUpToTheTargetAndAtLeastAChunkForANewSample) {
    const Due cases[] = {
        {"an empty card is filled to the target", 0, CARD_BUFFER, false, QUEUE_TARGET / MIX_CHUNK},
        {"a frame after a top-up: a frame's worth", QUEUE_TARGET - 630, CARD_BUFFER, false, 1},
        {"a frame after two chunks short of the target", QUEUE_TARGET - 1024 - 630, CARD_BUFFER,
         false, 3},
        {"at the target nothing is due", QUEUE_TARGET, CARD_BUFFER, false, 0},
        {"above it (a device that takes more) neither", QUEUE_TARGET + 700, CARD_BUFFER, false, 0},
        {"a sample started at the target still gets its chunk", QUEUE_TARGET, CARD_BUFFER, true, 1},
        {"a sample started below the target: what is due", QUEUE_TARGET - 1200, CARD_BUFFER, true,
         2},
        {"no more than there is room for", 0, 2 * MIX_CHUNK + 10, false, 2},
        {"no room, no chunk, not even for a sample", QUEUE_TARGET, MIX_CHUNK - 1, true, 0},
        {"a device that reports less than nothing", 0, -5, true, 0},
    };
    for (const Due& c : cases)
        EXPECT_EQ(chunks_due(c.queued, c.room, QUEUE_TARGET, c.sample), c.chunks) << c.what;
}

TEST(SoundQueue, TheWatchWakesWhenTheCardIsDownToItsLowMark) {
    // 1,536 frames queued: 1,095 of them to play before the low mark.
    EXPECT_EQ(ns_until_low(QUEUE_TARGET),
              int64_t(QUEUE_TARGET - QUEUE_LOW) * 1000000000 / SOUND_RATE);
    // Past the next frame's top-up, with some of a frame to spare.
    EXPECT_GT(ns_until_low(QUEUE_TARGET - MIX_CHUNK), 1000000000LL / 70 + 3000000);
    // At or under the mark: soon, but never a spin.
    EXPECT_EQ(ns_until_low(QUEUE_LOW), 1000000);
    EXPECT_EQ(ns_until_low(0), 1000000);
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

} // namespace
