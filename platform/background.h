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

// Puts our thread in the library's background manager. Call before
// allegro_init. False, leaving the library's own thread, when the library
// is not the one its record was laid out by.
bool use_our_background_thread();

// Whether our thread is the one running the callbacks.
bool our_background_thread_in_use();

// Call once the library is up, while the display's input handling is the
// only callback registered: that one is then run when `fd` (the display's
// connection) has something to read, and at least every 100 ms, rather than
// every 10 ms, whenever it is the only one.
void background_watch_display(int fd);

// Runs the callbacks now if the thread sleeps watching the display: another
// thread has read events in from the connection, where the watch does not
// see them.
void background_wake();
