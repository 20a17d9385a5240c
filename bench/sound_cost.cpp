// What the library's mixer and the tunes' player cost a second of sound,
// headless: a minute of each tune through the tests' own card, a chunk at a
// time as the game's output mixes it, timed on this thread's own clock.
// Printed per tune: the tunes' player (`_handle_timer_tick`: the synth's
// notes, voice allocation and envelopes), the mixer (`_mix_some_samples`:
// every voice, interpolated), the limiter after it (`limit_chunk`), and the
// synth's voices allocated and audible.
//
//   sound_cost [QUALITY]   the library's mixer quality (2, interpolated, as
//                          the game plays; 1 or 0 without interpolation)
#include "platform/limiter.h"
#include "platform/sound_queue.h"
#include "tests/support/mix.h"
#include "tests/support/support.h"
#include "tests/support/synth.h"

#include <allegro/internal/aintern.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

double cpu_now() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

} // namespace

int main(int argc, char** argv) {
    start_headless_game();
    if (argc > 1) set_config_int("sound", "quality", std::atoi(argv[1]));
    if (!synth_start(ZERU_PATCHES)) return 1;
    const ResourceId tunes[] = {RES_TITLE_MUSIC, RES_GAME_MUSIC, RES_HISCORE_MUSIC};
    const char* names[] = {"title", "game", "initials"};
    constexpr long SECONDS = 60;
    std::vector<int16_t> buf(SYNTH_CHUNK * 2);
    for (int t = 0; t < 3; ++t) {
        play_midi(static_cast<MIDI*>(resource(tunes[t])), TRUE);
        double player = 0, mixer = 0, limiting = 0;
        Limiter limiter;
        long voices = 0, audible = 0, pulls = 0, remainder = 0;
        for (long done = 0; done < SECONDS * SYNTH_RATE; done += SYNTH_CHUNK) {
            const long ticks = timer_ticks_for(SYNTH_CHUNK, SYNTH_RATE, remainder);
            const double a = cpu_now();
            _handle_timer_tick(int(ticks));
            const double b = cpu_now();
            _mix_some_samples(reinterpret_cast<uintptr_t>(buf.data()), 0, TRUE);
            const double c = cpu_now();
            limit_chunk(limiter, reinterpret_cast<uint16_t*>(buf.data()), SYNTH_CHUNK, true);
            const double d = cpu_now();
            player += b - a;
            mixer += c - b;
            limiting += d - c;
            ++pulls;
            for (int v = 0; v < DIGI_VOICES; ++v)
                if (_phys_voice[v].num >= 0) {
                    ++voices;
                    if (_phys_voice[v].vol > 0) ++audible;
                }
        }
        std::printf("%-9s %ld s: tunes' player %.2f ms, mixer %.2f ms, limiter %.2f ms (%.3f%% "
                    "of a core); voices allocated %.1f, audible %.1f\n",
                    names[t], SECONDS, player * 1e3, mixer * 1e3, limiting * 1e3,
                    100 * (player + mixer + limiting) / double(SECONDS),
                    double(voices) / double(pulls), double(audible) / double(pulls));
        stop_midi();
        synth_quiet();
    }
}
