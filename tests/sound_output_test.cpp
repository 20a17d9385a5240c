// The game's sound output over SDL's audio with the library started
// without a system driver of its own (SYSTEM_NONE), as the game starts it:
// SDL's "disk" output stands for the device (it writes what it is given to
// a file, taking it at about the rate a card plays), and an output SDL
// does not have for none at all.
#include "platform/sound_output.h"
#include "shell/resources.h"
#include "tests/support/support.h"

#include <SDL.h>
#include <allegro/internal/aintern.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// The synth's patch loader never closes the patch set it read (inside the
// library), as tests/support/synth.cpp says for the tests that link it.
extern "C" const char* __lsan_default_suppressions() { return "leak:_pack_fdopen\n"; }

namespace {

std::vector<uint16_t> read_all(const std::string& path) {
    std::vector<uint16_t> out;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        uint16_t v;
        while (std::fread(&v, sizeof v, 1, f) == 1) out.push_back(v);
        std::fclose(f);
    }
    return out;
}

// The output open on SDL's disk device, writing into `file`, with the
// library's sound and synth on it.
void start_on_disk(const std::string& file) {
    start_headless_game();
    SDL_setenv("SDL_AUDIODRIVER", "disk", 1);
    SDL_setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    sound_output_offer();
    std::string why;
    ASSERT_EQ(sound_output_start(why), DeviceAnswer::OPEN) << why;
    const std::string cfg = std::string("[sound]\npatches = ") + ZERU_PATCHES + "\n";
    override_config_data(cfg.c_str(), int(cfg.size()));
    ASSERT_EQ(install_timer(), 0);
    ASSERT_EQ(install_sound(SOUND_OUTPUT_ID, MIDI_DIGMID, nullptr), 0) << allegro_error;
    ASSERT_EQ(load_midi_patches(), 0);
}

TEST(SoundOutput, TheDeviceHearsTheTuneAndTheSamplesMixedOnTheGamesClock) {
    ScratchDir dir;
    const std::string file = dir.path + "/device.raw";
    ASSERT_NO_FATAL_FAILURE(start_on_disk(file));
    ASSERT_TRUE(sound_output_playing());
    play_midi(static_cast<MIDI*>(resource(RES_TITLE_MUSIC)), TRUE);
    // Two seconds of frames, a tick after the first.
    const Uint32 start = SDL_GetTicks();
    for (int frame = 0; frame < 140; ++frame) {
        if (frame == 70) {
            play_sample(static_cast<SAMPLE*>(resource(RES_SAMPLE_FALL)), 200, 128, 1000, 0);
            sound_output_sample_started();
        }
        sound_output_frame();
        const Uint32 due = start + Uint32((frame + 1) * 1000 / 70);
        const Uint32 now = SDL_GetTicks();
        if (int32_t(due - now) > 0) SDL_Delay(due - now);
    }
    remove_sound();
    remove_timer();
    EXPECT_TRUE(sound_output_let_go());
    EXPECT_EQ(sound_output_underruns(), 0);
    const std::vector<uint16_t> heard = read_all(file);
    // About what two seconds play (the disk output takes a little slower
    // than real time), and the tune in it: the synth ran on the sound's clock.
    EXPECT_GT(heard.size(), 2u * 44100 * 3 / 2);
    EXPECT_LT(heard.size(), 2u * 44100 * 5 / 2);
    int loudest = 0; // before the tick
    for (std::size_t i = 0; i < std::min<std::size_t>(heard.size(), 2 * 44100 * 9 / 10); ++i)
        loudest = std::max(loudest, std::abs(int(heard[i]) - 32768));
    EXPECT_GT(loudest, 3000);
}

// `frames` of the game at 70 a second from now, each ending in the sound's
// top-up.
void run_frames(int frames) {
    const Uint32 start = SDL_GetTicks();
    for (int frame = 0; frame < frames; ++frame) {
        sound_output_frame();
        const Uint32 due = start + Uint32((frame + 1) * 1000 / 70);
        const Uint32 now = SDL_GetTicks();
        if (int32_t(due - now) > 0) SDL_Delay(due - now);
    }
}

TEST(SoundOutput, TheQueueNeverRunsShortWhileTheGamesThreadIsHeldUp) {
    // A save waiting for the scores file's lock: no top-up from the game for
    // two seconds, the output's own thread mixes in its stead. SDL's disk
    // output takes 5.8 ms of sound every 5 ms: the watch keeps up with a
    // device a little faster than a card.
    ScratchDir dir;
    const std::string file = dir.path + "/device.raw";
    ASSERT_NO_FATAL_FAILURE(start_on_disk(file));
    play_midi(static_cast<MIDI*>(resource(RES_TITLE_MUSIC)), TRUE);
    run_frames(35);
    const long before = sound_output_underruns();
    SDL_Delay(2000);
    const long held = sound_output_underruns() - before;
    run_frames(35);
    remove_sound();
    remove_timer();
    EXPECT_EQ(held, 0);
}

TEST(SoundOutput, NoDeviceAtAllIsSaidAndLeavesSdlsAudioShut) {
    start_headless_game();
    SDL_setenv("SDL_AUDIODRIVER", "no_such_output", 1);
    sound_output_offer();
    std::string why;
    EXPECT_EQ(sound_output_start(why), DeviceAnswer::NONE);
    EXPECT_NE(why.find("no_such_output"), std::string::npos) << why;
    EXPECT_EQ(SDL_GetCurrentAudioDriver(), nullptr);
    EXPECT_TRUE(sound_output_let_go());
}

} // namespace
