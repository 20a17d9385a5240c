// The platform over the library on Linux/X11: its bring-up and shutdown.
// Everything the library does differently from DOS is handled in the files
// beside this one: vsync() is no retrace wait (window.cpp paces frames on a
// monotonic clock), its key numbers are not PC scan codes (input.cpp), a
// 320 x 200 window is tiny (window.cpp), and its MIDI needs a patch set
// (sound.cpp).
#include "platform/platform.h"

#include "platform/allegro_parts.h"
#include "platform/background.h"
#include "platform/library_internals.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>

namespace {

std::string error_text;
std::atomic<bool> library_up{false};

std::string display_name() {
    const char* name = std::getenv("DISPLAY");
    return name ? name : "";
}

} // namespace

void set_platform_error(const std::string& text) { error_text = text; }
bool library_is_up() { return library_up; }
void library_lost() { library_up = false; }

int platform_init() {
    if (!window_read_options()) return -1;
    const std::string where = display_name();
    if (where.empty()) {
        error_text = "cannot start the display: DISPLAY is not set";
        return -1;
    }
    // Our own thread, where the library is the one its record was laid
    // out by; otherwise its own runs.
    library_take_background_manager(background_manager());
    if (allegro_init() != 0) {
        // The library leaves its text empty when no X server answers.
        error_text = "cannot open the X display \"" + where + "\"";
        if (*allegro_error) error_text += std::string(": ") + allegro_error;
        return -1;
    }
    library_up = true;
    input_watch_display(where);
    window_name();
    if (!input_start_keyboard()) return -1;
    // The datafile's images stay 8-bit whatever the screen's depth.
    set_color_conversion(COLORCONV_NONE);
    return 0;
}

int platform_init_offscreen() {
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
        error_text = "cannot start the library";
        return -1;
    }
    library_up = true;
    set_color_conversion(COLORCONV_NONE);
    return 0;
}

const char* platform_error() {
    const char* lost = lost_display_message();
    return lost ? lost : error_text.c_str();
}

void platform_shutdown() {
    if (library_up.exchange(false)) allegro_exit();
}
