// The play screen: where cells, walls and the bottom go, which sprites the
// frame uses in each mode, the panel, and what a frame of play runs.
#include "shell/random.h"
#include "game/modes.h"
#include "game/pit.h"
#include "platform/headless.h"
#include "present/frame.h"
#include "present/messages.h"
#include "present/particles.h"
#include "present/stars.h"
#include "present/text.h"
#include "shell/resources.h"
#include "shell/settings.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <vector>

namespace {

// Stands in solid 8 x 8 sprites of colour 100 + id for datafile objects, so
// every square on the screen says which object drew it.
struct FakeSprites {
    std::map<int, void*> saved;
    void install(int id) {
        BITMAP* b = create_bitmap_ex(8, 8, 8);
        clear_to_color(b, colour_of(id));
        saved[id] = game_datafile[id].dat;
        game_datafile[id].dat = get_rle_sprite(b);
        destroy_bitmap(b);
    }
    ~FakeSprites() {
        for (auto& [id, dat] : saved) {
            destroy_rle_sprite(static_cast<RLE_SPRITE*>(game_datafile[id].dat));
            game_datafile[id].dat = dat;
        }
    }
    static int colour_of(int id) { return 100 + id; }
};

// The colour that fills the w x h square at (x, y), or -1 if it is not one colour.
int solid_colour(BITMAP* bmp, int x, int y, int w = 8, int h = 8) {
    const int c = getpixel(bmp, x, y);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            if (getpixel(bmp, x + i, y + j) != c) return -1;
    return c;
}

// True when the area shows exactly what `text` in colour 1 on black looks like.
bool shows_text(int x, int y, const char* text) {
    const int w = text_length(game_font, text), h = text_height(game_font);
    BITMAP* want = create_bitmap_ex(8, w, h);
    clear(want);
    textout_ex(want, game_font, text, 0, 0, 1, 0);
    bool same = true;
    for (int j = 0; j < h && same; ++j)
        for (int i = 0; i < w && same; ++i)
            same = getpixel(want, i, j) == getpixel(back_buffer, x + i, y + j);
    destroy_bitmap(want);
    return same;
}

class Playfield : public ::testing::Test {
protected:
    void SetUp() override {
        start_headless_game();
        for (int id = RES_WALL_LEFT_TOP; id <= RES_CLASSIC_FIRST + 6; ++id) fakes.install(id);
        fakes.install(RES_CLASSIC_WALL);
        for (auto& row : next_piece.cells)
            for (CellCode& c : row) c = CELL_EMPTY;
        for (auto& row : current_piece.cells)
            for (CellCode& c : row) c = CELL_EMPTY;
        next_piece.pivot_col = next_piece.pivot_row = 0;
        free_particles();
        reset_score_messages();
    }
    void TearDown() override { free_particles(); }
    FakeSprites fakes;
};

TEST_F(Playfield, CellsWallsAndBottomSitOnTheGridForEachWidth) {
    struct Case {
        int width;
        int first_cell_x; // column 0
        int last_cell_x;  // column width - 1
        int left_wall_x, right_wall_x;
    };
    const Case cases[] = {
        {12, 16, 104, 8, 112},
        {6, 40, 80, 32, 88},
        {9, 28, 92, 20, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "width " << c.width);
        settings.pit_width = c.width;
        settings.game_mode = MODE_WIRE;
        empty_pit();
        // Every cell in use gets a code of its own kind, row by row.
        for (int r = 0; r < PIT_ROWS; ++r)
            for (int col = 0; col < c.width; ++col)
                pit.cells[r][col] = (r + col) % 3 == 0 ? CELL_EMPTY : WIRE_CROSS + (r + col) % 15;
        pit.cells[0][0] = WIRE_CROSS;
        pit.cells[16][c.width - 1] = CELL_BURNING;
        draw_play_screen();
        clear_to_color(back_buffer, 9); // only what draw_pit paints is checked below
        draw_pit();
        EXPECT_EQ(solid_colour(back_buffer, c.first_cell_x, 32),
                  FakeSprites::colour_of(WIRE_CROSS));
        EXPECT_EQ(solid_colour(back_buffer, c.last_cell_x, 160),
                  FakeSprites::colour_of(CELL_BURNING));
        for (int r = 0; r < PIT_ROWS; ++r)
            for (int col = 0; col < c.width; ++col) {
                const CellCode cell = pit.cells[r][col];
                const int want = cell == CELL_EMPTY ? 0 : FakeSprites::colour_of(cell);
                ASSERT_EQ(solid_colour(back_buffer, c.first_cell_x + 8 * col, 32 + 8 * r), want)
                    << col << "," << r;
            }
        // Nothing beyond the cells in use.
        EXPECT_EQ(solid_colour(back_buffer, c.left_wall_x, 32, 8, 136), 9);
        EXPECT_EQ(solid_colour(back_buffer, c.right_wall_x, 32, 8, 136), 9);
        EXPECT_EQ(solid_colour(back_buffer, c.first_cell_x, 168, 8 * c.width, 8), 9);

        draw_play_screen();
        EXPECT_EQ(solid_colour(back_buffer, c.left_wall_x, 32, 8, 136),
                  -1); // top and run differ in the wire modes
        EXPECT_EQ(solid_colour(back_buffer, c.left_wall_x, 40, 8, 128),
                  FakeSprites::colour_of(RES_WALL_LEFT));
        EXPECT_EQ(solid_colour(back_buffer, c.right_wall_x, 40, 8, 128),
                  FakeSprites::colour_of(RES_WALL_RIGHT));
        EXPECT_EQ(solid_colour(back_buffer, c.first_cell_x, 168, 8 * c.width, 8),
                  FakeSprites::colour_of(RES_BOTTOM));
        // The pit area itself is cleared, and so is everything left and right of the frame.
        EXPECT_EQ(solid_colour(back_buffer, c.first_cell_x, 32, 8 * c.width, 136), 0);
        EXPECT_EQ(solid_colour(back_buffer, 0, 0, c.left_wall_x, H), 0);
        EXPECT_EQ(solid_colour(back_buffer, c.right_wall_x + 8, 0, 200 - c.right_wall_x - 8, 100),
                  0);
        EXPECT_EQ(solid_colour(back_buffer, c.left_wall_x, 0, 8 * c.width + 16, 32), 0);
        EXPECT_EQ(solid_colour(back_buffer, c.left_wall_x, 176, 8 * c.width + 16, 24), 0);
    }
}

TEST_F(Playfield, FrameSpritesOfEachMode) {
    struct Place {
        const char* name;
        int column, row; // column -1 and w are the walls, row 17 the bottom
        int wire, classic;
    };
    const int w = 7;
    const Place places[] = {
        {"left wall top", -1, 0, 13, 37},  {"left wall", -1, 1, 14, 37},
        {"left wall low", -1, 16, 14, 37}, {"bottom left", -1, 17, 15, 37},
        {"bottom first", 0, 17, 16, 37},   {"bottom last", w - 1, 17, 16, 37},
        {"bottom right", w, 17, 17, 37},   {"right wall", w, 1, 18, 37},
        {"right wall low", w, 16, 18, 37}, {"right wall top", w, 0, 19, 37},
    };
    for (int mode = 0; mode < MODE_COUNT; ++mode) {
        settings.game_mode = mode;
        settings.pit_width = w;
        draw_play_screen();
        for (const Place& p : places) {
            const int want = mode == MODE_CLASSIC ? p.classic : p.wire;
            EXPECT_EQ(solid_colour(back_buffer, cell_x(p.column, w), cell_y(p.row)),
                      FakeSprites::colour_of(want))
                << "mode " << mode << ", " << p.name;
        }
    }
}

TEST_F(Playfield, CaptionsAndValuesOnThePanel) {
    score = 1234567;
    level = 3;
    draw_play_screen();
    EXPECT_TRUE(shows_text(200, 20, "SCORE"));
    EXPECT_TRUE(shows_text(200, 40, "LEVEL"));
    EXPECT_TRUE(shows_text(200, 100, "NEXT"));
    EXPECT_TRUE(shows_text(250, 20, "1234567"));
    EXPECT_TRUE(shows_text(250, 40, "      3"));

    // A shorter value covers the longer one entirely.
    score = 5;
    level = 12;
    draw_panel();
    EXPECT_TRUE(shows_text(250, 20, "      5"));
    EXPECT_TRUE(shows_text(250, 40, "     12"));

    // More than seven digits grow to the right from x = 250.
    score = 12345678;
    draw_panel();
    EXPECT_TRUE(shows_text(250, 20, "12345678"));
}

TEST_F(Playfield, PreviewClearsNineByNineSquaresWithoutPivotOffset) {
    // All empty: one 33 x 33 square from (250, 100) to (282, 132), no more.
    clear_to_color(back_buffer, 9);
    draw_panel();
    EXPECT_EQ(solid_colour(back_buffer, 250, 100, 33, 33), 0);
    for (int i = 249; i <= 283; ++i) {
        EXPECT_EQ(getpixel(back_buffer, i, 99), 9);
        EXPECT_EQ(getpixel(back_buffer, i, 133), 9);
    }
    for (int j = 99; j <= 133; ++j) {
        EXPECT_EQ(getpixel(back_buffer, 249, j), 9);
        EXPECT_EQ(getpixel(back_buffer, 283, j), 9);
    }

    // A column of cells in grid column 1, with a pivot that must not matter.
    next_piece.cells[0][1] = next_piece.cells[1][1] = next_piece.cells[2][1] = 29;
    next_piece.cells[3][1] = 30;
    next_piece.pivot_col = 2;
    next_piece.pivot_row = 1;
    clear_to_color(back_buffer, 9);
    draw_panel();
    EXPECT_EQ(solid_colour(back_buffer, 258, 100, 8, 24), FakeSprites::colour_of(29));
    EXPECT_EQ(solid_colour(back_buffer, 258, 124), FakeSprites::colour_of(30));
    EXPECT_EQ(solid_colour(back_buffer, 250, 100, 8, 33), 0);
    EXPECT_EQ(solid_colour(back_buffer, 266, 100, 17, 33), 0);
    // Below the last cell of column 1 only the neighbours' squares reach.
    EXPECT_EQ(getpixel(back_buffer, 258, 132), 0);
    EXPECT_EQ(solid_colour(back_buffer, 259, 132, 7, 1), 9);
}

TEST_F(Playfield, PieceIsDrawnAndErasedAtItsPitPlaceAlsoAboveThePit) {
    settings.pit_width = 10;
    settings.game_mode = MODE_CLASSIC;
    draw_play_screen();
    // An L of four cells; grid (1, 0) is the pivot's row above it.
    current_piece.cells[0][1] = 31;
    current_piece.cells[1][1] = 31;
    current_piece.cells[2][1] = 31;
    current_piece.cells[2][2] = 32;
    current_piece.pivot_col = 1;
    current_piece.pivot_row = 1;
    piece_col = 4;
    piece_row = 0; // grid row 0 lies at pit row -1, above the pit
    BITMAP* before = create_bitmap_ex(8, W, H);
    blit(back_buffer, before, 0, 0, 0, 0, W, H);
    draw_piece();
    EXPECT_EQ(solid_colour(back_buffer, cell_x(4, 10), 24), FakeSprites::colour_of(31));
    EXPECT_EQ(solid_colour(back_buffer, cell_x(4, 10), 32, 8, 16), FakeSprites::colour_of(31));
    EXPECT_EQ(solid_colour(back_buffer, cell_x(5, 10), 40), FakeSprites::colour_of(32));
    // Nothing else was drawn.
    int changed = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            changed += getpixel(back_buffer, x, y) != getpixel(before, x, y);
    EXPECT_EQ(changed, 4 * 64);

    // Erasing paints the same squares black, over whatever is there.
    rectfill(back_buffer, cell_x(4, 10), 24, cell_x(6, 10) + 7, 55, 9);
    erase_piece();
    EXPECT_EQ(solid_colour(back_buffer, cell_x(4, 10), 24, 8, 24), 0);
    EXPECT_EQ(solid_colour(back_buffer, cell_x(5, 10), 40), 0);
    EXPECT_EQ(solid_colour(back_buffer, cell_x(5, 10), 24, 8, 16), 9);
    EXPECT_EQ(solid_colour(back_buffer, cell_x(6, 10), 24, 8, 32), 9);

    // Higher up the bitmap clips what lies above its top edge, and paints
    // nothing else: the squares at y 0 and 8 when the piece reaches them,
    // not one pixel when it lies wholly above the bitmap.
    struct Square {
        int column, y, colour;
    };
    struct HighCase {
        int row;
        std::vector<Square> shown;
    };
    const HighCase cases[] = {
        {-3, {{4, 0, 31}, {4, 8, 31}, {4, 16, 31}, {5, 16, 32}}},
        {-4, {{4, 0, 31}, {4, 8, 31}, {5, 8, 32}}},
        {-5, {{4, 0, 31}, {5, 0, 32}}},
        {-6, {}},
        {-40, {}},
    };
    for (const HighCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row);
        clear_to_color(before, 9);
        BITMAP* want = copy_of(before);
        for (const Square& q : c.shown)
            rectfill(want, cell_x(q.column, 10), q.y, cell_x(q.column, 10) + 7, q.y + 7,
                     FakeSprites::colour_of(q.colour));
        blit(before, back_buffer, 0, 0, 0, 0, W, H);
        piece_row = c.row;
        draw_piece();
        EXPECT_TRUE(same_pixels(back_buffer, want)) << "drawn";
        clear_to_color(want, 9);
        for (const Square& q : c.shown)
            rectfill(want, cell_x(q.column, 10), q.y, cell_x(q.column, 10) + 7, q.y + 7, 0);
        clear_to_color(back_buffer, 9);
        erase_piece();
        EXPECT_TRUE(same_pixels(back_buffer, want)) << "erased";
        destroy_bitmap(want);
    }
    destroy_bitmap(before);
}

