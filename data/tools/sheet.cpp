/*
 * Draws preview bitmaps of the art, the palette, a mock scene and a font. Each entry point loads
 * the palette source first, draws in palette indices on an 8-bit memory bitmap, and hands that to
 * a common save step, which also frees it. Backgrounds, frames and labels on the sheets are
 * matched to the closest palette entries, as no further colours are available. Palettes stored in
 * the loaded images are ignored, so images appear in the colours of the given palette.
 */
#include "tools/sheet.h"

#include "tools/palette_src.h"
#include "tools/text_source.h"

#include <allegro.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The nearest palette entry to a grey, for the sheet's own furniture.
int nearest(const PALETTE pal, int r, int g, int b) {
    // The start value exceeds any real distance, which is at most 3 * 63 * 63 = 11907 for
    // components 0..63. On a tie the lowest index wins.
    int best = 0, best_d = 1 << 30;
    for (int i = 0; i < 256; ++i) {
        const int d = (pal[i].r - r) * (pal[i].r - r) + (pal[i].g - g) * (pal[i].g - g) +
                      (pal[i].b - b) * (pal[i].b - b);
        if (d < best_d) {
            best_d = d;
            best = i;
        }
    }
    return best;
}

// Takes over the bitmap and destroys it whether or not the write succeeds, so callers must not
// touch it afterwards.
int save(const char* out_path, BITMAP* bmp, const PALETTE pal) {
    const int failed = save_bitmap(out_path, bmp, const_cast<RGB*>(pal));
    destroy_bitmap(bmp);
    if (failed) std::fprintf(stderr, "%s: cannot write\n", out_path);
    return failed ? 1 : 0;
}

} // namespace

// Works in three passes: load every image, lay them out, then draw. The sheet cannot be created
// until the layout has given its width and height.
int make_sheet(const char* palette_path, const char* out_path, const char* scale_text, int count,
               char** images) {
    PALETTE pal;
    if (load_palette_source(palette_path, pal)) return 1;
    const int scale = std::atoi(scale_text);
    if (scale < 1 || count < 1) return 1;
    std::vector<BITMAP*> bmps;
    std::vector<int> scales;
    std::vector<std::string> labels;
    PALETTE ignored;
    for (int i = 0; i < count; ++i) {
        // FILE or FILE@SCALE; the label is the file's leading number.
        std::string name = images[i];
        // An image without its own @SCALE uses the common one. The last @ is the one that counts,
        // and atoi turns a non-number into 0, which the check below refuses.
        int own = scale;
        const auto at = name.rfind('@');
        if (at != std::string::npos) {
            own = std::atoi(name.c_str() + at + 1);
            name.erase(at);
        }
        BITMAP* b = load_bitmap(name.c_str(), ignored);
        if (!b || bitmap_color_depth(b) != 8 || own < 1) {
            std::fprintf(stderr, "%s: not an 8-bit image\n", name.c_str());
            return 1;
        }
        const auto slash = name.find_last_of('/');
        const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
        // 21_wire_cross.bmp is labelled 21. A name without an underscore is kept whole, because
        // substr accepts npos as its length.
        labels.push_back(base.substr(0, base.find('_')));
        bmps.push_back(b);
        scales.push_back(own);
    }
    // Rows of images, wrapping at about 640 pixels.
    const int gap = 8, label_h = 12, limit = 640;
    int x = gap, y = gap, row_h = 0, width = 0;
    std::vector<int> xs, ys;
    for (size_t i = 0; i < bmps.size(); ++i) {
        BITMAP* b = bmps[i];
        const int w = b->w * scales[i], h = b->h * scales[i] + label_h;
        // The test x > gap lets an image wider than the limit stay on a row of its own instead of
        // leaving an empty row before it. With images 300 wide, the first two sit at x = 8 and
        // 316, and the third would start at 624 and end at 924, so it wraps.
        if (x > gap && x + w > limit) {
            x = gap;
            y += row_h + gap;
            row_h = 0;
        }
        xs.push_back(x);
        ys.push_back(y);
        x += w + gap;
        // x already includes the gap after the image, which becomes the right margin.
        width = std::max(width, x);
        row_h = std::max(row_h, h);
    }
    const int height = y + row_h + gap;
    BITMAP* sheet = create_bitmap_ex(8, width, height);
    // The greys are given in palette components, 0..63, not 0..255.
    const int dark = nearest(pal, 10, 10, 12), light = nearest(pal, 16, 16, 18),
              frame = nearest(pal, 30, 30, 34);
    clear_to_color(sheet, nearest(pal, 4, 4, 5));
    const int ink = nearest(pal, 50, 50, 54);
    for (size_t i = 0; i < bmps.size(); ++i) {
        BITMAP* b = bmps[i];
        const int zoom = scales[i];
        textout_ex(sheet, font, labels[i].c_str(), xs[i], ys[i] + b->h * zoom + 3, ink, -1);
        // The frame lies one pixel outside the image, in the gap, so it hides none of the art.
        rect(sheet, xs[i] - 1, ys[i] - 1, xs[i] + b->w * zoom, ys[i] + b->h * zoom, frame);
        for (int py = 0; py < b->h * zoom; ++py)
            for (int px = 0; px < b->w * zoom; ++px) {
                // Integer division repeats each source pixel: at zoom 3, sheet columns 0, 1 and 2
                // all read source column 0.
                const int c = getpixel(b, px / zoom, py / zoom);
                // The checks are 4 sheet pixels wide at any zoom and start afresh at each image's
                // corner.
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
        // Both corners are inclusive, so a swatch covers 26 of the 28 pixels and leaves a 2-pixel
        // black line between neighbours.
        rectfill(sheet, x + 1, y + 1, x + cell - 2, y + cell - 2, i);
        // Weighted for how bright the eye finds each component, with a maximum of 630. Full green
        // alone gives 378 and gets black text; full red alone gives 189 and gets white.
        const int bright = pal[i].r * 3 + pal[i].g * 6 + pal[i].b;
        char label[8];
        std::snprintf(label, sizeof label, "%d", i);
        textout_ex(sheet, font, label, x + 3, y + cell - 11, bright > 300 ? black : white, -1);
    }
    return save(out_path, sheet, pal);
}

int make_scene(const char* palette_path, const char* out_path, const char* scale_text,
               const char* layout_path, const char* object_dir) {
    PALETTE pal;
    if (load_palette_source(palette_path, pal)) return 1;
    const int zoom = std::atoi(scale_text);
    Source src;
    if (zoom < 1 || !read_source(layout_path, src)) return 1;
    // One slot per 7-bit character code; null means no image was assigned.
    std::vector<BITMAP*> cell_image(128, nullptr);
    // These point into src.lines, which must stay unchanged until the drawing is done.
    std::vector<const SourceLine*> rows;
    PALETTE ignored;
    for (const SourceLine& line : src.lines) {
        const auto w = split_words(line.text);
        // A line that does not have exactly this form counts as a row of cells. Use lines may
        // stand anywhere, since drawing starts after all lines are read.
        if (w[0] == "use" && w.size() == 3 && w[1].size() == 1) {
            const std::string file = std::string(object_dir) + "/" + w[2] + ".bmp";
            BITMAP* b = load_bitmap(file.c_str(), ignored);
            if (!b) return source_error(src, line.number, "cannot load %s", file.c_str());
            cell_image[static_cast<unsigned char>(w[1][0]) & 127] = b;
        } else {
            rows.push_back(&line);
        }
    }
    size_t width = 0;
    // The longest row sets the width. Shorter rows leave colour 0 on their right, and leading
    // blanks count as empty cells.
    for (const SourceLine* r : rows) width = std::max(width, r->text.size());
    BITMAP* scene = create_bitmap_ex(8, int(width) * 8, int(rows.size()) * 8);
    clear_to_color(scene, 0);
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y]->text.size(); ++x) {
            const char c = rows[y]->text[x];
            if (c == '.' || c == ' ') continue;
            BITMAP* b = cell_image[static_cast<unsigned char>(c) & 127];
            if (!b) return source_error(src, rows[y]->number, "'%c' is not used", c);
            // Colour 0 is skipped, so what lies beneath shows through. The whole image is drawn,
            // not just 8x8, so a larger one spills right and down, where later cells can cover it.
            masked_blit(b, scene, 0, 0, int(x) * 8, int(y) * 8, b->w, b->h);
        }
    BITMAP* big = create_bitmap_ex(8, scene->w * zoom, scene->h * zoom);
    stretch_blit(scene, big, 0, 0, scene->w, scene->h, 0, 0, big->w, big->h);
    destroy_bitmap(scene);
    return save(out_path, big, pal);
}

