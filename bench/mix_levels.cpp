// The mix's figures, headless: the built tunes and samples through the
// library's own mixer and synth, set up as the game sets them up (what
// tests/sound_mix_test.cpp holds to its targets). A change to the mixer's
// set-up or to the data is compared against these.
#include "tests/support/mix.h"
#include "tests/support/support.h"
#include "tests/support/synth.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Takes v by value, so the sort leaves the caller's order alone. The index is p times the size,
// rounded down: of 40 values, 0.1 picks index 4, the fifth smallest, and 0.0 the least. The cap
// keeps p = 1.0 on the last element. v must hold at least one value, since size() - 1 wraps round
// on an empty one.
double at_fraction(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

} // namespace

int main(int argc, char** argv) {
    start_headless_game();
    if (!synth_start(ZERU_PATCHES)) {
        std::fprintf(stderr, "mix_levels: the synth did not start: %s\n", allegro_error);
        return 1;
    }
    // --seconds: each tune's RMS second by second, what decides how evenly
    // an effect stands over it.
    if (argc > 1 && std::strcmp(argv[1], "--seconds") == 0) {
        for (ResourceId t : {RES_TITLE_MUSIC, RES_GAME_MUSIC, RES_HISCORE_MUSIC}) {
            const std::vector<int16_t> s = render_tune(t);
            std::printf("tune %d, dBFS RMS a second:", int(t));
            // The samples are interleaved stereo, so size() / 2 counts frames, and power() takes
            // its bounds in frames. Only whole seconds are printed: a tune of 62.5 s gives 62
            // figures and its last half second is left out.
            for (long at = 0; at + SYNTH_RATE <= long(s.size() / 2); at += SYNTH_RATE)
                std::printf(" %.1f", db_power(power(s, at, at + SYNTH_RATE)));
            std::printf("\n");
        }
        return 0;
    }
    std::printf("tunes, two whole passes: RMS and peak (dBFS), samples at full scale\n");
    const struct {
        const char* name;
        ResourceId id;
    } tunes[] = {
        {"title", RES_TITLE_MUSIC}, {"game", RES_GAME_MUSIC}, {"initials", RES_HISCORE_MUSIC}};
    for (const auto& t : tunes) {
        const std::vector<int16_t> s = render_tune(t.id);
        std::printf("  %-9s %6.1f s  RMS %6.2f  peak %6.2f  %ld\n", t.name,
                    double(s.size() / 2) / SYNTH_RATE, db_power(power(s, 0, long(s.size() / 2))),
                    peak_dbfs(s), full_scale_samples(s));
    }
    std::printf("effects as the game plays them: peak (dBFS), RMS of the first 100 ms\n");
    const struct {
        const char* name;
        ResourceId id;
    } effects[] = {{"tick", RES_SAMPLE_FALL},
                   {"lock", RES_SAMPLE_LOCK},
                   {"burn", RES_SAMPLE_BURN},
                   {"game over", RES_SAMPLE_GAME_OVER}};
    for (const auto& e : effects) {
        const std::vector<int16_t> s = render_effect(e.id);
        std::printf("  %-9s peak %6.2f  RMS %6.2f\n", e.name, peak_dbfs(s),
                    db_power(power(s, 0, SYNTH_RATE / 10)));
    }
    std::printf("effects over the music in their first 100 ms (dB): 10th pct., median, 90th "
                "pct., least\n");
    for (const EffectRun& e : EFFECT_RUNS) {
        // One value for each start of the effect over the tune, their number printed in brackets
        // at the end of the row. The least comes last in the row, after the 90th percentile.
        const std::vector<double> over = effect_over_tune(e.tune, e.effect, e.every);
        std::printf("  %-38s %5.2f  %5.2f  %5.2f  %5.2f  (%zu)\n", e.what, at_fraction(over, 0.1),
                    at_fraction(over, 0.5), at_fraction(over, 0.9), at_fraction(over, 0.0),
                    over.size());
    }
    std::printf("  %-38s %5.2f\n", "game over, over the game tune's level",
                game_over_over_game_tune());
    std::printf("the busiest moments: peak (dBFS), samples at full scale\n");
    for (BusySound& b : busiest_sounds()) {
        const std::vector<int16_t> s = render_mix(b.tune, b.length, b.starts);
        std::printf("  %-34s %6.2f  %ld\n", b.what, peak_dbfs(s), full_scale_samples(s));
    }
    // A floor under real peaks: a single 16-bit step is about -90 dBFS, so the first render with
    // any sound in it replaces this.
    double worst = -100;
    long clipped = 0;
    // Steps from 3.0 to 43.7 s, which makes the 12 ends named in the label below; change the
    // bounds or the step and the label must follow. The peak kept is the highest of the twelve,
    // while the full-scale samples are summed over them.
    for (double at = 3.0; at < 45.0; at += 3.7) {
        const std::vector<int16_t> s = render_game_end(at);
        worst = std::max(worst, peak_dbfs(s));
        clipped += full_scale_samples(s);
    }
    std::printf("  %-34s %6.2f  %ld\n", "a game's end, the worst of 12", worst, clipped);
    // Reset, or the peak of the game ends above would carry over into this row.
    worst = -100;
    // Each tune is tried at 14 moments, 2.0 to 39.7 s, so this row stands for 42 renders.
    for (ResourceId tune : {RES_TITLE_MUSIC, RES_GAME_MUSIC, RES_HISCORE_MUSIC})
        for (double at = 2.0; at < 40.0; at += 2.9)
            worst = std::max(worst, peak_dbfs(render_pile_up(tune, at)));
    std::printf("  %-34s %6.2f\n", "every sample at once, the worst", worst);
    return 0;
}
