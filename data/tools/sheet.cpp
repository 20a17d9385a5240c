#include "tools/sheet.h"

#include "tools/palette_src.h"

#include <allegro.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// The nearest palette entry to a grey, for the sheet's own furniture.
int nearest(const PALETTE pal, int r, int g, int b) {
    int best = 0, best_d = 1 << 30;
    for (int i = 0; i < 256; ++i) {
        const int d = (pal[i].r - r) * (pal[i].r - r) + (pal[i].g - g) * (pal[i].g - g) + (pal[i].b - b) * (pal[i].b - b);
        if (d < best_d) {
            best_d = d;
            best = i;
        }
    }
    return best;
}

int save(const char* out_path, BITMAP* bmp, const PALETTE pal) {
    const int failed = save_bitmap(out_path, bmp, const_cast<RGB*>(pal));
    destroy_bitmap(bmp);
    if (failed) std::fprintf(stderr, "%s: cannot write\n", out_path);
    return failed ? 1 : 0;
}

} // namespace

int make_sheet(const char* palette_path, const char* out_path, const char* scale_text, int count, char** images) {
    PALETTE pal;
    if (load_palette_source(palette_path, pal)) return 1;
    const int scale = std::atoi(scale_text);
    if (scale < 1 || count < 1) return 1;
    std::vector<BITMAP*> bmps;
    PALETTE ignored;
    for (int i = 0; i < count; ++i) {
        BITMAP* b = load_bitmap(images[i], ignored);
        if (!b || bitmap_color_depth(b) != 8) {
            std::fprintf(stderr, "%s: not an 8-bit image\n", images[i]);
            return 1;
        }
        bmps.push_back(b);
    }
    // Rows of images, wrapping at about 640 pixels.
    const int gap = 8, limit = 640;
    int x = gap, y = gap, row_h = 0, width = 0;
    std::vector<int> xs, ys;
    for (BITMAP* b : bmps) {
        const int w = b->w * scale, h = b->h * scale;
        if (x > gap && x + w > limit) {
            x = gap;
            y += row_h + gap;
            row_h = 0;
        }
        xs.push_back(x);
        ys.push_back(y);
        x += w + gap;
        width = std::max(width, x);
        row_h = std::max(row_h, h);
    }
    const int height = y + row_h + gap;
    BITMAP* sheet = create_bitmap_ex(8, width, height);
    const int dark = nearest(pal, 10, 10, 12), light = nearest(pal, 16, 16, 18), frame = nearest(pal, 30, 30, 34);
    clear_to_color(sheet, nearest(pal, 4, 4, 5));
    for (size_t i = 0; i < bmps.size(); ++i) {
        BITMAP* b = bmps[i];
        rect(sheet, xs[i] - 1, ys[i] - 1, xs[i] + b->w * scale, ys[i] + b->h * scale, frame);
        for (int py = 0; py < b->h * scale; ++py)
            for (int px = 0; px < b->w * scale; ++px) {
                const int c = getpixel(b, px / scale, py / scale);
                const int check = ((px / 4) + (py / 4)) & 1 ? dark : light;
                putpixel(sheet, xs[i] + px, ys[i] + py, c ? c : check);
            }
        destroy_bitmap(b);
    }
    return save(out_path, sheet, pal);
}

int make_swatches(const char* palette_path, const char* out_path) {
    PALETTE pal;
    if (load_palette_source(palette_path, pal)) return 1;
    // 16 x 16 swatches of 24 pixels, each with its index written under it in
    // the library's small font, in black or white, whichever reads.
    const int cell = 28;
    BITMAP* sheet = create_bitmap_ex(8, 16 * cell, 16 * cell);
    const int black = nearest(pal, 0, 0, 0), white = nearest(pal, 63, 63, 63);
    clear_to_color(sheet, black);
    for (int i = 0; i < 256; ++i) {
        const int x = (i % 16) * cell, y = (i / 16) * cell;
        rectfill(sheet, x + 1, y + 1, x + cell - 2, y + cell - 2, i);
        const int bright = pal[i].r * 3 + pal[i].g * 6 + pal[i].b;
        char label[8];
        std::snprintf(label, sizeof label, "%d", i);
        textout_ex(sheet, font, label, x + 3, y + cell - 11, bright > 300 ? black : white, -1);
    }
    return save(out_path, sheet, pal);
}
