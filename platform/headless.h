// The test double of platform/platform.h: keys are scripted frame by frame,
// frames are counted instead of shown, nothing waits, and every sample and
// tune call is logged. Runs on the library's SYSTEM_NONE driver.
#pragma once

#include <allegro.h>

#include <functional>
#include <string>
#include <vector>

struct HeadlessEvent {
    enum Kind { FRAME, SAMPLE, MIDI_PLAY, MIDI_STOP, IDLE } kind;
    int value; // frame number, datafile id, or idle count
};

// Starts the library headless (once per process) and resets the double.
void headless_start();
void headless_reset();

// Keys: a press puts the key in the buffer and holds it down; a tap only
// buffers it; release lets it up.
void headless_press(int scan);
void headless_tap(int scan);
void headless_release(int scan);
void headless_release_all();

// Called after every presented frame with its number (1, 2, ...) and after
// every platform_idle() with frame number 0; a script drives keys from here.
void headless_on_frame(std::function<void(int frame)> hook);
int headless_frames();
// The last frame presented (a copy owned by the double), or null.
BITMAP* headless_last_frame();
// A run that presents more than this many frames (or idles as often) aborts.
void headless_set_frame_limit(long limit);

void headless_request_close();

const std::vector<HeadlessEvent>& headless_events();
std::vector<int> headless_samples(); // ids in play order
std::vector<int> headless_tunes();   // ids started, in order
int headless_midi_stops();
bool headless_sound_installed();
