// What SDL leaves out on X11: the window's class as the desktop entry names
// it (SDL gives both halves one name), a lost display ended in one line
// (Xlib's own handler prints several and exits under the game's feet), and
// whether a window manager is there to make the window full screen.
#include "platform/platform.h"

#include "platform/allegro_parts.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool display_lost = false;
char lost_message[256] = "lost the connection to the display";
QuitHandler lost_handler = nullptr;

// Xlib calls this when the server has gone, from inside whatever SDL call
// found out: always on the game's thread, which draws and reads events, so
// the quit handler saves an entry with no one else at the scores. Xlib
// exits when it returns; nothing may reach the display from here on.
extern "C" int on_display_lost(Display*) {
    display_lost = true;
    if (lost_handler) lost_handler(QUIT_DISPLAY_LOST);
    std::fprintf(stderr, "%s\n", lost_message);
    std::fflush(stderr);
    std::_Exit(1);
}

} // namespace

void x11_watch_display(const std::string& where) {
    std::snprintf(lost_message, sizeof lost_message, "lost the connection to the X display \"%s\"",
                  where.c_str());
    XSetIOErrorHandler(on_display_lost);
}

void x11_set_quit_handler(QuitHandler handler) { lost_handler = handler; }

const char* lost_display_message() { return display_lost ? lost_message : nullptr; }

void x11_name_window(SDL_Window* window, const char* name, const char* klass) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    XClassHint hint;
    hint.res_name = const_cast<char*>(name);
    hint.res_class = const_cast<char*>(klass);
    XSetClassHint(info.info.x11.display, info.info.x11.window, &hint);
}

void x11_choose_visual() {
    // SDL takes a DirectColor visual where the server has one, and fills its
    // colour map with a ramp of its own: on a 16-bit server that shows every
    // colour a little off. TrueColor shows the pixels as they are.
    setenv("SDL_VIDEO_X11_NODIRECTCOLOR", "1", 0);
}

bool x11_choose_palette_visual(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    Display* d = info.info.x11.display;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(d, info.info.x11.window, &attributes) || attributes.depth != 8 ||
        attributes.visual->c_class == PseudoColor)
        return false;
    XVisualInfo palette{};
    if (!XMatchVisualInfo(d, XScreenNumberOfScreen(attributes.screen), 8, PseudoColor, &palette))
        return false;
    SDL_SetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID, std::to_string(palette.visualid).c_str());
    return true;
}

bool x11_without_window_manager(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    Display* d = info.info.x11.display;
    // A window manager of today names a window of its own on the root.
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    const bool named = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW,
                                          &type, &format, &count, &left, &data) == Success &&
                       type == XA_WINDOW && count == 1;
    if (data) XFree(data);
    return !named;
}
