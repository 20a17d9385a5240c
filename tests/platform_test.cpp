// The platform's own logic: frame clock, window size, scaling, key table.
#include "platform/display_options.h"
#include "platform/frame_clock.h"
#include "platform/keymap.h"
#include "platform/scale.h"
#include "platform/headless.h"
#include "front/redefine.h"

#include <gtest/gtest.h>

#include <allegro.h>
#include <SDL_scancode.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int64_t PERIOD = NS_PER_SECOND / FRAMES_PER_SECOND; // 14285714 ns

TEST(FrameClock, DeadlinesKeepTheRemainderOfOneSeventieth) {
    FrameClock clock;
    int64_t now = 5'000'000'000;
    int64_t deadline = 0;
    for (int i = 0; i < 70; ++i) {
        deadline = frame_clock_next(clock, now);
        now = deadline; // a frame that takes no time
    }
    EXPECT_EQ(deadline, 5'000'000'000 + NS_PER_SECOND); // exactly one second, no drift
    EXPECT_EQ(frame_deadline(clock, 1) - frame_deadline(clock, 0), PERIOD);
}

// A frame up to four periods late is caught up on the clock's own grid, with
// no sleep; later than that the clock starts afresh from now instead of
// running a burst of frames.
TEST(FrameClock, ALateFrameIsCaughtUpUpToTheResyncThreshold) {
    const int64_t threshold = RESYNC_FRAMES * NS_PER_SECOND / FRAMES_PER_SECOND; // 57142857
    struct Case {
        const char* name;
        int64_t late; // past the deadline of the frame
        bool resync;
    };
    const Case cases[] = {
        {"on time", 0, false},
        {"two periods late", 2 * PERIOD, false},
        {"a nanosecond short of the threshold", threshold - 1, false},
        {"exactly at the threshold", threshold, false},
        {"a nanosecond past it", threshold + 1, true},
        {"a stall of 70 frames", NS_PER_SECOND, true},
    };
    const int64_t start = 1'000'000'000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameClock clock;
        frame_clock_next(clock, start); // frame 1's deadline
        const int64_t due = frame_deadline(clock, 2);
        const int64_t now = due + c.late;
        const int64_t deadline = frame_clock_next(clock, now);
        if (!c.resync) {
            EXPECT_EQ(deadline, due); // due already: no sleep
            EXPECT_EQ(clock.start_ns, start);
            EXPECT_EQ(frame_clock_next(clock, now), frame_deadline(clock, 3));
            continue;
        }
        EXPECT_EQ(deadline, now);
        // From then on one period a frame again, from the stall's end.
        EXPECT_EQ(frame_clock_next(clock, now + 1000), now + PERIOD);
    }
}

// The one sleep the frames and the background thread share: a signal does
// not cut it short, and a time the clock refuses ends it at once instead of
// trying again for ever.
void no_op(int) {}

TEST(FrameClock, TheSleepOutlastsASignal) {
    struct sigaction quiet = {}, old = {};
    quiet.sa_handler = no_op; // no SA_RESTART: the sleep sees EINTR
    sigaction(SIGUSR2, &quiet, &old);
    const int64_t start = monotonic_now_ns();
    std::atomic<bool> asleep{false};
    std::thread sleeper([&] {
        asleep = true;
        sleep_until_ns(start + 200'000'000);
    });
    while (!asleep) {}
    sleep_until_ns(start + 50'000'000);
    pthread_kill(sleeper.native_handle(), SIGUSR2);
    sleeper.join();
    EXPECT_GE(monotonic_now_ns() - start, 200'000'000);
    sigaction(SIGUSR2, &old, nullptr);
}

TEST(FrameClock, TheSleepEndsOnATimeTheClockRefuses) {
    std::atomic<bool> back{false};
    std::thread sleeper([&] {
        sleep_until_ns(-1); // a negative part of a second: EINVAL
        back = true;
    });
    const int64_t until = monotonic_now_ns() + 2 * NS_PER_SECOND;
    while (!back && monotonic_now_ns() < until) sleep_until_ns(monotonic_now_ns() + 1'000'000);
    if (!back) {
        sleeper.detach();
        FAIL() << "the sleep retries for ever";
    }
    sleeper.join();
}

