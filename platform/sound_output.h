// The sound card, fed on the game's own clock. The library's ALSA driver
// mixes a 23 ms buffer ahead and keeps five more queued in the card, so an
// effect was heard some 120 ms after its frame, and it wants its callback
// run every 10 ms, besides the library's timer thread for the tunes' player:
// about 140 wake-ups a second. Here the library's mixer mixes straight into
// ALSA, MIX_CHUNK frames at a time and only as far ahead as the card needs
// (platform/sound_queue.h), from the game's thread at the end of every
// frame; the tunes' player moves on with the sound mixed, a chunk at a
// time, as the headless synth of the tests moves it; and a thread of our
// own wakes only when the game's thread is late.
#pragma once

#include <allegro.h>

constexpr int SOUND_OUTPUT_ID = AL_ID('Z', 'A', 'L', 'S');

// Puts this output, and the timer it drives, first among the library's
// sound and timer drivers (`on`), or takes them out again. False when the
// library is not the one their records were laid out by: then the
// library's own drivers play.
bool sound_output_offer(bool on);

// Whether this output is the one playing.
bool sound_output_playing();

// Tops the card up. The game's thread, at the end of every frame and idle.
void sound_output_frame();

// A sample was started: the next top-up mixes at least a chunk.
void sound_output_sample_started();

// How often the card ran dry since the output started.
long sound_output_underruns();
