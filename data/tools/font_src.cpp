/*
 * Turns the text drawing of a font into the bytes of a font file. The loader walks the source in
 * blocks of nine lines, checks each block and packs its rows into bits, then makes sure no
 * printable character was left out. The writer runs the loader first, so a faulty source never
 * touches the output file.
 */
#include "tools/font_src.h"

#include "tools/text_source.h"

#include <cstdio>

int load_font_source(const char* path, FontBits& out) {
    Source src;
    if (!read_source(path, src)) return 1;
    out.fill(0);
    std::array<int, 256> given{};
    size_t i = 0;
    while (i < src.lines.size()) {
        const SourceLine& head = src.lines[i];
        const auto w = split_words(head.text);
        int code = -1;
        if (w.size() == 2 && w[0] == "char") {
            // A single character stands for itself, so "char 7" means the digit, code 55; longer
            // words are read as numbers.
            if (w[1].size() == 1)
                code = static_cast<unsigned char>(w[1][0]);
            else if (!parse_int(w[1], code))
                code = -1;
        }
        // Also turns away the -1 of a malformed header, before code indexes given and out.
        if (code < 32 || code > 126)
            return source_error(src, head.number, "want: char C (or char CODE, 32..126)");
        if (given[code]) return source_error(src, head.number, "character %d given twice", code);
        given[code] = head.number;
        if (i + 8 >= src.lines.size())
            return source_error(src, head.number, "glyph needs eight rows");
        for (int y = 0; y < 8; ++y) {
            const SourceLine& row = src.lines[i + 1 + y];
            const std::string& t = row.text;
            if (t.size() != 8 || t.find_first_not_of(".X") != std::string::npos)
                return source_error(src, row.number, "glyph row must be 8 of '.' and 'X'");
            std::uint8_t bits = 0;
            for (int x = 0; x < 8; ++x)
                if (t[x] == 'X') bits |= std::uint8_t(0x80 >> x);
            // The row ".XX....." gives 0x40 | 0x20 = 0x60; for 'A', code 65, the rows go to bytes
            // 520 to 527.
            out[code * 8 + y] = bits;
        }
        i += 9;
    }
    for (int c = 32; c <= 126; ++c)
        if (!given[c]) {
            std::fprintf(stderr, "%s: character %d ('%c') is missing\n", path, c, c);
            return 1;
        }
    return 0;
}

int make_font(const char* path, const char* out_path) {
    FontBits bits;
    if (load_font_source(path, bits)) return 1;
    FILE* f = std::fopen(out_path, "wb");
    // The result of fclose counts because buffered bytes may reach the disk only then.
    if (!f || std::fwrite(bits.data(), 1, bits.size(), f) != bits.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "%s: cannot write\n", out_path);
        return 1;
    }
    return 0;
}