TEST(DisplayOptions, ValuesAndTheirErrors) {
    struct Case {
        const char* scale;
        const char* fullscreen;
        const char* aspect;
        bool ok;
        int want_scale;
        bool want_fullscreen;
        bool want_four_three;
        const char* message_names;
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, true, 0, false, false, ""},
        {"", "", "", true, 0, false, false, ""},
        {"4", nullptr, nullptr, true, 4, false, false, ""},
        {"1", "1", nullptr, true, 1, true, false, ""},
        {"16", "0", nullptr, true, 16, false, false, ""},
        {" 3", nullptr, nullptr, true, 3, false, false, ""}, // blanks on either side alike
        {"3 ", nullptr, nullptr, true, 3, false, false, ""},
        {"\t5\n", nullptr, nullptr, true, 5, false, false, ""},
        {" ", nullptr, nullptr, false, 0, false, false, "ZERURADA_SCALE"},
        {"3 3", nullptr, nullptr, false, 0, false, false, "ZERURADA_SCALE"},
        {"0", nullptr, nullptr, false, 0, false, false, "ZERURADA_SCALE"},
        {"17", nullptr, nullptr, false, 0, false, false, "ZERURADA_SCALE"},
        {"3x", nullptr, nullptr, false, 0, false, false, "ZERURADA_SCALE"},
        {"-2", nullptr, nullptr, false, 0, false, false, "ZERURADA_SCALE"},
        {nullptr, "yes", nullptr, false, 0, false, false, "ZERURADA_FULLSCREEN"},
        {nullptr, "2", nullptr, false, 0, false, false, "ZERURADA_FULLSCREEN"},
        {nullptr, nullptr, "4:3", true, 0, false, true, ""},
        {"2", "1", "4:3", true, 2, true, true, ""},
        {nullptr, nullptr, " 4:3\n", true, 0, false, true, ""},
        {nullptr, nullptr, "16:10", true, 0, false, false, ""}, // square pixels, the default
        {nullptr, nullptr, "4/3", false, 0, false, false, "ZERURADA_ASPECT"},
        {nullptr, nullptr, "4:3:1", false, 0, false, false, "ZERURADA_ASPECT"},
        {nullptr, nullptr, "1", false, 0, false, false, "ZERURADA_ASPECT"},
        {nullptr, nullptr, " ", false, 0, false, false, "ZERURADA_ASPECT"},
    };
    for (const Case& c : cases) {
        DisplayOptions o;
        std::string message;
        const bool ok = read_display_options(c.scale, c.fullscreen, c.aspect, o, message);
        const std::string what = std::string(c.scale ? c.scale : "-") + " " +
                                 (c.fullscreen ? c.fullscreen : "-") + " " +
                                 (c.aspect ? c.aspect : "-");
        EXPECT_EQ(ok, c.ok) << what;
        if (ok) {
            EXPECT_EQ(o.scale, c.want_scale) << what;
            EXPECT_EQ(o.fullscreen, c.want_fullscreen) << what;
            EXPECT_EQ(o.four_three, c.want_four_three) << what;
        } else {
            EXPECT_NE(message.find(c.message_names), std::string::npos) << message;
            EXPECT_EQ(message.find('\n'), std::string::npos);
        }
    }
}

