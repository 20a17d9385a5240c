// The starfield: seeding, projection, drift, and never damaging the picture.
#include "shell/random.h"
#include "platform/headless.h"
#include "present/frame.h"
#include "present/stars.h"
#include "present/text.h"

#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

// Checks that a field of moving stars is seeded repeatably, projected, drifted, wrapped and drawn
// without harming the picture beneath. The state is global: stars, star_velocity, star_step and
// star_ticks, filled by init_starfield from the game's generator, so game_srand has to come first
// for a known field. Tests then overwrite parts of that state and call move_stars, which advances
// the stars and draws them into back_buffer; erase_stars turns their pixels black again. The
// fixture starts each test from a black buffer and the field of seed 1.
class Stars : public ::testing::Test {
protected:
    void SetUp() override {
        start_headless_game();
        clear(back_buffer);
        game_srand(1);
        init_starfield();
        picture = create_bitmap_ex(8, W, H);
    }
    // Runs even when a failed ASSERT leaves the test body early, so the bitmap is freed on that
    // path too.
    void TearDown() override { destroy_bitmap(picture); }
    BITMAP* picture = nullptr;
};

bool is_star_colour(int c) { return c >= 150 && c <= 198; }

// Paint of every colour but the stars' own, with black gaps between.
void paint_walls(BITMAP* bmp) {
    clear(bmp);
    for (int y = 0; y < bmp->h; ++y)
        for (int x = 0; x < bmp->w; ++x) {
            // Leaves every other 8 x 8 square black, as a checkerboard, so stars have places to
            // show beside paint they must not touch.
            if ((x / 8 + y / 8) % 2) continue;
            int c = (x * 3 + y * 5) % 206 + 1; // 1..206
            // 150 becomes 199 and 206 becomes 255, so the result still fits 8 bits and a colour in
            // the star range can only come from a star.
            if (c >= 150) c += 49;             // skip 150..198
            putpixel(bmp, x, y, c);
        }
}

TEST_F(Stars, SeedingDrawsFourNumbersPerStarInOrder) {
    // Seeding again with the same number replays the draws init_starfield made. Each draw below is
    // its own statement because their order, x, y, depth, colour, is what is being checked.
    game_srand(77);
    init_starfield();
    game_srand(77);
    for (int i = 0; i < STAR_COUNT; ++i) {
        const int x = game_rand() % 512000 - 256000;
        const int y = game_rand() % 512000 - 256000;
        const int z = game_rand() % 256000;
        const int colour = 150 + game_rand() % 49;
        ASSERT_EQ(stars[i].x, float(x)) << i;
        ASSERT_EQ(stars[i].y, float(y)) << i;
        // A drawn depth of 0 is not kept as it is, so such a star is left to the next test.
        if (z != 0) { ASSERT_EQ(stars[i].z, float(z)) << i; }
        ASSERT_EQ(stars[i].colour, colour) << i;
    }
    EXPECT_EQ(star_velocity.x, 0);
    EXPECT_EQ(star_velocity.y, 0);
    EXPECT_EQ(star_velocity.z, 1000);
    EXPECT_EQ(star_step.x, 40);
    EXPECT_EQ(star_step.y, 80);
    EXPECT_EQ(star_step.z, -80);
    EXPECT_EQ(star_ticks, 0);
}

TEST_F(Stars, ASeededDepthOfZeroNeverReachesTheProjection) {
    // Find a seed whose field has a star seeded at depth 0.
    unsigned seed = 0;
    // Stays -1 until a star is found, which also ends the outer loop; the break leaves only the
    // inner one.
    int which = -1;
    for (unsigned s = 1; s < 200000 && which < 0; ++s) {
        game_srand(s);
        for (int i = 0; i < STAR_COUNT; ++i) {
            // The unused draws are still taken to keep four per star; skipping one would read
            // depths from the wrong place in the sequence.
            game_rand();
            game_rand();
            const int z = game_rand() % 256000;
            game_rand();
            if (z == 0) {
                seed = s;
                which = i;
                break;
            }
        }
    }
    ASSERT_GE(which, 0);
    game_srand(seed);
    init_starfield();
    const Star& s = stars[which];
    EXPECT_GT(s.z, 0);
    EXPECT_LE(s.z, 256000);
    const ScreenPoint p = project_star(s);
    float fx, fy;
    persp_project_f(s.x, s.y, s.z, &fx, &fy);
    // Dividing by a depth of 0 would give no finite value, and converting such a value to int is
    // undefined.
    EXPECT_TRUE(std::isfinite(fx) && std::isfinite(fy));
    EXPECT_EQ(p.sx, int(fx));
    EXPECT_EQ(p.sy, int(fy));
    // The rest of the field is seeded as drawn.
    game_srand(seed);
    // Also shows that replacing the zero depth takes no extra number from the generator, which
    // would shift the stars seeded after it.
    for (int i = 0; i < STAR_COUNT; ++i) {
        game_rand();
        game_rand();
        const int z = game_rand() % 256000;
        game_rand();
        if (i != which) { ASSERT_EQ(stars[i].z, float(z)); }
    }
}

