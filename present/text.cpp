/*
 * Keeps one background colour as shared state and adds it to each library text call.
 */
#include "present/text.h"

namespace {
// Starting at 0 makes text opaque, wiping what lay under it, until text_mode(-1).
int background = 0;
}

int text_mode(int mode) {
    const int old = background;
    background = mode;
    return old;
}

int current_text_mode() { return background; }

void textout(BITMAP* bmp, const FONT* f, const char* str, int x, int y, int colour) {
    textout_ex(bmp, f, str, x, y, colour, background);
}

void textout_centre(BITMAP* bmp, const FONT* f, const char* str, int x, int y, int colour) {
    textout_centre_ex(bmp, f, str, x, y, colour, background);
}

void draw_character(BITMAP* bmp, BITMAP* sprite, int x, int y, int colour) {
    draw_character_ex(bmp, sprite, x, y, colour, background);
}
