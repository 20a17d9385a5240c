// The state-based text and clear calls the game is written in (text_mode,
// textout, textout_centre, draw_character, clear), over the library's
// current calls. The library's own versions are marked deprecated.
#pragma once

#include <allegro.h>

// The background colour for text; -1 draws text without a background.
int text_mode(int mode);
int current_text_mode();
void textout(BITMAP* bmp, const FONT* f, const char* str, int x, int y, int colour);
void textout_centre(BITMAP* bmp, const FONT* f, const char* str, int x, int y, int colour);
void draw_character(BITMAP* bmp, BITMAP* sprite, int x, int y, int colour);
inline void clear(BITMAP* bmp) { clear_bitmap(bmp); }
