// The 4:3 picture: which rows make each line, the picture those lines
// give against a plain per-pixel blend by coverage, and the changed-pixel
// path against a full redraw.
#include "platform/changed_areas.h"
#include "platform/headless.h"
#include "platform/scale.h"

#include <gtest/gtest.h>

#include <allegro.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int ROWS = 200;

// A line as the table writes it: "3" lies wholly inside row 3, "3|4=2:3"
// takes two fifths from row 3 and three from row 4.
std::string text_of(const PictureLine& l) {
    if (!l.next_fifths) return std::to_string(l.row);
    return std::to_string(l.row) + "|" + std::to_string(l.row + 1) + "=" +
           std::to_string(5 - l.next_fifths) + ":" + std::to_string(l.next_fifths);
}

std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// The first five rows' lines at each scale; every five rows after them
// repeat the pattern 6 x scale lines further down. At 1x and 2x each line
// is the row under its middle, nothing blended.
TEST(LineMap, TheFirstFiveRowsAtEachScale) {
    const std::pair<int, const char*> cases[] = {
        {1, "0 1 2 2 3 4"},
        {2, "0 0 1 1 1 2 2 3 3 3 4 4"},
        {3, "0 0 0 0|1=3:2 1 1 1 1|2=1:4 2 2 2|3=4:1 3 3 3 3|4=2:3 4 4 4"},
        {4, "0 0 0 0 0|1=4:1 1 1 1 1 1|2=3:2 2 2 2 2 2|3=2:3 3 3 3 3 3|4=1:4 4 4 4 4"},
        {5, "0 0 0 0 0 0 1 1 1 1 1 1 2 2 2 2 2 2 3 3 3 3 3 3 4 4 4 4 4 4"},
        {6, "0 0 0 0 0 0 0 0|1=1:4 1 1 1 1 1 1 1|2=2:3 2 2 2 2 2 2 2|3=3:2 3 3 3 3 3 3 "
            "3|4=4:1 4 4 4 4 4 4 4"},
    };
    for (const auto& [scale, text] : cases) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        LineMap map;
        line_map_build(map, ROWS, scale, true);
        ASSERT_EQ(map.lines.size(), size_t(240 * scale));
        const std::vector<std::string> want = words(text);
        ASSERT_EQ(want.size(), size_t(6 * scale));
        for (size_t j = 0; j < map.lines.size(); ++j) {
            const size_t period = j / want.size();
            PictureLine l = map.lines[j];
            l.row = int16_t(l.row - 5 * int(period));
            ASSERT_EQ(text_of(l), want[j % want.size()]) << "line " << j;
        }
    }
}

