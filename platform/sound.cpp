// Sound: the samples, and the library's software synth for the tunes.
#include "platform/platform.h"

#include "platform/allegro_parts.h"

#include <string>
#include <unistd.h>

namespace {

bool music_up = false;

} // namespace

int platform_install_sound(const char* patch_set) {
    music_up = false;
    // Eight voices for the samples (never more than a few at once) beside
    // the synth's own 24: the tunes sound up to eight notes, with tails.
    reserve_voices(8, 24);
    if (patch_set) {
        // The library takes a relative name as relative to its own files,
        // not to the current directory.
        std::string path = patch_set;
        char cwd[4096];
        if (path[0] != '/' && getcwd(cwd, sizeof cwd)) path = std::string(cwd) + "/" + path;
        // As an override, not a setting: the library saves changed settings
        // into an "allegro.cfg" beside the program at exit, which for an
        // installed game is a system directory.
        const std::string cfg = "[sound]\npatches = " + path + "\n";
        override_config_data(cfg.c_str(), static_cast<int>(cfg.size()));
        // The software synth outright: autodetection would pick an ALSA MIDI
        // port ("Midi Through"), which is silent.
        if (install_timer() == 0 && install_sound(DIGI_AUTODETECT, MIDI_DIGMID, nullptr) == 0) {
            load_midi_patches();
            music_up = true;
            return 0;
        }
        set_platform_error(std::string("no sound device for the synth to play through (") +
                           allegro_error + ")");
    } else {
        set_platform_error("no patch set");
    }
    // No digital device for the synth to play through (a machine with no
    // sound card has no voices at all: ask for none), or no patch set.
    reserve_voices(-1, -1);
    if (install_sound(DIGI_AUTODETECT, MIDI_NONE, nullptr) == 0) return 0;
    set_platform_error(allegro_error);
    return -1;
}

bool platform_music_available() { return music_up; }

void platform_play_sample(int, SAMPLE* sample, int volume, int pan, int frequency, int loop) {
    if (sample) play_sample(sample, volume, pan, frequency, loop);
}

void platform_play_midi(int, MIDI* tune, int loop) {
    if (tune) play_midi(tune, loop);
}

void platform_stop_midi() { stop_midi(); }
