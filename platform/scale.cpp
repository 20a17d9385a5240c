#include "platform/scale.h"

#include "platform/simd.h"

#include <array>
#include <cstring>
#include <type_traits>

void scale_table_build(ScaleTable& table, const RGB* palette, int depth) {
    table.depth = depth;
    if (depth == 8) { // an 8-bit screen takes the indices as they are
        for (int i = 0; i < 256; ++i) table.colour[i] = uint32_t(i);
        return;
    }
    for (int i = 0; i < 256; ++i) {
        // 6-bit components to 8 bits, the top bits repeated into the bottom.
        int r = palette[i].r * 255 / 63, g = palette[i].g * 255 / 63, b = palette[i].b * 255 / 63;
        table.colour[i] = uint32_t(makecol_depth(depth, r, g, b));
    }
}

void line_map_build(LineMap& map, int rows, int scale, bool four_three) {
    map.scale = scale;
    map.lines.clear();
    map.row_top.assign(size_t(rows), 0);
    map.row_end.assign(size_t(rows), 0);
    // Counted in fifths of a line: row r spans row_fifths x r up to the
    // next row's start, line j spans 5j to 5j + 5.
    const int row_fifths = four_three ? 6 * scale : 5 * scale;
    const int lines = (rows * row_fifths + 4) / 5;
    map.lines.reserve(size_t(lines));
    for (int j = 0; j < lines; ++j) {
        const int start = 5 * j;
        const int row = start / row_fifths;
        const int boundary = row_fifths * (row + 1);
        const int next = row + 1 < rows && boundary < start + 5 ? start + 5 - boundary : 0;
        map.lines.push_back(PictureLine{int16_t(row), uint8_t(next)});
    }
    for (int r = 0; r < rows; ++r) {
        map.row_top[size_t(r)] = row_fifths * r / 5;
        map.row_end[size_t(r)] = (row_fifths * (r + 1) + 4) / 5;
    }
}

LineMap square_lines(int rows, int scale) {
    LineMap map;
    line_map_build(map, rows, scale, false);
    return map;
}

namespace {

uint8_t* line_of(BITMAP* dst, int y, LineAccess access) {
    return access == DIRECT_LINES ? dst->line[y]
                                  : reinterpret_cast<uint8_t*>(bmp_write_line(dst, y));
}

void done_with_lines(BITMAP* dst, LineAccess access) {
    if (access == LIBRARY_LINES) bmp_unwrite_line(dst);
}

void widen(RowSpan& span, int y) {
    if (span.first < 0) span.first = y;
    span.last = y;
}

bool same_picture(const BITMAP* a, const BITMAP* b) {
    for (int y = 0; y < a->h; ++y)
        if (std::memcmp(a->line[y], b->line[y], size_t(a->w)) != 0) return false;
    return true;
}

// A pixel of a 24-bit screen: three bytes, the colour's lowest first.
struct Pixel24 {
    uint8_t byte[3];
    Pixel24() = default;
    explicit Pixel24(uint32_t c) : byte{uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)} {}
};
static_assert(sizeof(Pixel24) == 3, "a 24-bit line is three bytes a pixel");

template <int DEPTH>
using PixelOf = std::conditional_t<
    DEPTH == 8, uint8_t,
    std::conditional_t<DEPTH == 24, Pixel24, std::conditional_t<DEPTH == 32, uint32_t, uint16_t>>>;

uint32_t blend_field(uint32_t a, uint32_t b, uint32_t fifths, int shift, uint32_t mask) {
    const uint32_t upper = (a >> shift) & mask, lower = (b >> shift) & mask;
    return ((upper * (5 - fifths) + lower * fifths + 2) / 5) << shift;
}

// Colour `a` over (5 - fifths) fifths of a line and `b` under the rest, each
// component rounded to the nearest. Which component a field holds does not
// matter, only where the fields lie. The indices of an 8-bit screen do not
// blend: there the row that covers more of the line shows.
template <int DEPTH> uint32_t blend(uint32_t a, uint32_t b, int fifths) {
    const uint32_t f = uint32_t(fifths);
    if constexpr (DEPTH == 8) {
        return fifths >= 3 ? b : a;
    } else if constexpr (DEPTH == 15) {
        return blend_field(a, b, f, 0, 31) | blend_field(a, b, f, 5, 31) |
               blend_field(a, b, f, 10, 31);
    } else if constexpr (DEPTH == 16) {
        return blend_field(a, b, f, 0, 31) | blend_field(a, b, f, 5, 63) |
               blend_field(a, b, f, 11, 31);
    } else {
        return blend_field(a, b, f, 0, 255) | blend_field(a, b, f, 8, 255) |
               blend_field(a, b, f, 16, 255) | blend_field(a, b, f, 24, 255);
    }
}

