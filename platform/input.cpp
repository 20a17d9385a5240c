// Keys and the ways out: key presses from the library's low-level callback,
// the input thread's tick, the pad, the close button, signals and a lost
// display.
#include "platform/platform.h"

#include "platform/allegro_parts.h"
#include "platform/background.h"
#include "platform/frame_clock.h"
#include "platform/key_input.h"
#include "platform/keymap.h"
#include "platform/library_internals.h"
#include "platform/pad.h"

#include <X11/XKBlib.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <time.h>
#include <unistd.h>

namespace {

constexpr int IDLE_MS = 5;

QuitHandler quit_handler = nullptr;
std::atomic<bool> close_requested{false};
std::atomic<bool> toggle_requested{false};
volatile std::sig_atomic_t signalled = 0;
std::atomic<bool> display_lost{false};
char lost_message[256] = "lost the connection to the display";

void on_close_button() { close_requested = true; }

// Every press and release, modifiers included (the library's own buffer
// leaves out Shift, Ctrl and Alt, which are fair game keys). A held key's
// repeats are no presses.
void on_key_event(int code) {
    const int library_key = code & 0x7f;
    if (!key_input_event(library_key, (code & 0x80) == 0)) return;
    if (library_key == KEY_ENTER && (key[KEY_ALT] || key[KEY_ALTGR])) {
        toggle_requested = true;
        return;
    }
    key_input_push(pc_scan_of_library_key(library_key));
}
END_OF_STATIC_FUNCTION(on_key_event)

// A logout, Ctrl+C, Ctrl+\ or kill: the game's own thread ends the program
// in order at its next frame. The library's handlers would shut it down from
// inside the signal, and abort when its input thread holds the display.
// (SIGUSR1 and SIGUSR2 keep their default.)
extern "C" void on_quit_signal(int) { signalled = 1; }

void install_signal_handlers() {
    struct sigaction action {};
    action.sa_handler = on_quit_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) sigaction(sig, &action, nullptr);
}

// Xlib calls this on whatever thread found the server gone, and exits when
// it returns; the library would go on drawing into the dead connection. No
// call may reach the display from here on, not even the library's shutdown.
extern "C" int on_display_lost(Display*) {
    if (display_lost.exchange(true)) {
        for (;;) pause(); // another thread is already on its way out
    }
    library_lost();
    if (quit_handler) quit_handler(QUIT_DISPLAY_LOST);
    std::fprintf(stderr, "%s\n", lost_message);
    std::fflush(stderr);
    std::_Exit(1);
}

// What the input thread does each tick, with the display locked: the
// library's handler asks the server a round trip's question every time;
// here it runs only when an event has come in. Xlib's count after reading
// takes in what waits on the connection and in XCB's queue (where events
// read in while a request was written wait), without blocking. Every so
// often the handler runs all the same, as the library's would.
void on_input_tick() {
    Display* display = library_display();
    if (!display) return;
    constexpr int64_t HANDLER_AT_LEAST_EVERY_NS = 100000000;
    static int64_t handled_at = 0;
    const int64_t now = monotonic_now_ns();
    if (XEventsQueued(display, QueuedAfterFlush) > 0 ||
        now - handled_at >= HANDLER_AT_LEAST_EVERY_NS) {
        handled_at = now;
        library_handle_input();
    }
}

// Without this the server sends a release before every repeated press, and
// the library passes the pair on whenever it reads them apart: a repeat would
// look like a fresh tap.
void ask_for_plain_repeats() {
    Display* display = library_display();
    if (!display) return;
    library_lock_display();
    Bool supported = False;
    XkbSetDetectableAutoRepeat(display, True, &supported);
    library_unlock_display();
}

} // namespace

void input_watch_display(const std::string& where) {
    std::snprintf(lost_message, sizeof lost_message, "lost the connection to the X display \"%s\"",
                  where.c_str());
    XSetIOErrorHandler(on_display_lost);
    library_take_input_tick(on_input_tick);
    if (Display* display = library_display()) background_watch_display(ConnectionNumber(display));
    install_signal_handlers();
}

void input_take_close_button() { set_close_button_callback(on_close_button); }

bool input_start_keyboard() {
    // No timer yet: the X keyboard repeats by itself, and frames are paced
    // on our own clock, so only the tunes' player needs the library's timer
    // thread (which wakes every 27 ms even with nothing to time).
    if (install_keyboard() != 0) {
        set_platform_error(std::string("cannot start the keyboard: ") + allegro_error);
        return false;
    }
    // Ctrl+Alt+End would kill the game on the spot, an entry being typed and all.
    three_finger_flag = FALSE;
    ask_for_plain_repeats();
    pad_start();
    LOCK_FUNCTION(on_key_event);
    keyboard_lowlevel_callback = on_key_event;
    return true;
}

bool input_fullscreen_toggled() { return toggle_requested.exchange(false); }

void input_events_may_wait() {
    Display* display = library_display();
    if (display && XEventsQueued(display, QueuedAfterReading) > 0) background_wake();
}

const char* lost_display_message() { return display_lost ? lost_message : nullptr; }

// After every frame and every idle: the pad is read, and an end that was
// asked for is carried out.
void between_frames() {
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

void platform_set_quit_handler(QuitHandler handler) { quit_handler = handler; }

int platform_next_key() { return key_input_next(); }

bool platform_key_held(int scan) {
    for (int library_key : library_keys_of_pc_scan(scan))
        if (key[library_key]) return true;
    return pad_input_holds(scan);
}

void platform_set_pad_keys(const PadKeys& keys) { pad_input_set_keys(keys); }
void platform_use_pad(bool use) { pad_input_enable(use); }

void platform_clear_keys() {
    key_input_clear();
    clear_keybuf();
}

void platform_idle() {
    sound_output_frame();
    timespec ts{0, IDLE_MS * 1000000L};
    nanosleep(&ts, nullptr);
    between_frames();
}
