// The sound system's own messages. On a machine without a sound card ALSA
// prints a dozen and more "ALSA lib ..." lines on standard error while SDL
// looks for a device, before the game's own one-line message; they are
// kept back unless ZERURADA_VERBOSE=1 asks for them.
#pragma once

#include <string>

constexpr const char* VERBOSE_VARIABLE = "ZERURADA_VERBOSE";

// Reads the variable's value (null or empty: not verbose); on a bad value
// answers false with a one-line message naming the variable.
bool read_verbose(const char* value, bool& verbose, std::string& message);

// Before SDL's audio starts: ALSA's messages go nowhere unless the
// variable asks for them. False, with the message, on a bad value.
bool quiet_sound_messages(std::string& message);
