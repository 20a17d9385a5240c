#include "platform/scale.h"

#include "platform/simd.h"

#include <array>
#include <cstring>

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

void scale_rows_24(const BITMAP* src, BITMAP* dst, int scale, int ox, int oy,
                   const ScaleTable& table, LineAccess access) {
    const int row_bytes = src->w * scale * 3;
    for (int y = 0; y < src->h; ++y) {
        const uint8_t* in = src->line[y];
        uint8_t* out = line_of(dst, oy + y * scale, access) + ox * 3;
        uint8_t* p = out;
        for (int x = 0; x < src->w; ++x) {
            const uint32_t c = table.colour[in[x]];
            for (int k = 0; k < scale; ++k) {
                p[0] = uint8_t(c);
                p[1] = uint8_t(c >> 8);
                p[2] = uint8_t(c >> 16);
                p += 3;
            }
        }
        for (int k = 1; k < scale; ++k)
            std::memcpy(line_of(dst, oy + y * scale + k, access) + ox * 3, out, size_t(row_bytes));
    }
    done_with_lines(dst, access);
}

bool same_picture(const BITMAP* a, const BITMAP* b) {
    for (int y = 0; y < a->h; ++y)
        if (std::memcmp(a->line[y], b->line[y], size_t(a->w)) != 0) return false;
    return true;
}

// One logical row into `scale` window lines that are already known. The
// usual scales get a loop of their own with the repeat count fixed.
template <typename Pixel, int SCALE>
void widen_row(const uint8_t* in, int w, Pixel* p, const ScaleTable& table) {
    for (int x = 0; x < w; ++x) {
        const Pixel c = Pixel(table.colour[in[x]]);
        for (int k = 0; k < SCALE; ++k) p[k] = c;
        p += SCALE;
    }
}

template <typename Pixel> Pixel* line_at(BITMAP* dst, int y, int ox, LineAccess access) {
    return reinterpret_cast<Pixel*>(line_of(dst, y, access)) + ox;
}

#if ZERU_SSE2
// A 32-bit row at 3x into three lines that are only memory, written past
// the cache: a whole frame of them is megabytes, which would otherwise be
// read in first only to be overwritten. False where the lines do not allow.
// Elsewhere such a row takes the plain path below, which writes the same.
bool stream_row_x3(const uint8_t* in, int w, uint32_t* const (&out)[3], const ScaleTable& table) {
    if (w % 4) return false;
    for (uint32_t* line : out)
        if (reinterpret_cast<uintptr_t>(line) % 16) return false;
    const uint32_t* colour = table.colour.data();
    for (int x = 0; x < w; x += 4) {
        const int c0 = int(colour[in[x]]), c1 = int(colour[in[x + 1]]);
        const int c2 = int(colour[in[x + 2]]), c3 = int(colour[in[x + 3]]);
        const __m128i a = _mm_set_epi32(c1, c0, c0, c0);
        const __m128i b = _mm_set_epi32(c2, c2, c1, c1);
        const __m128i c = _mm_set_epi32(c3, c3, c3, c2);
        for (uint32_t* line : out) {
            __m128i* p = reinterpret_cast<__m128i*>(line + 3 * x);
            _mm_stream_si128(p, a);
            _mm_stream_si128(p + 1, b);
            _mm_stream_si128(p + 2, c);
        }
    }
    _mm_sfence(); // seen by the X server before the frame is sent
    return true;
}
#endif

// The library sends a window line to the display when the next line is
// asked for, so each line is asked for only when it is about to be written
// and is written whole before the next: asking for several first would send
// them before they are drawn.
template <typename Pixel>
void scale_row(const uint8_t* in, int w, BITMAP* dst, int y0, int ox, int scale,
               const ScaleTable& table, LineAccess access) {
#if ZERU_SSE2
    if constexpr (sizeof(Pixel) == 4) {
        if (scale == 3 && access == DIRECT_LINES) {
            uint32_t* const lines[3] = {line_at<uint32_t>(dst, y0, ox, access),
                                        line_at<uint32_t>(dst, y0 + 1, ox, access),
                                        line_at<uint32_t>(dst, y0 + 2, ox, access)};
            if (stream_row_x3(in, w, lines, table)) return;
        }
    }
#endif
    Pixel* first = line_at<Pixel>(dst, y0, ox, access);
    switch (scale) {
    case 1: widen_row<Pixel, 1>(in, w, first, table); break;
    case 2: widen_row<Pixel, 2>(in, w, first, table); break;
    case 3: widen_row<Pixel, 3>(in, w, first, table); break;
    case 4: widen_row<Pixel, 4>(in, w, first, table); break;
    default: {
        Pixel* p = first;
        for (int x = 0; x < w; ++x) {
            const Pixel c = Pixel(table.colour[in[x]]);
            for (int k = 0; k < scale; ++k) *p++ = c;
        }
    }
    }
    for (int k = 1; k < scale; ++k)
        std::memcpy(line_at<Pixel>(dst, y0 + k, ox, access), first,
                    size_t(w * scale) * sizeof(Pixel));
}

