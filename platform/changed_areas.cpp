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

namespace {

// Runs [first, last) of one row.
struct RowOfRuns {
    int y = -2;
    std::size_t first = 0, last = 0;
};

// The rectangles of a band being made, and where the band before began:
// a band with the same rectangles as the one right above it joins it.
struct Bands {
    std::vector<PictureRect>& rects;
    std::size_t last = 0; // the first rectangle of the last band

    void close(std::size_t first) {
        const std::size_t n = rects.size() - first;
        bool same =
            first > last && first - last == n && rects[last].y + rects[last].h == rects[first].y;
        for (std::size_t k = 0; same && k < n; ++k)
            same =
                rects[last + k].x == rects[first + k].x && rects[last + k].w == rects[first + k].w;
        if (!same) {
            last = first;
            return;
        }
        for (std::size_t k = 0; k < n; ++k) rects[last + k].h += rects[first].h;
        rects.resize(first);
    }
};

// One band: the runs of `a` and `b` (each left to right, apart) as
// rectangles left to right, those that overlap or touch made one.
void band(const std::vector<ChangedRun>& runs, RowOfRuns a, RowOfRuns b, int top, int h, int scale,
          Bands& bands) {
    std::vector<PictureRect>& rects = bands.rects;
    const std::size_t first = rects.size();
    int x = -1, end = -1;
    auto take = [&](const ChangedRun& r) {
        if (x >= 0 && r.x <= end) {
            end = std::max(end, r.x + r.w);
            return;
        }
        if (x >= 0) rects.push_back(PictureRect{x * scale, top, (end - x) * scale, h});
        x = r.x;
        end = r.x + r.w;
    };
    std::size_t i = a.first, j = b.first;
    while (i < a.last || j < b.last) {
        if (j >= b.last || (i < a.last && runs[i].x <= runs[j].x))
            take(runs[i++]);
        else
            take(runs[j++]);
    }
    if (x >= 0) rects.push_back(PictureRect{x * scale, top, (end - x) * scale, h});
    bands.close(first);
}

} // namespace

void picture_bands(const std::vector<ChangedRun>& runs, const LineMap& map,
                   std::vector<PictureRect>& rects) {
    rects.clear();
    Bands bands{rects};
    RowOfRuns before, here, next;
    auto row_at = [&](std::size_t i) {
        RowOfRuns r;
        if (i >= runs.size()) return r;
        r.y = runs[i].y;
        r.first = i;
        r.last = i;
        while (r.last < runs.size() && runs[r.last].y == r.y) ++r.last;
        return r;
    };
    for (here = row_at(0); here.y >= 0; before = here, here = next) {
        next = row_at(here.last);
        const int top = map.row_top[size_t(here.y)], end = map.row_end[size_t(here.y)];
        const bool shares_above = map.lines[size_t(top)].row == here.y - 1;
        const bool shares_below = map.lines[size_t(end - 1)].next_fifths != 0;
        const RowOfRuns none;
        // The line shared with the row above went with that row's runs.
        if (shares_above && before.y != here.y - 1)
            band(runs, here, none, top, 1, map.scale, bands);
        const int own_top = top + shares_above, own_end = end - shares_below;
        if (own_top < own_end) band(runs, here, none, own_top, own_end - own_top, map.scale, bands);
        if (shares_below)
            band(runs, here, next.y == here.y + 1 ? next : none, end - 1, 1, map.scale, bands);
    }
}
