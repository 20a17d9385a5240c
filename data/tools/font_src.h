// The font source: one block per character, a header line naming it and
// eight rows of eight pixels ('X' ink, '.' paper).
//
//   char A          a single visible character, or its code: char 35
//   ..XXXX..
//   ...
//
// Every printable ASCII character (32..126) must be given once. The output is
// a BIOS-style 8x8 .fnt: 256 glyphs of 8 bytes, bit 7 the leftmost pixel.
#pragma once

#include <array>
#include <cstdint>

using FontBits = std::array<std::uint8_t, 256 * 8>;

int load_font_source(const char* path, FontBits& out);
int make_font(const char* path, const char* out_path);
