#include "present/frame.h"
// placeholder until the presentation lands
void draw_play_screen() {}
void draw_pit() {}
void draw_piece() {}
void erase_piece() {}
void draw_panel() {}
void show_frame() { present_frame(); }
