/*
 * Builds an 8-bit bitmap from a text grid in which each character stands for a palette index, and
 * saves it with its palette. A shared legend is read first, then the image's own header lines,
 * which may add to it or override it, and then the grid. Colours are looked up only after the
 * whole image source has been sorted into header and rows. Errors are reported where they are
 * found and passed up as a null bitmap or a result of 1.
 */
#include "tools/image_src.h"

#include "tools/palette_src.h"
#include "tools/text_source.h"

#include <array>
#include <string>
#include <vector>

namespace {

// -1: the character has no colour.
using Legend = std::array<int, 128>;

// at is where the character stands among the words: 0 in a legend file, 1 after the word "key" in
// an image. A character given again takes the later index.
bool add_key(const Source& src, const SourceLine& line, const std::vector<std::string>& w,
             size_t at, Legend& legend) {
    int index;
    if (w.size() != at + 2 || w[at].size() != 1 || !parse_int(w[at + 1], index) || index < 0 ||
        index > 255) {
        source_error(src, line.number, "want: CHAR INDEX");
        return false;
    }
    const unsigned char c = static_cast<unsigned char>(w[at][0]);
    // Keeps c within the legend's 128 entries and leaves out the blank, which cannot be a pixel.
    if (c < 33 || c > 126) {
        source_error(src, line.number, "key must be a visible ASCII character");
        return false;
    }
    legend[c] = index;
    return true;
}

} // namespace

// The caller owns the bitmap returned and must destroy it.
BITMAP* load_image_source(const char* legend_path, const char* image_path) {
    Legend legend;
    legend.fill(-1);
    Source keys;
    if (!read_source(legend_path, keys)) return nullptr;
    for (const SourceLine& line : keys.lines)
        if (!add_key(keys, line, split_words(line.text), 0, legend)) return nullptr;

    Source src;
    if (!read_source(image_path, src)) return nullptr;
    int width = -1, height = -1, scale = 1;
    std::vector<const SourceLine*> rows;
    for (const SourceLine& line : src.lines) {
        const auto w = split_words(line.text);
        // Header words count only until the first grid row; after that a line starting with "size"
        // or "key" is taken as pixels.
        if (w[0] == "size" && rows.empty()) {
            if (w.size() != 3 || !parse_int(w[1], width) || !parse_int(w[2], height) || width < 1 ||
                height < 1) {
                source_error(src, line.number, "want: size WIDTH HEIGHT");
                return nullptr;
            }
        } else if (w[0] == "key" && rows.empty()) {
            if (!add_key(src, line, w, 1, legend)) return nullptr;
        } else if (w[0] == "scale" && rows.empty()) {
            if (w.size() != 2 || !parse_int(w[1], scale) || scale < 1) {
                source_error(src, line.number, "want: scale N");
                return nullptr;
            }
        } else {
            // The pointers refer into src.lines, which must not change while rows is in use.
            rows.push_back(&line);
        }
    }
    if (width < 0) {
        std::fprintf(stderr, "%s: no size line\n", image_path);
        return nullptr;
    }
    // With "size 32 16" and "scale 4" the grid must have 4 rows, each of 8 characters.
    if (width % scale || height % scale || int(rows.size()) * scale != height) {
        std::fprintf(stderr, "%s: %d grid rows at scale %d do not make %d pixels\n", image_path,
                     int(rows.size()), scale, height);
        return nullptr;
    }
    BITMAP* bmp = create_bitmap_ex(8, width, height);
    clear_to_color(bmp, 0);
    for (size_t y = 0; y < rows.size(); ++y) {
        const std::string& text = rows[y]->text;
        // Leading blanks are allowed for layout.
        const std::string row = text.substr(text.find_first_not_of(" \t"));
        if (int(row.size()) * scale != width) {
            source_error(src, rows[y]->number, "row is %d wide, want %d", int(row.size()),
                         width / scale);
            destroy_bitmap(bmp);
            return nullptr;
        }
        for (size_t x = 0; x < row.size(); ++x) {
            const unsigned char c = static_cast<unsigned char>(row[x]);
            // Bytes from 128 up lie beyond the legend's end, so they are given no colour without a
            // look-up.
            const int colour = c < 128 ? legend[c] : -1;
            if (colour < 0) {
                source_error(src, rows[y]->number, "'%c' is not in the legend", row[x]);
                destroy_bitmap(bmp);
                return nullptr;
            }
            // rectfill includes both corners, hence the - 1: at scale 4, column 2 fills pixels 8
            // to 11.
            rectfill(bmp, int(x) * scale, int(y) * scale, int(x + 1) * scale - 1,
                     int(y + 1) * scale - 1, colour);
        }
    }
    return bmp;
}

int make_image(const char* palette_path, const char* legend_path, const char* image_path,
               const char* out_path) {
    PALETTE pal;
    if (load_palette_source(palette_path, pal)) return 1;
    BITMAP* bmp = load_image_source(legend_path, image_path);
    if (!bmp) return 1;
    const int failed = save_bitmap(out_path, bmp, pal);
    // Destroyed before the result is looked at, so a failed save frees the bitmap too.
    destroy_bitmap(bmp);
    if (failed) std::fprintf(stderr, "%s: cannot write\n", out_path);
    return failed ? 1 : 0;
}
