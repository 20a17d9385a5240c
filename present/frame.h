// Frames: the two screen bitmaps, presenting, and the play screen.
#pragma once

#include <allegro.h>

// The logical screen the game draws for, whatever the window's size.
constexpr int W = 320;
constexpr int H = 200;

extern BITMAP* back_buffer;
extern BITMAP* save_buffer;

// Creates the two 8-bit W x H bitmaps; fatal when memory runs out.
void create_screen_bitmaps();

// Shows back_buffer and waits for the frame's deadline (70 a second).
void present_frame();

// Off while a replay is checked at full speed: the play screen is neither
// drawn nor shown, the pause draws nothing, and the stars stand still, while
// the rules and every random number go on exactly as in play (the stars'
// own numbers are drawn when the field is seeded, not as it moves).
void set_drawing(bool on);
bool drawing();
// Shows one frame in `n`, the others made and not waited for: a replay
// watched faster. 1 shows every frame.
void set_frames_per_present(int n);

// Top-left pixel of pit cell (c, r); also walls (c = -1, c = width) and bottom (r = 17).
inline int cell_x(int c, int width) { return 8 * c + 64 - 4 * width; }
inline int cell_y(int r) { return 8 * r + 32; }

void draw_play_screen();
void draw_pit();
void draw_piece();
void erase_piece();
void draw_panel();
// The panel's mark of a game played back from its replay.
void draw_replay_label();
// The overlays that end a frame of play: stars out, score messages,
// particles, stars moved and back in. show_frame runs them and presents.
void draw_frame_overlays();
void show_frame();
