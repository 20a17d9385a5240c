#include "platform/sound_messages.h"

#include <alsa/asoundlib.h>

#include <cstdlib>
#include <cstring>

namespace {

void say_nothing(const char*, int, const char*, int, const char*, ...) {}

} // namespace

bool read_verbose(const char* value, bool& verbose, std::string& message) {
    verbose = false;
    if (!value || !*value || !std::strcmp(value, "0")) return true;
    if (!std::strcmp(value, "1")) {
        verbose = true;
        return true;
    }
    message = std::string(VERBOSE_VARIABLE) +
              " must be 0 (the game's own messages) or 1 (the sound system's too), not \"" + value +
              "\"";
    return false;
}

bool quiet_sound_messages(std::string& message) {
    bool verbose = false;
    if (!read_verbose(std::getenv(VERBOSE_VARIABLE), verbose, message)) return false;
    // ALSA's default handler prints each complaint; the library's sound
    // drivers are modules that share this one copy of ALSA.
    snd_lib_error_set_handler(verbose ? nullptr : say_nothing);
    return true;
}
