/*
 * Turns a palette text into a full 256-entry PALETTE, and writes such a palette out as a small
 * bitmap. The loader walks the stripped lines once and sends single entries and ramp steps through
 * the same lambda, which notes the line that gave each index. That table catches repeats during
 * the walk and holes after it. The bitmap writer starts from the loader, so it draws from complete
 * palettes only.
 */
#include "tools/palette_src.h"

#include "tools/text_source.h"

#include <array>
#include <cmath>

namespace {

bool component(const std::string& word, int& out) {
    return parse_int(word, out) && out >= 0 && out <= 63;
}

} // namespace

int load_palette_source(const char* path, PALETTE out) {
    Source src;
    if (!read_source(path, src)) return 1;
    // Line numbers start at 1, so 0 can stand for an entry not given yet.
    std::array<int, PAL_SIZE> given{};
    auto set = [&](int line, int index, int r, int g, int b) {
        if (given[index])
            return source_error(src, line, "entry %d given twice (first on line %d)", index,
                                given[index]);
        given[index] = line;
        out[index].r = r;
        out[index].g = g;
        out[index].b = b;
        out[index].filler = 0;
        return 0;
    };
    for (const SourceLine& line : src.lines) {
        // The reader drops blank lines, so there is a first word to look at.
        const auto w = split_words(line.text);
        if (w[0] == "ramp") {
            int a, b, c[6];
            // FIRST must be below LAST, which also keeps the division by b - a from being by zero.
            if (w.size() != 9 || !parse_int(w[1], a) || !parse_int(w[2], b) || a < 0 || b > 255 ||
                a >= b)
                return source_error(src, line.number, "want: ramp FIRST LAST r g b r g b");
            for (int i = 0; i < 6; ++i)
                if (!component(w[3 + i], c[i]))
                    return source_error(src, line.number, "component '%s' not 0..63",
                                        w[3 + i].c_str());
            for (int i = a; i <= b; ++i) {
                const double t = double(i - a) / double(b - a);
                int rgb[3];
                // For ramp 201 255 with red 2 to 63, entry 228 has t = 27/54 = 0.5, and 32.5
                // rounds to 33.
                for (int k = 0; k < 3; ++k) rgb[k] = int(std::lround(c[k] + (c[k + 3] - c[k]) * t));
                if (set(line.number, i, rgb[0], rgb[1], rgb[2])) return 1;
            }
            continue;
        }
        int index, r, g, b;
        if (w.size() != 4 || !parse_int(w[0], index) || index < 0 || index > 255)
            return source_error(src, line.number, "want: INDEX r g b, or a ramp");
        if (!component(w[1], r) || !component(w[2], g) || !component(w[3], b))
            return source_error(src, line.number, "components must be 0..63");
        if (set(line.number, index, r, g, b)) return 1;
    }
    for (int i = 0; i < PAL_SIZE; ++i)
        if (!given[i]) {
            std::fprintf(stderr, "%s: entry %d is not given\n", path, i);
            return 1;
        }
    return 0;
}

int make_palette_file(const char* palette_path, const char* out_path) {
    PALETTE pal;
    if (load_palette_source(palette_path, pal)) return 1;
    BITMAP* bmp = create_bitmap_ex(8, 16, 16);
    // Entry 37 lands in column 5 of row 2.
    for (int i = 0; i < 256; ++i) putpixel(bmp, i % 16, i / 16, i);
    const int failed = save_bitmap(out_path, bmp, pal);
    destroy_bitmap(bmp);
    if (failed) std::fprintf(stderr, "%s: cannot write\n", out_path);
    return failed ? 1 : 0;
}