// Whole lines of each row of five, from the top: never more than one line
// apart, and from 3x on every row covering 1.2 x scale lines in all.
TEST(LineMap, RowsAreAsThickAsEachOtherToALine) {
    struct Case {
        int scale;
        std::vector<int> whole; // rows 0 to 4
    };
    const Case cases[] = {
        {1, {1, 1, 2, 1, 1}},       {2, {2, 3, 2, 3, 2}},       {3, {3, 3, 2, 3, 3}},
        {4, {4, 4, 4, 4, 4}},       {5, {6, 6, 6, 6, 6}},       {6, {7, 6, 6, 6, 7}},
        {7, {8, 7, 8, 7, 8}},       {10, {12, 12, 12, 12, 12}}, {13, {15, 15, 14, 15, 15}},
        {16, {19, 18, 18, 18, 19}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("scale " + std::to_string(c.scale));
        LineMap map;
        line_map_build(map, ROWS, c.scale, true);
        std::vector<int> whole(ROWS, 0), fifths(ROWS, 0);
        std::vector<int> first(ROWS, -1), last(ROWS, -1);
        for (size_t j = 0; j < map.lines.size(); ++j) {
            const PictureLine l = map.lines[j];
            ASSERT_LT(l.next_fifths, 5);
            auto touch = [&](int r, int f) {
                fifths[size_t(r)] += f;
                if (first[size_t(r)] < 0) first[size_t(r)] = int(j);
                last[size_t(r)] = int(j);
            };
            touch(l.row, 5 - l.next_fifths);
            if (l.next_fifths) touch(l.row + 1, l.next_fifths);
            if (!l.next_fifths) ++whole[size_t(l.row)];
            // A scale of five or its multiples has every boundary on a line;
            // 1x and 2x take the nearest row.
            if (c.scale % 5 == 0 || c.scale <= 2) { ASSERT_EQ(l.next_fifths, 0) << "line " << j; }
        }
        for (int r = 0; r < ROWS; ++r) {
            EXPECT_EQ(whole[size_t(r)], c.whole[size_t(r % 5)]) << "row " << r;
            if (c.scale > 2) { EXPECT_EQ(fifths[size_t(r)], 6 * c.scale) << "row " << r; }
            // The lines a changed row redraws are exactly those it shows in.
            EXPECT_EQ(map.row_top[size_t(r)], first[size_t(r)]) << "row " << r;
            EXPECT_EQ(map.row_end[size_t(r)], last[size_t(r)] + 1) << "row " << r;
        }
        const auto [least, most] = std::minmax_element(whole.begin(), whole.end());
        EXPECT_LE(*most - *least, 1);
    }
}

TEST(LineMap, SquarePixelsAreScaleLinesARow) {
    for (int scale : {1, 3, 16}) {
        const LineMap map = square_lines(ROWS, scale);
        ASSERT_EQ(map.lines.size(), size_t(ROWS * scale));
        for (size_t j = 0; j < map.lines.size(); ++j) {
            EXPECT_EQ(map.lines[j].row, int(j) / scale);
            EXPECT_EQ(map.lines[j].next_fifths, 0);
        }
        EXPECT_EQ(map.row_top[7], 7 * scale);
        EXPECT_EQ(map.row_end[7], 8 * scale);
    }
}

void test_palette(PALETTE pal) {
    for (int i = 0; i < 256; ++i)
        pal[i] = RGB{uint8_t(i % 64), uint8_t((i * 7) % 64), uint8_t((i * 13 + 5) % 64), 0};
    pal[0] = RGB{0, 0, 0, 0};
    pal[255] = RGB{63, 63, 63, 0};
}

// The blend worked out slowly, one pixel at a time: the line's share of
// every row it meets, from where the rows and the line begin and end, and
// each component of the screen's colours (as the library packs them)
// weighed by it. At 1x and 2x: the row in which the line's middle lies.
uint32_t reference_pixel(const BITMAP* src, const ScaleTable& table, int scale, int line, int x) {
    if (scale <= 2) {
        // The middle at 5 x line + 2.5 fifths, the row 6 x scale of them tall.
        const int row = int((5.0 * line + 2.5) / (6.0 * scale));
        return table.colour[src->line[row][x]];
    }
    int covering[2] = {-1, -1}, share[2] = {0, 0}, n = 0;
    const int first = 5 * line / (6 * scale); // the row the line begins in
    for (int r = first; r < std::min(first + 3, src->h); ++r) {
        // In fifths of a line: the row 6 x scale tall, the line 5.
        const int top = std::max(6 * scale * r, 5 * line);
        const int bottom = std::min(6 * scale * (r + 1), 5 * line + 5);
        if (bottom <= top) continue;
        covering[n] = r;
        share[n++] = bottom - top;
    }
    const uint32_t a = table.colour[src->line[covering[0]][x]];
    if (n == 1) return a;
    const uint32_t b = table.colour[src->line[covering[1]][x]];
    const int depth = table.depth;
    if (depth == 8) return share[1] > share[0] ? b : a; // indices do not blend
    int shifts[3], bits[3];
    switch (depth) {
    case 15:
        shifts[0] = _rgb_r_shift_15, shifts[1] = _rgb_g_shift_15, shifts[2] = _rgb_b_shift_15;
        bits[0] = bits[1] = bits[2] = 5;
        break;
    case 16:
        shifts[0] = _rgb_r_shift_16, shifts[1] = _rgb_g_shift_16, shifts[2] = _rgb_b_shift_16;
        bits[0] = bits[2] = 5, bits[1] = 6;
        break;
    case 24:
        shifts[0] = _rgb_r_shift_24, shifts[1] = _rgb_g_shift_24, shifts[2] = _rgb_b_shift_24;
        bits[0] = bits[1] = bits[2] = 8;
        break;
    default:
        shifts[0] = _rgb_r_shift_32, shifts[1] = _rgb_g_shift_32, shifts[2] = _rgb_b_shift_32;
        bits[0] = bits[1] = bits[2] = 8;
    }
    uint32_t out = 0;
    for (int k = 0; k < 3; ++k) {
        const uint32_t mask = (1u << bits[k]) - 1;
        const double v = (double(share[0]) * ((a >> shifts[k]) & mask) +
                          double(share[1]) * ((b >> shifts[k]) & mask)) /
                         5.0;
        out |= uint32_t(v + 0.5) << shifts[k];
    }
    return out;
}

uint32_t pixel(const BITMAP* bmp, int x, int y) {
    const uint8_t* p = bmp->line[y];
    switch (bitmap_color_depth(const_cast<BITMAP*>(bmp))) {
    case 8: return p[x];
    case 15:
    case 16: return reinterpret_cast<const uint16_t*>(p)[x];
    case 24: return uint32_t(p[3 * x]) | uint32_t(p[3 * x + 1]) << 8 | uint32_t(p[3 * x + 2]) << 16;
    default: return reinterpret_cast<const uint32_t*>(p)[x];
    }
}

// A frame with rows of one colour against rows of another (where a blend
// shows most), colour steps along the rows, and noise.
void draw_test_frame(BITMAP* src, unsigned seed) {
    srand(seed);
    for (int y = 0; y < src->h; ++y)
        for (int x = 0; x < src->w; ++x) {
            int v;
            if (y < 40)
                v = (y % 2) ? 255 : 0;
            else if (y < 80)
                v = (x / 8 + y) & 255;
            else
                v = rand() & 255;
            src->line[y][x] = uint8_t(v);
        }
}

const int DEPTHS[] = {32, 24, 16, 15, 8};

TEST(FourThree, EveryPixelIsItsRowsBlendByCoverageOrTheNearestRow) {
    headless_start();
    PALETTE pal;
    test_palette(pal);
    BITMAP* src = create_bitmap_ex(8, 320, ROWS);
    draw_test_frame(src, 3);
    for (int depth : DEPTHS) {
        ScaleTable table;
        scale_table_build(table, pal, depth);
        for (int scale : {1, 2, 3, 4, 5, 6}) {
            LineMap map;
            line_map_build(map, ROWS, scale, true);
            std::vector<uint32_t> want(size_t(240 * scale) * 320);
            for (int line = 0; line < 240 * scale; ++line)
                for (int x = 0; x < 320; ++x)
                    want[size_t(line) * 320 + size_t(x)] =
                        reference_pixel(src, table, scale, line, x);
            for (const LineAccess access : {LIBRARY_LINES, DIRECT_LINES}) {
                SCOPED_TRACE("depth " + std::to_string(depth) + " scale " + std::to_string(scale) +
                             " access " + std::to_string(access));
                // Off the bitmap's corner, as a full screen centres it.
                const int ox = 3, oy = 2;
                BITMAP* dst = create_bitmap_ex(depth, 320 * scale + 5, 240 * scale + 4);
                clear_to_color(dst, 0x55);
                scale_frame(src, dst, map, ox, oy, table, access);
                for (int line = 0; line < 240 * scale; ++line)
                    for (int x = 0; x < 320; ++x)
                        for (int k = 0; k < scale; ++k)
                            ASSERT_EQ(pixel(dst, ox + x * scale + k, oy + line),
                                      want[size_t(line) * 320 + size_t(x)])
                                << "line " << line << " x " << x;
                // Nothing outside the picture.
                for (int y : {0, 1, oy + 240 * scale}) ASSERT_EQ(pixel(dst, 10, y), 0x55u) << y;
                ASSERT_EQ(pixel(dst, 0, 100), 0x55u);
                ASSERT_EQ(pixel(dst, ox + 320 * scale, 100), 0x55u);
                destroy_bitmap(dst);
            }
        }
    }
    destroy_bitmap(src);
}

// Black rows between white ones: a line between two rows is grey by how
// much of it each covers, and a white row's own lines are white.
TEST(FourThree, ALineBetweenTwoRowsIsTheirBlendByCoverage) {
    headless_start();
    PALETTE pal;
    test_palette(pal);
    ScaleTable table;
    scale_table_build(table, pal, 32);
    BITMAP* src = create_bitmap_ex(8, 320, ROWS);
    for (int y = 0; y < ROWS; ++y) std::memset(src->line[y], y % 2 ? 255 : 0, 320);
    LineMap map;
    line_map_build(map, ROWS, 3, true);
    BITMAP* dst = create_bitmap_ex(32, 960, 720);
    scale_frame(src, dst, map, 0, 0, table, DIRECT_LINES);
    // Rows 1 and 3 are white: line 3 is 2/5 row 1, line 7 1/5 of it, line
    // 10 1/5 row 3, line 14 2/5 of it.
    const std::pair<int, int> greys[] = {{0, 0},   {3, 102},  {4, 255},  {7, 51}, {8, 0},
                                         {10, 51}, {11, 255}, {14, 102}, {15, 0}};
    for (const auto& [line, level] : greys) {
        const int c = getpixel(dst, 500, line);
        EXPECT_EQ(getr32(c), level) << "line " << line;
        EXPECT_EQ(getg32(c), level) << "line " << line;
        EXPECT_EQ(getb32(c), level) << "line " << line;
    }
    destroy_bitmap(dst);
    destroy_bitmap(src);
}

// The rectangles a frame sends, checked as the server is promised them:
// bands top to bottom, no line in two, one height in a band, left to right.
void expect_banded(const std::vector<PictureRect>& rects) {
    for (size_t i = 1; i < rects.size(); ++i) {
        const PictureRect &p = rects[i - 1], &r = rects[i];
        ASSERT_GT(r.w, 0);
        if (r.y == p.y) {
            ASSERT_EQ(r.h, p.h) << "rectangle " << i;
            ASSERT_GT(r.x, p.x + p.w - 1) << "rectangle " << i;
        } else {
            ASSERT_GE(r.y, p.y + p.h) << "rectangle " << i;
        }
    }
}

// Which pixels of a w x h picture the rectangles cover.
std::vector<bool> covered(const std::vector<PictureRect>& rects, int w, int h) {
    std::vector<bool> out(size_t(w) * size_t(h), false);
    for (const PictureRect& r : rects) {
        EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.w <= w && r.y + r.h <= h);
        for (int y = std::max(r.y, 0); y < std::min(r.y + r.h, h); ++y)
            for (int x = std::max(r.x, 0); x < std::min(r.x + r.w, w); ++x)
                out[size_t(y) * size_t(w) + size_t(x)] = true;
    }
    return out;
}

