// The library's own mixer and software MIDI synth, run headless: a sound card
// of our own that plays into buffers the test pulls, and a timer the test
// moves on by hand, so a minute of music mixes in a fraction of a second.
#pragma once

#include "platform/mixer_setup.h"

#include <allegro.h>

#include <cstdint>
#include <vector>

constexpr int SYNTH_RATE = 44100; // stereo, 16-bit, as the game's ALSA output
// Frames mixed per pull, as the game's sound output mixes them, the tunes'
// player moved on by as much before each. A sample started between renders
// starts with the next pull; a render of a length that is no whole number
// of pulls drops the rest of the last one.
constexpr int SYNTH_CHUNK = MIX_CHUNK;

// Installs the library's sound with that card and the synth, with the game's
// voices and `patches` as the patch set (once per process). False when the
// library refuses; allegro_error says why.
bool synth_start(const char* patches);

// Sounds every instrument and every drum of the patch set for a moment.
void synth_play_every_instrument();

// Mixes `seconds` more of whatever is playing, moving the library's timers
// (and so the MIDI player) on by as much, and appends the interleaved
// left/right samples to `out`.
void synth_render(double seconds, std::vector<int16_t>& out);

// Stops the tune and mixes until every sample and note has died away, so the
// next render starts from silence.
void synth_quiet();
