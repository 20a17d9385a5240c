// Until the sound goes out through SDL's audio on every system: on Windows
// the library's mixer has no card, and the game plays in silence.
#include "platform/sound_output.h"

namespace {

_DRIVER_INFO no_drivers[] = {{0, nullptr, 0}};
_DRIVER_INFO* none() { return no_drivers; }

} // namespace

bool sound_output_offer(bool) {
    // The library's own Windows drivers want its own window: none of them.
    if (system_driver) {
        system_driver->digi_drivers = none;
        system_driver->midi_drivers = none;
    }
    return false;
}
bool sound_output_playing() { return false; }
void sound_output_frame() {}
void sound_output_sample_started() {}
long sound_output_underruns() { return 0; }
