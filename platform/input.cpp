// Keys and the ways out: SDL's key events as PC scan codes, the pad, the
// close button, signals and Alt+Enter. Everything here runs on the game's
// thread, between frames and idles.
#include "platform/platform.h"

#include "platform/allegro_parts.h"
#include "platform/key_input.h"
#include "platform/keymap.h"
#include "platform/pad.h"

#include <SDL.h>

#include <csignal>
#include <cstdlib>
#include <time.h>

namespace {

constexpr int IDLE_MS = 5;

QuitHandler quit_handler = nullptr;
bool close_requested = false;
volatile std::sig_atomic_t signalled = 0;

// A logout, Ctrl+C, Ctrl+\ or kill: the game's own thread ends the program
// in order at its next frame. (SIGUSR1 and SIGUSR2 keep their default.)
extern "C" void on_quit_signal(int) { signalled = 1; }

void install_signal_handlers() {
#ifdef _WIN32
    // Ctrl+C and a kill from outside; there is neither SIGHUP nor SIGQUIT.
    for (int sig : {SIGTERM, SIGINT}) std::signal(sig, on_quit_signal);
#else
    struct sigaction action {};
    action.sa_handler = on_quit_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) sigaction(sig, &action, nullptr);
#endif
}

// Every press and release, modifiers included (they are fair game keys). A
// held key's repeats are no presses: key_input_event tells them apart, as
// SDL's own repeat flag does.
void on_key(const SDL_KeyboardEvent& e) {
    const int id = e.keysym.scancode;
    const bool pressed = e.state == SDL_PRESSED;
    if (!key_input_event(id, pressed)) return;
    if ((e.keysym.scancode == SDL_SCANCODE_RETURN || e.keysym.scancode == SDL_SCANCODE_KP_ENTER) &&
        (key_input_down(SDL_SCANCODE_LALT) || key_input_down(SDL_SCANCODE_RALT))) {
        window_toggle_fullscreen();
        return;
    }
    key_input_push(pc_scan_of_sdl_scancode(id));
}

void on_window(const SDL_WindowEvent& e) {
    switch (e.event) {
    case SDL_WINDOWEVENT_CLOSE: close_requested = true; break;
    case SDL_WINDOWEVENT_EXPOSED: window_exposed(); break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_RESIZED: window_changed(); break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        // Keys let go of while away never come as releases.
        for (int id = 0; id < KEY_INPUT_IDS; ++id) key_input_event(id, false);
        break;
    default: break;
    }
}

void read_events() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: on_key(e.key); break;
        case SDL_WINDOWEVENT: on_window(e.window); break;
        case SDL_QUIT: close_requested = true; break;
        default: break;
        }
    }
}

} // namespace

void input_start() {
    install_signal_handlers();
    pad_start();
}

// After every frame and every idle: events are read, the pad too, and an
// end that was asked for is carried out.
void between_frames() {
    read_events();
    pad_input_update(pad_read());
    QuitReason why;
    if (signalled)
        why = QUIT_SIGNAL;
    else if (close_requested)
        why = QUIT_CLOSE_BUTTON;
    else
        return;
    if (quit_handler) quit_handler(why);
    platform_shutdown();
    std::exit(0);
}

void platform_set_quit_handler(QuitHandler handler) {
    quit_handler = handler;
    x11_set_quit_handler(handler);
}

int platform_next_key() { return key_input_next(); }

bool platform_key_held(int scan) {
    for (int id : sdl_scancodes_of_pc_scan(scan))
        if (key_input_down(id)) return true;
    return pad_input_holds(scan);
}

void platform_set_pad_keys(const PadKeys& keys) { pad_input_set_keys(keys); }
void platform_use_pad(bool use) { pad_input_enable(use); }

void platform_clear_keys() { key_input_clear(); }

void platform_idle() {
    sound_output_frame();
    timespec ts{0, IDLE_MS * 1000000L};
    nanosleep(&ts, nullptr);
    between_frames();
}
