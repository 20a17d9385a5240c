// Writes the game's icon (present/icon.h) as a PNG with a transparent
// background, for the desktop. Usage: make_icon zerurada.dat icon.png
#include "present/icon.h"

#include <allegro.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int SIZE = GAME_ICON_SIZE;

uint32_t crc_table[256];

// Entry n is the CRC remainder of the single byte n, worked out bit by bit, so that crc() can take
// a whole byte per step. It must run before the first chunk(), since the table holds zeros until
// then.
void make_crc_table() {
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
        crc_table[n] = c;
    }
}

// Starts from all ones but returns the running value without the closing inversion; chunk()
// applies that itself.
uint32_t crc(const uint8_t* p, size_t n, uint32_t c = 0xffffffffu) {
    for (size_t i = 0; i < n; ++i) c = crc_table[(c ^ p[i]) & 0xff] ^ (c >> 8);
    return c;
}

// Most significant byte first, as PNG's numbers and zlib's checksum are stored: 320 goes out as 00
// 00 01 40.
void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

void chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    // The length counts the data alone, while the CRC below covers the type as well: IEND has
    // length 0 and a CRC over its four letters.
    put32(out, uint32_t(data.size()));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    put32(out, crc(body.data(), body.size()) ^ 0xffffffffu);
}

// zlib stream of stored (uncompressed) blocks: the icon is tiny.
std::vector<uint8_t> zlib_stored(const std::vector<uint8_t>& raw) {
    // The two header bytes read as one big-endian number must divide by 31: 0x7801 is 30721, or 31
    // x 991.
    std::vector<uint8_t> z = {0x78, 0x01};
    size_t at = 0;
    do {
        // A stored block's length has 16 bits. 70000 bytes would make blocks of 65535 and 4465,
        // with only the second marked as last; empty input still makes one empty last block.
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        z.push_back(at + n == raw.size() ? 1 : 0);
        z.push_back(uint8_t(n));
        z.push_back(uint8_t(n >> 8));
        // The length's complement follows it, both low byte first, unlike the numbers put32
        // writes.
        z.push_back(uint8_t(~n));
        z.push_back(uint8_t(~n >> 8));
        z.insert(z.end(), raw.begin() + long(at), raw.begin() + long(at + n));
        at += n;
    } while (at < raw.size());
    // Adler-32 of the uncompressed bytes. Taking the remainder at each step keeps both sums below
    // 65521, so they fit the two halves of the result.
    uint32_t a = 1, b = 0;
    for (uint8_t v : raw) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    put32(z, (b << 16) | a);
    return z;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_icon zerurada.dat icon.png\n");
        return 1;
    }
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) return 1;
    set_color_conversion(COLORCONV_NONE);
    DATAFILE* data = load_datafile(argv[1]);
    if (!data) {
        std::fprintf(stderr, "make_icon: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::vector<unsigned> icon = game_icon(data);
    // The loops below index SIZE x SIZE pixels unchecked.
    if (icon.size() != size_t(SIZE) * SIZE) return 1;
    std::vector<uint8_t> raw;
    for (int y = 0; y < SIZE; ++y) {
        raw.push_back(0); // no filter
        for (int x = 0; x < SIZE; ++x) {
            const unsigned p = icon[size_t(y) * SIZE + x];
            // Alpha moves from the top byte to the end, where PNG expects it: 0xff102030 is
            // written as 10 20 30 ff.
            raw.insert(raw.end(),
                       {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), uint8_t(p >> 24)});
        }
    }
    make_crc_table();
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<uint8_t> ihdr;
    put32(ihdr, SIZE);
    put32(ihdr, SIZE);
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0}); // 8-bit RGBA
    chunk(png, "IHDR", ihdr);
    chunk(png, "IDAT", zlib_stored(raw));
    chunk(png, "IEND", {});
    unload_datafile(data);
    FILE* f = std::fopen(argv[2], "wb");
    const bool written = f && std::fwrite(png.data(), 1, png.size(), f) == png.size();
    // Closing flushes what is still buffered, so a full disk may show only here.
    if (f && std::fclose(f) != 0) return 1;
    if (!written) {
        std::fprintf(stderr, "make_icon: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