TEST(DisplayOptions, TheWindowIsTheLargestMultipleThatFitsWithRoomToSpare) {
    EXPECT_EQ(window_scale_for_desktop(1920, 1080), 4); // 1280 x 800
    EXPECT_EQ(window_scale_for_desktop(2560, 1440), 6); // 1920 x 1200
    EXPECT_EQ(window_scale_for_desktop(1366, 768), 3);
    EXPECT_EQ(window_scale_for_desktop(3840, 1080), 4); // two monitors side by side
    EXPECT_EQ(window_scale_for_desktop(800, 600), 2);
    EXPECT_EQ(window_scale_for_desktop(320, 200), 1);
    EXPECT_EQ(window_scale_for_desktop(0, 0), 3); // unknown desktop
    EXPECT_EQ(fullscreen_scale(1920, 1080), 5);
    EXPECT_EQ(fullscreen_scale(1280, 1024), 4);
    // Room for exactly 4 x 320 x 200 (1280 x 800) is 4; a pixel less either way, 3.
    EXPECT_EQ(window_scale_for_desktop(1422, 920), 4);
    EXPECT_EQ(window_scale_for_desktop(1421, 920), 3);
    EXPECT_EQ(window_scale_for_desktop(1422, 919), 3);
    // A screen of exactly 5 x 320 x 200 is filled; a pixel less either way, 4.
    EXPECT_EQ(fullscreen_scale(1600, 1000), 5);
    EXPECT_EQ(fullscreen_scale(1599, 1000), 4);
    EXPECT_EQ(fullscreen_scale(1600, 999), 4);
    // Sixteen times at the most, however large the screen.
    EXPECT_EQ(fullscreen_scale(16 * 320, 16 * 200), 16);
    EXPECT_EQ(fullscreen_scale(17 * 320, 17 * 200), 16);
    EXPECT_EQ(window_scale_for_desktop(20 * 320, 20 * 200), 16);
    // In the 4:3 shape the picture is 240 lines a scale.
    EXPECT_EQ(window_scale_for_desktop(1920, 1080, true), 3); // 960 x 720
    EXPECT_EQ(window_scale_for_desktop(2560, 1440, true), 5); // 1600 x 1200
    EXPECT_EQ(window_scale_for_desktop(1280, 1024, true), 3);
    EXPECT_EQ(window_scale_for_desktop(0, 0, true), 3);
    EXPECT_EQ(window_scale_for_desktop(1422, 1097, true), 4); // room for 1280 x 960 exactly
    EXPECT_EQ(window_scale_for_desktop(1422, 1096, true), 3);
    EXPECT_EQ(fullscreen_scale(1920, 1080, true), 4); // 1280 x 960 centred
    EXPECT_EQ(fullscreen_scale(1280, 1024, true), 4);
    EXPECT_EQ(fullscreen_scale(1600, 1200, true), 5);
    EXPECT_EQ(fullscreen_scale(1600, 1199, true), 4);
    EXPECT_EQ(fullscreen_scale(1599, 1200, true), 4);
    EXPECT_EQ(fullscreen_scale(16 * 320, 16 * 240, true), 16);
}

// A scale asked for is the window's, unless in the 4:3 shape it would not
// fit the screen: then the largest that does, said in one line.
TEST(DisplayOptions, AnAskedFourThreeWindowTooLargeForTheScreenFallsBack) {
    const struct {
        int asked, w, h;
        bool four_three;
        int want;
        const char* says; // null: nothing
    } cases[] = {
        {5, 1920, 1080, true, 4,
         "ZERURADA_SCALE=5 in the 4:3 shape is 1600 x 1200, larger than the "
         "1920 x 1080 screen: the window is 4x, 1280 x 960"},
        {4, 1920, 1080, true, 4, nullptr}, // 1280 x 960 fits
        {5, 1600, 1200, true, 5, nullptr}, // exactly
        {5, 1599, 1200, true, 4, "larger than the 1599 x 1200 screen: the window is 4x"},
        {2, 320, 200, true, 1, "the window is 1x, 320 x 240"}, // nothing fits: 1x still
        {5, 1920, 1080, false, 5, nullptr},                    // square pixels: 1600 x 1000 fits
        {16, 1920, 1080, false, 16, nullptr}, // as asked: only the 4:3 window falls back
        {5, 0, 0, true, 5, nullptr},          // the screen's size unknown
        {0, 1920, 1080, true, 3, nullptr},    // none asked: the desktop's choice
    };
    for (const auto& c : cases) {
        std::string said = "left over";
        const std::string what = std::to_string(c.asked) + " on " + std::to_string(c.w) + " x " +
                                 std::to_string(c.h) + (c.four_three ? " in 4:3" : "");
        EXPECT_EQ(window_scale(c.asked, c.w, c.h, c.four_three, said), c.want) << what;
        if (c.says) {
            EXPECT_NE(said.find(c.says), std::string::npos) << what << ": " << said;
            EXPECT_EQ(said.find('\n'), std::string::npos);
        } else {
            EXPECT_EQ(said, "") << what;
        }
    }
}

