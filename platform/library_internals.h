// The one place that knows the library's insides: its X record, the
// functions it exports but declares in no public header, its input hook and
// its background manager. All of them were laid out by the library's build
// options (its Xcursor, XF86VidMode and shared-memory blocks) and may differ
// in another build, so one check at start-up compares the running library
// with the headers these layouts came from. When they differ, every call
// below does nothing (and answers null or false): the library's own thread
// runs and its own presenting shows the frames.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

struct BackgroundManager;
struct DIGI_DRIVER;
struct TIMER_DRIVER;

// The check, made once (callable before allegro_init): the library's version
// string, and the sizes of its X record, background-manager record and input
// hook against those of their exported symbols.
bool library_internals_usable();

// Puts `manager` into the library's threaded background-manager record, read
// when the library starts. Before allegro_init. False, changing nothing, when
// the record is not the threaded one, whole.
bool library_take_background_manager(const BackgroundManager& manager);

// Puts `digi` and `timer` first in the lists of sound and timer drivers
// the library picks from (by their ids, or the first that starts), or,
// when null, leaves the library's own lists. After allegro_init. False when
// not usable.
bool library_offer_sound_drivers(DIGI_DRIVER* digi, TIMER_DRIVER* timer);

// The display's connection, once the library is up; null when not usable.
Display* library_display();
// The library's lock of that connection, held by its input thread while it
// reads events. Every Xlib call on the connection goes between the two.
void library_lock_display();
void library_unlock_display();

// The window the window manager sees (null when there is none) and the one
// the library draws in.
Window library_outer_window();
Window library_inner_window();

// What the library's input thread runs on each tick instead of its handler;
// library_handle_input() is that handler (with the display locked).
void library_take_input_tick(void (*tick)());
void library_handle_input();

// Sends a rectangle of the screen to the display, converted and scrolled as
// the library does for its own updates (shared or not).
void library_send_rectangle(int x, int y, int w, int h);

// The window's picture, when the screen's lines are that image itself: no
// conversion, no scrolling. `segment` is null when it is not shared with the
// server.
struct LibraryPicture {
    Display* display = nullptr;
    Window window = 0;
    XImage* image = nullptr;
    XShmSegmentInfo* segment = nullptr;
};
bool library_picture(LibraryPicture& picture);

// Names the window (WM_CLASS) as `name` and `klass`. The library names only
// its inner window when asked; the window manager reads the outer one.
void library_name_window(const char* name, const char* klass);
