// The cost of showing a frame in a real window (without the wait), at 1x and
// 3x, and the pacing over 700 frames. Needs an X display (run under Xvfb).
#include "platform/frame_clock.h"
#include "platform/platform.h"

#include <allegro.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

BITMAP* busy_frame() {
    BITMAP* b = create_bitmap_ex(8, 320, 200);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) putpixel(b, x, y, (x * 7 + y * 3) & 255);
    return b;
}

} // namespace

int main(int argc, char** argv) {
    const char* scale = argc > 1 ? argv[1] : "3";
    setenv("ZERURADA_SCALE", scale, 1);
    if (platform_init() != 0 || platform_open_display() != 0) {
        std::fprintf(stderr, "%s\n", platform_error());
        return 1;
    }
    PALETTE pal;
    for (int i = 0; i < 256; ++i)
        pal[i] = RGB{uint8_t(i % 64), uint8_t((i / 4) % 64), uint8_t(63 - i % 64), 0};
    platform_set_palette(pal);
    BITMAP* frame = busy_frame();

    // Cost of one show, without its wait: frames that change all over (the
    // title's melt) and frames that change in a few thousand pixels (a game).
    BITMAP* other = busy_frame();
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) putpixel(other, x, y, (x * 5 + y * 11 + 1) & 255);
    const int shows = 700;
    for (int sparse = 0; sparse < 2; ++sparse) {
        std::vector<double> cost;
        for (int i = 0; i < shows; ++i) {
            BITMAP* f = frame;
            if (sparse) {
                for (int k = 0; k < 3000; ++k)
                    putpixel(frame, rand() % 320, rand() % 200, rand() & 255);
            } else if (i % 2) {
                f = other;
            }
            const int64_t t0 = monotonic_now_ns();
            platform_show(f);
            cost.push_back((monotonic_now_ns() - t0) / 1e6);
        }
        std::sort(cost.begin(), cost.end());
        double mean = 0;
        for (double c : cost) mean += c;
        mean /= cost.size();
        std::printf("scale %sx: show (%s) mean %.3f ms, median %.3f ms, p99 %.3f ms\n", scale,
                    sparse ? "3000 pixels change" : "every pixel changes", mean,
                    cost[cost.size() / 2], cost[cost.size() * 99 / 100]);
    }

    // Pacing: the period of each of 700 presented frames.
    std::vector<double> period;
    int64_t last = monotonic_now_ns();
    platform_present(frame);
    last = monotonic_now_ns();
    for (int i = 0; i < 700; ++i) {
        platform_present(frame);
        const int64_t now = monotonic_now_ns();
        period.push_back((now - last) / 1e6);
        last = now;
    }
    double sum = 0;
    std::vector<double> deviation;
    for (double p : period) {
        sum += p;
        deviation.push_back(std::fabs(p - 1000.0 / 70));
    }
    std::sort(deviation.begin(), deviation.end());
    std::printf("scale %sx: pacing mean period %.3f ms (target %.3f), p99 deviation %.3f ms\n",
                scale, sum / period.size(), 1000.0 / 70, deviation[deviation.size() * 99 / 100]);
    platform_shutdown();
    return 0;
}
