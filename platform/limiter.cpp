#include "platform/limiter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Per frame, towards 1: a time constant of about 80 ms at 44.1 kHz.
constexpr float RELEASE = 1.0f / 3500.0f;
constexpr double CEILING = LIMITER_CEILING * 32768.0;

void start(Limiter& l) {
    l.held.fill(0);
    l.allowed.fill(1.0f);
    l.smoothed.fill(1.0f);
    l.smoothed_sum = LIMITER_AHEAD;
    l.released = l.least = 1.0f;
    l.at = l.smoothed_at = l.least_at = 0;
    l.started = true;
}

// The gain recovering towards 1, a frame on, never above what the frames
// held allow. Within a float's step of 1 the step no longer moves it: there
// it is 1 again (0.0001 under it would hold the whole mix that much lower
// for good, and keep every chunk on the long way below).
inline float release(float released, float least) {
    const float next = std::min(least, released + (1.0f - released) * RELEASE);
    return next == released && least == 1.0f ? 1.0f : next;
}

// Whether the chunk changes nothing but the frames held: nothing held or
// coming is over the ceiling and the gain is all the way back. Most chunks
// of the music alone: they are only delayed and multiplied.
bool at_rest(const Limiter& l, const uint16_t* stereo, int frames, int bias) {
    if (l.least != 1.0f || l.released != 1.0f || l.smoothed_sum != LIMITER_AHEAD) return false;
    for (float s : l.smoothed)
        if (s != 1.0f) return false;
    const int32_t quiet = int32_t(CEILING / LIMITER_GAIN); // floor: loudest * GAIN <= CEILING
    for (int i = 0; i < 2 * frames; ++i) {
        const int32_t v = bias ? int32_t(stereo[i]) - bias : int32_t(int16_t(stereo[i]));
        if (std::abs(v) > quiet) return false;
    }
    return true;
}

} // namespace

// The gain applied to a frame is the mean of the released gains of the
// LIMITER_AHEAD frames after it, each of which is no more than the least
// any frame up to LIMITER_AHEAD before it allows: so the frame's own
// allowance is never passed, and the gain moves over LIMITER_AHEAD frames
// instead of jumping (a jump is a click).
void limit_chunk(Limiter& l, uint16_t* stereo, int frames, bool is_signed) {
    if (!l.started) start(l);
    const int bias = is_signed ? 0 : 0x8000;
    constexpr int SLOTS = LIMITER_AHEAD + 1;
    if (at_rest(l, stereo, frames, bias)) {
        // What the frame by frame way below gives at a gain of LIMITER_GAIN
        // under the ceiling, to the bit.
        for (int i = 0; i < frames; ++i) {
            for (int c = 0; c < 2; ++c)
                l.held[2 * l.at + c] =
                    int32_t(is_signed ? int16_t(stereo[2 * i + c]) : stereo[2 * i + c] - bias);
            l.least_at = l.at;
            l.at = l.at + 1 == SLOTS ? 0 : l.at + 1;
            for (int c = 0; c < 2; ++c)
                stereo[2 * i + c] = uint16_t(l.held[2 * l.at + c] * LIMITER_GAIN + bias);
        }
        l.smoothed_at = int((l.smoothed_at + frames) % LIMITER_AHEAD);
        return;
    }
    for (int i = 0; i < frames; ++i) {
        int32_t in[2];
        for (int c = 0; c < 2; ++c)
            in[c] = int32_t(is_signed ? int16_t(stereo[2 * i + c]) : stereo[2 * i + c] - bias);
        const double loudest = double(std::max(std::abs(in[0]), std::abs(in[1]))) * LIMITER_GAIN;
        l.held[2 * l.at] = in[0];
        l.held[2 * l.at + 1] = in[1];
        const float allowed = loudest > CEILING ? float(CEILING / loudest) : 1.0f;
        l.allowed[l.at] = allowed;
        // The least allowance held, looked for again only when it leaves.
        if (allowed <= l.least) {
            l.least = allowed;
            l.least_at = l.at;
        } else if (l.least_at == l.at) {
            l.least_at = 0;
            for (int k = 1; k < SLOTS; ++k)
                if (l.allowed[k] < l.allowed[l.least_at]) l.least_at = k;
            l.least = l.allowed[l.least_at];
        }
        l.at = (l.at + 1) % SLOTS;
        // The next slot holds the frame LIMITER_AHEAD back: out it goes.
        const int32_t out_l = l.held[2 * l.at], out_r = l.held[2 * l.at + 1];
        l.released = release(l.released, l.least);
        l.smoothed_sum += l.released - l.smoothed[l.smoothed_at];
        l.smoothed[l.smoothed_at] = l.released;
        l.smoothed_at = (l.smoothed_at + 1) % LIMITER_AHEAD;
        if (l.smoothed_at == 0) { // the running sum's rounding, wiped once a round
            l.smoothed_sum = 0;
            for (float s : l.smoothed) l.smoothed_sum += s;
        }
        const double gain = LIMITER_GAIN * std::min(1.0, l.smoothed_sum / LIMITER_AHEAD);
        for (int c = 0; c < 2; ++c) {
            const double v = std::clamp(double(c ? out_r : out_l) * gain, -CEILING, CEILING);
            stereo[2 * i + c] = uint16_t(int32_t(std::lrint(v)) + bias);
        }
    }
}
