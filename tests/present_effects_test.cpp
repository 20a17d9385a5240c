// The pause screen and the end-of-game effect, driven frame by frame.
#include "shell/random.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "platform/scancodes.h"
#include "present/effects.h"
#include "present/frame.h"
#include "present/stars.h"
#include "present/text.h"
#include "shell/resources.h"
#include "shell/settings.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

namespace {

int count_colour(BITMAP* bmp, int colour) {
    int n = 0;
    for (int y = 0; y < bmp->h; ++y)
        for (int x = 0; x < bmp->w; ++x) n += bmp->line[y][x] == colour;
    return n;
}

// A frame of play: walls, blocks, black gaps.
void paint_game_frame(BITMAP* bmp) {
    clear(bmp);
    rectfill(bmp, 8, 32, 15, 175, 40);
    rectfill(bmp, 112, 32, 119, 175, 41);
    for (int i = 0; i < 30; ++i)
        rectfill(bmp, 16 + (i % 12) * 8, 100 + (i / 12) * 8, 23 + (i % 12) * 8, 107 + (i / 12) * 8,
                 60 + i);
    textout_ex(bmp, game_font, "SCORE", 200, 20, 1, 0);
}

class Pause : public ::testing::Test {
protected:
    void SetUp() override {
        start_headless_game();
        // An 8 x 8 picture, top half 77 and bottom half 78, so its turn and size show.
        BITMAP* b = create_bitmap_ex(8, 8, 8);
        rectfill(b, 0, 0, 7, 3, 77);
        rectfill(b, 0, 4, 7, 7, 78);
        saved_picture = game_datafile[RES_PAUSE_PICTURE].dat;
        game_datafile[RES_PAUSE_PICTURE].dat = b;
        paint_game_frame(back_buffer);
        frame = create_bitmap_ex(8, W, H);
        blit(back_buffer, frame, 0, 0, 0, 0, W, H);
    }
    void TearDown() override {
        destroy_bitmap(static_cast<BITMAP*>(game_datafile[RES_PAUSE_PICTURE].dat));
        game_datafile[RES_PAUSE_PICTURE].dat = saved_picture;
        destroy_bitmap(frame);
    }
    void* saved_picture = nullptr;
    BITMAP* frame = nullptr;
};

TEST_F(Pause, EndsOnThePauseKeyAndRestoresTheFrame) {
    struct Case {
        int pause_key;
        int end_after; // the frame after which the pause key comes
    };
    const Case cases[] = {{SCAN_P, 1}, {SCAN_P, 30}, {SCAN_F1, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.pause_key << " after " << c.end_after);
        headless_reset();
        game_keys.key_pause = c.pause_key;
        blit(frame, back_buffer, 0, 0, 0, 0, W, H);
        headless_tap(c.pause_key); // pressed before the pause: forgotten
        headless_on_frame([&](int n) {
            // Play keys and Space do nothing; the one key of a frame is read and dropped.
            if (n < c.end_after) headless_tap(n % 2 ? SCAN_LEFT : SCAN_SPACE);
            if (n == c.end_after) {
                headless_tap(c.pause_key);
                headless_tap(SCAN_RIGHT); // typed with it: never reaches the play loop
            }
        });
        pause_game();
        EXPECT_EQ(headless_frames(), c.end_after + 1) << "the pause frames and the restored one";
        EXPECT_TRUE(same_pixels(back_buffer, frame));
        EXPECT_TRUE(same_pixels(headless_last_frame(), frame));
        EXPECT_EQ(platform_next_key(), -1);
    }
}

TEST_F(Pause, ShowsASilhouetteWithThePictureTurningAndSwelling) {
    // Per frame: the picture's pixel count, and how many of 77 lie above its centre row.
    std::vector<int> size(300), top(300);
    std::vector<bool> silhouette(300);
    headless_on_frame([&](int n) {
        BITMAP* f = headless_last_frame();
        size[n] = count_colour(f, 77) + count_colour(f, 78);
        int above = 0;
        for (int y = 0; y < 74; ++y)
            for (int x = 0; x < W; ++x) above += f->line[y][x] == 77;
        top[n] = above;
        // Away from the picture every pixel is 254 on the saved frame's paint, else 0.
        bool ok = true;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                if (x >= 40 && x < 90 && y >= 50 && y < 100) continue;
                const int want = frame->line[y][x] ? 254 : 0;
                if (f->line[y][x] != want) ok = false;
            }
        silhouette[n] = ok;
        if (n == 290) headless_tap(SCAN_P);
    });
    pause_game();
    EXPECT_EQ(headless_frames(), 291);
    for (int n : {1, 2, 65, 100, 177, 289, 290}) EXPECT_TRUE(silhouette[n]) << "frame " << n;
    // Scale 1 in the first frame, 2 in the 65th and 289th, 0.25 in the 177th.
    EXPECT_EQ(size[1], 64);
    EXPECT_NEAR(size[65], 256, 24);
    EXPECT_NEAR(size[177], 4, 3);
    EXPECT_NEAR(size[289], 256, 40);
    EXPECT_GT(size[64], size[40]);
    EXPECT_LT(size[120], size[100]);
    // Upright in the first frame, upside down after half a turn (frame 129, scale 1 again).
    EXPECT_EQ(top[1], 32);
    EXPECT_NEAR(size[129], 64, 8);
    EXPECT_LE(top[129], 4);
    EXPECT_TRUE(same_pixels(back_buffer, frame));
}

