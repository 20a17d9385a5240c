#include "platform/sound_messages.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

namespace {

void say_nothing(const char*, int, const char*, int, const char*, ...) {}

using ErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);

// ALSA's messages go through one handler of the one copy of libasound in
// the process, the one SDL's ALSA output loads. It is looked up, not
// linked: where there is no ALSA (another system, or SDL built without it)
// there is nothing to keep back, and the game needs no ALSA of its own.
void hand_alsa(ErrorHandler handler) {
    static void* alsa = SDL_LoadObject("libasound.so.2"); // kept loaded, handler and all
    if (!alsa) {
        SDL_ClearError();
        return;
    }
    using SetHandler = int (*)(ErrorHandler);
    auto set = reinterpret_cast<SetHandler>(SDL_LoadFunction(alsa, "snd_lib_error_set_handler"));
    if (set) set(handler);
}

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
    if (!verbose) hand_alsa(say_nothing);
    return true;
}
