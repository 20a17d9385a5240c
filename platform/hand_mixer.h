// A sound card whose voices are the library's software mixer and a timer
// moved by hand, for sound mixed on the game's own thread a chunk at a
// time: the page's audio, and the tests' headless synth. The caller takes
// the chunks where they are to go.
#pragma once

#include <cstdint>

// Makes the card, the software synth and the timer the system driver's
// only ones, the card mixing stereo at `rate`, with mutexes that do nothing
// (one thread: nothing to guard). install_timer and install_sound then
// pick them by the ids.
void hand_mixer_drivers(int card_id, const char* card_name, int timer_id, const char* timer_name,
                        long rate);

// Mixes the next MIX_CHUNK stereo frames into `chunk`: the timers (the
// tunes' player among them) moved on by the chunk's length first, so notes
// due in it sound in it, and the limiter over it, as the desktop's output.
void hand_mixer_chunk(int16_t* chunk);
