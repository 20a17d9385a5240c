// The code that has a path of its own for one processor and a plain one for
// every other (the random batches, the melt, the scaling), run on fixed
// inputs; what comes out is written to a file, or compared with a file that
// another build wrote: on x86 the SSE2 build against the plain one, and a
// build for another processor against this machine's.
//
// Usage: same_bytes --write FILE | --compare FILE
#include "platform/headless.h"
#include "platform/scale.h"
#include "present/effects.h"
#include "present/frame.h"
#include "shell/random.h"

#include <allegro.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Sections of named bytes, written one after another or checked against
// those of the file in the same order.
struct Sink {
    FILE* file = nullptr;
    bool compare = false;
    int sections = 0;
    bool failed = false;

    void section(const std::string& name, const Bytes& bytes) {
        if (failed) return;
        ++sections;
        const uint64_t size = bytes.size();
        if (!compare) {
            std::fprintf(file, "%s\n", name.c_str());
            uint8_t length[8];
            for (int i = 0; i < 8; ++i) length[i] = uint8_t(size >> (8 * i));
            std::fwrite(length, 1, 8, file);
            std::fwrite(bytes.data(), 1, bytes.size(), file);
            return;
        }
        char line[256];
        if (!std::fgets(line, sizeof line, file)) return fail(name, "is missing from the file");
        line[std::strcspn(line, "\n")] = 0;
        if (name != line) return fail(name, std::string("is where the file has ") + line);
        uint8_t length[8];
        uint64_t theirs = 0;
        if (std::fread(length, 1, 8, file) != 8) return fail(name, "is cut short in the file");
        for (int i = 0; i < 8; ++i) theirs |= uint64_t(length[i]) << (8 * i);
        Bytes other(theirs);
        if (std::fread(other.data(), 1, other.size(), file) != other.size())
            return fail(name, "is cut short in the file");
        if (theirs != size)
            return fail(name, "has " + std::to_string(size) + " bytes, the file " +
                                  std::to_string(theirs));
        for (uint64_t i = 0; i < size; ++i)
            if (bytes[i] != other[i])
                return fail(name, "differs first at byte " + std::to_string(i) + ": " +
                                      std::to_string(bytes[i]) + " here, " +
                                      std::to_string(other[i]) + " in the file");
    }
    void fail(const std::string& name, const std::string& why) {
        std::printf("%s %s\n", name.c_str(), why.c_str());
        failed = true;
    }
};