TEST(Scale, EachPixelBecomesASquareInTheScreensDepth) {
    headless_start();
    PALETTE pal;
    for (int i = 0; i < 256; ++i) pal[i] = RGB{uint8_t(i % 64), uint8_t((i / 4) % 64), 63, 0};
    BITMAP* src = create_bitmap_ex(8, 320, 200);
    clear_bitmap(src);
    putpixel(src, 0, 0, 7);
    putpixel(src, 319, 199, 200);
    putpixel(src, 100, 50, 63);
    for (int depth : {32, 24, 16, 15}) {
        ScaleTable table;
        scale_table_build(table, pal, depth);
        BITMAP* dst = create_bitmap_ex(depth, 960, 600);
        clear_to_color(dst, makecol_depth(depth, 1, 2, 3));
        scale_frame(src, dst, 3, 0, 0, table);
        for (int dy = 0; dy < 3; ++dy)
            for (int dx = 0; dx < 3; ++dx) {
                EXPECT_EQ(uint32_t(getpixel(dst, dx, dy)), table.colour[7]) << depth;
                EXPECT_EQ(uint32_t(getpixel(dst, 957 + dx, 597 + dy)), table.colour[200]) << depth;
                EXPECT_EQ(uint32_t(getpixel(dst, 300 + dx, 150 + dy)), table.colour[63]) << depth;
            }
        EXPECT_EQ(uint32_t(getpixel(dst, 3, 0)), table.colour[0]) << depth;
        // Full-intensity components come out at full intensity.
        EXPECT_EQ(getb_depth(depth, getpixel(dst, 3, 0)), 255) << depth;
        destroy_bitmap(dst);
    }
    destroy_bitmap(src);
}

// What a frame sends to the display is the band of rows it drew: the rows
// that changed, all of them for a 24-bit screen (which is redrawn whole), none
// when nothing changed. Lines written directly hold what the library's line
// access would have written.
TEST(Scale, TheRowsDrawnAreTheBandThatChanged) {
    headless_start();
    PALETTE pal;
    for (int i = 0; i < 256; ++i) pal[i] = RGB{uint8_t(i % 64), uint8_t(i / 4), 9, 0};
    struct Case {
        std::vector<std::pair<int, int>> pixels; // (x, y) changed
        RowSpan want;
    };
    const Case cases[] = {
        {{}, {}},
        {{{5, 10}, {300, 150}, {17, 60}}, {10, 150}},
        {{{319, 199}}, {199, 199}},
        {{{0, 0}}, {0, 0}},
    };
    for (int depth : {32, 24, 16}) {
        ScaleTable table;
        scale_table_build(table, pal, depth);
        for (const Case& c : cases) {
            BITMAP* src = create_bitmap_ex(8, 320, 200);
            BITMAP* shown[2] = {create_bitmap_ex(8, 320, 200), create_bitmap_ex(8, 320, 200)};
            BITMAP* out[2] = {create_bitmap_ex(depth, 640, 400), create_bitmap_ex(depth, 640, 400)};
            clear_bitmap(src);
            for (int i = 0; i < 2; ++i) {
                clear_bitmap(shown[i]);
                clear_to_color(out[i], makecol_depth(depth, 1, 2, 3));
            }
            for (const auto& p : c.pixels) putpixel(src, p.first, p.second, 99);
            const RowSpan library =
                scale_frame_changes(src, shown[0], out[0], 2, 0, 0, table, LIBRARY_LINES);
            const RowSpan direct =
                scale_frame_changes(src, shown[1], out[1], 2, 0, 0, table, DIRECT_LINES);
            RowSpan want = c.want;
            if (depth == 24 && want.any()) want = RowSpan{0, 199};
            EXPECT_EQ(direct.first, want.first) << depth;
            EXPECT_EQ(direct.last, want.last) << depth;
            EXPECT_EQ(library.first, want.first) << depth;
            EXPECT_EQ(library.last, want.last) << depth;
            for (int y = 0; y < 400; ++y)
                ASSERT_EQ(
                    std::memcmp(out[0]->line[y], out[1]->line[y], size_t(640 * ((depth + 7) / 8))),
                    0)
                    << depth << " line " << y;
            destroy_bitmap(src);
            for (int i = 0; i < 2; ++i) {
                destroy_bitmap(shown[i]);
                destroy_bitmap(out[i]);
            }
        }
        BITMAP* one = create_bitmap_ex(8, 320, 200);
        BITMAP* big = create_bitmap_ex(depth, 320, 200);
        const RowSpan whole = scale_frame(one, big, 1, 0, 0, table, DIRECT_LINES);
        EXPECT_EQ(whole.first, 0);
        EXPECT_EQ(whole.last, 199);
        destroy_bitmap(one);
        destroy_bitmap(big);
    }
}

