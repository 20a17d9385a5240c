#include "platform/scale.h"

#include "platform/simd.h"

#include <algorithm>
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

namespace {

// At 1x and 2x a blended line is a third or more of a row: three rows in
// five showed no line of their own at 1x (text out of focus, grey bands),
// and 2x had faint stripes at every stroke's edge. There each line takes
// the nearest row instead, and a stroke is a line thicker here and there.
constexpr int NEAREST_UP_TO = 2;

} // namespace

void line_map_build(LineMap& map, int rows, int scale, bool four_three) {
    map.scale = scale;
    map.blends = false;
    map.lines.clear();
    map.row_top.assign(size_t(rows), 0);
    map.row_end.assign(size_t(rows), 0);
    // Counted in fifths of a line: row r spans row_fifths x r up to the
    // next row's start, line j spans 5j to 5j + 5.
    const int row_fifths = four_three ? 6 * scale : 5 * scale;
    const int lines = (rows * row_fifths + 4) / 5;
    map.lines.reserve(size_t(lines));
    if (four_three && scale <= NEAREST_UP_TO) {
        // Each line the row under its middle: a row is one or two lines
        // tall at 1x, two or three at 2x, and nothing is blended.
        for (int r = 0; r < rows; ++r) map.row_top[size_t(r)] = -1;
        for (int j = 0; j < lines; ++j) {
            const int row = std::min(rows - 1, (10 * j + 5) / (2 * row_fifths));
            map.lines.push_back(PictureLine{int16_t(row), 0});
            if (map.row_top[size_t(row)] < 0) map.row_top[size_t(row)] = j;
            map.row_end[size_t(row)] = j + 1;
        }
        return;
    }
    for (int j = 0; j < lines; ++j) {
        const int start = 5 * j;
        const int row = start / row_fifths;
        const int boundary = row_fifths * (row + 1);
        const int next = row + 1 < rows && boundary < start + 5 ? start + 5 - boundary : 0;
        map.lines.push_back(PictureLine{int16_t(row), uint8_t(next)});
        map.blends = map.blends || next;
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

// The same for the four bytes of a 24- or 32-bit pixel, two at a time in
// the halves of a 64-bit word; v / 5 as v x 13108 / 65536, exact for every
// v up to 1279 (a byte's five fifths and the 2 that rounds).
inline uint32_t blend_bytes(uint32_t a, uint32_t b, uint32_t fifths) {
    const auto even = [](uint32_t c) { return uint64_t(c & 0xff) | uint64_t(c & 0xff0000) << 16; };
    const auto odd = [](uint32_t c) { return uint64_t((c >> 8) & 0xff) | uint64_t(c >> 24) << 32; };
    const uint64_t wa = 5 - fifths, wb = fifths;
    constexpr uint64_t TWO = 2 | 2ull << 32, BYTES = 0xff | 0xffull << 32;
    const uint64_t e = ((even(a) * wa + even(b) * wb + TWO) * 13108 >> 16) & BYTES;
    const uint64_t o = ((odd(a) * wa + odd(b) * wb + TWO) * 13108 >> 16) & BYTES;
    return uint32_t(e) | uint32_t(e >> 16) | uint32_t(o) << 8 | uint32_t(o >> 8);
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
        return blend_bytes(a, b, f);
    }
}

// A line between two rows of colours, `upper` and `lower`: each pixel's blend.
template <int DEPTH>
void blend_row(const uint32_t* upper, const uint32_t* lower, int w, int fifths, uint32_t* out) {
    int x = 0;
#if ZERU_SSE2
    if constexpr (DEPTH == 24 || DEPTH == 32) {
        // Four pixels at a time, their bytes widened to 16 bits: the same
        // sums, and v / 5 as the high half of v x 13108.
        const __m128i zero = _mm_setzero_si128(), two = _mm_set1_epi16(2);
        const __m128i wa = _mm_set1_epi16(short(5 - fifths)), wb = _mm_set1_epi16(short(fifths));
        const __m128i fifth = _mm_set1_epi16(13108);
        const auto half = [&](__m128i p, __m128i q) {
            const __m128i sum =
                _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(p, wa), _mm_mullo_epi16(q, wb)), two);
            return _mm_mulhi_epu16(sum, fifth);
        };
        for (; x + 4 <= w; x += 4) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(upper + x));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lower + x));
            const __m128i low = half(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
            const __m128i high = half(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(low, high));
        }
    }
