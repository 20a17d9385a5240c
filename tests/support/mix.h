// What the player hears, measured: the built samples and tunes through the
// library's own mixer and synth (tests/support/synth.h), played as the game
// plays them, and the moments of a game that load the mix most. Shared by
// tests/sound_mix_test.cpp and bench/mix_levels.cpp. Call synth_start first.
#pragma once

#include "shell/resources.h"
#include "tests/support/synth.h"

#include <cstdint>
#include <vector>

constexpr long GAME_FRAME = SYNTH_RATE / 70; // 1/70 s, in frames of sound

// Mean square of both channels over frames [from, to), full scale 1.
double power(const std::vector<int16_t>& stereo, long from, long to);
double db_power(double power);
// The loudest sample of either channel, in dBFS.
double peak_dbfs(const std::vector<int16_t>& stereo);
long full_scale_samples(const std::vector<int16_t>& stereo);

// A sample started `frame` frames of sound after the tune's start.
struct SampleStart {
    long frame;
    ResourceId id;
};

// `frames` of `tune` from its beginning (-1: none) with the samples started
// as the game starts them; each start moves on to the pull the mixer starts
// it with.
std::vector<int16_t> render_mix(ResourceId tune, long frames, std::vector<SampleStart>& starts);

// Two whole passes of the tune as the library times it, to a pull.
long two_loops(ResourceId tune);
std::vector<int16_t> render_tune(ResourceId tune); // those two passes
std::vector<int16_t> render_effect(ResourceId id); // alone, until it has died away

// `effect` started every `every` game frames through two passes of `tune`:
// for each start, the effect's own first 100 ms over the music alone in the
// second around it, in dB. (Each is rendered by itself: a capture of the
// game, which has only their sum, measures how much an effect raises the
// level instead.)
std::vector<double> effect_over_tune(ResourceId tune, ResourceId effect, long every);

// The effects as they come over the tunes of a game and the initials entry.
struct EffectRun {
    const char* what;
    ResourceId effect;
    ResourceId tune;
    long every; // game frames from one to the next
};
extern const EffectRun EFFECT_RUNS[6];

// The game-over sample's first 100 ms over the game tune's level (two whole
// passes), in dB: it comes when the tune has stopped.
double game_over_over_game_tune();

// The game's every sample started together, `seconds` into each tune: what
// no game can pile up worse (eight voices, all of them taken).
std::vector<int16_t> render_pile_up(ResourceId tune, double seconds);

// The busiest sound of a game and of the initials entry, over two passes of
// their tunes: held drops and the fastest fall with pieces landing and
// burning, a quick player's taps.
struct BusySound {
    const char* what;
    ResourceId tune;
    long length;
    std::vector<SampleStart> starts;
};
std::vector<BusySound> busiest_sounds();

// The end of a game `seconds` into its tune: the tune stops in the frame of
// the lock that overflowed the pit (with the lock before it), and the
// game-over sample starts with them. What follows the stop.
std::vector<int16_t> render_game_end(double seconds);
