#include "shell/sound.h"

#include "platform/platform.h"
#include "shell/settings.h"

void play_sound(ResourceId id) {
    if (!settings.sound_on) return;
    platform_play_sample(id, static_cast<SAMPLE*>(resource(id)), 200, 128, 1000, 0);
}

void start_music(ResourceId id) {
    if (!settings.music_on) return;
    platform_play_midi(id, static_cast<MIDI*>(resource(id)), 1);
}

void stop_music() {
    if (!settings.music_on) return;
    platform_stop_midi();
}