TEST(Scale, TheRunsDrawnCoverEveryChangeInTheOrderTheServerIsPromised) {
    // The rectangles sent are told to the X server as rows top to bottom,
    // each row left to right: a run out of order or a change outside every
    // run leaves pixels unsent.
    headless_start();
    PALETTE pal;
    for (int i = 0; i < 256; ++i) pal[i] = RGB{uint8_t(i % 64), 0, 0, 0};
    BITMAP* src = create_bitmap_ex(8, 320, 200);
    BITMAP* shown = create_bitmap_ex(8, 320, 200);
    BITMAP* before = create_bitmap_ex(8, 320, 200);
    for (int depth : {32, 24, 16}) {
        ScaleTable table;
        scale_table_build(table, pal, depth);
        BITMAP* out = create_bitmap_ex(depth, 960, 600);
        clear_bitmap(src);
        clear_bitmap(shown);
        srand(unsigned(depth));
        // Scattered pixels (neighbours two apart among them), a row redone
        // whole, then nothing.
        for (int round = 0; round < 3; ++round) {
            blit(src, before, 0, 0, 0, 0, 320, 200);
            if (round == 0) {
                for (int k = 0; k < 2000; ++k)
                    putpixel(src, rand() % 320, rand() % 200, 1 + rand() % 255);
                putpixel(src, 100, 5, 7);
                putpixel(src, 103, 5, 7);
                putpixel(src, 319, 199, 9);
            }
            if (round == 1)
                for (int x = 0; x < 320; ++x) putpixel(src, x, 77, (x & 254) + 1);
            std::vector<ChangedRun> runs{{1, 2, 3}}; // emptied first
            scale_frame_changes(src, shown, out, 3, 0, 0, table, DIRECT_LINES, &runs);
            std::vector<std::vector<bool>> covered(200, std::vector<bool>(320, false));
            for (std::size_t i = 0; i < runs.size(); ++i) {
                const ChangedRun& r = runs[i];
                ASSERT_GT(r.w, 0);
                ASSERT_TRUE(r.x >= 0 && r.x + r.w <= 320 && r.y >= 0 && r.y < 200);
                if (i > 0) {
                    const ChangedRun& p = runs[i - 1];
                    ASSERT_TRUE(p.y < r.y || (p.y == r.y && p.x + p.w < r.x))
                        << "depth " << depth << " run " << i;
                }
                for (int x = r.x; x < r.x + r.w; ++x) covered[size_t(r.y)][size_t(x)] = true;
            }
            int changed = 0;
            for (int y = 0; y < 200; ++y)
                for (int x = 0; x < 320; ++x)
                    if (getpixel(src, x, y) != getpixel(before, x, y)) {
                        ++changed;
                        ASSERT_TRUE(covered[size_t(y)][size_t(x)])
                            << "depth " << depth << " pixel " << x << "," << y;
                    }
            if (round == 2) { EXPECT_TRUE(runs.empty()) << depth; }
            if (round == 0 && depth != 24) {
                // Close changes share a run; the rest is not sent.
                int drawn = 0;
                for (const ChangedRun& r : runs) drawn += r.w;
                EXPECT_LT(drawn, changed * 2) << depth;
            }
        }
        destroy_bitmap(out);
    }
    destroy_bitmap(src);
    destroy_bitmap(shown);
    destroy_bitmap(before);
}

