// Sparks: flight, expiry, and leaving the picture as it was.
#include "shell/random.h"
#include "present/frame.h"
#include "present/particles.h"
#include "platform/headless.h"
#include "present/text.h"

#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

int list_length() {
    int n = 0;
    for (Particle* p = particle_head; p; p = p->next) ++n;
    return n;
}

// A picture where every pixel differs from its neighbours, particle colours
// included, so a wrong restore shows.
void paint_noise(BITMAP* bmp, unsigned seed) {
    for (int y = 0; y < bmp->h; ++y)
        for (int x = 0; x < bmp->w; ++x)
            putpixel(bmp, x, y, int((x * 7 + y * 13 + seed * 31 + x * y) & 255));
}

class Particles : public ::testing::Test {
protected:
    void SetUp() override {
        start_headless_game();
        free_particles();
        original = create_bitmap_ex(8, W, H);
    }
    void TearDown() override {
        free_particles();
        destroy_bitmap(original);
    }
    BITMAP* original = nullptr;
};

TEST_F(Particles, FliesInAStraightLineFor24FramesAndIsFreedInThe25th) {
    struct Case {
        int dx, dy;
        int want_dx, want_dy;
    };
    const Case cases[] = {
        {2, -1, 2, -1}, {-2, 2, -2, 2}, {0, 1, 0, 1}, {0, 0, 1, 0}, // nothing stands still
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "dx " << c.dx << " dy " << c.dy);
        paint_noise(back_buffer, 3);
        blit(back_buffer, original, 0, 0, 0, 0, W, H);
        game_srand(9);
        const int colour = 128 + game_rand() % 21;
        game_srand(9);
        spawn_particle(150, 100, c.dx, c.dy);
        ASSERT_EQ(particle_head, particle_tail);
        EXPECT_EQ(particle_head->colour, colour);
        EXPECT_EQ(particle_head->life, 25);
        for (int k = 1; k <= 24; ++k) {
            update_particles();
            const int x = 150 + k * c.want_dx, y = 100 + k * c.want_dy;
            ASSERT_EQ(getpixel(back_buffer, x, y), colour) << "update " << k;
            // Exactly one pixel differs from the picture: the spark's own.
            putpixel(back_buffer, x, y, getpixel(original, x, y));
            ASSERT_TRUE(same_pixels(back_buffer, original)) << "update " << k;
            putpixel(back_buffer, x, y, colour);
        }
        EXPECT_EQ(list_length(), 1);
        update_particles();
        EXPECT_EQ(particle_head, nullptr);
        EXPECT_EQ(particle_tail, nullptr);
        EXPECT_TRUE(same_pixels(back_buffer, original));
    }
}

TEST_F(Particles, ExpireFromTheFrontInSpawnOrder) {
    spawn_particle(10, 10, 1, 0);
    spawn_particle(10, 20, 1, 0);
    for (int i = 0; i < 10; ++i) update_particles();
    spawn_particle(10, 30, 1, 0);
    Particle* newest = particle_tail;
    for (int i = 0; i < 14; ++i) update_particles();
    EXPECT_EQ(list_length(), 3); // the first two have had 24 updates
    update_particles();
    ASSERT_EQ(list_length(), 1);
    EXPECT_EQ(particle_head, newest);
    EXPECT_EQ(particle_tail, newest);
    for (int i = 0; i < 10; ++i) update_particles();
    EXPECT_EQ(particle_head, nullptr);
    EXPECT_EQ(particle_tail, nullptr);

    // After the list has run empty, the next spark starts a new one.
    spawn_particle(5, 5, 1, 1);
    ASSERT_NE(particle_head, nullptr);
    EXPECT_EQ(particle_head, particle_tail);
    EXPECT_EQ(particle_head->next, nullptr);
}

TEST_F(Particles, AnEmptyListChangesNothing) {
    paint_noise(back_buffer, 1);
    blit(back_buffer, original, 0, 0, 0, 0, W, H);
    update_particles();
    EXPECT_TRUE(same_pixels(back_buffer, original));
    EXPECT_EQ(particle_head, nullptr);
    EXPECT_EQ(particle_tail, nullptr);
}

TEST_F(Particles, FreeEmptiesTheList) {
    for (int i = 0; i < 5; ++i) spawn_particle(i, i, 1, 1);
    update_particles();
    free_particles();
    EXPECT_EQ(particle_head, nullptr);
    EXPECT_EQ(particle_tail, nullptr);
    free_particles(); // twice is harmless
    spawn_particle(1, 1, 1, 1);
    EXPECT_EQ(list_length(), 1);
}

