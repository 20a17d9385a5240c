// Samples and tunes. Every call checks its flag; a sound that cannot be
// played is not heard, and nothing is reported.
#pragma once

#include "shell/resources.h"

// Plays datafile sample `id` once, when sound is on.
void play_sound(ResourceId id);

// Starts datafile tune `id` looping, when music is on at this moment.
void start_music(ResourceId id);
// Stops the tune, when music is on at this moment.
void stop_music();

// Whether a tune can be heard at all: the synth is up with a usable patch
// set. When it cannot, music stays off (F5 on the title leaves it so).
bool music_available();
void set_music_available(bool available);
