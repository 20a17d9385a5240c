// The sound device, through SDL's audio (PulseAudio, PipeWire, ALSA, ...;
// SDL_AUDIODRIVER chooses), fed on the game's own clock. The library's
// mixer mixes on the game's thread at the end of every frame, MIX_CHUNK
// frames at a time and only as far ahead as the device needs, into a
// queue of our own (platform/sound_queue.h) that SDL's audio thread drains;
// the tunes' player moves on with the sound mixed, a chunk at a time; a
// thread of the output's own mixes only when the game's thread is late.
//
// A device may block (ALSA's file plugin into a FIFO nobody reads), at its
// opening or at any write, in SDL's own thread: nothing the game's thread
// waits for ever calls it. SDL's audio is started, opened, watched and
// closed on a thread of ours (the keeper), the callback only copies from
// the queue, and the game's thread only mixes into it. While the device
// takes nothing the sound is mixed by the clock and dropped.
#pragma once

#include <allegro.h>

#include <string>

constexpr int SOUND_OUTPUT_ID = AL_ID('Z', 'S', 'D', 'L');

// How the device answered at the start.
enum class DeviceAnswer {
    OPEN,    // playing
    NONE,    // no device at all: `why` says so; SDL's audio is shut again
    PENDING, // no answer within a moment (a device that blocks): it plays
             // once it opens, and a failure then is said as a loss is
};

// Starts SDL's audio and opens the device, waiting a moment for it.
DeviceAnswer sound_output_start(std::string& why);

// Lets go of the device again when the library's sound could not be
// installed over it.
void sound_output_stop();

// Makes this output's card, the software synth and the timer the output
// moves the library's only sound, MIDI and timer drivers. Before
// install_timer and install_sound; with no system driver of the library's
// (SYSTEM_NONE) also gives the library mutexes (SDL's), which its mixer
// and timers need.
void sound_output_offer();

// Whether this output is the one playing.
bool sound_output_playing();

// Tops the queue up. The game's thread, at the end of every frame and idle.
void sound_output_frame();

// A sample was started: the next top-up mixes at least a chunk.
void sound_output_sample_started();

// How often the device found the queue short since the output started.
long sound_output_underruns();

// Whether SDL's audio was shut down when the library's sound was (remove_sound,
// allegro_exit). False while SDL's audio thread is stuck in a device that
// blocks: SDL_Quit would wait for that thread forever, so the way out must
// not call it then.
bool sound_output_let_go();
