// The mix as the player hears it: the built tunes through the library's own
// software synth and the built samples through its mixer, at the volume the
// game plays them, pulled from a headless sound card. The tunes never clip
// and stay under the effects; the effects are loud and cut through.
#include "shell/resources.h"
#include "tests/support/support.h"
#include "tests/support/synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// How the game starts every sample.
constexpr int SAMPLE_VOLUME = 200, SAMPLE_PAN = 128, SAMPLE_FREQUENCY = 1000;

constexpr int WINDOW = SYNTH_RATE / 20; // 50 ms, in frames

double db(double fraction) { return 20.0 * std::log10(std::max(fraction, 1e-9)); }

// Per frame, the louder of the two channels, as a fraction of full scale:
// what comes nearest to clipping.
std::vector<double> louder_channel(const std::vector<int16_t>& stereo) {
    std::vector<double> out(stereo.size() / 2);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = std::max(std::abs(stereo[2 * i] / 32768.0), std::abs(stereo[2 * i + 1] / 32768.0));
    return out;
}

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
double percentile(const std::vector<double>& sorted, double p) {
    return sorted[std::min(sorted.size() - 1, size_t(p * double(sorted.size())))];
}
double peak_db(const std::vector<double>& x) {
    double m = 0;
    for (double v : x) m = std::max(m, std::abs(v));
    return db(m);
}

long full_scale_samples(const std::vector<int16_t>& stereo) {
    return std::count_if(stereo.begin(), stereo.end(),
                         [](int16_t v) { return v == 32767 || v == -32768; });
}

struct Tune {
    const char* name;
    ResourceId id;
};
const Tune TUNES[] = {
    {"title", RES_TITLE_MUSIC}, {"game", RES_GAME_MUSIC}, {"initials", RES_HISCORE_MUSIC}};

struct Effect {
    const char* name;
    ResourceId id;
};
const Effect EFFECTS[] = {{"fall tick", RES_SAMPLE_FALL},
                          {"lock", RES_SAMPLE_LOCK},
                          {"burn", RES_SAMPLE_BURN},
                          {"game over", RES_SAMPLE_GAME_OVER}};

SAMPLE* sample_of(ResourceId id) { return static_cast<SAMPLE*>(resource(id)); }
MIDI* tune_of(ResourceId id) { return static_cast<MIDI*>(resource(id)); }

// Two whole passes of the tune and a little of the third, so the loop's
// seam is heard too.
std::vector<int16_t> render_tune(ResourceId id) {
    const double seconds = 2.0 * get_midi_length(tune_of(id)) + 3.0;
    std::vector<int16_t> out;
    play_midi(tune_of(id), TRUE);
    synth_render(seconds, out);
    synth_quiet();
    return out;
}

std::vector<int16_t> render_effect(ResourceId id) {
    std::vector<int16_t> out;
    play_sample(sample_of(id), SAMPLE_VOLUME, SAMPLE_PAN, SAMPLE_FREQUENCY, FALSE);
    synth_render(2.5, out);
    synth_quiet();
    return out;
}

class SoundMix : public ::testing::Test {
protected:
    void SetUp() override {
        start_headless_game();
        ASSERT_TRUE(synth_start(ZERU_PATCHES)) << allegro_error;
    }
};

TEST_F(SoundMix, SamplesAreNormalisedNearFullScale) {
    for (const Effect& e : EFFECTS) {
        const SAMPLE* s = sample_of(e.id);
        ASSERT_EQ(s->bits, 16) << e.name;
        const uint16_t* data = static_cast<const uint16_t*>(s->data);
        int peak = 0;
        for (unsigned long i = 0; i < s->len * (s->stereo ? 2 : 1); ++i)
            peak = std::max(peak, std::abs(int(data[i]) - 32768));
        EXPECT_GE(peak, int(0.9 * 32768)) << e.name << " peaks at " << peak;
        EXPECT_LT(peak, 32767) << e.name << " reaches full scale";
    }
}

// Every tune, two passes and the seam: no sample at full scale, and the
// loudest moment stays under the quietest effect's peak.
TEST_F(SoundMix, TunesNeverClipAndStayUnderTheEffects) {
    double quietest_effect = 0;
    for (const Effect& e : EFFECTS)
        quietest_effect = std::min(quietest_effect, peak_db(louder_channel(render_effect(e.id))));
    // The library plays a centred sample at volume 200 at about 0.39 of its
    // own level: a normalised effect peaks near -8 dBFS.
    EXPECT_GT(quietest_effect, -10.0);

    for (const Tune& t : TUNES) {
        const std::vector<int16_t> music = render_tune(t.id);
        ASSERT_GT(music.size(), size_t(SYNTH_RATE * 20)) << t.name;
        EXPECT_EQ(full_scale_samples(music), 0) << t.name;
        const std::vector<double> peaks = window_peaks(louder_channel(music));
        const double median = percentile(peaks, 0.5), loudest = peaks.back();
        EXPECT_GT(median, -30.0) << t.name << " is all but silent";
        EXPECT_LE(loudest, quietest_effect - 3.0) << t.name << ": its loudest moment";
        EXPECT_LE(median, quietest_effect - 9.0) << t.name << ": its usual level";
    }
}

// The tick and the lock are short and play under every tune of a game or
// the initials entry: between 1 and 5 kHz they must stand well clear of
// what the music puts there most of the time.
TEST_F(SoundMix, TickAndLockCutThroughInTheUpperMiddle) {
    for (const Tune& t : {TUNES[1], TUNES[2]}) {
        const std::vector<double> music = window_peaks(upper_middle(centre(render_tune(t.id))));
        const double busy = percentile(music, 0.95);
        for (const Effect& e : {EFFECTS[0], EFFECTS[1]}) {
            const double effect = peak_db(upper_middle(centre(render_effect(e.id))));
            EXPECT_GE(effect, busy + 6.0) << e.name << " over the " << t.name << " tune: " << effect
                                          << " dBFS against " << busy << " dBFS";
        }
    }
}

} // namespace
