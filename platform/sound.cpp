// Sound: the samples, and the library's software synth for the tunes.
#include "platform/platform.h"

#include "platform/allegro_parts.h"
#include "platform/mixer_setup.h"
#include "platform/sound_messages.h"
#include "platform/sound_output.h"

#include <algorithm>
#include <filesystem>
#include <string>

namespace {

bool music_up = false;

// A path to the patch set that the library can open. It takes a relative
// name as relative to its own files, cuts a path at about 1,023 bytes, reads
// it as UTF-8 (a Latin-1 byte makes it another name) and knows a patch set
// from its ".dat" ending, while the game runs in the player's data
// directory, wherever that is: the kernel's own short name for the current
// directory serves. False with `path` saying why there is none.
bool patch_set_path(const char* name, std::string& path) {
    namespace fs = std::filesystem;
    constexpr std::size_t LONGEST = 1000; // what the library surely keeps whole
#ifdef _WIN32
    // Named from the root beside the program, and opened by the system's
    // wide calls (the library finds Windows' names to be UTF-16): any folder.
    path = name;
    if (path.size() <= LONGEST) return true;
    path = "the patch set's path is too long for the library (" + std::to_string(path.size()) +
           " bytes)";
    return false;
#endif
    std::error_code error;
    const bool absolute = fs::path(name).is_absolute();
    if (!absolute) {
        path = std::string("/proc/self/cwd/") + name;
        if (fs::is_regular_file(path, error)) return true;
    }
    // No /proc: the path itself, if the library can take it.
    const fs::path cwd = absolute ? fs::path() : fs::current_path(error);
    path = absolute || error ? std::string(name) : (cwd / name).string();
    const bool ascii = std::all_of(path.begin(), path.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (path.size() <= LONGEST && ascii) return true;
    path = path.size() > LONGEST ? "the patch set's path is too long for the library (" +
                                       std::to_string(path.size()) + " bytes)"
                                 : "the patch set's path has bytes the library cannot read";
    return false;
}

} // namespace

int platform_install_sound(const char* patch_set) {
    music_up = false;
    std::string why;
    if (!quiet_sound_messages(why)) {
        set_platform_error(why);
        return -1;
    }
    sound_output_offer();
    const DeviceAnswer answer = sound_output_start(why);
    if (answer == DeviceAnswer::NONE) {
        // Silent, as with no card at all: no voices, and one line.
        set_platform_error("no sound device for the synth to play through (" + why + ")");
        reserve_voices(-1, -1);
        if (install_sound(DIGI_NONE, MIDI_NONE, nullptr) == 0) return 0;
        set_platform_error(allegro_error);
        return -1;
    }
    reserve_voices(SAMPLE_VOICES, MUSIC_VOICES);
    // A quarter of each voice: the output's limiter brings the sum back up.
    set_volume_per_voice(VOLUME_PER_VOICE);
    std::string path;
    if (patch_set && !patch_set_path(patch_set, path)) {
        why = path;
        patch_set = nullptr;
    }
    if (patch_set) {
        // As an override, not a setting: the library saves changed settings
        // into an "allegro.cfg" beside the program at exit, which for an
        // installed game is a system directory.
        const std::string cfg = "[sound]\npatches = " + path + "\n";
        override_config_data(cfg.c_str(), static_cast<int>(cfg.size()));
        // The tunes' player runs on the timer the output moves.
        if (install_timer() == 0 && install_sound(SOUND_OUTPUT_ID, MIDI_DIGMID, nullptr) == 0) {
            load_midi_patches();
            music_up = true;
            return 0;
        }
        why = std::string("the synth would not start (") + allegro_error + ")";
        remove_timer();
    }
    set_platform_error(why.empty() ? "no patch set" : why);
    reserve_voices(-1, -1); // the samples' own, none for a synth
    if (install_sound(SOUND_OUTPUT_ID, MIDI_NONE, nullptr) == 0) return 0;
    sound_output_stop();
    set_platform_error(allegro_error);
    return -1;
}

bool platform_music_available() { return music_up; }

void platform_play_sample(int, SAMPLE* sample, int volume, int pan, int frequency, int loop) {
    if (!sample) return;
    play_sample(sample, volume, pan, frequency, loop);
    sound_output_sample_started();
}

void platform_play_midi(int, MIDI* tune, int loop) {
    if (tune) play_midi(tune, loop);
}

void platform_stop_midi() { stop_midi(); }