template <typename Pixel>
void scale_rows(const BITMAP* src, BITMAP* dst, int scale, int ox, int oy, const ScaleTable& table,
                LineAccess access) {
    for (int y = 0; y < src->h; ++y)
        scale_row<Pixel>(src->line[y], src->w, dst, oy + y * scale, ox, scale, table, access);
    done_with_lines(dst, access);
}

// Runs closer than this are sent as one: a pixel or two more to copy costs
// less than one more rectangle.
constexpr int RUN_GAP = 2;
// Scales up to this write a changed pixel's whole square in one go.
constexpr int MOST_LINES_AT_ONCE = 16;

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

template <typename Pixel>
RowSpan scale_changes(const BITMAP* src, BITMAP* shown, BITMAP* dst, int scale, int ox, int oy,
                      const ScaleTable& table, LineAccess access, std::vector<ChangedRun>* runs) {
    const int w = src->w;
    RowSpan span;
    for (int y = 0; y < src->h; ++y) {
        const uint8_t* in = src->line[y];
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
        RowRuns row_runs{runs, y};
        if (changed * 8 > w / 2 || w % 8) {
            scale_row<Pixel>(in, w, dst, oy + y * scale, ox, scale, table, access);
            row_runs.whole(w);
        } else if (access == DIRECT_LINES && scale <= MOST_LINES_AT_ONCE) {
            // Lines that are only memory can all be written at once: one
            // pass over the row, each changed pixel's square whole.
            std::array<Pixel*, MOST_LINES_AT_ONCE> out;
            for (int k = 0; k < scale; ++k)
                out[size_t(k)] = line_at<Pixel>(dst, oy + y * scale + k, ox, access);
            each_change(in, old, w, [&](int i) {
                const Pixel c = Pixel(table.colour[in[i]]);
                for (int k = 0; k < scale; ++k)
                    for (int j = 0; j < scale; ++j) out[size_t(k)][i * scale + j] = c;
                row_runs.note(i);
            });
        } else {
            for (int k = 0; k < scale; ++k) {
                Pixel* out = line_at<Pixel>(dst, oy + y * scale + k, ox, access);
                each_change(in, old, w, [&](int i) {
                    const Pixel c = Pixel(table.colour[in[i]]);
                    for (int j = 0; j < scale; ++j) out[i * scale + j] = c;
                    if (k == 0) row_runs.note(i);
                });
            }
        }
        row_runs.done();
        std::memcpy(old, in, size_t(w));
    }
    done_with_lines(dst, access);
    return span;
}

} // namespace

RowSpan scale_frame_changes(const BITMAP* src, BITMAP* shown, BITMAP* dst, int scale, int ox,
                            int oy, const ScaleTable& table, LineAccess access,
                            std::vector<ChangedRun>* runs) {
    if (runs) runs->clear();
    switch (table.depth) {
    case 32: return scale_changes<uint32_t>(src, shown, dst, scale, ox, oy, table, access, runs);
    case 24: { // three bytes a pixel: no cheap partial path, redo changed frames whole
        if (same_picture(src, shown)) return RowSpan{};
        blit(const_cast<BITMAP*>(src), shown, 0, 0, 0, 0, src->w, src->h);
        if (runs)
            for (int y = 0; y < src->h; ++y) runs->push_back({0, int16_t(y), int16_t(src->w)});
        return scale_frame(src, dst, scale, ox, oy, table, access);
    }
    case 8: return scale_changes<uint8_t>(src, shown, dst, scale, ox, oy, table, access, runs);
    default: return scale_changes<uint16_t>(src, shown, dst, scale, ox, oy, table, access, runs);
    }
}

RowSpan scale_frame(const BITMAP* src, BITMAP* dst, int scale, int ox, int oy,
                    const ScaleTable& table, LineAccess access) {
    switch (table.depth) {
    case 32: scale_rows<uint32_t>(src, dst, scale, ox, oy, table, access); break;
    case 24: scale_rows_24(src, dst, scale, ox, oy, table, access); break;
    case 8: scale_rows<uint8_t>(src, dst, scale, ox, oy, table, access); break;
    default: // 15 and 16
        scale_rows<uint16_t>(src, dst, scale, ox, oy, table, access);
        break;
    }
    return RowSpan{0, src->h - 1};
}
