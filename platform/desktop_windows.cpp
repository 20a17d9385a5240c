// On Windows, what stands for x11_window.cpp and x11_picture.cpp: the
// window's class is SDL's, a desktop is always there (no display to lose),
// and SDL's window picture is a bitmap of the process's own. One thing
// instead: a session that ends (the player logs off, the machine shuts
// down) ends the game as Esc does, saving an entry being typed. Windows
// sends that straight to the window and ends the process once it is
// answered, past SDL's events, so the window's own procedure hears it.
#include "platform/allegro_parts.h"

#include <winalleg.h>

#include <SDL_syswm.h>

namespace {

QuitHandler quit_handler = nullptr;
HWND watched = nullptr;
WNDPROC sdl_procedure = nullptr;

LRESULT CALLBACK on_message(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_ENDSESSION && w && quit_handler) quit_handler(QUIT_SIGNAL);
    return CallWindowProcW(sdl_procedure, window, message, w, l);
}

} // namespace

void x11_watch_display(const std::string&) {}
void x11_set_quit_handler(QuitHandler handler) { quit_handler = handler; }

// Called once the window is made: its procedure is ours first.
void x11_name_window(SDL_Window* window, const char*, const char*) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WINDOWS) return;
    if (info.info.win.window == watched) return;
    watched = info.info.win.window;
    sdl_procedure = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(watched, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&on_message)));
}

const char* lost_display_message() { return nullptr; }
void x11_choose_visual() {}
bool x11_without_window_manager(SDL_Window*) { return false; }
bool x11_choose_palette_visual(SDL_Window*) { return false; }

// SDL's window surface is a bitmap of the process's own.
int x11_picture_open(SDL_Window*, SDL_Surface*&) { return 0; }
void x11_picture_close() {}
void x11_picture_palette(const SDL_Color*) {}
bool x11_picture_shared() { return false; }
void x11_picture_wait() {}
void x11_picture_send(const SDL_Rect*, int, bool) {}