// One line of w pixels, each SCALE wide, coloured by colour_at(x). The
// usual scales get a loop of their own with the repeat count fixed.
template <typename Pixel, int SCALE, typename ColourAt>
void widen_fixed(const ColourAt& colour_at, int w, Pixel* p) {
    for (int x = 0; x < w; ++x) {
        const Pixel c = Pixel(colour_at(x));
        for (int k = 0; k < SCALE; ++k) p[k] = c;
        p += SCALE;
    }
}

template <typename Pixel, typename ColourAt>
void widen_line(const ColourAt& colour_at, int w, Pixel* p, int scale) {
    switch (scale) {
    case 1: widen_fixed<Pixel, 1>(colour_at, w, p); break;
    case 2: widen_fixed<Pixel, 2>(colour_at, w, p); break;
    case 3: widen_fixed<Pixel, 3>(colour_at, w, p); break;
    case 4: widen_fixed<Pixel, 4>(colour_at, w, p); break;
    default:
        for (int x = 0; x < w; ++x) {
            const Pixel c = Pixel(colour_at(x));
            for (int k = 0; k < scale; ++k) *p++ = c;
        }
    }
}

#if ZERU_SSE2
// The most lines at 3x that show one row alone: 3, or 4 to spare.
constexpr int MOST_STREAMED_LINES = 4;

// 32-bit lines at 3x that are only memory, written past the cache: a whole
// frame of them is megabytes, which would otherwise be read in first only
// to be overwritten. False where the lines do not allow. Elsewhere such
// lines take the plain path, which writes the same.
template <typename ColourAt>
bool stream_x3(const ColourAt& colour_at, int w, uint32_t* const* out, int n) {
    if (w % 4) return false;
    for (int k = 0; k < n; ++k)
        if (reinterpret_cast<uintptr_t>(out[k]) % 16) return false;
    for (int x = 0; x < w; x += 4) {
        const int c0 = int(colour_at(x)), c1 = int(colour_at(x + 1));
        const int c2 = int(colour_at(x + 2)), c3 = int(colour_at(x + 3));
        const __m128i a = _mm_set_epi32(c1, c0, c0, c0);
        const __m128i b = _mm_set_epi32(c2, c2, c1, c1);
        const __m128i c = _mm_set_epi32(c3, c3, c3, c2);
        for (int k = 0; k < n; ++k) {
            __m128i* p = reinterpret_cast<__m128i*>(out[k] + 3 * x);
            _mm_stream_si128(p, a);
            _mm_stream_si128(p + 1, b);
            _mm_stream_si128(p + 2, c);
        }
    }
    _mm_sfence(); // seen by the X server before the frame is sent
    return true;
}
#endif

// Scales up to this write a changed pixel on all its lines in one go: a
// row shows in at most 1.2 x 16 lines and the two it shares.
constexpr int MOST_LINES_AT_ONCE = 24;

// Where and how a frame is drawn.
template <int DEPTH> struct Target {
    using Pixel = PixelOf<DEPTH>;
    const BITMAP* src;
    BITMAP* dst;
    const LineMap& map;
    int ox, oy;
    const ScaleTable& table;
    LineAccess access;

    Pixel* line(int j) const { return reinterpret_cast<Pixel*>(line_of(dst, oy + j, access)) + ox; }

    // Pixel x of line j: its row's colour, or the blend of the two rows.
    uint32_t colour_of(int j, int x) const {
        const PictureLine l = map.lines[size_t(j)];
        const uint32_t c = table.colour[src->line[l.row][x]];
        if (!l.next_fifths) return c;
        return blend<DEPTH>(c, table.colour[src->line[l.row + 1][x]], l.next_fifths);
    }
};