TEST_F(Particles, TwoOnOnePixelLeaveThePictureAsItWas) {
    clear(back_buffer);
    rectfill(back_buffer, 90, 90, 130, 110, 7);
    blit(back_buffer, original, 0, 0, 0, 0, W, H);
    game_srand(2);
    spawn_particle(100, 100, 1, 0);
    spawn_particle(100, 100, 1, 0);
    Particle* older = particle_head;
    Particle* newer = particle_tail;
    ASSERT_NE(older->colour, newer->colour) << "pick a seed that gives two colours";
    for (int k = 1; k <= 24; ++k) {
        update_particles();
        ASSERT_EQ(getpixel(back_buffer, 100 + k, 100), newer->colour) << "the newer is drawn last";
        ASSERT_EQ(getpixel(back_buffer, 100 + k - 1, 100), 7);
    }
    update_particles();
    EXPECT_TRUE(same_pixels(back_buffer, original));
}

TEST_F(Particles, EraseRunsFromHeadToTail) {
    // The case of a newer spark that saved an older one's colour: the older
    // sees the newer's colour and leaves it, the newer puts back the older's
    // colour, and that pixel keeps it.
    clear(back_buffer);
    spawn_particle(50, 50, 1, 0);
    spawn_particle(50, 50, 1, 0);
    Particle* older = particle_head;
    Particle* newer = particle_tail;
    older->colour = 130;
    newer->colour = 140;
    older->saved_pixel = 0;
    newer->saved_pixel = 130;
    putpixel(back_buffer, 50, 50, 140);
    update_particles();
    EXPECT_EQ(getpixel(back_buffer, 50, 50), 130);
}

TEST_F(Particles, RepaintedPixelsAreLeftAlone) {
    clear(back_buffer);
    spawn_particle(40, 40, 0, 2);
    update_particles();
    ASSERT_EQ(getpixel(back_buffer, 40, 42), particle_head->colour);
    // A pit redraw or a score line paints over the spark before the next update.
    putpixel(back_buffer, 40, 42, 9);
    update_particles();
    EXPECT_EQ(getpixel(back_buffer, 40, 42), 9);
    EXPECT_EQ(getpixel(back_buffer, 40, 44), particle_head->colour);
}

TEST_F(Particles, TheFirstEraseNeverPaintsAWrongColour) {
    // A spark born on a pixel that already shows its colour (a burning cell's
    // artwork, say) must leave that pixel as it is.
    game_srand(4);
    const int colour = 128 + game_rand() % 21;
    clear(back_buffer);
    rectfill(back_buffer, 60, 60, 67, 67, colour);
    game_srand(4);
    spawn_particle(63, 63, 1, 0);
    update_particles();
    EXPECT_EQ(getpixel(back_buffer, 63, 63), colour);
    EXPECT_EQ(getpixel(back_buffer, 64, 63), colour);
}

TEST_F(Particles, OffTheBitmapTheyAreInvisibleAndHarmless) {
    paint_noise(back_buffer, 5);
    blit(back_buffer, original, 0, 0, 0, 0, W, H);
    spawn_particle(-3, 10, -1, 0);
    spawn_particle(W - 2, H - 2, 2, 2); // leaves the bitmap at once
    spawn_particle(W - 10, 5, 2, -1);   // flies off the top after five updates
    for (int k = 0; k < 25; ++k) update_particles();
    EXPECT_EQ(particle_head, nullptr);
    EXPECT_TRUE(same_pixels(back_buffer, original));
}

TEST_F(Particles, AShowerOverABusyPictureLeavesItIntact) {
    // Hundreds of sparks, spawned in bursts, crossing each other, the walls
    // and the edges: once all have gone, not one pixel has changed.
    paint_noise(back_buffer, 8);
    blit(back_buffer, original, 0, 0, 0, 0, W, H);
    game_srand(11);
    for (int burst = 0; burst < 6; ++burst) {
        for (int i = 0; i < 100; ++i) {
            const int x = 8 + game_rand() % 16,
                      y = 160 + game_rand() % 16; // a small area: many overlaps
            const int dx = game_rand() % 5 - 2, dy = game_rand() % 5 - 2;
            spawn_particle(x, y, dx, dy);
        }
        for (int k = 0; k < 7; ++k) update_particles();
    }
    for (int k = 0; k < 25; ++k) update_particles();
    EXPECT_EQ(particle_head, nullptr);
    EXPECT_TRUE(same_pixels(back_buffer, original));
}

} // namespace