#endif
    for (; x < w; ++x) out[x] = blend<DEPTH>(upper[x], lower[x], fifths);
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

// The colours of the two rows a blended line takes (each row's are needed
// again for its own lines), and room for the line's blend.
struct RowColours {
    int row[2] = {-1, -1};
    uint32_t* colours[2];
    uint32_t* blended;

    const uint32_t* of(int r, const BITMAP* src, const uint32_t* colour) {
        if (row[0] == r) return colours[0];
        if (row[1] == r) return colours[1];
        // Rows come top to bottom: the upper one is done with.
        const int slot = row[0] < row[1] ? 0 : 1;
        row[slot] = r;
        const uint8_t* in = src->line[r];
        uint32_t* out = colours[slot];
        const int w = src->w; // not read again through the stores
        for (int x = 0; x < w; ++x) out[x] = colour[in[x]];
        return out;
    }
};

// Where and how a frame is drawn.
template <int DEPTH> struct Target {
    using Pixel = PixelOf<DEPTH>;
    const BITMAP* src;
    BITMAP* dst;
    const LineMap& map;
    int ox, oy;
    const ScaleTable& table;
    LineAccess access;
    RowColours* rows; // where blends are: rows' colours, looked up once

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
        if (l.next_fifths) {
            const uint32_t* upper = t.rows->of(l.row, t.src, colour);
            const uint32_t* lower = t.rows->of(l.row + 1, t.src, colour);
            const uint32_t* blended = t.rows->blended;
            blend_row<DEPTH>(upper, lower, t.src->w, l.next_fifths, t.rows->blended);
            const auto blended_at = [&](int x) { return blended[x]; };
            fill_lines(t, blended_at, j, 1);
            ++j;
            continue;
        }
        int end = j + 1;
        while (end < j1 && lines[size_t(end)].row == l.row && !lines[size_t(end)].next_fifths)
            ++end;
        if (t.map.blends) {
            const uint32_t* own = t.rows->of(l.row, t.src, colour);
            const auto own_at = [&](int x) { return own[x]; };
            fill_lines(t, own_at, j, end - j);
        } else {
            const uint8_t* in = t.src->line[l.row];
            const auto looked_up = [&](int x) { return colour[in[x]]; };
            fill_lines(t, looked_up, j, end - j);
        }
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
    int drawn_whole_until = 0; // the lines above this were drawn whole in this frame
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
            // A line shared with the row above is done if that row was
            // drawn whole: both rows' new pixels went into it.
            draw_lines(t, std::max(top, drawn_whole_until), top + n);
            drawn_whole_until = top + n;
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

// Room for two rows' colours and a blended line, kept from one frame to the
// next; what it holds is forgotten at each frame.
RowColours row_colours(int w) {
    thread_local std::vector<uint32_t> room;
    if (room.size() < 3 * size_t(w)) room.resize(3 * size_t(w));
    RowColours rows;
    rows.colours[0] = room.data();
    rows.colours[1] = room.data() + w;
    rows.blended = room.data() + 2 * w;
    return rows;
}

template <int DEPTH>
void draw_frame(const BITMAP* src, BITMAP* dst, const LineMap& map, int ox, int oy,
                const ScaleTable& table, LineAccess access) {
    RowColours rows = row_colours(src->w);
    const Target<DEPTH> t{src, dst, map, ox, oy, table, access, &rows};
    draw_lines(t, 0, int(map.lines.size()));
}

template <int DEPTH>
RowSpan draw_frame_changes(const BITMAP* src, BITMAP* shown, BITMAP* dst, const LineMap& map,
                           int ox, int oy, const ScaleTable& table, LineAccess access,
                           std::vector<ChangedRun>* runs) {
    RowColours rows = row_colours(src->w);
    const Target<DEPTH> t{src, dst, map, ox, oy, table, access, &rows};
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