TEST_F(Playfield, AFrameOfPlayWithoutTheStarfield) {
    settings.motion_sickness = 0;
    game_srand(3);
    init_starfield();
    const auto stars_before = stars;
    const int ticks_before = star_ticks;
    clear(back_buffer);
    push_score_message("LOOP", 42);
    spawn_particle(100, 50, 1, 0);
    show_frame();
    EXPECT_EQ(headless_frames(), 1);
    EXPECT_EQ(score_messages[0].countdown, fade_period() - 1);
    ASSERT_NE(particle_head, nullptr);
    EXPECT_EQ(particle_head->x, 101);
    EXPECT_EQ(getpixel(headless_last_frame(), 101, 50), particle_head->colour);
    EXPECT_EQ(star_ticks, ticks_before);
    for (int i = 0; i < STAR_COUNT; ++i) ASSERT_EQ(stars[i].z, stars_before[i].z);
    // Nothing but the spark and the score line.
    for (int y = 0; y < 176; ++y)
        for (int x = 0; x < W; ++x)
            if (!(x == 101 && y == 50)) {
                ASSERT_EQ(getpixel(back_buffer, x, y), 0) << x << "," << y;
            }
}

// Frames of play with the stars moving and sparks flying everywhere, the
// score rows included. Each presented frame shows every live spark on top
// (over the score lines too), no spark colour where no spark is, and no
// star colour where no star is now: a spark never keeps a star's pixel to
// put back after the star has moved on.
TEST_F(Playfield, FramesOfPlayShowEverySparkAndNoStaleStar) {
    settings.motion_sickness = 1;
    game_srand(5);
    init_starfield();
    clear(back_buffer);
    push_score_message("CIRCUIT", 360);
    push_score_message("LOOP", 120);
    std::mt19937 dice(11);
    auto pick = [&dice](int lo, int hi) {
        return std::uniform_int_distribution<int>(lo, hi)(dice);
    };
    auto is_star_colour = [](int c) { return c >= 150 && c <= 198; };
    auto is_spark_colour = [](int c) { return c >= 128 && c <= 148; };
    int sparks_over_lines = 0;
    for (int frame = 1; frame <= 80; ++frame) {
        for (int i = 0; i < 30; ++i) {
            const bool on_lines = i < 10;
            const int x = on_lines ? pick(200, 303) : pick(0, W - 1);
            const int y = on_lines ? pick(176, 199) : pick(0, H - 1);
            int dx = pick(-2, 2);
            const int dy = pick(-2, 2);
            if (dx == 0 && dy == 0) dx = 1;
            spawn_particle(x, y, dx, dy);
        }
        show_frame();
        BITMAP* shown = headless_last_frame();
        std::map<std::pair<int, int>, int> spark_at; // the last one drawn wins
        for (Particle* p = particle_head; p; p = p->next)
            if (p->life > 0 && p->x >= 0 && p->x < W && p->y >= 0 && p->y < H)
                spark_at[{p->x, p->y}] = p->colour;
        std::map<std::pair<int, int>, std::set<int>> star_at;
        for (const Star& st : stars) {
            const ScreenPoint q = project_star(st);
            star_at[{q.sx, q.sy}].insert(st.colour);
        }
        for (const auto& [at, colour] : spark_at) {
            ASSERT_EQ(getpixel(shown, at.first, at.second), colour)
                << "frame " << frame << ": the spark at " << at.first << "," << at.second;
            sparks_over_lines += at.first >= 200 && at.second >= 176;
        }
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const int c = shown->line[y][x];
                if (is_spark_colour(c)) {
                    ASSERT_TRUE(spark_at.count({x, y}))
                        << "frame " << frame << ": spark colour " << c << " at " << x << "," << y;
                }
                if (is_star_colour(c)) {
                    const auto star = star_at.find({x, y});
                    ASSERT_TRUE(star != star_at.end() && star->second.count(c))
                        << "frame " << frame << ": star colour " << c << " at " << x << "," << y;
                }
            }
    }
    EXPECT_GT(sparks_over_lines, 100);
}

TEST_F(Playfield, AFrameOfPlayMovesTheStarsAfterTheScoreLines) {
    settings.motion_sickness = 1;
    game_srand(3);
    init_starfield();
    // Every star on one pixel of the blank score rows, standing still.
    for (Star& s : stars) s = Star{4000, 8500, 10000, 170};
    star_velocity = {0, 0, 0};
    const ScreenPoint p = project_star(stars[0]);
    ASSERT_EQ(p.sx, 224);
    ASSERT_EQ(p.sy, 185);
    show_frame();
    EXPECT_EQ(star_ticks, 1);
    // The blank rows were painted black first, then the star came back.
    EXPECT_EQ(getpixel(headless_last_frame(), 224, 185), 170);
    show_frame();
    EXPECT_EQ(getpixel(headless_last_frame(), 224, 185), 170);
    EXPECT_EQ(headless_frames(), 2);
}

} // namespace
