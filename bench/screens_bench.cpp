// The cost of one frame of each screen without its wait and without showing
// it: the game's own work per frame, on the headless platform. Prints one
// line per screen: "<screen> <mean ms> <frames>".
#include "shell/random.h"
#include "front/hiscores.h"
#include "front/instructions.h"
#include "front/title.h"
#include "game/pit.h"
#include "game/play.h"
#include "platform/frame_clock.h"
#include "platform/headless.h"
#include "platform/scancodes.h"
#include "present/effects.h"
#include "present/frame.h"
#include "present/stars.h"
#include "shell/cycle.h"
#include "shell/resources.h"
#include "shell/settings.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <unistd.h>

namespace {

constexpr int WARM_UP = 100; // frames before measuring (the title's glow builds up)
constexpr int MEASURED = 700;

double headless_present_ms = 0;

struct Window {
    int64_t start = 0, end = 0;
    int frames = 0;
};

// Runs `screen` with a hook that measures frames WARM_UP..WARM_UP+MEASURED,
// calls `drive` every frame, and `leave` once measured.
Window measure(const std::function<void()>& screen, const std::function<void(int)>& drive,
               const std::function<void()>& leave) {
    Window w;
    headless_reset();
    headless_on_frame([&](int frame) {
        if (frame == 0) return;
        if (frame == WARM_UP) w.start = monotonic_now_ns();
        if (frame == WARM_UP + MEASURED) {
            w.end = monotonic_now_ns();
            w.frames = MEASURED;
            leave();
        }
        if (frame < WARM_UP + MEASURED) drive(frame);
    });
    screen();
    headless_on_frame(nullptr);
    headless_release_all();
    return w;
}

void report(const char* name, const Window& w) {
    const double ms = (w.end - w.start) / 1e6 / w.frames - headless_present_ms;
    std::printf("%s %.4f %d\n", name, ms, w.frames);
}

void nothing(int) {}

} // namespace

int main() {
    headless_start();
    load_resources(ZERU_DATAFILE);
    create_screen_bitmaps();
    game_srand(1);
    char dir[] = "/tmp/zerurada-bench-XXXXXX";
    if (!mkdtemp(dir) || chdir(dir) != 0) return 1;

    // What the double's own present costs (it copies the frame), to take off.
    {
        const int n = 5000;
        const int64_t t0 = monotonic_now_ns();
        for (int i = 0; i < n; ++i) present_frame();
        headless_present_ms = (monotonic_now_ns() - t0) / 1e6 / n;
        std::printf("headless-present %.4f %d\n", headless_present_ms, n);
    }

    report("title", measure(title_screen, nothing, [] { headless_tap(SCAN_ESC); }));

    {
        // Games with the starfield: drop held, a random move or turn now and
        // then, until the pit overflows; as many games as make 2000 frames.
        settings.motion_sickness = 1;
        Window w;
        while (w.frames < 2000) {
            prepare_game();
            headless_reset();
            headless_on_frame([](int frame) {
                headless_press(game_keys.key_drop);
                const int keys[] = {game_keys.key_left, game_keys.key_right,
                                    game_keys.key_rotate_up};
                const int k = keys[(frame / 7) % 3];
                if (frame % 7 == 0) headless_press(k);
                if (frame % 7 == 3) headless_release(k);
            });
            const int64_t t0 = monotonic_now_ns();
            play_game();
            w.end += monotonic_now_ns() - t0;
            w.frames += headless_frames();
            headless_on_frame(nullptr);
            headless_release_all();
        }
        report("play", w);
    }

    report("pause", measure(
                        [] {
                            prepare_game();
                            pause_game();
                        },
                        nothing, [] { headless_tap(game_keys.key_pause); }));

    {
        // The game-over effect lasts 150 frames: measure all of them.
        prepare_game();
        headless_reset();
        const int64_t t0 = monotonic_now_ns();
        show_game_over();
        Window w{t0, monotonic_now_ns(), headless_frames()};
        report("game-over", w);
    }

    report("initials", measure(
                           [] {
                               reset_high_scores();
                               score = 1000;
                               enter_high_score();
                           },
                           nothing,
                           [] {
                               headless_tap(SCAN_LEFT); // to ">"
                               headless_tap(SCAN_SPACE);
                           }));

    report("instructions", measure(
                               show_instructions, [](int) { headless_press(SCAN_DOWN); },
                               [] { headless_tap(SCAN_SPACE); }));
    return 0;
}