// The picture, turned and scaled about (60, 70) over the silhouette: a
// 256th of a turn more each frame, the scale from 1.0 up to 2.0 (frame 65),
// down to 0.25 (frame 177), up again (frame 289), a 1024th a frame.
TEST_F(Pause, ThePictureTurnsOnAndSwingsBetweenAQuarterAndTwiceItsSize) {
    // One corner of its own colour, so a turn either way and a mirror differ.
    BITMAP* picture = static_cast<BITMAP*>(game_datafile[RES_PAUSE_PICTURE].dat);
    rectfill(picture, 0, 0, 2, 2, 79);
    struct Drawn {
        int frame, angle;
        fixed scale;
    };
    const Drawn cases[] = {
        {1, 0, 65536},     {2, 1, 66560},     {64, 63, 130048},  {65, 64, 131072},
        {66, 65, 130048},  {176, 175, 17408}, {177, 176, 16384}, {178, 177, 17408},
        {257, 0, 98304},   {288, 31, 130048}, {289, 32, 131072}, {290, 33, 130048},
        {300, 43, 119808},
    };
    std::vector<BITMAP*> shown(301, nullptr);
    headless_on_frame([&](int n) {
        if (n > 0 && n < 301) shown[n] = copy_of(headless_last_frame());
        if (n == 300) headless_tap(SCAN_P);
    });
    pause_game();
    ASSERT_EQ(headless_frames(), 301);
    BITMAP* want = create_bitmap_ex(8, W, H);
    for (const Drawn& c : cases) {
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) want->line[y][x] = frame->line[y][x] ? 254 : 0;
        rotate_scaled_sprite(want, picture, 60, 70, itofix(c.angle), c.scale);
        EXPECT_TRUE(same_pixels(shown[c.frame], want)) << "frame " << c.frame;
    }
    destroy_bitmap(want);
    for (BITMAP* b : shown)
        if (b) destroy_bitmap(b);
}

class GameOver : public ::testing::Test {
protected:
    void SetUp() override {
        start_headless_game();
        settings.motion_sickness = 0;
        // A frame with a two-pixel border of 5 round a field of 6, so the
        // first zoomed frame is easy to tell.
        clear_to_color(back_buffer, 5);
        rectfill(back_buffer, 2, 2, W - 3, H - 3, 6);
    }
};

TEST_F(GameOver, FrameCountsAndTheStartOfTheZoom) {
    struct Case {
        int slow_mode;
        int frames;
        int first_zoomed;
    };
    const Case cases[] = {{0, 150, 102}, {1, 33, 22}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "slow " << c.slow_mode);
        headless_reset();
        settings.slow_mode = c.slow_mode;
        clear_to_color(back_buffer, 5);
        rectfill(back_buffer, 2, 2, W - 3, H - 3, 6);
        text_mode(0);
        int first_zoomed = 0;
        headless_on_frame([&](int n) {
            if (!first_zoomed && getpixel(headless_last_frame(), 0, 0) == 6) first_zoomed = n;
        });
        show_game_over();
        EXPECT_EQ(headless_frames(), c.frames);
        EXPECT_EQ(first_zoomed, c.first_zoomed);
        EXPECT_EQ(current_text_mode(), -1);
        EXPECT_TRUE(same_pixels(back_buffer, headless_last_frame()));
    }
}