// Changes two pixels apart or closer are sent as one run, the pixels between
// with them; three apart they are runs of their own. A row with more than
// half its eight-pixel blocks changed is redone, and sent, whole.
TEST(Scale, CloseChangesShareARunAndABusyRowGoesWhole) {
    headless_start();
    PALETTE pal;
    for (int i = 0; i < 256; ++i) pal[i] = RGB{uint8_t(i % 64), 0, 0, 0};
    ScaleTable table;
    scale_table_build(table, pal, 32);
    BITMAP* src = create_bitmap_ex(8, 320, 200);
    BITMAP* shown = create_bitmap_ex(8, 320, 200);
    BITMAP* out = create_bitmap_ex(32, 640, 400);
    struct Case {
        const char* name;
        std::vector<int> changed;              // x of row 5
        std::vector<std::pair<int, int>> runs; // x and width
    };
    std::vector<int> twenty_blocks, twenty_one_blocks;
    for (int k = 0; k < 20; ++k) twenty_blocks.push_back(8 * k);
    twenty_one_blocks = twenty_blocks;
    twenty_one_blocks.push_back(160);
    std::vector<std::pair<int, int>> apart;
    for (int x : twenty_blocks) apart.push_back({x, 1});
    const Case cases[] = {
        {"neighbours", {100, 101}, {{100, 2}}},
        {"one apart", {100, 102}, {{100, 3}}},
        {"two apart", {100, 103}, {{100, 4}}},
        {"three apart", {100, 104}, {{100, 1}, {104, 1}}},
        {"half the blocks", twenty_blocks, apart},
        {"more than half", twenty_one_blocks, {{0, 320}}},
    };
    for (const Case& c : cases) {
        clear_bitmap(src);
        clear_bitmap(shown);
        for (int x : c.changed) putpixel(src, x, 5, 9);
        std::vector<ChangedRun> runs;
        scale_frame_changes(src, shown, out, 2, 0, 0, table, DIRECT_LINES, &runs);
        std::vector<std::pair<int, int>> got;
        for (const ChangedRun& r : runs) {
            EXPECT_EQ(r.y, 5) << c.name;
            got.push_back({r.x, r.w});
        }
        EXPECT_EQ(got, c.runs) << c.name;
    }
    destroy_bitmap(src);
    destroy_bitmap(shown);
    destroy_bitmap(out);
}

TEST(Scale, DrawingOnlyTheChangesGivesTheWholePicture) {
    headless_start();
    PALETTE pal;
    for (int i = 0; i < 256; ++i)
        pal[i] = RGB{uint8_t(i % 64), uint8_t((i * 7) % 64), uint8_t((i * 3) % 64), 0};
    BITMAP* src = create_bitmap_ex(8, 320, 200);
    BITMAP* shown = create_bitmap_ex(8, 320, 200);
    // Through the library's line access and straight into the lines.
    for (const LineAccess access : {LIBRARY_LINES, DIRECT_LINES})
        for (int depth : {32, 24, 16}) {
            ScaleTable table;
            scale_table_build(table, pal, depth);
            BITMAP* whole = create_bitmap_ex(depth, 960, 600);
            BITMAP* changes = create_bitmap_ex(depth, 960, 600);
            clear_bitmap(src);
            scale_frame(src, changes, 3, 0, 0, table);
            blit(src, shown, 0, 0, 0, 0, 320, 200);
            srand(unsigned(depth));
            // A few pixels, a whole row, then every pixel: both of its paths.
            for (int round = 0; round < 3; ++round) {
                if (round == 0)
                    for (int k = 0; k < 50; ++k)
                        putpixel(src, rand() % 320, rand() % 200, rand() % 256);
                if (round == 1)
                    for (int x = 0; x < 320; ++x) putpixel(src, x, 77, x & 255);
                if (round == 2)
                    for (int y = 0; y < 200; ++y)
                        for (int x = 0; x < 320; ++x) putpixel(src, x, y, (x ^ y) & 255);
                scale_frame_changes(src, shown, changes, 3, 0, 0, table, access);
                scale_frame(src, whole, 3, 0, 0, table);
                bool same = true;
                for (int y = 0; y < 600 && same; ++y)
                    for (int x = 0; x < 960 && same; ++x)
                        same = getpixel(whole, x, y) == getpixel(changes, x, y);
                EXPECT_TRUE(same) << "depth " << depth << " round " << round << " access "
                                  << access;
                for (int y = 0; y < 200; ++y)
                    ASSERT_EQ(std::memcmp(src->line[y], shown->line[y], 320), 0);
            }
            destroy_bitmap(whole);
            destroy_bitmap(changes);
        }
    destroy_bitmap(src);
    destroy_bitmap(shown);
}

