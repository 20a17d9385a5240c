// How the library's mixer is set up, by the game and by the tests that play
// its sounds headless (tests/support/synth.cpp): every level a player hears
// rests on these, the tunes' `level` and the samples' `peak` (data/).
#pragma once

#include <allegro.h>
#include <allegro/internal/aintern.h>

// Voices for the samples (never more than a few at once) beside the synth's
// own 24: the tunes sound up to eight notes, with tails. With a fixed
// volume per voice their number changes no level.
constexpr int SAMPLE_VOICES = 8;
constexpr int MUSIC_VOICES = 24;

// set_volume_per_voice: at 0 a centred sample at volume 255 plays at its
// file's own level (at the game's 200, 0.78 of it), and the synth's notes
// as loud; every step up halves every voice. The game's output and the
// headless synth mix at 2, a quarter, and the limiter (platform/limiter.h)
// multiplies the chunk by 4 again: effects piled on the music then never
// reach the mixer's own clamp, and the limiter keeps the sum under -1 dBFS.
// The library's own drivers have no limiter and mix at 0, the same level
// with the clamp at full scale.
constexpr int VOLUME_PER_VOICE = 2;
constexpr int VOLUME_PER_VOICE_UNLIMITED = 0;

// Frames the mixer mixes at a time (11.6 ms at 44.1 kHz). A sample starts
// with the first chunk mixed after it was started, and the tunes' player
// moves on a chunk at a time. So samples started some frames apart begin a
// whole number of chunks apart, and that decides how their peaks add: on a
// grid of 256 frames a tick's front could meet the tails of two burns over
// the music at full scale, on 512 or more it stays clear of it (the
// library's own driver started them on 1,024).
constexpr int MIX_CHUNK = 512;

// A sound card of our own (the game's output, the tests' headless card)
// whose voices are the library's software mixer.
inline void mixer_card(DIGI_DRIVER& card, int id, const char* name, int (*detect)(int),
                       int (*init)(int, int), void (*exit)(int)) {
    card.id = id;
    card.name = card.desc = empty_string;
    card.ascii_name = name;
    card.max_voices = MIXER_MAX_SFX;
    card.def_voices = MIXER_DEF_SFX;
    card.detect = detect;
    card.init = init;
    card.exit = exit;
    card.init_voice = _mixer_init_voice;
    card.release_voice = _mixer_release_voice;
    card.start_voice = _mixer_start_voice;
    card.stop_voice = _mixer_stop_voice;
    card.loop_voice = _mixer_loop_voice;
    card.get_position = _mixer_get_position;
    card.set_position = _mixer_set_position;
    card.get_volume = _mixer_get_volume;
    card.set_volume = _mixer_set_volume;
    card.ramp_volume = _mixer_ramp_volume;
    card.stop_volume_ramp = _mixer_stop_volume_ramp;
    card.get_frequency = _mixer_get_frequency;
    card.set_frequency = _mixer_set_frequency;
    card.sweep_frequency = _mixer_sweep_frequency;
    card.stop_frequency_sweep = _mixer_stop_frequency_sweep;
    card.get_pan = _mixer_get_pan;
    card.set_pan = _mixer_set_pan;
    card.sweep_pan = _mixer_sweep_pan;
    card.stop_pan_sweep = _mixer_stop_pan_sweep;
    card.set_echo = _mixer_set_echo;
    card.set_tremolo = _mixer_set_tremolo;
    card.set_vibrato = _mixer_set_vibrato;
}

// A timer without a thread of its own: the library keeps its queue of
// timers (the tunes' player among them), and _handle_timer_tick runs it
// when told how much time has passed, a chunk of sound at a time.
inline void timer_moved_by_hand(TIMER_DRIVER& timer, int id, const char* name, int (*init)(),
                                void (*exit)()) {
    timer.id = id;
    timer.name = timer.desc = empty_string;
    timer.ascii_name = name;
    timer.init = init;
    timer.exit = exit;
}