// The library sends a window line to the display when the next line is
// asked for, so each line is asked for only when it is about to be written
// and is written whole before the next: asking for several first would send
// them before they are drawn.
template <int DEPTH, typename ColourAt>
void fill_lines(const Target<DEPTH>& t, const ColourAt& colour_at, int j, int n) {
    using Pixel = PixelOf<DEPTH>;
    const int w = t.src->w, scale = t.map.scale;
#if ZERU_SSE2
    if constexpr (DEPTH == 32) {
        if (scale == 3 && t.access == DIRECT_LINES && n <= MOST_STREAMED_LINES) {
            uint32_t* lines[MOST_STREAMED_LINES];
            for (int k = 0; k < n; ++k) lines[k] = t.line(j + k);
            if (stream_x3(colour_at, w, lines, n)) return;
        }
    }
#endif
    Pixel* first = t.line(j);
    widen_line(colour_at, w, first, scale);
    for (int k = 1; k < n; ++k)
        std::memcpy(t.line(j + k), first, size_t(w * scale) * sizeof(Pixel));
}

// Lines j0 .. j1-1 drawn whole: those that show one row alone in one go,
// each blended line by itself.
template <int DEPTH> void draw_lines(const Target<DEPTH>& t, int j0, int j1) {
    const std::vector<PictureLine>& lines = t.map.lines;
    const uint32_t* colour = t.table.colour.data();
    for (int j = j0; j < j1;) {
        const PictureLine l = lines[size_t(j)];
        const uint8_t* in = t.src->line[l.row];
        if (l.next_fifths) {
            const uint8_t* below = t.src->line[l.row + 1];
            const int fifths = l.next_fifths;
            fill_lines(
                t, [&](int x) { return blend<DEPTH>(colour[in[x]], colour[below[x]], fifths); }, j,
                1);
            ++j;
            continue;
        }
        int end = j + 1;
        while (end < j1 && lines[size_t(end)].row == l.row && !lines[size_t(end)].next_fifths)
            ++end;
        fill_lines(
            t, [&](int x) { return colour[in[x]]; }, j, end - j);
        j = end;
    }
}

// Runs closer than this are sent as one: a pixel or two more to copy costs
// less than one more rectangle.
constexpr int RUN_GAP = 2;

// One row's changed pixels noted left to right as runs, those RUN_GAP or
// fewer apart joined.
struct RowRuns {
    std::vector<ChangedRun>* runs;
    int y;
    int x = -1, end = 0;
    void note(int i) {
        if (x >= 0 && i - end <= RUN_GAP) {
            end = i + 1;
            return;
        }
        done();
        x = i;
        end = i + 1;
    }
    void whole(int w) {
        x = 0;
        end = w;
    }
    void done() {
        if (runs && x >= 0) runs->push_back({int16_t(x), int16_t(y), int16_t(end - x)});
        x = -1;
    }
};

// Calls f(i) for each pixel i of the row that differs from the old one,
// eight at a time past the unchanged.
template <typename F> void each_change(const uint8_t* in, const uint8_t* old, int w, F&& f) {
    for (int x = 0; x < w; x += 8) {
        uint64_t a, b;
        std::memcpy(&a, in + x, 8);
        std::memcpy(&b, old + x, 8);
        if (a == b) continue;
        for (int i = x; i < x + 8; ++i)
            if (in[i] != old[i]) f(i);
    }
}

template <int DEPTH>
RowSpan draw_changes(const Target<DEPTH>& t, BITMAP* shown, std::vector<ChangedRun>* runs) {
    using Pixel = PixelOf<DEPTH>;
    const int w = t.src->w, scale = t.map.scale;
    RowSpan span;
    for (int y = 0; y < t.src->h; ++y) {
        const uint8_t* in = t.src->line[y];
        uint8_t* old = shown->line[y];
        if (std::memcmp(in, old, size_t(w)) == 0) continue;
        widen(span, y);
        // Eight pixels at a time past the unchanged runs; a row that has
        // changed all over is cheaper redone whole.
        int changed = 0;
        for (int x = 0; x + 8 <= w; x += 8) {
            uint64_t a, b;
            std::memcpy(&a, in + x, 8);
            std::memcpy(&b, old + x, 8);
            changed += a != b;
        }
        // Every line the row shows in, the shared ones too: their blend
        // takes the row's new pixels.
        const int top = t.map.row_top[size_t(y)], n = t.map.row_end[size_t(y)] - top;
        RowRuns row_runs{runs, y};
        if (changed * 8 > w / 2 || w % 8) {
            draw_lines(t, top, top + n);
            row_runs.whole(w);
        } else if (t.access == DIRECT_LINES && n <= MOST_LINES_AT_ONCE) {
            // Lines that are only memory can all be written at once: one
            // pass over the row, each changed pixel on all its lines.
            std::array<Pixel*, MOST_LINES_AT_ONCE> out;
            std::array<bool, MOST_LINES_AT_ONCE> blended;
            for (int k = 0; k < n; ++k) {
                out[size_t(k)] = t.line(top + k);
                blended[size_t(k)] = t.map.lines[size_t(top + k)].next_fifths != 0;
            }
            each_change(in, old, w, [&](int i) {
                const Pixel c = Pixel(t.table.colour[in[i]]);
                for (int k = 0; k < n; ++k) {
                    const Pixel v = blended[size_t(k)] ? Pixel(t.colour_of(top + k, i)) : c;
                    for (int j = 0; j < scale; ++j) out[size_t(k)][i * scale + j] = v;
                }
                row_runs.note(i);
            });
        } else {
            for (int k = 0; k < n; ++k) {
                Pixel* out = t.line(top + k);
                each_change(in, old, w, [&](int i) {
                    const Pixel v = Pixel(t.colour_of(top + k, i));
                    for (int j = 0; j < scale; ++j) out[i * scale + j] = v;
                    if (k == 0) row_runs.note(i);
                });
            }
        }
        row_runs.done();
        std::memcpy(old, in, size_t(w));
    }
    return span;
}