TEST(KeyTable, GreyAndKeypadKeysOfOneRoleShareACode) {
    EXPECT_EQ(pc_scan_of_sdl_scancode(SDL_SCANCODE_ESCAPE), 1);
    EXPECT_EQ(pc_scan_of_sdl_scancode(SDL_SCANCODE_SPACE), 57);
    EXPECT_EQ(pc_scan_of_sdl_scancode(SDL_SCANCODE_UP), 72);
    EXPECT_EQ(pc_scan_of_sdl_scancode(SDL_SCANCODE_KP_8), 72);
    EXPECT_EQ(pc_scan_of_sdl_scancode(SDL_SCANCODE_LEFT), 75);
    EXPECT_EQ(pc_scan_of_sdl_scancode(SDL_SCANCODE_KP_4), 75);
    EXPECT_EQ(pc_scan_of_sdl_scancode(SDL_SCANCODE_F9), 67);
    EXPECT_EQ(pc_scan_of_sdl_scancode(SDL_SCANCODE_F11), 87);
    EXPECT_EQ(pc_scan_of_sdl_scancode(SDL_SCANCODE_P), 25);
    EXPECT_EQ(pc_scan_of_sdl_scancode(SDL_SCANCODE_PAUSE), 123);
    EXPECT_EQ(pc_scan_of_sdl_scancode(SDL_SCANCODE_LALT), 56);
    EXPECT_EQ(pc_scan_of_sdl_scancode(SDL_SCANCODE_RCTRL), 120);
    EXPECT_EQ(pc_scan_of_sdl_scancode(0), 0);
    EXPECT_EQ(pc_scan_of_sdl_scancode(SDL_NUM_SCANCODES), 0);
    const std::vector<int>& up = sdl_scancodes_of_pc_scan(72);
    EXPECT_EQ(up.size(), 2u);
    EXPECT_TRUE(sdl_scancodes_of_pc_scan(-1).empty());
    EXPECT_TRUE(sdl_scancodes_of_pc_scan(200).empty());
}

TEST(KeyTable, EveryScancodeWithACodeComesBackFromThatCode) {
    for (int k = 1; k < SDL_NUM_SCANCODES; ++k) {
        const int scan = pc_scan_of_sdl_scancode(k);
        if (scan == 0) continue;
        const std::vector<int>& back = sdl_scancodes_of_pc_scan(scan);
        EXPECT_NE(std::find(back.begin(), back.end(), k), back.end()) << k;
    }
}

TEST(KeyTable, AgreesWithTheKeyNames) {
    // Every code a key can report has a name of its own, but the 102nd key's
    // 86, which the names give by number, as DOS did.
    for (int k = 1; k < SDL_NUM_SCANCODES; ++k) {
        const int scan = pc_scan_of_sdl_scancode(k);
        if (scan == 0 || scan == 86) continue;
        EXPECT_NE(std::string(key_names(scan)).rfind("Code ", 0), 0u) << "scancode " << k;
    }
    // Every named code but "Pad" (100), which no keyboard of today has, is
    // reported by some key.
    for (int scan = 1; scan < 128; ++scan) {
        const std::string name = key_names(scan);
        if (name.rfind("Code ", 0) == 0 || scan == 100) continue;
        EXPECT_FALSE(sdl_scancodes_of_pc_scan(scan).empty()) << scan << " " << name;
    }
    // The names of the keys the game itself uses.
    const std::pair<int, const char*> named[] = {{SDL_SCANCODE_ESCAPE, "Esc"},
                                                 {SDL_SCANCODE_SPACE, "Space"},
                                                 {SDL_SCANCODE_LEFT, "Left"},
                                                 {SDL_SCANCODE_KP_2, "Down"},
                                                 {SDL_SCANCODE_P, "P"},
                                                 {SDL_SCANCODE_F9, "F9"},
                                                 {SDL_SCANCODE_RCTRL, "Right Ctrl"},
                                                 {SDL_SCANCODE_GRAVE, "`"}};
    for (const auto& [scancode, name] : named)
        EXPECT_STREQ(key_names(pc_scan_of_sdl_scancode(scancode)), name);
}

} // namespace
