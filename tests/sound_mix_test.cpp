// The mix as the player hears it: the built tunes through the library's own
// software synth and the built samples through its mixer, set up as the game
// sets it up and at the volume the game plays them, pulled from a headless
// sound card. The tunes sit where other programs do, the fall tick stands
// clear of the game tune, and a game's busiest moments never reach full
// scale.
#include "shell/resources.h"
#include "tests/support/mix.h"
#include "tests/support/support.h"
#include "tests/support/synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr size_t WINDOW = SYNTH_RATE / 20; // 50 ms

double db(double fraction) { return 20.0 * std::log10(std::max(fraction, 1e-9)); }

// The left and right channels averaged, as fractions of full scale.
std::vector<double> centre(const std::vector<int16_t>& stereo) {
    std::vector<double> out(stereo.size() / 2);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = (stereo[2 * i] + stereo[2 * i + 1]) / 2.0 / 32768.0;
    return out;
}

// A second-order section (the usual audio cookbook's), run over a signal.
struct Biquad {
    double b0, b1, b2, a1, a2;
    void run(std::vector<double>& x) const {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (double& v : x) {
            const double y = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1, x1 = v, y2 = y1, y1 = y;
            v = y;
        }
    }
};
Biquad butterworth(bool high_pass, double hz) {
    const double w = 2 * M_PI * hz / SYNTH_RATE, c = std::cos(w),
                 alpha = std::sin(w) / std::sqrt(2.0);
    const double a0 = 1 + alpha, g = high_pass ? (1 + c) / 2 : (1 - c) / 2;
    return {g / a0, (high_pass ? -2 * g : 2 * g) / a0, g / a0, -2 * c / a0, (1 - alpha) / a0};
}

// 1 to 5 kHz, where a tick or a click is heard over the bass and strings.
std::vector<double> upper_middle(std::vector<double> x) {
    for (const Biquad& f : {butterworth(true, 1000), butterworth(true, 1000),
                            butterworth(false, 5000), butterworth(false, 5000)})
        f.run(x);
    return x;
}

// The loudest moment of each 50 ms, sorted, in dBFS.
std::vector<double> window_peaks(const std::vector<double>& x) {
    std::vector<double> peaks;
    for (size_t i = 0; i + WINDOW <= x.size(); i += WINDOW) {
        double m = 0;
        for (size_t j = i; j < i + WINDOW; ++j) m = std::max(m, std::abs(x[j]));
        peaks.push_back(db(m));
    }
    std::sort(peaks.begin(), peaks.end());
    return peaks;
}
double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}
double peak_db(const std::vector<double>& x) {
    double m = 0;
    for (double v : x) m = std::max(m, std::abs(v));
    return db(m);
}

struct Tune {
    const char* name;
    ResourceId id;
};
const Tune TUNES[] = {
    {"title", RES_TITLE_MUSIC}, {"game", RES_GAME_MUSIC}, {"initials", RES_HISCORE_MUSIC}};

class SoundMix : public ::testing::Test {
protected:
    void SetUp() override {
        start_headless_game();
        ASSERT_TRUE(synth_start(ZERU_PATCHES)) << allegro_error;
    }
};

// Two whole passes of every tune, the seam between them too: about -20 dBFS
// RMS, where other games and players sit, and no sample at full scale.
TEST_F(SoundMix, TunesSitNearMinus20DbfsOverWholeLoops) {
    for (const Tune& t : TUNES) {
        const std::vector<int16_t> music = render_tune(t.id);
        ASSERT_GT(music.size(), size_t(SYNTH_RATE * 40)) << t.name;
        const double rms = db_power(power(music, 0, long(music.size() / 2)));
        EXPECT_NEAR(rms, -20.0, 1.0) << t.name << " tune, RMS in dBFS";
        EXPECT_EQ(full_scale_samples(music), 0) << t.name;
    }
}

// A tick's first 100 ms (the tick and the music under it) against the music
// alone in the second before it, all through two passes of the tune: nine
// ticks in ten stand at least 6 dB over it, a falling piece's, a held
// drop's and the initials cursor's.
TEST_F(SoundMix, TheTickStandsClearOfTheTuneInItsFirst100Ms) {
    for (const TickRun& t : TICK_RUNS) {
        const std::vector<double> over = ticks_over_tune(t.tune, t.every);
        EXPECT_GE(percentile(over, 0.1), 6.0) << t.what << ": the median tick stands "
                                              << percentile(over, 0.5) << " dB over the tune";
    }
}

// A game's busiest sound over two passes of its tune, and the initials
// entry's over its own, and the end of a game wherever it comes: nothing
// comes within half a dB of full scale.
TEST_F(SoundMix, TheBusiestMomentsStayUnderFullScale) {
    for (BusySound& b : busiest_sounds()) {
        const std::vector<int16_t> sound = render_mix(b.tune, b.length, b.starts);
        EXPECT_EQ(full_scale_samples(sound), 0) << b.what;
        EXPECT_LE(peak_dbfs(sound), -0.5) << b.what;
    }
    for (double at = 3.0; at < 45.0; at += 3.7) {
        const std::vector<int16_t> sound = render_game_end(at);
        EXPECT_EQ(full_scale_samples(sound), 0) << "a game ended " << at << " s in";
        EXPECT_LE(peak_dbfs(sound), -0.5) << "a game ended " << at << " s in";
    }
}

// The tick and the lock are short and play under every tune of a game or
// the initials entry: between 1 and 5 kHz they must stand well clear of
// what the music puts there most of the time.
TEST_F(SoundMix, TickAndLockCutThroughInTheUpperMiddle) {
    for (const Tune& t : {TUNES[1], TUNES[2]}) {
        const std::vector<double> music = window_peaks(upper_middle(centre(render_tune(t.id))));
        const double busy = percentile(music, 0.95);
        for (ResourceId e : {RES_SAMPLE_FALL, RES_SAMPLE_LOCK}) {
            const double effect = peak_db(upper_middle(centre(render_effect(e))));
            EXPECT_GE(effect, busy + 6.0)
                << (e == RES_SAMPLE_FALL ? "the tick" : "the lock") << " over the " << t.name
                << " tune: " << effect << " dBFS against " << busy << " dBFS";
        }
    }
}

} // namespace