int make_specimen(const char* palette_path, const char* font_path, const char* out_path) {
    PALETTE pal;
    if (load_palette_source(palette_path, pal)) return 1;
    FONT* f = load_font(font_path, nullptr, nullptr);
    if (!f) {
        std::fprintf(stderr, "%s: cannot load the font\n", font_path);
        return 1;
    }
    // A colour of -1 marks the row of numbers, and a band other than 0 is the colour of a bar
    // behind the text.
    struct Line {
        const char* text;
        int colour;
        int band;
    };
    const Line lines[] = {
        {" !\"#$%&'()*+,-./0123456789:;<=>?", 1, 0},
        {"@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_", 1, 0},
        {"`abcdefghijklmnopqrstuvwxyz{|}~", 1, 0},
        {"", 0, 0},
        {"GRAVIX WIRE   SCORE 0012840", 255, 0},
        {"ENTER YOUR INITIALS", 5, 0},
        {"KEY ALREADY USED!  1ST  AAA  5000", 3, 0},
        {"PRESS THE KEY FOR MOVE LEFT", 6, 0},
        {"Join the walls with a wire to burn it out.", 12, 0},
        {" INSTRUCTIONS - PRESS ESC TO LEAVE  ", 0, 2},
        {"", 0, 0},
        {"1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16", -1, 0},
    };
    const int rows = int(sizeof lines / sizeof lines[0]);
    // Rows are 10 pixels apart with 4 spare at top and bottom: 12 rows make 128 pixels.
    BITMAP* page = create_bitmap_ex(8, 320, rows * 10 + 8);
    clear_to_color(page, 0);
    for (int i = 0; i < rows; ++i) {
        const int y = 4 + i * 10;
        if (lines[i].colour >= 0) {
            // The bar is 10 pixels high, the full row pitch.
            if (lines[i].band) rectfill(page, 0, y - 1, 319, y + 8, lines[i].band);
            textout_ex(page, f, lines[i].text, 4, y, lines[i].colour, -1);
        } else {
            // The sixteen flashing text colours side by side.
            for (int c = 1; c <= 16; ++c) {
                char n[4];
                std::snprintf(n, sizeof n, "%d", c);
                // Steps of 19 pixels put the sixteenth number at x = 289, within the 320 of the
                // page.
                textout_ex(page, f, n, 4 + (c - 1) * 19, y, c, -1);
            }
        }
    }
    BITMAP* big = create_bitmap_ex(8, page->w * 3, page->h * 3);
    stretch_blit(page, big, 0, 0, page->w, page->h, 0, 0, big->w, big->h);
    destroy_bitmap(page);
    destroy_font(f);
    return save(out_path, big, pal);
}
