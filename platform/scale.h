// Scaling of the 8-bit logical frame into a true-colour bitmap, palette
// conversion in the same pass (the library's stretch_blit of an 8-bit
// bitmap into a true-colour window costs several times more). Columns are
// always whole multiples; rows are too with square pixels, and 1.2 times the
// scale in the 4:3 shape of the VGA screen.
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

// One line of the picture: the row it shows, or where it falls between two
// rows, the upper one and how many fifths of the line the lower one covers.
struct PictureLine {
    int16_t row;
    uint8_t next_fifths; // 0: the line lies wholly inside `row`
};

// Which rows of the frame make each line of the picture. Square pixels make
// `scale` lines of every row. In the 4:3 shape a row is 1.2 x scale lines
// tall: a line wholly inside one row is that row's colour, and a line that
// a row boundary crosses is the blend of the two rows by how much of it
// each covers (in fifths, since 1.2 x scale is), worked out on the screen's
// colours, never the palette's. At 1x and 2x, where such a line is a third
// of a row or more, every line is the row under its middle instead.
struct LineMap {
    int scale = 1;                  // the width of every pixel, in the picture's pixels
    std::vector<PictureLine> lines; // top to bottom
    bool blends = false;            // some line falls between two rows
    // Per row, the lines it shows in, whole or in part: row_top[r] to
    // row_end[r] - 1. Neighbouring rows share the line where they blend.
    std::vector<int> row_top, row_end;
};

void line_map_build(LineMap& map, int rows, int scale, bool four_three);
LineMap square_lines(int rows, int scale);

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

// Draws `src` (8 bits) into `dst` (of the table's depth) at (ox, oy) as
// `map` says: each source pixel `map.scale` wide, each row on the lines
// the map gives it. `dst` is a linear bitmap large enough: a memory bitmap,
// or the screen between acquire and release.
RowSpan scale_frame(const BITMAP* src, BITMAP* dst, const LineMap& map, int ox, int oy,
                    const ScaleTable& table, LineAccess access = LIBRARY_LINES);
// The same with square pixels, each a scale x scale square.
RowSpan scale_frame(const BITMAP* src, BITMAP* dst, int scale, int ox, int oy,
                    const ScaleTable& table, LineAccess access = LIBRARY_LINES);

// Pixels x .. x+w-1 of row y of the logical frame, drawn.
struct ChangedRun {
    int16_t x, y, w;
};

// The same for only the pixels of `src` that differ from `shown` (what the
// last frame drew), which becomes a copy of `src`. During play only stars,
// sparks and the falling piece change: a few thousand pixels, not 64,000.
// A changed pixel is redrawn on every line its row shows in, the lines it
// shares with a neighbouring row blended again. With `runs`, it is filled
// with what was drawn, row by row and left to right; a run may take in a
// pixel or two between changes.
RowSpan scale_frame_changes(const BITMAP* src, BITMAP* shown, BITMAP* dst, const LineMap& map,
                            int ox, int oy, const ScaleTable& table,
                            LineAccess access = LIBRARY_LINES,
                            std::vector<ChangedRun>* runs = nullptr);
RowSpan scale_frame_changes(const BITMAP* src, BITMAP* shown, BITMAP* dst, int scale, int ox,
                            int oy, const ScaleTable& table, LineAccess access = LIBRARY_LINES,
                            std::vector<ChangedRun>* runs = nullptr);
