#include "tests/support/mix.h"
#include "tests/support/support.h"
#include "tests/support/synth.h"
#include <allegro/internal/aintern.h>
#include <cstdio>
#include <ctime>
static double cpu_now() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}
int main() {
    start_headless_game();
    if (!synth_start(ZERU_PATCHES)) return 1;
    const ResourceId tunes[] = {RES_TITLE_MUSIC, RES_GAME_MUSIC, RES_HISCORE_MUSIC};
    const char* names[] = {"title", "game", "initials"};
    std::vector<int16_t> buf(SYNTH_CHUNK * 2);
    for (int t = 0; t < 3; ++t) {
        play_midi(static_cast<MIDI*>(resource(tunes[t])), TRUE);
        double tt = 0, tm = 0;
        long voices = 0, audible = 0, pulls = 0;
        long rem = 0;
        const long frames = 60L * SYNTH_RATE;
        for (long done = 0; done < frames; done += SYNTH_CHUNK) {
            rem += long(SYNTH_CHUNK) * TIMERS_PER_SECOND;
            const long ticks = rem / SYNTH_RATE;
            rem -= ticks * SYNTH_RATE;
            double a = cpu_now();
            _handle_timer_tick(int(ticks));
            double b = cpu_now();
            _mix_some_samples(reinterpret_cast<uintptr_t>(buf.data()), 0, TRUE);
            double c = cpu_now();
            tt += b - a;
            tm += c - b;
            ++pulls;
            for (int v = 0; v < DIGI_VOICES; ++v)
                if (_phys_voice[v].num >= 0) {
                    ++voices;
                    if (_phys_voice[v].vol > 0) ++audible;
                }
        }
        std::printf("%-9s 60 s: MIDI player %.2f ms, mixer %.2f ms (%.3f%% of a core); voices "
                    "allocated %.1f, audible %.1f\n",
                    names[t], tt * 1e3, tm * 1e3, 100 * (tt + tm) / 60, double(voices) / pulls,
                    double(audible) / pulls);
        stop_midi();
        synth_quiet();
    }
}
