// Whole-number scaling of the 8-bit logical frame into a true-colour bitmap,
// palette conversion in the same pass (the library's stretch_blit of an 8-bit
// bitmap into a true-colour window costs several times more).
#pragma once

#include <allegro.h>

#include <array>
#include <cstdint>
#include <vector>

struct ScaleTable {
    int depth = 32;
    std::array<uint32_t, 256> colour{}; // palette index -> pixel of `depth`
};

void scale_table_build(ScaleTable& table, const RGB* palette, int depth);

// The rows of the logical frame that were drawn, first to last; none when
// first is negative.
struct RowSpan {
    int first = -1;
    int last = -1;
    bool any() const { return first >= 0; }
};

// How the lines of `dst` are reached. Through the library's line access,
// `dst` may be the screen itself: the library then sends each window line
// to the display as the next is asked for. Direct, the lines are written as
// they lie in memory and nothing is sent: the caller sends the rows drawn.
enum LineAccess { LIBRARY_LINES, DIRECT_LINES };

// Draws `src` (8 bits) into `dst` (of the table's depth) at (ox, oy), each
// source pixel becoming a scale x scale square. `dst` is a linear bitmap
// large enough: a memory bitmap, or the screen between acquire and release.
RowSpan scale_frame(const BITMAP* src, BITMAP* dst, int scale, int ox, int oy,
                    const ScaleTable& table, LineAccess access = LIBRARY_LINES);

// Pixels x .. x+w-1 of row y of the logical frame, drawn.
struct ChangedRun {
    int16_t x, y, w;
};

// The same for only the pixels of `src` that differ from `shown` (what the
// last frame drew), which becomes a copy of `src`. During play only stars,
// sparks and the falling piece change: a few thousand pixels, not 64,000.
// With `runs`, it is filled with what was drawn, row by row and left to
// right; a run may take in a pixel or two between changes.
RowSpan scale_frame_changes(const BITMAP* src, BITMAP* shown, BITMAP* dst, int scale, int ox,
                            int oy, const ScaleTable& table, LineAccess access = LIBRARY_LINES,
                            std::vector<ChangedRun>* runs = nullptr);
