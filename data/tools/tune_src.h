// Tunes in a readable note format, written out as a type 1 MIDI file.
//
//   tempo 132                  quarter notes a minute
//   time 4 4                   bar of 4 quarters
//   level -12                  dB taken off every track's volume (0..-40):
//                              the tune's place in the game's mix
//   track lead channel 1 program 81 volume 100 pan 64 gate 0.9
//   track drums channel 10 volume 90
//
//   pattern verse              notes, rests, bar lines; any number of lines
//     | e5/8 g5 a5 b5 c6/4 b5 | a5/2. r/4 |
//   end
//
//   song                       what each track plays, in order
//     lead:  verse verse*2 verse+5
//     drums: beat*4
//   end
//
// Programs are General MIDI's numbers 1..128 (81 is Lead 1, square);
// channels 1..16, where 10 is the drum kit.
//
// Pattern words:
//   c4 f#3 bb2       a note (c4 is middle C); /4 quarter, /8 eighth, /16,
//                    /2, /1, a '.' dots it, a 't' makes it a triplet (/8t);
//                    a length carries on to the next words until changed
//   c4+e4+g4/2       a chord
//   r                a rest;  -  holds the notes before it a further length
//   v90              velocity of the notes that follow (1..127)
//   kick snare hat ohat pedal crash ride bell clap rim tom1 tom2 tom3 tamb
//   shaker cow       drum names (on channel 10), or n42 for any key
//   |                bar line: the bar just ended must be exactly full
//
// Song words: NAME, NAME*3 (three times), NAME+5 / NAME-12 (transposed;
// drums are never transposed), NAME+5*2. Every track must come to the same
// whole number of bars; the file ends there, so a looping player repeats on
// the bar line.
#pragma once

int make_tune(const char* path, const char* out_path);
