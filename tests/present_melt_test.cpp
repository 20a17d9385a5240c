// The title's melt: which pixels spread, where the copies land, and how many
// random numbers it draws.
#include "shell/random.h"
#include "platform/headless.h"
#include "present/effects.h"
#include "present/frame.h"
#include "present/text.h"

#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>

namespace {

class Melt : public ::testing::Test {
protected:
    void SetUp() override {
        start_headless_game();
        clear(back_buffer);
        before = create_bitmap_ex(8, W, H);
    }
    void TearDown() override { destroy_bitmap(before); }
    void keep() { blit(back_buffer, before, 0, 0, 0, 0, W, H); }
    // The pixels that differ from the kept picture.
    std::vector<std::pair<int, int>> changed() {
        std::vector<std::pair<int, int>> out;
        for (int y = 0; y < H; ++y) {
            if (std::memcmp(back_buffer->line[y], before->line[y], W) == 0) continue;
            for (int x = 0; x < W; ++x)
                if (back_buffer->line[y][x] != before->line[y][x]) out.push_back({x, y});
        }
        return out;
    }
    BITMAP* before = nullptr;
};

// The rule as the library's own pixel calls would run it.
void melt_reference(BITMAP* bmp, int x0, int y0, int x1, int y1) {
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const int c = getpixel(bmp, x, y);
            if (c <= 200) continue;
            int nx = x - 1 + game_rand() % 4;
            int ny = y - 3 + game_rand() % 5;
            nx = std::clamp(nx, x0, x1 - 1);
            ny = std::clamp(ny, y0, y1 - 1);
            putpixel(bmp, nx, ny, c - 1);
        }
}

TEST_F(Melt, NoBrightPixelMeansNoChangeAndNoRandomNumbers) {
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) putpixel(back_buffer, x, y, (x + 3 * y) % 201); // 0..200
    keep();
    game_srand(5);
    const int first = game_rand();
    game_srand(5);
    melt(0, 0, W - 1, H - 1);
    EXPECT_TRUE(changed().empty());
    EXPECT_EQ(game_rand(), first);
}

