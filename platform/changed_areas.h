// The runs of pixels a frame changed, grouped into rectangles to send to a
// display that cannot be shown them any other way: one request each, so a
// few pixels more in one rectangle can cost less than one more rectangle.
#pragma once

#include "platform/scale.h"

#include <vector>

// Logical pixels x .. x+w-1 of rows y .. y+h-1.
struct ChangedArea {
    int x, y, w, h;
};

// Joins `runs` (row by row, each row left to right, as the scaler notes
// them) into areas that cover every run: a run joins the area of the row
// above, or the last one of its own row, when the pixels the join takes in
// needlessly number no more than `request_pixels`, what one more request
// costs. Areas reach down only through rows that have runs.
void group_changed_runs(const std::vector<ChangedRun>& runs, int request_pixels,
                        std::vector<ChangedArea>& areas);

// Pixels the areas cover, counting overlaps twice.
long changed_area_pixels(const std::vector<ChangedArea>& areas);
