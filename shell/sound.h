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