TEST_F(Melt, OneCopyLandsInTheClampedNeighbourhood) {
    // 201 copies as 200, which spreads no further: one pixel changes each time.
    struct Case {
        const char* where;
        int x, y;
        int x0, y0, x1, y1;
        int col_low, col_high, row_low, row_high; // where the copy may land
    };
    const Case cases[] = {
        {"inside", 100, 100, 0, 0, W - 1, H - 1, 99, 102, 97, 101},
        {"top row", 100, 0, 0, 0, W - 1, H - 1, 99, 102, 0, 1},
        {"last column", W - 2, 100, 0, 0, W - 1, H - 1, W - 3, W - 2, 97, 101},
        {"top-left corner", 0, 0, 0, 0, W - 1, H - 1, 0, 2, 0, 1},
        {"bottom-right corner", W - 2, H - 2, 0, 0, W - 1, H - 1, W - 3, W - 2, H - 5, H - 2},
        {"small rectangle", 52, 31, 50, 30, 53, 33, 51, 52, 30, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        std::set<std::pair<int, int>> landed;
        for (unsigned seed = 1; seed <= 400; ++seed) {
            clear(back_buffer);
            putpixel(back_buffer, c.x, c.y, 201);
            keep();
            game_srand(seed);
            const int nx = std::clamp(c.x - 1 + game_rand() % 4, c.x0, c.x1 - 1);
            const int ny = std::clamp(c.y - 3 + game_rand() % 5, c.y0, c.y1 - 1);
            const int next = game_rand();
            game_srand(seed);
            melt(c.x0, c.y0, c.x1, c.y1);
            const auto diff = changed();
            ASSERT_EQ(diff.size(), 1u) << "seed " << seed;
            EXPECT_EQ(diff[0], std::make_pair(nx, ny)) << "seed " << seed;
            EXPECT_EQ(getpixel(back_buffer, nx, ny), 200);
            EXPECT_EQ(game_rand(), next) << "two numbers per bright pixel";
            landed.insert(diff[0]);
        }
        // Every place of the clamped neighbourhood is reached, and no other.
        const size_t places =
            size_t(c.col_high - c.col_low + 1) * size_t(c.row_high - c.row_low + 1);
        EXPECT_EQ(landed.size(), places);
        for (const auto& p : landed) {
            EXPECT_GE(p.first, c.col_low);
            EXPECT_LE(p.first, c.col_high);
            EXPECT_GE(p.second, c.row_low);
            EXPECT_LE(p.second, c.row_high);
        }
    }
}

TEST_F(Melt, ACopyAheadInThePassSpreadsAgain) {
    // Find a seed that puts the copy of (100, 100) on (101, 100), the next
    // pixel of the pass, and the copy's own copy somewhere else.
    for (unsigned seed = 1; seed < 10000; ++seed) {
        game_srand(seed);
        const int a = game_rand() % 4, b = game_rand() % 5;
        if (a != 2 || b != 3) continue;
        const int nx = 101 - 1 + game_rand() % 4, ny = 100 - 3 + game_rand() % 5;
        if ((nx == 101 || nx == 100) && ny == 100) continue;
        clear(back_buffer);
        putpixel(back_buffer, 100, 100, 202);
        game_srand(seed);
        melt(0, 0, W - 1, H - 1);
        EXPECT_EQ(getpixel(back_buffer, 100, 100), 202);
        EXPECT_EQ(getpixel(back_buffer, 101, 100), 201);
        EXPECT_EQ(getpixel(back_buffer, nx, ny), 200);
        return;
    }
    FAIL() << "no seed found";
}

TEST_F(Melt, TheLastColumnAndRowOfTheScreenAreNeverTouched) {
    clear_to_color(back_buffer, 255);
    rectfill(back_buffer, 0, H - 1, W - 1, H - 1, 7);
    rectfill(back_buffer, W - 1, 0, W - 1, H - 1, 7);
    game_srand(3);
    melt(0, 0, W - 1, H - 1);
    for (int x = 0; x < W; ++x) ASSERT_EQ(getpixel(back_buffer, x, H - 1), 7);
    for (int y = 0; y < H; ++y) ASSERT_EQ(getpixel(back_buffer, W - 1, y), 7);
}

TEST_F(Melt, SameAsThePixelByPixelRuleOnABusyPicture) {
    // Bright pixels inside and outside the rectangle, rectangles partly off
    // the bitmap and empty ones: the result and the random numbers drawn
    // match the rule run with getpixel and putpixel.
    struct Rect {
        int x0, y0, x1, y1;
    };
    const Rect rects[] = {
        {0, 0, W - 1, H - 1}, {10, 20, 200, 90}, {-15, -8, W + 12, H + 20},
        {300, 180, 330, 230}, {50, 50, 50, 80},  {60, 60, 40, 40},
    };
    // Sparse: one pixel in three lit, in 150..255 (half of those bright).
    // Dense, as on the title: eleven in twelve bright, so that copies often
    // land on pixels of their own row that the pass has yet to read.
    enum Fill { SPARSE, DENSE };
    BITMAP* expected = create_bitmap_ex(8, W, H);
    for (const Fill fill : {SPARSE, DENSE})
        for (const Rect& r : rects) {
            SCOPED_TRACE(testing::Message() << r.x0 << "," << r.y0 << " " << r.x1 << "," << r.y1
                                            << (fill == DENSE ? " dense" : " sparse"));
            game_srand(21);
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x)
                    putpixel(back_buffer, x, y,
                             fill == SPARSE ? (game_rand() % 3 ? 0 : 150 + game_rand() % 106)
                                            : (game_rand() % 12 ? 201 + game_rand() % 55 : 0));
            blit(back_buffer, expected, 0, 0, 0, 0, W, H);
            game_srand(8);
            melt_reference(expected, r.x0, r.y0, r.x1, r.y1);
            const int after_reference = game_rand();
            game_srand(8);
            melt(r.x0, r.y0, r.x1, r.y1);
            EXPECT_EQ(game_rand(), after_reference);
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x)
                    ASSERT_EQ(getpixel(back_buffer, x, y), getpixel(expected, x, y))
                        << x << "," << y;
        }
    destroy_bitmap(expected);
}

} // namespace
