// On Windows, what stands for x11_window.cpp and own_segments.cpp: the
// window's class is SDL's, a desktop is always there (no display to lose),
// and SDL's window picture is a bitmap of the process's own.
#include "platform/allegro_parts.h"
#include "platform/own_segments.h"

void x11_watch_display(const std::string&) {}
void x11_set_quit_handler(QuitHandler) {}
void x11_name_window(SDL_Window*, const char*, const char*) {}
const char* lost_display_message() { return nullptr; }
void x11_choose_visual() {}
bool x11_server_sees_surface(SDL_Window*, SDL_Surface*) { return true; }
bool x11_without_window_manager(SDL_Window*) { return false; }

bool keep_segments_private() { return true; }
bool refuse_segments() { return true; }
