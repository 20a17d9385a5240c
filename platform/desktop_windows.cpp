// On Windows, what stands for x11_window.cpp, own_segments.cpp and
// sound_messages.cpp: the window's class is SDL's, a desktop is always there
// (no display to lose), SDL's window picture is a bitmap of the process's
// own, and the sound system prints nothing of its own.
#include "platform/allegro_parts.h"
#include "platform/own_segments.h"
#include "platform/sound_messages.h"

#include <cstdlib>
#include <cstring>

void x11_watch_display(const std::string&) {}
void x11_set_quit_handler(QuitHandler) {}
void x11_name_window(SDL_Window*, const char*, const char*) {}
const char* lost_display_message() { return nullptr; }
bool x11_without_window_manager(SDL_Window*) { return false; }

bool refuse_open_segments() { return true; }

bool read_verbose(const char* value, bool& verbose, std::string& message) {
    verbose = false;
    if (!value || !*value || !std::strcmp(value, "0")) return true;
    if (!std::strcmp(value, "1")) {
        verbose = true;
        return true;
    }
    message = std::string(VERBOSE_VARIABLE) +
              " must be 0 (the game's own messages) or 1 (the sound system's too), not \"" + value +
              "\"";
    return false;
}

bool quiet_sound_messages(std::string& message) {
    bool verbose = false;
    return read_verbose(std::getenv(VERBOSE_VARIABLE), verbose, message);
}
