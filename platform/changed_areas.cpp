#include "platform/changed_areas.h"

#include <algorithm>

namespace {

struct Join {
    std::vector<ChangedArea>& areas;
    std::vector<std::size_t>& above; // areas whose last row is the one above
    std::vector<std::size_t>& here;  // areas that reach this row, left to right
    int request_pixels;

    // Pixels taken in needlessly when area `a` grows to take in x .. end-1
    // of row y.
    long waste(const ChangedArea& a, int x, int end, int y) const {
        const long w = std::max(a.x + a.w, end) - std::min(a.x, x);
        const long h = y - a.y + 1;
        return w * h - long(a.w) * a.h - (end - x);
    }

    void grow(ChangedArea& a, int x, int end, int y) {
        const int right = std::max(a.x + a.w, end);
        a.x = std::min(a.x, x);
        a.w = right - a.x;
        a.h = y - a.y + 1;
    }

    void place(int x, int end, int y) {
        if (!here.empty() && waste(areas[here.back()], x, end, y) <= request_pixels) {
            grow(areas[here.back()], x, end, y);
            return;
        }
        for (std::size_t k = 0; k < above.size(); ++k) {
            ChangedArea& a = areas[above[k]];
            if (waste(a, x, end, y) > request_pixels) continue;
            grow(a, x, end, y);
            here.push_back(above[k]);
            above.erase(above.begin() + long(k));
            return;
        }
        areas.push_back(ChangedArea{x, y, end - x, 1});
        here.push_back(areas.size() - 1);
    }
};

} // namespace

void group_changed_runs(const std::vector<ChangedRun>& runs, int request_pixels,
                        std::vector<ChangedArea>& areas) {
    areas.clear();
    std::vector<std::size_t> above, here;
    Join join{areas, above, here, request_pixels};
    int last_row = -2;
    for (std::size_t i = 0; i < runs.size();) {
        const int y = runs[i].y;
        above.swap(here);
        if (y != last_row + 1) above.clear();
        here.clear();
        for (; i < runs.size() && runs[i].y == y; ++i)
            join.place(runs[i].x, runs[i].x + runs[i].w, y);
        last_row = y;
    }
}

long changed_area_pixels(const std::vector<ChangedArea>& areas) {
    long pixels = 0;
    for (const ChangedArea& a : areas) pixels += long(a.w) * a.h;
    return pixels;
}

PictureRect picture_rect(const ChangedArea& a, const LineMap& map) {
    const int top = map.row_top[size_t(a.y)], end = map.row_end[size_t(a.y + a.h - 1)];
    return PictureRect{a.x * map.scale, top, a.w * map.scale, end - top};
}
