// Pixel art as text. A legend file maps characters to palette indices:
//
//   .  0     transparent / black
//   G  96    board green
//
// An image file names its size, may add or override legend keys, and then
// gives the grid, one text line per pixel row:
//
//   size 8 8
//   key  x 140
//   scale 4          optional: every grid pixel becomes a 4x4 block
//   GGGGGGGG
//   ...
//
// The grid must match the size exactly (after scaling).
#pragma once

#include <allegro.h>

// Reads an image source into a new 8-bit bitmap; null after a message.
BITMAP* load_image_source(const char* legend_path, const char* image_path);

int make_image(const char* palette_path, const char* legend_path, const char* image_path,
               const char* out_path);
