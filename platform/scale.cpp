#include "platform/scale.h"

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

template <typename Pixel>
void scale_rows(const BITMAP* src, BITMAP* dst, int scale, int ox, int oy,
                const ScaleTable& table) {
    const int row_bytes = src->w * scale * int(sizeof(Pixel));
    for (int y = 0; y < src->h; ++y) {
        const uint8_t* in = src->line[y];
        Pixel* out = reinterpret_cast<Pixel*>(dst->line[oy + y * scale]) + ox;
        Pixel* p = out;
        for (int x = 0; x < src->w; ++x) {
            const Pixel c = Pixel(table.colour[in[x]]);
            for (int k = 0; k < scale; ++k) *p++ = c;
        }
        for (int k = 1; k < scale; ++k)
            std::memcpy(reinterpret_cast<Pixel*>(dst->line[oy + y * scale + k]) + ox, out,
                        size_t(row_bytes));
    }
}

void scale_rows_24(const BITMAP* src, BITMAP* dst, int scale, int ox, int oy,
                   const ScaleTable& table) {
    const int row_bytes = src->w * scale * 3;
    for (int y = 0; y < src->h; ++y) {
        const uint8_t* in = src->line[y];
        uint8_t* out = dst->line[oy + y * scale] + ox * 3;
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
            std::memcpy(dst->line[oy + y * scale + k] + ox * 3, out, size_t(row_bytes));
    }
}

} // namespace

void scale_frame(const BITMAP* src, BITMAP* dst, int scale, int ox, int oy,
                 const ScaleTable& table) {
    switch (table.depth) {
    case 32:
        scale_rows<uint32_t>(src, dst, scale, ox, oy, table);
        break;
    case 24:
        scale_rows_24(src, dst, scale, ox, oy, table);
        break;
    case 8:
        scale_rows<uint8_t>(src, dst, scale, ox, oy, table);
        break;
    default: // 15 and 16
        scale_rows<uint16_t>(src, dst, scale, ox, oy, table);
        break;
    }
}
