// What the files of the platform over the library tell one another. Each
// file has one concern: allegro_platform.cpp the bring-up and shutdown,
// window.cpp the window and presenting, input.cpp keys and the ways out,
// sound.cpp sound (sound_output.cpp the card), library_internals.cpp the
// library's insides.
#pragma once

#include <string>

// allegro_platform.cpp: why the last step failed, and whether the library
// is up (it is not once the display is lost: nothing may touch it then).
void set_platform_error(const std::string& text);
bool library_is_up();
void library_lost();

// window.cpp
bool window_read_options(); // the size and mode asked for; false on a bad value
void window_name();         // the window's title and class, once the library is up

// input.cpp
// Before the keyboard: the lost display, the input tick and the signals
// (`where` names the display for the message).
void input_watch_display(const std::string& where);
bool input_start_keyboard();     // false with the error set
void input_take_close_button();  // after every mode set
bool input_fullscreen_toggled(); // Alt+Enter since the last look
void between_frames();           // after every frame and idle: the pad, and an end asked for
// After the main thread wrote to the display: events read in meanwhile are
// handled now rather than at the input thread's next look.
void input_events_may_wait();
const char* lost_display_message(); // null while the display is there

// sound_output.cpp: tops the sound card up (platform/sound_output.h); at
// the end of every frame, before it is shown, and of every idle.
void sound_output_frame();