// Frame after frame drawn only where they changed, against each drawn
// whole: the same picture; lines of rows that did not change are never
// touched (a marker left in them stays); and every pixel that differs
// from the frame before lies in what is sent, as clip bands and as areas.
TEST(FourThree, DrawingOnlyTheChangesGivesTheWholePictureAndSendsEveryChange) {
    headless_start();
    PALETTE pal;
    test_palette(pal);
    BITMAP* src = create_bitmap_ex(8, 320, ROWS);
    BITMAP* shown = create_bitmap_ex(8, 320, ROWS);
    BITMAP* before = create_bitmap_ex(8, 320, ROWS);
    for (int depth : DEPTHS)
        for (int scale : {1, 2, 3, 4})
            for (const LineAccess access : {LIBRARY_LINES, DIRECT_LINES}) {
                SCOPED_TRACE("depth " + std::to_string(depth) + " scale " + std::to_string(scale) +
                             " access " + std::to_string(access));
                ScaleTable table;
                scale_table_build(table, pal, depth);
                LineMap map;
                line_map_build(map, ROWS, scale, true);
                const int w = 320 * scale, h = 240 * scale;
                BITMAP* changes = create_bitmap_ex(depth, w, h);
                BITMAP* whole = create_bitmap_ex(depth, w, h);
                BITMAP* old_whole = create_bitmap_ex(depth, w, h);
                draw_test_frame(src, unsigned(depth + scale));
                scale_frame(src, changes, map, 0, 0, table, access);
                blit(src, shown, 0, 0, 0, 0, 320, ROWS);
                srand(unsigned(depth * 100 + scale));
                for (int round = 0; round < 6; ++round) {
                    SCOPED_TRACE("round " + std::to_string(round));
                    blit(src, before, 0, 0, 0, 0, 320, ROWS);
                    if (round == 0) // scattered pixels, as stars
                        for (int k = 0; k < 300; ++k)
                            src->line[rand() % ROWS][rand() % 320] = uint8_t(rand());
                    if (round == 1) // one pixel, then the one below it
                        src->line[7][100] ^= 0xff, src->line[8][100] ^= 0xff;
                    if (round == 2) // a row redone whole, and the row under the last
                        for (int x = 0; x < 320; ++x)
                            src->line[120][x] = uint8_t(x), src->line[ROWS - 1][x] ^= 0x0f;
                    if (round == 3) // the top row only
                        src->line[0][5] ^= 0x33;
                    if (round == 4) // every pixel
                        for (int y = 0; y < ROWS; ++y)
                            for (int x = 0; x < 320; ++x) src->line[y][x] ^= uint8_t(x ^ y);
                    // and nothing at all in round 5
                    scale_frame(before, old_whole, map, 0, 0, table);
                    scale_frame(src, whole, map, 0, 0, table);
                    std::vector<bool> redrawn(size_t(h), false);
                    for (int y = 0; y < ROWS; ++y)
                        if (std::memcmp(src->line[y], before->line[y], 320) != 0)
                            for (int j = map.row_top[size_t(y)]; j < map.row_end[size_t(y)]; ++j)
                                redrawn[size_t(j)] = true;
                    // A 24-bit screen is redrawn whole when anything changed.
                    if (depth == 24)
                        for (int j = 0; j < h; ++j) redrawn[size_t(j)] = round != 5;
                    // The marker (the library's pink) where nothing may change.
                    const int marker = makecol_depth(depth, 255, 0, 255);
                    for (int j = 0; j < h; ++j)
                        if (!redrawn[size_t(j)]) hline(changes, 0, j, w - 1, marker);
                    std::vector<ChangedRun> runs;
                    scale_frame_changes(src, shown, changes, map, 0, 0, table, access, &runs);
                    std::vector<PictureRect> bands, areas;
                    picture_bands(runs, map, bands);
                    expect_banded(bands);
                    std::vector<ChangedArea> grouped;
                    group_changed_runs(runs, 8, grouped);
                    for (const ChangedArea& a : grouped) areas.push_back(picture_rect(a, map));
                    const std::vector<bool> in_bands = covered(bands, w, h);
                    const std::vector<bool> in_areas = covered(areas, w, h);
                    for (int j = 0; j < h; ++j)
                        for (int x = 0; x < w; ++x) {
                            if (!redrawn[size_t(j)]) {
                                ASSERT_EQ(pixel(changes, x, j), uint32_t(marker))
                                    << "line " << j << " x " << x << " was touched";
                                continue;
                            }
                            ASSERT_EQ(pixel(changes, x, j), pixel(whole, x, j))
                                << "line " << j << " x " << x;
                            if (pixel(old_whole, x, j) == pixel(whole, x, j)) continue;
                            const size_t at = size_t(j) * size_t(w) + size_t(x);
                            ASSERT_TRUE(in_bands[at]) << "line " << j << " x " << x;
                            ASSERT_TRUE(in_areas[at]) << "line " << j << " x " << x;
                        }
                    // The marker put back to what the window shows.
                    blit(whole, changes, 0, 0, 0, 0, w, h);
                }
                destroy_bitmap(changes);
                destroy_bitmap(whole);
                destroy_bitmap(old_whole);
            }
    destroy_bitmap(src);
    destroy_bitmap(shown);
    destroy_bitmap(before);
}

} // namespace
