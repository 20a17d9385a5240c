// The library's background thread, replaced. It runs the callbacks the
// library registers (the X input handling, the sound mixer, ALSA's refill)
// every 10 ms, as the library's own does, but sleeps until each deadline
// instead of waking every millisecond to look at the clock: 100 wake-ups a
// second instead of about 1,000. Without sound, when the display's input
// handling is all there is, it sleeps until the display sends something.
#pragma once

// A background manager's functions, as the library calls them.
using BackgroundCallback = void (*)(int threaded);
struct BackgroundManager {
    int (*init)();
    void (*exit)();
    int (*register_func)(BackgroundCallback f);
    int (*unregister_func)(BackgroundCallback f);
    void (*enable_interrupts)();
    void (*disable_interrupts)();
    int (*interrupts_disabled)();
};

// Our thread's functions, for the library's record (before allegro_init,
// through library_take_background_manager). Once a callback is
// unregistered, it never runs again; while interrupts are disabled, none
// runs. A callback may call any of them from the thread itself.
BackgroundManager background_manager();

// Call once the library is up, while the display's input handling is the
// only callback registered: that one is then run when `fd` (the display's
// connection) has something to read, and at least every 100 ms, rather than
// every 10 ms, whenever it is the only one. Nothing when our thread is not
// the one running.
void background_watch_display(int fd);

// Runs the callbacks now if the thread sleeps watching the display: another
// thread has read events in from the connection, where the watch does not
// see them.
void background_wake();
