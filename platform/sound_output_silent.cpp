// Until the sound goes out through SDL's audio on every system: on Windows
// the library's mixer has no card, and the game plays in silence.
#include "platform/sound_output.h"

#include <SDL.h>

namespace {

_DRIVER_INFO no_drivers[] = {{0, nullptr, 0}};
_DRIVER_INFO* none() { return no_drivers; }

// The library's mixer takes a mutex of the system driver's, which it has none of.
void* make_mutex() { return SDL_CreateMutex(); }
void drop_mutex(void* m) { SDL_DestroyMutex(static_cast<SDL_mutex*>(m)); }
void lock_mutex(void* m) { SDL_LockMutex(static_cast<SDL_mutex*>(m)); }
void unlock_mutex(void* m) { SDL_UnlockMutex(static_cast<SDL_mutex*>(m)); }

} // namespace

bool sound_output_offer(bool) {
    // The library's own Windows drivers want its own window: none of them.
    if (system_driver) {
        system_driver->digi_drivers = none;
        system_driver->midi_drivers = none;
        system_driver->create_mutex = make_mutex;
        system_driver->destroy_mutex = drop_mutex;
        system_driver->lock_mutex = lock_mutex;
        system_driver->unlock_mutex = unlock_mutex;
    }
    return false;
}
bool sound_output_playing() { return false; }
void sound_output_frame() {}
void sound_output_sample_started() {}
long sound_output_underruns() { return 0; }
