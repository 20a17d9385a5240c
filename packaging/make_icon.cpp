// Makes the desktop icon from the game's own sprites: a 3 x 3 patch of
// circuit board at twice its size, written as a PNG with a transparent
// background. Usage: make_icon zerurada.dat icon.png
#include <allegro.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int CELL = 8, ZOOM = 2, CELLS = 3, SIZE = CELL * ZOOM * CELLS; // 48 x 48

uint32_t crc_table[256];

void make_crc_table() {
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
        crc_table[n] = c;
    }
}

uint32_t crc(const uint8_t* p, size_t n, uint32_t c = 0xffffffffu) {
    for (size_t i = 0; i < n; ++i) c = crc_table[(c ^ p[i]) & 0xff] ^ (c >> 8);
    return c;
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

void chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    put32(out, uint32_t(data.size()));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    put32(out, crc(body.data(), body.size()) ^ 0xffffffffu);
}

// zlib stream of stored (uncompressed) blocks: the icon is tiny.
std::vector<uint8_t> zlib_stored(const std::vector<uint8_t>& raw) {
    std::vector<uint8_t> z = {0x78, 0x01};
    size_t at = 0;
    do {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        z.push_back(at + n == raw.size() ? 1 : 0);
        z.push_back(uint8_t(n));
        z.push_back(uint8_t(n >> 8));
        z.push_back(uint8_t(~n));
        z.push_back(uint8_t(~n >> 8));
        z.insert(z.end(), raw.begin() + long(at), raw.begin() + long(at + n));
        at += n;
    } while (at < raw.size());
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
    const RGB* pal = static_cast<const RGB*>(data[5].dat);
    // A corner, a cross and a straight of each kind: circuit board at a glance.
    constexpr std::array<int, CELLS* CELLS> layout = {25, 23, 24, 22, 21, 22, 26, 23, 27};
    BITMAP* patch = create_bitmap_ex(8, CELL * CELLS, CELL * CELLS);
    clear_bitmap(patch);
    for (int i = 0; i < CELLS * CELLS; ++i)
        draw_rle_sprite(patch, static_cast<RLE_SPRITE*>(data[layout[i]].dat), CELL * (i % CELLS),
                        CELL * (i / CELLS));

    std::vector<uint8_t> raw;
    for (int y = 0; y < SIZE; ++y) {
        raw.push_back(0); // no filter
        for (int x = 0; x < SIZE; ++x) {
            const int c = getpixel(patch, x / ZOOM, y / ZOOM);
            raw.push_back(uint8_t(pal[c].r * 255 / 63));
            raw.push_back(uint8_t(pal[c].g * 255 / 63));
            raw.push_back(uint8_t(pal[c].b * 255 / 63));
            raw.push_back(c == 0 ? 0 : 255);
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
    destroy_bitmap(patch);
    unload_datafile(data);
    FILE* f = std::fopen(argv[2], "wb");
    const bool written = f && std::fwrite(png.data(), 1, png.size(), f) == png.size();
    if (f && std::fclose(f) != 0) return 1;
    if (!written) {
        std::fprintf(stderr, "make_icon: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