// Each frame is the kept final frame with the caption written into it, on
// no background, in that frame's colour, less a border of `inset` pixels on
// every side and stretched over the whole screen: the caption zooms with it.
TEST_F(GameOver, EachFrameIsTheKeptFrameWithItsCaptionLessTheInsetStretched) {
    struct Case {
        int slow_mode;
        int frame;
        int inset;
    };
    const Case cases[] = {
        {0, 1, 0}, {0, 101, 0}, {0, 102, 2}, {0, 103, 4}, {0, 126, 50}, {0, 150, 98},
        {1, 1, 0}, {1, 21, 0},  {1, 22, 8},  {1, 23, 16}, {1, 33, 96},
    };
    BITMAP* final_frame = create_bitmap_ex(8, W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) final_frame->line[y][x] = 10 + (7 * x + 13 * y) % 97;
    for (int slow : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "slow " << slow);
        headless_reset();
        settings.slow_mode = slow;
        blit(final_frame, back_buffer, 0, 0, 0, 0, W, H);
        text_mode(0); // as the play loop leaves it
        game_srand(9);
        std::vector<int> colours(1, -1);
        for (int i = 0; i < 150; ++i) colours.push_back(game_rand() % 255);
        game_srand(9);
        std::vector<BITMAP*> shown(151, nullptr);
        headless_on_frame([&](int n) {
            if (n > 0 && n <= 150) shown[n] = copy_of(headless_last_frame());
        });
        show_game_over();
        headless_on_frame(nullptr);
        BITMAP* kept = create_bitmap_ex(8, W, H);
        BITMAP* want = create_bitmap_ex(8, W, H);
        for (const Case& c : cases) {
            if (c.slow_mode != slow) continue;
            blit(final_frame, kept, 0, 0, 0, 0, W, H);
            textout_centre_ex(kept, game_font, "game over", W / 2, H / 2 - 4, colours[c.frame], -1);
            stretch_blit(kept, want, c.inset, c.inset, W - 2 * c.inset, H - 2 * c.inset, 0, 0, W,
                         H);
            ASSERT_NE(shown[c.frame], nullptr) << "frame " << c.frame;
            EXPECT_TRUE(same_pixels(shown[c.frame], want)) << "frame " << c.frame;
        }
        destroy_bitmap(kept);
        destroy_bitmap(want);
        for (BITMAP* b : shown)
            if (b) destroy_bitmap(b);
    }
    destroy_bitmap(final_frame);
}

TEST_F(GameOver, TheCaptionFlickersInANewColourEachFrame) {
    clear(back_buffer);
    game_srand(1);
    std::vector<int> want;
    for (int i = 0; i < 3; ++i) want.push_back(game_rand() % 255);
    game_srand(1);
    std::vector<std::set<int>> seen;
    headless_on_frame([&](int n) {
        std::set<int> colours;
        BITMAP* f = headless_last_frame();
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (f->line[y][x]) {
                    EXPECT_TRUE(x >= 124 && x < 196 && y >= 96 && y < 104) << x << "," << y;
                    colours.insert(f->line[y][x]);
                }
        seen.push_back(colours);
        if (n == 3) headless_tap(SCAN_SPACE);
    });
    show_game_over();
    ASSERT_EQ(seen.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        if (want[i] == 0) continue;
        EXPECT_EQ(seen[i], std::set<int>{want[i]})
            << "frame " << i + 1 << ": one colour, the last one exactly covered";
    }
}

TEST_F(GameOver, SpaceOrTheDropKeyEndItOtherKeysAreSwallowed) {
    struct Case {
        int key_drop;
        int tapped;
        int at_frame;
        int frames;
    };
    const Case cases[] = {
        {SCAN_SPACE, SCAN_SPACE, 10, 10},
        {SCAN_A, SCAN_SPACE, 10, 10}, // Space even when the drop key is rebound
        {SCAN_A, SCAN_A, 120, 120},
        {SCAN_A, SCAN_LEFT, 5, 150},
        {SCAN_SPACE, SCAN_A, 5, 150},
        {SCAN_SPACE, SCAN_P, 5, 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "drop " << c.key_drop << " tapped " << c.tapped);
        headless_reset();
        game_keys.key_drop = c.key_drop;
        headless_tap(SCAN_SPACE); // typed before the effect: forgotten
        headless_on_frame([&](int n) {
            if (n == c.at_frame) headless_tap(c.tapped);
        });
        show_game_over();
        EXPECT_EQ(headless_frames(), c.frames);
    }
}

TEST_F(GameOver, StarsAreTakenOffTheKeptFrameAndGoOnMoving) {
    settings.motion_sickness = 1;
    clear(back_buffer);
    rectfill(back_buffer, 100, 60, 140, 90, 7);
    init_starfield();
    for (int i = 0; i < 5; ++i) move_stars();
    int star_pixels = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const int c = getpixel(back_buffer, x, y);
            star_pixels += c >= 150 && c <= 198;
        }
    ASSERT_GT(star_pixels, 10);
    show_game_over();
    EXPECT_EQ(headless_frames(), 150);
    EXPECT_EQ(star_ticks, 5 + 150);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            if (y >= 96 && y < 104) continue; // the caption's random colours
            const int c = getpixel(save_buffer, x, y);
            ASSERT_TRUE(c == 0 || c == 7) << x << "," << y << " shows " << c;
        }
}

} // namespace
