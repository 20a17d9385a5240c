// Sound samples as synthesis parameters. A source gives the output format and
// any number of voices, which are mixed:
//
//   rate 22050          samples a second
//   length 0.08         seconds
//   gain 0.8            drive into the soft clip after mixing
//   peak 0.97           the loudest sample after it, as a fraction of full
//                       scale (every sample is normalised to it; 0.97 when
//                       not given)
//   seed 7              noise generator start, so builds repeat exactly
//   voice wave=square start=0 length=0.05 freq=880 to=440 amp=0.4 attack=0.002 decay=30
//
// Voice words (all optional but wave):
//   wave     sine | square | saw | triangle | noise | crackle
//   start, length   seconds from the start of the sample; length 0 runs to the end
//   freq, to        pitch in Hz at the start and at the end (exponential glide);
//                   noise holds each random value for 1/freq s; crackle fires
//                   `freq` clicks a second at random moments
//   amp      peak amplitude, 1 is full scale
//   attack   seconds of linear rise
//   decay    exponential fall rate after the attack, per second (0 holds)
//   duty     square wave high fraction (0.5); the wave is centred on zero
//   lowpass  one-pole low-pass cut-off in Hz (0: off)
//   vibrato, vrate  pitch wobble depth (fraction of the pitch) and speed (Hz)
//
// Every voice fades out over its last 3 ms so nothing clicks. Output is a
// mono 16-bit PCM WAV.
#pragma once

int make_sample(const char* path, const char* out_path);
