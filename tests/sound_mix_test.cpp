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

// Two whole passes of every tune, the seam between them too: from -20 to
// -17 dBFS RMS, where other games and players sit, and no sample at full
// scale.
TEST_F(SoundMix, TunesSitFromMinus20ToMinus17DbfsOverWholeLoops) {
    for (const Tune& t : TUNES) {
        const std::vector<int16_t> music = render_tune(t.id);
        ASSERT_GT(music.size(), size_t(SYNTH_RATE * 40)) << t.name;
        const double rms = db_power(power(music, 0, long(music.size() / 2)));
        EXPECT_GE(rms, -20.0) << t.name << " tune, RMS in dBFS";
        EXPECT_LE(rms, -17.0) << t.name << " tune, RMS in dBFS";
        EXPECT_EQ(full_scale_samples(music), 0) << t.name;
    }
}

// Each effect's first 100 ms against the music in the second around it, at
// every moment of two passes of the tune it plays over: the rewards (the
// lock, the burn) stand at least 6 dB over it every time, the tick, which
// comes with every row, is heard without drowning the rest: nine in ten
// from 1 to 4 dB.
TEST_F(SoundMix, EachEffectStandsItsOwnDistanceOverTheMusic) {
    for (const EffectRun& e : EFFECT_RUNS) {
        const std::vector<double> over = effect_over_tune(e.tune, e.effect, e.every);
        ASSERT_GT(over.size(), size_t(30)) << e.what;
        if (e.effect == RES_SAMPLE_FALL) {
            EXPECT_GE(percentile(over, 0.1), 1.0)
                << e.what << " (median " << percentile(over, 0.5) << " dB)";
            EXPECT_LE(percentile(over, 0.9), 4.0)
                << e.what << " (median " << percentile(over, 0.5) << " dB)";
        } else {
            EXPECT_GE(percentile(over, 0.0), 6.0)
                << e.what << " (median " << percentile(over, 0.5) << " dB)";
        }
    }
    // The game-over sample comes as the game tune stops: over its level.
    EXPECT_GE(game_over_over_game_tune(), 6.0);
}

// A game's busiest sound over two passes of its tune, and the initials
// entry's over its own, the end of a game wherever it comes, and every
// sample at once at moments of every tune: nothing goes over -1 dBFS.
TEST_F(SoundMix, NothingGoesOverMinus1Dbfs) {
    for (BusySound& b : busiest_sounds()) {
        const std::vector<int16_t> sound = render_mix(b.tune, b.length, b.starts);
        EXPECT_LE(peak_dbfs(sound), -1.0) << b.what;
    }
    for (double at = 3.0; at < 45.0; at += 3.7)
        EXPECT_LE(peak_dbfs(render_game_end(at)), -1.0) << "a game ended " << at << " s in";
    for (const Tune& t : TUNES)
        for (double at = 2.0; at < 40.0; at += 2.9)
            EXPECT_LE(peak_dbfs(render_pile_up(t.id, at)), -1.0)
                << "every sample at once " << at << " s into the " << t.name << " tune";
}

// The game-over sample is sound from its first frame (it used to open on
// 50 ms of zeros), and centred on zero all through: a quarter of a second
// at a time its mean stays within 1% of full scale (its pulse waves used to
// hold it at -3 to -8%).
TEST_F(SoundMix, TheGameOverSampleStartsAtOnceAndIsCentred) {
    const SAMPLE* s = static_cast<const SAMPLE*>(resource(RES_SAMPLE_GAME_OVER));
    ASSERT_TRUE(s && s->bits == 16 && !s->stereo);
    const uint16_t* v = static_cast<const uint16_t*>(s->data);
    const long n = long(s->len), ms = long(s->freq) / 1000;
    long first = 0;
    while (first < n && v[first] == 0x8000) ++first; // the library keeps 16 bits unsigned
    EXPECT_LE(first, ms) << "frames of silence at the start";
    const long window = long(s->freq) / 4;
    for (long at = 0; at + window <= n; at += window) {
        double sum = 0;
        for (long i = at; i < at + window; ++i) sum += (int(v[i]) - 0x8000) / 32768.0;
        EXPECT_LE(std::abs(sum / double(window)), 0.01) << "from " << at / ms << " ms";
    }
}

// Between 1 and 5 kHz, over what the music puts there most of the time: the
// lock and the burn (the lock also under the initials tune) stand well
// clear of it, the tick, short and the quietest, still over it.
TEST_F(SoundMix, EffectsCutThroughInTheUpperMiddle) {
    const struct {
        const char* what;
        ResourceId effect;
        const Tune& tune;
        double over; // dB over the music's 95th percentile there, at least
    } cases[] = {
        {"the tick", RES_SAMPLE_FALL, TUNES[1], 1.0}, {"the tick", RES_SAMPLE_FALL, TUNES[2], 1.0},
        {"the lock", RES_SAMPLE_LOCK, TUNES[1], 6.0}, {"the lock", RES_SAMPLE_LOCK, TUNES[2], 6.0},
        {"the burn", RES_SAMPLE_BURN, TUNES[1], 6.0},
    };
    for (const auto& c : cases) {
        const double busy =
            percentile(window_peaks(upper_middle(centre(render_tune(c.tune.id)))), 0.95);
        const double effect = peak_db(upper_middle(centre(render_effect(c.effect))));
        EXPECT_GE(effect, busy + c.over)
            << c.what << " over the " << c.tune.name << " tune: " << effect << " dBFS against "
            << busy << " dBFS";
    }
}

} // namespace
