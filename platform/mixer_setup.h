// How the library's mixer is set up, by the game and by the tests that play
// its sounds headless (tests/support/synth.cpp): every level a player hears
// rests on these, the tunes' `level` and the samples' `peak` (data/).
#pragma once

// Voices for the samples (never more than a few at once) beside the synth's
// own 24: the tunes sound up to eight notes, with tails. With a fixed
// volume per voice their number changes no level.
constexpr int SAMPLE_VOICES = 8;
constexpr int MUSIC_VOICES = 24;

// set_volume_per_voice: at 0 a centred sample at volume 255 plays at its
// file's own level (at the game's 200, 0.78 of it), and the synth's notes
// as loud. The library's default, 1, halves every voice and left the music
// some 8 dB under other programs. What keeps the sum under the mixer's one
// clamp at full scale is the samples' and tunes' own levels.
constexpr int VOLUME_PER_VOICE = 0;
