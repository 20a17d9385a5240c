// What the files of the platform tell one another. Each file has one
// concern: sdl_platform.cpp the bring-up and shutdown, window.cpp the window
// and presenting, x11_picture.cpp the window's picture on X11, input.cpp
// keys and the ways out, x11_window.cpp what SDL leaves out on X11,
// sound.cpp sound (sound_output.cpp the card).
#pragma once

#include "platform/platform.h"

#include <string>

struct SDL_Color;
struct SDL_Rect;
struct SDL_Surface;
struct SDL_Window;

// sdl_platform.cpp: why the last step failed, and whether the library is up.
void set_platform_error(const std::string& text);
bool library_is_up();

// window.cpp
bool window_read_options(); // the size and mode asked for; false on a bad value
SDL_Window* game_window();  // null before platform_open_display
void window_toggle_fullscreen();
void window_changed(); // resized: the next frame takes the new picture and is sent whole
void window_exposed(); // the server lost what it showed: sent again now

// input.cpp
void input_start();    // the signals; before the window
void between_frames(); // after every frame and idle: events, the pad, an end asked for

// x11_window.cpp: the window's class and a lost display, on X11; nothing elsewhere.
// `where` names the display for the message.
void x11_watch_display(const std::string& where);
void x11_set_quit_handler(QuitHandler handler);
void x11_name_window(SDL_Window* window, const char* name, const char* klass);
const char* lost_display_message(); // null while the display is there
// Before SDL's video: the kind of visual the window takes.
void x11_choose_visual();
// An 8-bit server's TrueColor visual (SDL's choice) has three bits of red
// and two of blue; its PseudoColor one shows the palette exactly. True when
// SDL is now told that one, and the window is to be made again.
bool x11_choose_palette_visual(SDL_Window* window);
// No window manager answers for full screen (a bare X server): the window
// is made to cover the screen by hand.
bool x11_without_window_manager(SDL_Window* window);

// x11_picture.cpp: the window's picture in memory of our own on X11, as a
// surface for the scaler to write. 1 when made, 0 when the window is no X11
// one (SDL's window surface then), -1 with the error set.
int x11_picture_open(SDL_Window* window, SDL_Surface*& surface);
void x11_picture_close();
void x11_picture_palette(const SDL_Color* palette); // an 8-bit server's colour map
bool x11_picture_shared(); // sent from a segment: one clipped request a frame pays
// Before the picture is written: the server has read what was sent from it.
void x11_picture_wait();
// The rectangles to the window, flushed; `banded` as a clip list's bands.
void x11_picture_send(const SDL_Rect* rects, int count, bool banded);

// sound_output.cpp: tops the sound card up (platform/sound_output.h); at
// the end of every frame, before it is shown, and of every idle.
void sound_output_frame();