template <int DEPTH>
void draw_frame(const BITMAP* src, BITMAP* dst, const LineMap& map, int ox, int oy,
                const ScaleTable& table, LineAccess access) {
    const Target<DEPTH> t{src, dst, map, ox, oy, table, access};
    draw_lines(t, 0, int(map.lines.size()));
}

template <int DEPTH>
RowSpan draw_frame_changes(const BITMAP* src, BITMAP* shown, BITMAP* dst, const LineMap& map,
                           int ox, int oy, const ScaleTable& table, LineAccess access,
                           std::vector<ChangedRun>* runs) {
    const Target<DEPTH> t{src, dst, map, ox, oy, table, access};
    return draw_changes(t, shown, runs);
}

} // namespace

RowSpan scale_frame_changes(const BITMAP* src, BITMAP* shown, BITMAP* dst, const LineMap& map,
                            int ox, int oy, const ScaleTable& table, LineAccess access,
                            std::vector<ChangedRun>* runs) {
    if (runs) runs->clear();
    RowSpan span;
    switch (table.depth) {
    case 32:
        span = draw_frame_changes<32>(src, shown, dst, map, ox, oy, table, access, runs);
        break;
    case 24: // three bytes a pixel: no cheap partial path, redo changed frames whole
        if (same_picture(src, shown)) return RowSpan{};
        blit(const_cast<BITMAP*>(src), shown, 0, 0, 0, 0, src->w, src->h);
        if (runs)
            for (int y = 0; y < src->h; ++y) runs->push_back({0, int16_t(y), int16_t(src->w)});
        return scale_frame(src, dst, map, ox, oy, table, access);
    case 15:
        span = draw_frame_changes<15>(src, shown, dst, map, ox, oy, table, access, runs);
        break;
    case 8: span = draw_frame_changes<8>(src, shown, dst, map, ox, oy, table, access, runs); break;
    default:
        span = draw_frame_changes<16>(src, shown, dst, map, ox, oy, table, access, runs);
        break;
    }
    done_with_lines(dst, access);
    return span;
}

RowSpan scale_frame(const BITMAP* src, BITMAP* dst, const LineMap& map, int ox, int oy,
                    const ScaleTable& table, LineAccess access) {
    switch (table.depth) {
    case 32: draw_frame<32>(src, dst, map, ox, oy, table, access); break;
    case 24: draw_frame<24>(src, dst, map, ox, oy, table, access); break;
    case 15: draw_frame<15>(src, dst, map, ox, oy, table, access); break;
    case 8: draw_frame<8>(src, dst, map, ox, oy, table, access); break;
    default: draw_frame<16>(src, dst, map, ox, oy, table, access); break;
    }
    done_with_lines(dst, access);
    return RowSpan{0, src->h - 1};
}

RowSpan scale_frame(const BITMAP* src, BITMAP* dst, int scale, int ox, int oy,
                    const ScaleTable& table, LineAccess access) {
    return scale_frame(src, dst, square_lines(src->h, scale), ox, oy, table, access);
}

RowSpan scale_frame_changes(const BITMAP* src, BITMAP* shown, BITMAP* dst, int scale, int ox,
                            int oy, const ScaleTable& table, LineAccess access,
                            std::vector<ChangedRun>* runs) {
    return scale_frame_changes(src, shown, dst, square_lines(src->h, scale), ox, oy, table, access,
                               runs);
}
