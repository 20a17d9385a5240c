// Contact sheets for looking at the art: images side by side at a scale on a
// dark checkerboard (so colour 0 shows as see-through), and the palette as
// numbered swatches.
#pragma once

int make_sheet(const char* palette_path, const char* out_path, const char* scale, int count, char** images);
int make_swatches(const char* palette_path, const char* out_path);
