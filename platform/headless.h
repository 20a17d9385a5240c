// The test double of platform/platform.h: keys are scripted frame by frame,
// frames are counted instead of shown, nothing waits, and every sample and
// tune call is logged. Runs on the library's SYSTEM_NONE driver.
//
// Time passes as on the real machine, 1/70 s a presented frame and 5 ms an
// idle, and a held key repeats its press as the X server does (after 0.66 s,
// then 25 times a second), so what a held key does on a desktop shows here.
#pragma once

#include "platform/pad_input.h"

#include <allegro.h>

#include <functional>
#include <string>
#include <vector>

struct HeadlessEvent {
    enum Kind { FRAME, SAMPLE, MIDI_PLAY, MIDI_STOP, IDLE } kind;
    int value; // frame number, datafile id, or idle count
    // The call's own arguments: a sample's volume, pan, frequency and loop;
    // a tune's loop flag (in `loop`).
    int volume = 0, pan = 0, frequency = 0, loop = 0;
};

// Starts the library headless (once per process) and resets the double.
void headless_start();
void headless_reset();

// Keys, by scan code: a press puts the key down (and in the buffer, when it
// was up) and holds it, repeating; a tap presses and lets go at once;
// release lets it up.
void headless_press(int scan);
void headless_tap(int scan);
void headless_release(int scan);
void headless_release_all();
// The gamepad's state from now on, as the platform would read it.
void headless_set_pad(const PadState& pad);
// The X server's key repeat, as measured under Xvfb.
constexpr long long HEADLESS_REPEAT_DELAY_NS = 660000000;
constexpr long long HEADLESS_REPEAT_INTERVAL_NS = 40000000;

// Called after every presented frame with its number (1, 2, ...) and after
// every platform_idle() with frame number 0; a script drives keys from here.
void headless_on_frame(std::function<void(int frame)> hook);
int headless_frames();
// The double's clock: 1/70 s a frame and 5 ms an idle since its start.
long long headless_clock_ns();
// The last frame presented (a copy owned by the double), or null.
BITMAP* headless_last_frame();
// A run that presents more than this many frames (or idles as often) aborts.
void headless_set_frame_limit(long limit);

// The ways out: the close button and a signal reach the quit handler at the
// next present or idle, after the frame hook; a lost display reaches it at
// once, from inside this call.
void headless_request_close();
void headless_send_signal();
void headless_lose_display();

const std::vector<HeadlessEvent>& headless_events();
std::vector<int> headless_samples(); // ids in play order
std::vector<int> headless_tunes();   // ids started, in order
int headless_midi_stops();
bool headless_sound_installed();
// Whether the double's synth has a usable patch set: music can play.
void headless_set_music_available(bool available);
