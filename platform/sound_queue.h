// How far ahead of the sound device the mixer runs. Every frame of sound is
// mixed once, in chunks, on the game's thread at the end of each frame (it
// is awake then anyway), into a queue of our own that the device's thread
// drains (platform/sound_output.cpp): what waits in the queue and in the
// device decides how late a sample started now is heard, and how long the
// game may be late before the device runs dry.
#pragma once

#include "platform/mixer_setup.h"

#include <array>
#include <atomic>
#include <cstdint>

constexpr long SOUND_RATE = 44100;
// What the device's thread asks for at a time: 5.8 ms. SDL's ALSA output
// keeps two of them in the device, so what it takes is heard 11.6 ms later.
constexpr int DEVICE_FRAMES = 256;
// What the end of a frame fills the queue up to: 23 ms. A frame (630 frames
// of sound) later it holds about 400 to 900 frames, which a sample started
// in that frame waits behind, besides the device's own two buffers.
constexpr long QUEUE_TARGET = 1024;
// Where the sound output's own thread mixes in the game's stead: a take
// that leaves less than this would find the queue short at the next one.
constexpr long QUEUE_LOW = DEVICE_FRAMES;
// The queue's room, a whole number of chunks: far more than is ever mixed
// ahead, so that the mixing side never waits for room.
constexpr long QUEUE_FRAMES = 16 * MIX_CHUNK;
// A device that shows no queue (ALSA's null device, its file plugin) takes
// sound as fast as it is given: its thread is held back by the clock to
// this far ahead, enough for a file plugin's pipe to be fed.
constexpr long CLOCK_LEAD = 4096;
// A device that took nothing for this long is not taking sound (blocked,
// gone, not open yet): the sound is then mixed by the clock and dropped,
// so that the tunes and the samples go on as they would be heard.
constexpr int STALL_MS = 100;

// Chunks to mix now, with `queued` frames waiting and room for `room` more:
// as many as keep the queue at or under `target`, and at least one when a
// sample has been started since the last mix, so it is never left for the
// next top-up (room permitting).
long chunks_due(long queued, long room, long target, bool sample_started);

// The queue of a device that shows none, from what was written since
// `start_ns` and the clock. `start_ns` moves on when the writing fell
// behind (a stall), so that it starts again from an empty queue rather
// than bursting.
long clock_queue(int64_t written, int64_t& start_ns, int64_t now_ns, long rate = SOUND_RATE);

// The library's timer ticks (1,193,181 a second) that `frames` of sound at
// `rate` last, with the remainder carried in `remainder` (in 1/rate ticks).
long timer_ticks_for(long frames, long rate, long& remainder);

// The queue between the mixer and the device: one side puts whole chunks
// in, the device's thread takes what it asks for. Neither side ever waits
// for the other; each position is written by its own side only.
struct SoundQueue {
    std::array<int16_t, 2 * QUEUE_FRAMES> frames{}; // interleaved left, right
    std::atomic<uint64_t> put{0};                   // frames put in, ever
    std::atomic<uint64_t> taken{0};                 // frames taken out, ever
};

long queue_waiting(const SoundQueue& q);
// Where the next chunk goes (MIX_CHUNK frames, all of them in one piece);
// null when there is no room for one.
int16_t* queue_next_chunk(SoundQueue& q);
void queue_chunk_done(SoundQueue& q);
// Copies up to `frames` waiting frames into `out`, `silence` after them,
// and answers how many were there.
long queue_take(SoundQueue& q, int16_t* out, long frames, int16_t silence = 0);

// Whether the device's thread is held back by the clock: from the moment
// the device runs CLOCK_LEAD further ahead of the clock within two seconds
// (it shows no queue: it takes as fast as it is given), however late in
// its life that comes (a disk that held up its first writes). A card that
// plays by its own crystal gains on the clock by a few frames in two
// seconds at most, and is never held back.
struct DevicePace {
    bool no_queue = false;
    int64_t start_ns = 0;
    int64_t given = 0;
    int64_t window_ns = 0; // this two seconds' start, and how far ahead then
    long window_ahead = 0;
};
int64_t pace_after(DevicePace& pace, long frames, int64_t now_ns, long rate = SOUND_RATE);
