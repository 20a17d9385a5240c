// How far ahead of the sound card the mixer runs. Every frame of sound is
// mixed once, in chunks, and waits in the card's buffer until it is played:
// what waits there decides how late a sample started now is heard, and how
// long the game may be late before the card runs dry. The game's thread
// tops the buffer up at the end of every frame (it is awake then anyway);
// a thread of the sound output's own wakes only when that has not happened
// in time (platform/sound_output.cpp).
#pragma once

#include "platform/mixer_setup.h"

#include <cstdint>

constexpr long SOUND_RATE = 44100;
// What the end of a frame fills the buffer up to: 41 ms. A frame (630
// frames of sound) later the buffer holds 650 to 1,162 frames, 15 to 26 ms,
// which a sample started in that frame waits behind, and a frame of the
// game may be 5 ms late before the sound output's own thread steps in.
constexpr long QUEUE_TARGET = 1792;
// Where the sound output's thread tops up in the game's stead: 10 ms before
// the card runs dry, time enough for a thread that has just been woken.
constexpr long QUEUE_LOW = 441;
// The card's buffer. What is mixed ahead stays under QUEUE_TARGET; the rest
// is room, so that a device that takes sound in larger steps still can.
constexpr long CARD_BUFFER = 4096;
// A device that shows no queue at all (ALSA's null device, its file
// plugin) is paced by the clock instead, this far ahead: enough for a file
// plugin's pipe to be fed while the plugin holds a whole buffer back.
constexpr long CLOCK_LEAD = CARD_BUFFER + 2048;

// Chunks to mix now, with `queued` frames waiting in the card and room for
// `room` more: as many as keep the queue at or under `target`, and at least
// one when a sample has been started since the last mix, so it is never
// left for the next top-up (room permitting).
long chunks_due(long queued, long room, long target, bool sample_started);

// How long after a top-up that left `queued` frames waiting the card,
// playing `rate` frames a second, is down to QUEUE_LOW, in nanoseconds (at
// least 1 ms: a device that reports less must not spin the thread).
int64_t ns_until_low(long queued, long rate = SOUND_RATE);

// The queue of a device that shows none, from what was written since
// `start_ns` and the clock. `start_ns` moves on when the writing fell
// behind (a stall), so that it starts again from an empty queue rather
// than bursting.
long clock_queue(int64_t written, int64_t& start_ns, int64_t now_ns, long rate = SOUND_RATE);

// The library's timer ticks (1,193,181 a second) that `frames` of sound at
// `rate` last, with the remainder carried in `remainder` (in 1/rate ticks).
long timer_ticks_for(long frames, long rate, long& remainder);