TEST_F(Stars, ProjectionScalesByHalfTheScreenAndTruncatesTowardZero) {
    struct Case {
        float x, y, z;
        int sx, sy;
    };
    const Case cases[] = {
        {0, 0, 500, 160, 100},
        {1000, -500, 100, 1760, -400},
        {-1001, -2001, 1000, 0, -100}, // -0.16 truncates to 0, not -1
        {-1, 1, 1000, 159, 100},       // 159.84 and 100.1
        {256000, 256000, 1, 40960160, 25600100},
    };
    for (const Case& c : cases) {
        // sx is x / z * 160 + 160 and sy is y / z * 100 + 100, so 1000 at depth 100 gives 1760.
        // Results off the screen are returned unclipped.
        const ScreenPoint p = project_star(Star{c.x, c.y, c.z, 150});
        EXPECT_EQ(p.sx, c.sx) << c.x << " " << c.z;
        EXPECT_EQ(p.sy, c.sy) << c.y << " " << c.z;
    }
}

TEST_F(Stars, DriftSwingsOnEachAxisAsTabled) {
    struct Axis {
        const char* name;
        float StarVector::*field;
        float start, low, high;
        // Length of a full cycle back to the start value. x changes by 40 every 20 frames: 25
        // changes up, 50 down and 25 up make 100 changes, or 2000 frames. y passes 1000 only at 13
        // * 80, hence its limit of 1040.
        int swing; // frames
    };
    const Axis axes[] = {
        {"x", &StarVector::x, 0, -1000, 1000, 2000},
        {"y", &StarVector::y, 0, -1040, 1040, 1040},
        {"z", &StarVector::z, 1000, -1000, 1000, 1000},
    };
    // The first change comes in the 20th move.
    for (int i = 0; i < 19; ++i) move_stars();
    EXPECT_EQ(star_velocity.x, 0);
    move_stars();
    EXPECT_EQ(star_velocity.x, 40);
    EXPECT_EQ(star_velocity.y, 80);
    EXPECT_EQ(star_velocity.z, 920);

    init_starfield();
    float low[3] = {1e9f, 1e9f, 1e9f}, high[3] = {-1e9f, -1e9f, -1e9f};
    // 2080 frames cover two cycles of y and of z, but one of x, whose second would end at 4000.
    for (int frame = 1; frame <= 2080; ++frame) {
        move_stars();
        for (int a = 0; a < 3; ++a) {
            const float v = star_velocity.*axes[a].field;
            low[a] = std::min(low[a], v);
            high[a] = std::max(high[a], v);
            if (frame == axes[a].swing || frame == 2 * axes[a].swing) {
                EXPECT_EQ(v, axes[a].start) << axes[a].name << " after " << frame << " frames";
            }
        }
    }
    for (int a = 0; a < 3; ++a) {
        EXPECT_EQ(low[a], axes[a].low) << axes[a].name;
        EXPECT_EQ(high[a], axes[a].high) << axes[a].name;
    }
}

