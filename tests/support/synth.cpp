#include "tests/support/synth.h"

#include "platform/hand_mixer.h"
#include "platform/headless.h"

#include <algorithm>
#include <string>
#include <unistd.h>

namespace {
constexpr int CARD_ID = AL_ID('Z', 'N', 'U', 'L');
constexpr int HAND_TIMER_ID = AL_ID('Z', 'H', 'N', 'D');
} // namespace

// The synth's patch loader never closes the patch set it has read (one
// PACKFILE left open for every load, inside the library): not ours to free.
// Here, where every user of the synth in a test or fuzz target comes by.
extern "C" const char* __lsan_default_suppressions() { return "leak:_pack_fdopen\n"; }

namespace {
int started = -1; // -1: never tried; 0: refused; 1: up
} // namespace

bool synth_start(const char* patches) {
    if (started >= 0) return started == 1;
    headless_start();
    // The library's headless system has no mutexes, and its mixer and
    // timer queue insist on them; everything here runs on the test's thread.
    hand_mixer_drivers(CARD_ID, "headless card", HAND_TIMER_ID, "hand-driven timer", SYNTH_RATE);
    // The library takes a relative patch path as relative to its own files.
    std::string path = patches;
    const bool from_root = !path.empty() && (path[0] == '/' || (path.size() > 1 && path[1] == ':'));
    if (!from_root) {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd)) path = std::string(cwd) + "/" + path;
    }
    // An override, as the game does: a changed setting would be saved into
    // an "allegro.cfg" beside the test at exit.
    const std::string cfg = "[sound]\npatches = " + path + "\n";
    override_config_data(cfg.c_str(), static_cast<int>(cfg.size()));
    // The mixer as the game sets it up.
    reserve_voices(SAMPLE_VOICES, MUSIC_VOICES);
    set_volume_per_voice(VOLUME_PER_VOICE);
    started = install_timer() == 0 && install_sound(CARD_ID, MIDI_DIGMID, nullptr) == 0 &&
                      load_midi_patches() == 0
                  ? 1
                  : 0;
    return started == 1;
}

void synth_render(double seconds, std::vector<int16_t>& out) {
    const long frames = long(seconds * SYNTH_RATE + 0.5);
    std::vector<int16_t> chunk(SYNTH_CHUNK * 2);
    for (long done = 0; done < frames; done += SYNTH_CHUNK) {
        hand_mixer_chunk(chunk.data());
        const long take = std::min<long>(SYNTH_CHUNK, frames - done);
        out.insert(out.end(), chunk.begin(), chunk.begin() + take * 2);
    }
}

void synth_quiet() {
    stop_midi();
    // Long enough for the longest sample and the synth's release tails.
    std::vector<int16_t> sink;
    synth_render(3.0, sink);
}

void synth_play_every_instrument() {
    std::vector<int16_t> sink;
    for (int channel : {0, 9}) // the drums are channel 10
        for (int n = 0; n < 128; ++n) {
            unsigned char on[] = {static_cast<unsigned char>(0xc0 | channel),
                                  static_cast<unsigned char>(n),
                                  static_cast<unsigned char>(0x90 | channel),
                                  static_cast<unsigned char>(channel == 9 ? n : 60), 127};
            unsigned char off[] = {static_cast<unsigned char>(0x80 | channel), on[3], 0};
            midi_out(on, sizeof on);
            synth_render(0.01, sink);
            midi_out(off, sizeof off);
            sink.clear();
        }
    synth_render(0.2, sink);
}