void put32(Bytes& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// The inputs' own numbers, apart from the generator under test.
struct Numbers {
    uint32_t state;
    uint32_t next() { return state = state * 1664525u + 1013904223u; }
};

// Batches across their edges, then the generator left where as many calls
// would leave it.
void random_batches(Sink& sink) {
    for (unsigned seed : {1u, 77u, 31337u, 0x7fffffffu, 0xffffffffu}) {
        game_srand(seed);
        for (unsigned i = 0; i < seed % 7; ++i) game_rand();
        Bytes out;
        const uint32_t* batch = random_batch_first();
        for (int k = 0; k < 3; ++k) {
            for (int i = 0; i < RANDOM_BATCH; ++i) put32(out, batch[i]);
            batch = random_batch_next();
        }
        random_batch_finish(batch + 5);
        for (int i = 0; i < 40; ++i) put32(out, uint32_t(game_rand()));
        sink.section("random seed " + std::to_string(seed), out);
    }
}

Bytes pixels_of(BITMAP* bmp) {
    const int row = bmp->w * ((bitmap_color_depth(bmp) + 7) / 8);
    Bytes out;
    for (int y = 0; y < bmp->h; ++y) out.insert(out.end(), bmp->line[y], bmp->line[y] + row);
    return out;
}

// The title's melt on sparse and dense pictures, in rectangles inside, across
// and off the bitmap, with and without clipping, and on rows wider than the
// picture (a part of a larger bitmap).
void melts(Sink& sink) {
    struct Rect {
        int x0, y0, x1, y1;
    };
    const Rect rects[] = {{0, 0, W - 1, H - 1}, {10, 20, 200, 90}, {-15, -8, W + 12, H + 20},
                          {300, 180, 330, 230}, {50, 50, 50, 80},  {3, 3, 9, 7}};
    BITMAP* const screen_bitmap = back_buffer;
    BITMAP* wide = create_bitmap_ex(8, W + 80, H + 10);
    BITMAP* part = create_sub_bitmap(wide, 40, 5, W, H);
    for (int where = 0; where < 3; ++where) {
        back_buffer = where == 2 ? part : screen_bitmap;
        if (where == 1) set_clip_rect(back_buffer, 30, 12, 250, 170);
        for (int dense = 0; dense < 2; ++dense)
            for (const Rect& r : rects) {
                Numbers n{uint32_t(7 + dense)};
                for (int y = 0; y < H; ++y)
                    for (int x = 0; x < W; ++x) {
                        const uint32_t v = n.next() >> 8;
                        back_buffer->line[y][x] = uint8_t(dense ? (v % 12 ? 201 + v / 12 % 55 : 0)
                                                                : (v % 3 ? 0 : 150 + v / 3 % 106));
                    }
                game_srand(8);
                melt(r.x0, r.y0, r.x1, r.y1);
                Bytes out = pixels_of(back_buffer);
                put32(out, uint32_t(game_rand()));
                sink.section("melt " + std::to_string(where) + " " + std::to_string(dense) + " " +
                                 std::to_string(r.x0) + "," + std::to_string(r.y0) + " " +
                                 std::to_string(r.x1) + "," + std::to_string(r.y1),
                             out);
            }
        set_clip_rect(back_buffer, 0, 0, W - 1, H - 1);
    }
    back_buffer = screen_bitmap;
    destroy_bitmap(part);
    destroy_bitmap(wide);
}

// A frame scaled whole, then only its changes: a few pixels, then rows
// redone whole, as the title's every row is.
void scalings(Sink& sink) {
    PALETTE pal;
    for (int i = 0; i < 256; ++i)
        pal[i] = RGB{uint8_t(i % 64), uint8_t((i * 7) % 64), uint8_t((i * 3) % 64), 0};
    struct Case {
        int depth, scale;
        LineAccess access;
        int ox;
        bool four_three = false;
    };
    const Case cases[] = {
        {32, 3, DIRECT_LINES, 0},        {32, 3, DIRECT_LINES, 1},
        {32, 3, LIBRARY_LINES, 0},       {32, 2, DIRECT_LINES, 0},
        {32, 1, DIRECT_LINES, 0},        {24, 2, DIRECT_LINES, 0},
        {16, 2, DIRECT_LINES, 0},        {15, 2, LIBRARY_LINES, 0},
        {8, 3, DIRECT_LINES, 0},         {32, 3, DIRECT_LINES, 0, true},
        {32, 3, DIRECT_LINES, 1, true},  {32, 3, LIBRARY_LINES, 0, true},
        {32, 2, DIRECT_LINES, 0, true},  {32, 4, DIRECT_LINES, 0, true},
        {24, 3, DIRECT_LINES, 0, true},  {16, 3, DIRECT_LINES, 0, true},
        {15, 2, LIBRARY_LINES, 0, true}, {8, 3, DIRECT_LINES, 0, true},
    };
    BITMAP* src = create_bitmap_ex(8, W, H);
    BITMAP* shown = create_bitmap_ex(8, W, H);
    for (const Case& c : cases) {
        ScaleTable table;
        scale_table_build(table, pal, c.depth);
        LineMap map;
        line_map_build(map, H, c.scale, c.four_three);
        BITMAP* dst = create_bitmap_ex(c.depth, W * c.scale + c.ox, int(map.lines.size()));
        clear_bitmap(dst);
        Numbers n{uint32_t(c.depth * 10 + c.scale)};
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) src->line[y][x] = uint8_t(n.next() >> 24);
        scale_frame(src, dst, map, c.ox, 0, table, c.access);
        blit(src, shown, 0, 0, 0, 0, W, H);
        for (int k = 0; k < 300; ++k) src->line[n.next() % H][(n.next() >> 8) % W] ^= 0x5a;
        scale_frame_changes(src, shown, dst, map, c.ox, 0, table, c.access);
        for (int y = 40; y < 160; y += 3)
            for (int x = 0; x < W; ++x) src->line[y][x] = uint8_t(x + y);
        scale_frame_changes(src, shown, dst, map, c.ox, 0, table, c.access);
        sink.section("scale " + std::to_string(c.depth) + " bits " + std::to_string(c.scale) +
                         "x " + (c.access == DIRECT_LINES ? "direct" : "library") + " at " +
                         std::to_string(c.ox) + (c.four_three ? " 4:3" : ""),
                     pixels_of(dst));
        destroy_bitmap(dst);
    }
    destroy_bitmap(src);
    destroy_bitmap(shown);
}

} // namespace

int main(int argc, char** argv) {
    const bool write = argc == 3 && std::strcmp(argv[1], "--write") == 0;
    const bool compare = argc == 3 && std::strcmp(argv[1], "--compare") == 0;
    if (!write && !compare) {
        std::fprintf(stderr, "usage: same_bytes --write FILE | --compare FILE\n");
        return 2;
    }
    Sink sink;
    sink.compare = compare;
    sink.file = std::fopen(argv[2], compare ? "rb" : "wb");
    if (!sink.file) {
        std::perror(argv[2]);
        return 2;
    }
    headless_start();
    create_screen_bitmaps();
    random_batches(sink);
    melts(sink);
    scalings(sink);
    if (compare && !sink.failed && std::fgetc(sink.file) != EOF)
        sink.fail("the end", "comes before the file's");
    std::fclose(sink.file);
    if (sink.failed) return 1;
    std::printf("%d sections, %s\n", sink.sections,
                compare ? "the same bytes as the file's" : "written");
    return 0;
}