TEST_F(Stars, PositionsWrapAroundTheSpace) {
    struct Case {
        float x, y, z;
        StarVector velocity;
        float want_x, want_y, want_z;
    };
    // x and y wrap by 512000, depth by 256000: -255900 - 1000 = -256900 comes back as 255100.
    // Depth stays above 0 and up to 256000 inclusive, so it can always be divided by.
    const Case cases[] = {
        {-255900, 0, 100000, {-1000, 0, 0}, 255100, 0, 100000},
        {255500, 0, 100000, {1000, 0, 0}, -255500, 0, 100000},
        {0, -256000, 100000, {0, -1, 0}, 0, 255999, 100000},
        {0, 256000, 100000, {0, 1, 0}, 0, -255999, 100000},
        {0, 0, 500, {0, 0, -1000}, 0, 0, 255500},
        {0, 0, 1000, {0, 0, -1000}, 0, 0, 256000}, // depth 0 comes back at the far end
        {0, 0, 255800, {0, 0, 1000}, 0, 0, 800},
        {0, 0, 255000, {0, 0, 1000}, 0, 0, 256000}, // 256000 itself stays
    };
    for (const Case& c : cases) {
        stars[0] = Star{c.x, c.y, c.z, 150};
        star_velocity = c.velocity;
        // Makes each case a first move, well before the 20th, where the velocity would change.
        star_ticks = 0;
        move_stars();
        EXPECT_EQ(stars[0].x, c.want_x);
        EXPECT_EQ(stars[0].y, c.want_y);
        EXPECT_EQ(stars[0].z, c.want_z);
    }
}

TEST_F(Stars, DrawnOnlyOnBlackAndNeverErasingOtherPaint) {
    // A busy picture with black gaps; frames as in play, with part of it
    // repainted over the stars now and then as sprites and text are.
    paint_walls(back_buffer);
    blit(back_buffer, picture, 0, 0, 0, 0, W, H);
    int drawn = 0;
    for (int frame = 0; frame < 400; ++frame) {
        // Stars come off before the patch is repainted and go back on in move_stars, so they are
        // placed against the picture as it now stands.
        erase_stars();
        if (frame % 7 == 0) {
            // x stays below 300 and y below 180, so the 20 x 20 patch always fits the screen.
            const int x = (frame * 37) % 300, y = (frame * 53) % 180;
            blit(picture, back_buffer, x, y, x, y, 20, 20);
        }
        move_stars();
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const int was = getpixel(picture, x, y), now = getpixel(back_buffer, x, y);
                // Painted pixels must be untouched; black ones may hold a star.
                if (was != 0) {
                    ASSERT_EQ(now, was) << x << "," << y << " frame " << frame;
                } else if (now != 0) {
                    ASSERT_TRUE(is_star_colour(now)) << x << "," << y;
                    ++drawn;
                }
            }
    }
    EXPECT_GT(drawn, 1000) << "the field should show";
    // One erase takes every star off again.
    erase_stars();
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) ASSERT_EQ(getpixel(back_buffer, x, y), getpixel(picture, x, y));
}

TEST_F(Stars, TheFirstStarOnABlackPixelWins) {
    // All stars project to (160, 100) with colours running from 150, so a later star painting over
    // the first would show, star 1 as 151.
    for (int i = 0; i < STAR_COUNT; ++i) stars[i] = Star{0, 0, 1000, 150 + i % 49};
    star_velocity = {0, 0, 0};
    move_stars();
    EXPECT_EQ(getpixel(back_buffer, 160, 100), 150);
    erase_stars();
    EXPECT_EQ(getpixel(back_buffer, 160, 100), 0);
}

TEST_F(Stars, StarsOffTheBitmapAreNeitherDrawnNorErased) {
    clear(back_buffer);
    // At depth 1000 these land near x = -31840, far left of the bitmap, though their row, 100, is
    // on it.
    for (int i = 0; i < STAR_COUNT; ++i) stars[i] = Star{float(-200000 + i), 0, 1000, 150};
    star_velocity = {0, 0, 0};
    move_stars();
    erase_stars();
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) ASSERT_EQ(getpixel(back_buffer, x, y), 0);
}

TEST_F(Stars, NothingIsDrawnOutsideTheClippingRectangle) {
    clear(back_buffer);
    set_clip_rect(back_buffer, 50, 40, 249, 149);
    // Adds up lit pixels over all 50 frames, so one lit in several frames counts each time. It
    // guards against passing because nothing was drawn at all.
    int inside = 0;
    for (int frame = 0; frame < 50; ++frame) {
        move_stars();
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const bool in_clip = x >= 50 && x <= 249 && y >= 40 && y <= 149;
                if (!in_clip)
                    ASSERT_EQ(getpixel(back_buffer, x, y), 0) << x << "," << y;
                else
                    inside += getpixel(back_buffer, x, y) != 0;
            }
    }
    // The corners are inclusive, so W - 1 and H - 1 open the whole bitmap again.
    set_clip_rect(back_buffer, 0, 0, W - 1, H - 1);
    EXPECT_GT(inside, 100);
}

} // namespace
