// The palette source: 256 entries, components 0..63, given one by one or as
// straight ramps between two colours.
//
//   7   63 40 10            entry 7
//   ramp 201 255  2 0 0  63 63 63   entries 201..255 from the first colour to the second
//
// Every entry must be given exactly once, so a typo cannot leave a hole.
#pragma once

#include <allegro.h>

// 0 on success; writes the message on failure.
int load_palette_source(const char* path, PALETTE out);

// A 16x16 8-bit image whose pixel i is colour i, saved with the palette, so
// the library's dat tool grabs the palette from it.
int make_palette_file(const char* palette_path, const char* out_path);
