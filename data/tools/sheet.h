// Contact sheets for looking at the art: images side by side at a scale on a
// dark checkerboard (so colour 0 shows as see-through), and the palette as
// numbered swatches.
#pragma once

int make_sheet(const char* palette_path, const char* out_path, const char* scale, int count,
               char** images);
int make_swatches(const char* palette_path, const char* out_path);

// A mock-up of the pit built from the object images in `object_dir`
// a layout source maps characters to images ("use C 21_wire_cross" for
// OBJECT_DIR/21_wire_cross.bmp) and then gives the cells, eight pixels each.
int make_scene(const char* palette_path, const char* out_path, const char* scale,
               const char* layout_path, const char* object_dir);

// The font at 3x: every character, then sample lines in the text colours.
int make_specimen(const char* palette_path, const char* font_path, const char* out_path);
