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

TEST(PictureRect, AnAreaTakesEveryLineItsRowsShowIn) {
    LineMap map;
    line_map_build(map, 5, 3, true);
    const PictureRect r = picture_rect(ChangedArea{3, 1, 2, 2}, map); // rows 1 and 2
    EXPECT_EQ(r.x, 9);
    EXPECT_EQ(r.w, 6);
    EXPECT_EQ(r.y, 3);
    EXPECT_EQ(r.h, 8); // lines 3 to 10
}

} // namespace
