/*
 * Passes samples and tunes to the platform when the settings allow; the datafile must be loaded
 * first, since resource() indexes it.
 */
#include "shell/sound.h"

#include "platform/platform.h"
#include "shell/settings.h"

namespace {
bool music_can_play = false;
} // namespace

bool music_available() { return settings.sound_on && music_can_play; }
void set_music_available(bool available) { music_can_play = available; }

void play_sound(ResourceId id) {
    if (!settings.sound_on) return;
    platform_play_sample(id, static_cast<SAMPLE*>(resource(id)), 200, 128, 1000, 0);
}

void start_music(ResourceId id) {
    if (!settings.music_on) return;
    platform_play_midi(id, static_cast<MIDI*>(resource(id)), 1);
}

// Call it before clearing music_on, or the tune is left playing.
void stop_music() {
    if (!settings.music_on) return;
    platform_stop_midi();
}
