// The limiter between the mixer and the card: under its ceiling it only
// brings the mixer's quarter level back up (a little late), and however
// loud what comes in, nothing goes out over -1 dBFS, the gain moving
// smoothly and coming back once the loud part has passed.
#include "platform/limiter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

constexpr int RATE = 44100;

// Stereo frames in, as the mixer writes them signed; left and right differ.
std::vector<uint16_t> signal(long frames, double (*f)(long i, int channel)) {
    std::vector<uint16_t> s(2 * size_t(frames));
    for (long i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c) {
            const double v = std::clamp(f(i, c), -1.0, 32767.0 / 32768.0);
            s[2 * size_t(i) + size_t(c)] = uint16_t(int16_t(std::lrint(v * 32768.0)));
        }
    return s;
}

std::vector<uint16_t> limited(std::vector<uint16_t> s, int chunk = 512, bool is_signed = true) {
    Limiter l;
    const int frames = int(s.size() / 2);
    for (int at = 0; at < frames; at += chunk)
        limit_chunk(l, s.data() + 2 * at, std::min(chunk, frames - at), is_signed);
    return s;
}

int16_t at(const std::vector<uint16_t>& s, long frame, int channel) {
    return int16_t(s[2 * size_t(frame) + size_t(channel)]);
}

double sine(long i, int c) { return 0.2 * std::sin(2 * M_PI * (440 + 110 * c) * i / RATE); }
// Loud enough for the mixer's quarter level to pass full scale four times over.
double loud_square(long i, int) { return (i / 50) % 2 ? 0.9 : -0.9; }
double spike(long i, int c) { return i == 3000 + c ? 1.0 : 0.01 * std::sin(i * 0.05); }
double burst(long i, int c) {
    return (i >= 10000 && i < 14000 ? 0.95 : 0.05) * std::sin(i * 0.07 + c);
}
// Noise that grows from nothing to full scale.
double swell(long i, int c) {
    const double r = std::sin(double(i) * 12.9898 + c * 78.233) * 43758.5453;
    return (r - std::floor(r) - 0.5) * 2.0 * double(i) / (3.0 * RATE);
}

TEST(Limiter, UnderTheCeilingTheMixIsOnlyBroughtBackUp) {
    const long n = RATE;
    const std::vector<uint16_t> in = signal(n, sine);
    const std::vector<uint16_t> out = limited(in);
    for (long i = 0; i < LIMITER_AHEAD; ++i) ASSERT_EQ(at(out, i, 0), 0) << i;
    for (long i = LIMITER_AHEAD; i < n; ++i)
        for (int c = 0; c < 2; ++c)
            ASSERT_EQ(at(out, i, c), LIMITER_GAIN * at(in, i - LIMITER_AHEAD, c)) << i;
}

TEST(Limiter, NothingGoesOverMinus1DbfsHoweverLoud) {
    const struct {
        const char* what;
        double (*f)(long, int);
    } cases[] = {
        {"a square at 0.9 of full scale", loud_square},
        {"a single full-scale frame in quiet", spike},
        {"a loud burst in a quiet sine", burst},
        {"noise swelling to full scale", swell},
    };
    const int ceiling = int(std::pow(10.0, -1.0 / 20) * 32768.0);
    for (const auto& c : cases) {
        const std::vector<uint16_t> out = limited(signal(3 * RATE, c.f));
        int loudest = 0;
        for (uint16_t v : out) loudest = std::max(loudest, std::abs(int(int16_t(v))));
        EXPECT_LE(loudest, ceiling) << c.what;
        EXPECT_GT(loudest, ceiling * 9 / 10) << c.what << ": held down too far";
    }
}

// The gain applied is what came out over LIMITER_GAIN times what went in:
// it moves by no more than 1/LIMITER_AHEAD of its range a frame (no step,
// no click) and is back within 1% of the full gain half a second after
// the burst.
TEST(Limiter, TheGainMovesSmoothlyAndComesBack) {
    const std::vector<uint16_t> in = signal(2 * RATE, burst);
    const std::vector<uint16_t> out = limited(in);
    double last = 1.0, least = 1.0;
    long last_at = LIMITER_AHEAD;
    for (long i = LIMITER_AHEAD; i < 2 * RATE; ++i) {
        const int v = at(in, i - LIMITER_AHEAD, 0);
        if (std::abs(v) < 1000) continue; // too small to tell the gain from rounding
        const double gain = double(at(out, i, 0)) / (LIMITER_GAIN * double(v));
        least = std::min(least, gain);
        EXPECT_LE(std::abs(gain - last), 1.01 * double(i - last_at) / LIMITER_AHEAD)
            << "frame " << i;
        last = gain;
        last_at = i;
        if (i > 14000 + LIMITER_AHEAD + RATE / 2) { ASSERT_GT(gain, 0.99) << "frame " << i; }
    }
    EXPECT_LT(least, 0.3); // the burst was limited at all
}

// A second burst once the gain has come all the way back from the first.
double two_bursts(long i, int c) {
    const bool loud = (i >= 10000 && i < 14000) || (i >= 4 * RATE && i < 4 * RATE + 4000);
    return (loud ? 0.95 : 0.05) * std::sin(i * 0.07 + c);
}

// The chunks the output happens to mix in change nothing, and an unsigned
// card gets the same sound as a signed one: a chunk the limiter has nothing
// to do in (quiet, the gain back) goes a shorter way, to the same output.
TEST(Limiter, ChunksAndSignednessChangeNothing) {
    const struct {
        const char* what;
        double (*f)(long, int);
        long frames;
    } cases[] = {{"a burst", burst, RATE},
                 {"two bursts, seconds between them", two_bursts, 5 * RATE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint16_t> in = signal(c.frames, c.f);
        const std::vector<uint16_t> whole = limited(in, int(c.frames));
        EXPECT_EQ(limited(in, 512), whole);
        EXPECT_EQ(limited(in, 37), whole);
        std::vector<uint16_t> flipped = in;
        for (uint16_t& v : flipped) v ^= 0x8000;
        std::vector<uint16_t> back = limited(flipped, 512, false);
        for (uint16_t& v : back) v ^= 0x8000;
        EXPECT_EQ(back, whole);
    }
}

} // namespace
