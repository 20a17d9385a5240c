// The platform on SDL 2: its bring-up and shutdown. The library runs
// without a system driver of its own (memory bitmaps, the datafile, the
// mixer and the synth); the window, keys and pacing come from SDL and our
// own code beside this file.
#include "platform/platform.h"

#include "platform/allegro_parts.h"

#include <SDL.h>

#include <cerrno>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <cstdlib>
#include <string>

namespace {

std::string error_text;
bool library_up = false;
bool video_up = false;

int start_library() {
    if (library_up) return 0;
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
        error_text = "cannot start the library";
        return -1;
    }
    library_up = true;
    // The datafile's images stay 8-bit whatever the window's pixels.
    set_color_conversion(COLORCONV_NONE);
    return 0;
}

} // namespace

void set_platform_error(const std::string& text) { error_text = text; }
bool library_is_up() { return library_up; }

int platform_init() {
    if (!window_read_options()) return -1;
#ifdef __GLIBC__
    // Without shared memory SDL allocates the window's picture (megabytes,
    // made anew at every change of size): a fixed threshold keeps such
    // blocks mapped of their own and given back when freed, where glibc's
    // moving one would take the next into the heap, to stay.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
    const char* display = std::getenv("DISPLAY");
    const std::string where = display ? display : "";
    // Our handlers, not SDL's: a signal ends the game as Esc does, at the
    // next frame (input.cpp).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Without a GPU SDL would send the window's picture through a GL
    // texture on the software rasteriser, at some 40% of a core; ours is
    // scaled already and only its changed areas go out. The variable of
    // the same name still decides, for a machine where a GPU pays.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Alt+Tab away from full screen leaves the game where it is.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // With nothing to show on SDL would try every back end (Wayland's
    // library has its own say on standard error) and end on one that
    // shows nothing.
    const bool driver_named = std::getenv("SDL_VIDEODRIVER") != nullptr;
#ifdef _WIN32
    // The game's own main, not SDL's (SDL_MAIN_HANDLED); a desktop is
    // always there.
    SDL_SetMainReady();
    const bool no_display = false;
#else
    const bool no_display = where.empty() && !std::getenv("WAYLAND_DISPLAY") && !driver_named;
#endif
    if (no_display) {
        error_text = "cannot start the display: DISPLAY is not set";
        return -1;
    }
    x11_choose_visual();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error_text = "cannot open the X display \"" + where + "\": " + SDL_GetError();
        return -1;
    }
    video_up = true;
    const std::string driver = SDL_GetCurrentVideoDriver();
    if (!driver_named && (driver == "offscreen" || driver == "dummy")) {
        error_text = "cannot open the X display \"" + where + "\"";
        platform_shutdown();
        return -1;
    }
    x11_watch_display(where);
    input_start();
    return start_library();
}

int platform_init_offscreen() { return start_library(); }

const char* platform_error() {
    const char* lost = lost_display_message();
    return lost ? lost : error_text.c_str();
}

void platform_shutdown() {
    if (library_up) {
        library_up = false;
        allegro_exit();
    }
    if (video_up) {
        video_up = false;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
}
