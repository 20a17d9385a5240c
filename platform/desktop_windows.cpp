// On Windows, what stands for x11_window.cpp and own_segments.cpp: the
// window's class is SDL's, a desktop is always there (no display to lose),
// and SDL's window picture is a bitmap of the process's own.
#include "platform/allegro_parts.h"
#include "platform/own_segments.h"

void x11_watch_display(const std::string&) {}
void x11_set_quit_handler(QuitHandler) {}
void x11_name_window(SDL_Window*, const char*, const char*) {}
const char* lost_display_message() { return nullptr; }
bool x11_without_window_manager(SDL_Window*) { return false; }

bool refuse_open_segments() { return true; }
