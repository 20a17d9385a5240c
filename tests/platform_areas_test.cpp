// What a frame sends: without a shared pixmap its changed runs grouped into
// rectangles, each one request; with one, the runs as the bands of a clip
// list, in the 4:3 shape too.
#include "platform/changed_areas.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The changed pixels drawn as '#', one string a row; a run is each stretch
// of them in a row.
std::vector<ChangedRun> runs_of(const std::vector<std::string>& picture) {
    std::vector<ChangedRun> runs;
    for (std::size_t y = 0; y < picture.size(); ++y) {
        const std::string& row = picture[y];
        for (std::size_t x = 0; x < row.size(); ++x) {
            if (row[x] != '#') continue;
            std::size_t end = x;
            while (end < row.size() && row[end] == '#') ++end;
            runs.push_back({int16_t(x), int16_t(y), int16_t(end - x)});
            x = end;
        }
    }
    return runs;
}

struct Case {
    const char* what;
    std::vector<std::string> picture;
    int request_pixels;
    std::vector<ChangedArea> areas; // x, y, w, h
};

bool same(const ChangedArea& a, const ChangedArea& b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

std::string text(const std::vector<ChangedArea>& areas) {
    std::string out;
    for (const ChangedArea& a : areas)
        out += "(" + std::to_string(a.x) + "," + std::to_string(a.y) + " " + std::to_string(a.w) +
               "x" + std::to_string(a.h) + ") ";
    return out;
}

TEST(ChangedAreas, RunsJoinWhereTheNeedlessPixelsCostLessThanARequest) {
    const Case cases[] = {
        {"one pixel", {"..#.."}, 8, {{2, 0, 1, 1}}},
        {"a column", {".#.", ".#.", ".#.", ".#."}, 0, {{1, 0, 1, 4}}},
        {"two runs three apart, a request worth two pixels",
         {"#...#"},
         2,
         {{0, 0, 1, 1}, {4, 0, 1, 1}}},
        {"two runs three apart, a request worth three", {"#...#"}, 3, {{0, 0, 5, 1}}},
        {"a step down and right, worth two", {"#.", ".#"}, 2, {{0, 0, 2, 2}}},
        {"a step down and right, worth one", {"#.", ".#"}, 1, {{0, 0, 1, 1}, {1, 1, 1, 1}}},
        {"a row without runs between", {"#", ".", "#"}, 8, {{0, 0, 1, 1}, {0, 2, 1, 1}}},
        {"a wide row over a narrow one, worth four", {"#####", "..#.."}, 4, {{0, 0, 5, 2}}},
        {"a wide row over a narrow one, worth three",
         {"#####", "..#.."},
         3,
         {{0, 0, 5, 1}, {2, 1, 1, 1}}},
        {"stars far apart",
         {"#.........", "..........", ".....#....", "..........", ".........#"},
         4,
         {{0, 0, 1, 1}, {5, 2, 1, 1}, {9, 4, 1, 1}}},
        {"two columns side by side stay two",
         {"#......#", "#......#", "#......#"},
         4,
         {{0, 0, 1, 3}, {7, 0, 1, 3}}},
    };
    for (const Case& c : cases) {
        std::vector<ChangedArea> areas;
        group_changed_runs(runs_of(c.picture), c.request_pixels, areas);
        ASSERT_EQ(areas.size(), c.areas.size()) << c.what << ": " << text(areas);
        for (std::size_t i = 0; i < areas.size(); ++i)
            EXPECT_TRUE(same(areas[i], c.areas[i])) << c.what << ": " << text(areas);
    }
}

// A field of stars as a game has them: every run inside an area, and far
// fewer areas than runs once a request is worth a few pixels.
TEST(ChangedAreas, AStarfieldIsCoveredByFewerAreas) {
    std::vector<std::string> picture(200, std::string(320, '.'));
    unsigned seed = 19;
    for (int i = 0; i < 2000; ++i) {
        seed = seed * 1103515245 + 12345;
        const int x = int(seed >> 8) % 319, y = int(seed >> 20) % 199;
        picture[size_t(y)][size_t(x)] = '#';
        picture[size_t(y + 1)][size_t(x + 1)] = '#'; // where it moved to
    }
    const std::vector<ChangedRun> runs = runs_of(picture);
    std::vector<ChangedArea> areas;
    group_changed_runs(runs, 16, areas);
    for (const ChangedRun& r : runs) {
        bool covered = false;
        for (const ChangedArea& a : areas)
            covered =
                covered || (r.y >= a.y && r.y < a.y + a.h && r.x >= a.x && r.x + r.w <= a.x + a.w);
        ASSERT_TRUE(covered) << "run at " << r.x << "," << r.y;
    }
    EXPECT_LT(areas.size() * 2, runs.size());
    EXPECT_LT(changed_area_pixels(areas), 320 * 200 / 2);
}

// At 3x in the 4:3 shape rows 0 to 4 show in lines 0-3, 3-7, 7-10, 10-14
// and 14-17: lines 3, 7, 10 and 14 are each shared by two rows, and go as
// bands of their own with both rows' runs, unless a band joins the one
// above it. (1x and 2x share no lines: each line is its nearest row.)
TEST(PictureBands, ASharedLineTakesTheRunsOfBothRows) {
    struct Case {
        const char* what;
        std::vector<std::string> picture;
        bool four_three;
        std::vector<PictureRect> rects; // x, y, w, h in the picture's pixels
    };
    const Case cases[] = {
        {"square pixels: a row's square lines", {"", "", "", ".##"}, false, {{3, 9, 6, 3}}},
        {"square pixels: two rows alike are one band", {"", ".##", ".##"}, false, {{3, 3, 6, 6}}},
        {"the top row: its own lines and the one below", {".##"}, true, {{3, 0, 6, 4}}},
        {"a row between: the shared lines on both sides", {"", "...#"}, true, {{9, 3, 3, 5}}},
        {"neighbouring runs that touch on the shared line are one",
         {"##", "..##"},
         true,
         {{0, 0, 6, 3}, {0, 3, 12, 1}, {6, 4, 6, 4}}},
        {"runs of two rows side by side, left to right",
         {"#...#", "..#"},
         true,
         {{0, 0, 3, 3}, {12, 0, 3, 3}, {0, 3, 3, 1}, {6, 3, 3, 1}, {12, 3, 3, 1}, {6, 4, 3, 4}}},
        {"rows apart: each with its own shared lines",
         {"#", "", "#"},
         true,
         {{0, 0, 3, 4}, {0, 7, 3, 4}}},
        {"the bottom row: the shared line above and its own",
         {"", "", "", "", "#"},
         true,
         {{0, 14, 3, 4}}},
        {"a band like the one above but not touching it stays apart",
         {"#", "", "", "#"},
         true,
         {{0, 0, 3, 4}, {0, 10, 3, 5}}},
    };
    for (const Case& c : cases) {
        LineMap map;
        line_map_build(map, 5, 3, c.four_three);
        std::vector<PictureRect> rects;
        picture_bands(runs_of(c.picture), map, rects);
        std::string got, want;
        for (const PictureRect& r : rects) got += text({ChangedArea{r.x, r.y, r.w, r.h}});
        for (const PictureRect& r : c.rects) want += text({ChangedArea{r.x, r.y, r.w, r.h}});
        EXPECT_EQ(got, want) << c.what;
    }
}

TEST(PictureBands, AnAreaTakesEveryLineItsRowsShowIn) {
    LineMap map;
    line_map_build(map, 5, 3, true);
    const PictureRect r = picture_rect(ChangedArea{3, 1, 2, 2}, map); // rows 1 and 2
    EXPECT_EQ(r.x, 9);
    EXPECT_EQ(r.w, 6);
    EXPECT_EQ(r.y, 3);
    EXPECT_EQ(r.h, 8); // lines 3 to 10
}

} // namespace
