// The library's background thread, replaced. It runs the callbacks the
// library registers (the X input handling, the sound mixer, ALSA's refill)
// every 10 ms, as the library's own does, but sleeps until each deadline
// instead of waking every millisecond to look at the clock: 100 wake-ups a
// second instead of about 1,000.
#pragma once

// Puts our thread in the library's background manager. Call before
// allegro_init. False, leaving the library's own thread, when the manager
// is not the record this was written against.
bool use_our_background_thread();

// Whether our thread is the one running the callbacks.
bool our_background_thread_in_use();
