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

// Pixels x .. x+w-1 of lines y .. y+h-1 of the picture, from its top left.
struct PictureRect {
    int x, y, w, h;
};

// The picture's pixels that show rows a.y .. a.y+a.h-1 of an area, the
// lines they share with the rows beside them too.
PictureRect picture_rect(const ChangedArea& a, const LineMap& map);

// The picture's rectangles that hold what `runs` drew, as a clip list told
// it is banded must be: bands top to bottom with no line in two of them,
// each band's rectangles of its height, left to right and apart. A line two
// rows share (in the 4:3 shape) is a band of its own, with both rows' runs;
// a band whose rectangles are those of the band right above joins it.
void picture_bands(const std::vector<ChangedRun>& runs, const LineMap& map,
                   std::vector<PictureRect>& rects);
