// Damaged datafiles and score files: the start-up stops with its one line or
// the game runs; nothing crashes. Also replays the fuzz targets' corpus.
#include "fuzz/trial.h"
#include "shell/datafile_shape.h"
#include "shell/resources.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <map>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

constexpr const char* UNREADABLE = "Error reading datafile ZERURADA.DAT";

Bytes read_file(const std::string& name) {
    Bytes b;
    FILE* f = std::fopen(name.c_str(), "rb");
    if (!f) return b;
    int c;
    while ((c = std::fgetc(f)) != EOF) b.push_back(static_cast<unsigned char>(c));
    std::fclose(f);
    return b;
}

const Bytes& real_datafile() {
    static const Bytes bytes = read_file(ZERU_DATAFILE);
    return bytes;
}

// Where object `id` of the real datafile starts (its type field) and its
// contents begin, walking the unpacked container as the loader does.
struct Place {
    size_t type;
    size_t contents;
    size_t size;
};
uint32_t be32(const Bytes& b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}
Place object_place(int id) {
    const Bytes& b = real_datafile();
    size_t at = 12; // magic, "ALL.", count
    for (int i = 0;; ++i) {
        while (be32(b, at) == uint32_t(DAT_PROPERTY)) at += 12 + be32(b, at + 8);
        const Place p{at, at + 12, be32(b, at + 4)};
        if (i == id) return p;
        at = p.contents + p.size;
    }
}

class DamagedDatafile : public ::testing::Test {
protected:
    void SetUp() override { trial_start(nullptr); }
    ScratchDir dir;
    const std::string path = dir.path + "/zerurada.dat";

    std::string outcome(const Bytes& b) {
        const char* problem = try_datafile(b.data(), b.size(), path.c_str());
        return problem ? problem : "runs";
    }
};

TEST_F(DamagedDatafile, TheRealOneRuns) {
    ASSERT_GT(real_datafile().size(), 1000u);
    EXPECT_EQ(outcome(real_datafile()), "runs");
}

struct Cut {
    const char* name;
    int object;  // cut inside this object...
    long offset; // ...this many bytes after its type field (from the end when negative)
};

class CutDatafile : public DamagedDatafile, public ::testing::WithParamInterface<Cut> {};

// The library's loader reads the type -1 at the end of a cut file and calls
// an empty loader slot: every cut used to crash the game at start-up.
TEST_P(CutDatafile, StopsWithTheReadingError) {
    const Cut& c = GetParam();
    Bytes b = real_datafile();
    size_t at = 0;
    if (c.object < 0) {
        at = size_t(c.offset >= 0 ? c.offset : long(b.size()) + c.offset);
    } else {
        const Place p = object_place(c.object);
        at = c.offset >= 0 ? p.type + size_t(c.offset) : p.contents + p.size + size_t(c.offset);
    }
    b.resize(at);
    EXPECT_EQ(outcome(b), UNREADABLE);
}

INSTANTIATE_TEST_SUITE_P(
    Places, CutDatafile,
    ::testing::Values(Cut{"Empty", -1, 0}, Cut{"MagicOnly", -1, 4}, Cut{"NoObjects", -1, 12},
                      Cut{"InFirstType", 0, 2}, Cut{"InFirstSizes", 0, 6},
                      Cut{"InFirstSample", 0, 40}, Cut{"BeforeTheFont", 4, 0},
                      Cut{"InTheFont", 4, 100}, Cut{"EndOfPalette", 5, -1},
                      Cut{"InThePausePicture", 7, 500}, Cut{"InASprite", 13, 20},
                      Cut{"BeforeTheLastTune", 38, 0}, Cut{"LastByte", -1, -1}),
    [](const ::testing::TestParamInfo<Cut>& info) { return std::string(info.param.name); });

// The same type -1 written into the file.
TEST_F(DamagedDatafile, AnObjectOfTheEndTypeStopsWithTheReadingError) {
    Bytes b = real_datafile();
    std::memset(b.data() + object_place(20).type, 0xff, 4);
    EXPECT_EQ(outcome(b), UNREADABLE);
}

// A run that reaches past the sprite's width, or a line without its end: the
// library would read on past the sprite's data.
TEST_F(DamagedDatafile, ASpriteRunPastItsWidthIsNamed) {
    Bytes b = real_datafile();
    const Place p = object_place(13);
    // depth, width, height, data size, then the first run's count
    b[p.contents + 10] = 127;
    EXPECT_EQ(outcome(b), "Datafile zerurada.dat: object 13 is a damaged sprite");
}

TEST_F(DamagedDatafile, ASpriteWithoutItsLastLineEndIsNamed) {
    Bytes b = real_datafile();
    const Place p = object_place(21);
    b[p.contents + p.size - 1] = 0xff; // the last end of line becomes a skip
    EXPECT_EQ(outcome(b), "Datafile zerurada.dat: object 21 is a damaged sprite");
}

// Cut anywhere, or with any byte changed: a clean line or a game that runs.
TEST_F(DamagedDatafile, CutsAndChangesAllOverTheFileNeverCrash) {
    const Bytes& real = real_datafile();
    int runs = 0, stops = 0;
    for (size_t at = 0; at < real.size(); at += 1009) {
        Bytes cut(real.begin(), real.begin() + long(at));
        EXPECT_EQ(outcome(cut), UNREADABLE) << "cut at " << at;
        for (unsigned char value : {0x00, 0x7f, 0xff}) {
            Bytes changed = real;
            changed[at] = value;
            (outcome(changed) == "runs" ? runs : stops) += 1;
        }
    }
    EXPECT_GT(runs, 0);
    EXPECT_GT(stops, 0);
}

// Datafiles made object by object as the grabber lays them out, big-endian.
void put(Bytes& b, uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) b.push_back(uint8_t(v >> (8 * i)));
}
Bytes tag(const char* four) { return Bytes(four, four + 4); }
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
Bytes be16(int v) {
    Bytes b;
    put(b, uint16_t(v), 2);
    return b;
}
Bytes be32(int64_t v) {
    Bytes b;
    put(b, uint32_t(v), 4);
    return b;
}
Bytes zeros(size_t n) { return Bytes(n, 0); }

// An object stored as it is: its type, its size twice, its contents.
Bytes object(const char* type, const Bytes& contents) {
    return tag(type) + be32(int64_t(contents.size())) + be32(int64_t(contents.size())) + contents;
}
// The same packed: the stream's size, then the size unpacked made negative.
Bytes packed_object(const char* type, const Bytes& stream, int64_t unpacked) {
    return tag(type) + be32(int64_t(stream.size())) + be32(-unpacked) + stream;
}
// The library's LZSS: a flag byte before every eight items, its bits low
// first saying whether a byte (1) or a pair (0) follows; a pair copies
// `length` bytes from ring position `from`.
struct Lzss {
    Bytes out;
    size_t flags = 0;
    int items = 8;
    void item(bool byte) {
        if (items == 8) {
            flags = out.size();
            out.push_back(0);
            items = 0;
        }
        if (byte) out[flags] |= uint8_t(1 << items);
        ++items;
    }
    Lzss& bytes(const Bytes& plain) {
        for (const uint8_t c : plain) {
            item(true);
            out.push_back(c);
        }
        return *this;
    }
    Lzss& pair(int from, int length) {
        item(false);
        out.push_back(uint8_t(from & 0xff));
        out.push_back(uint8_t(((from >> 4) & 0xf0) | (length - 3)));
        return *this;
    }
};
Bytes literals(const Bytes& plain) { return Lzss().bytes(plain).out; }
Bytes one_pair(int from, int length) { return Lzss().pair(from, length).out; }
Bytes datafile(const std::vector<Bytes>& objects, int64_t count = -1) {
    Bytes b = tag("slh.") + tag("ALL.") + be32(count < 0 ? int64_t(objects.size()) : count);
    for (const Bytes& o : objects) b = b + o;
    return b;
}
Bytes nested(const std::vector<Bytes>& objects) {
    Bytes contents = be32(int64_t(objects.size()));
    for (const Bytes& o : objects) contents = contents + o;
    return object("FILE", contents);
}
// A sample: bits (negative for stereo), frequency, length in samples, data.
Bytes sample(int bits, int64_t length, size_t data) {
    return be16(bits) + be16(22050) + be32(length) + zeros(data);
}
// A tune: divisions, then each of the 32 tracks' length and bytes.
Bytes tune(const std::array<int64_t, 32>& lengths, size_t last_data_short = 0) {
    Bytes b = be16(96);
    for (int64_t length : lengths)
        b = b + be32(length) + zeros(size_t(std::max<int64_t>(length, 0)));
    b.resize(b.size() - last_data_short);
    return b;
}
Bytes bitmap(int depth, int w, int h, size_t data) {
    return be16(depth) + be16(w) + be16(h) + zeros(data);
}
Bytes rle(int w, int h, int64_t size, size_t data) {
    return be16(8) + be16(w) + be16(h) + be32(size) + zeros(data);
}
// A sprite deeper than 8 bits, its lines as the file holds them.
Bytes deep_rle(int bits, int w, int h, int64_t size, const Bytes& lines) {
    return be16(bits) + be16(w) + be16(h) + be32(size) + lines;
}
// Little-endian, as a deep sprite's lines are.
Bytes le(int64_t v, int bytes) {
    Bytes b;
    for (int k = 0; k < bytes; ++k) b.push_back(uint8_t(uint64_t(v) >> (8 * k)));
    return b;
}
// A line of a run of `pixels`, then the line's end: counts and ends are
// words of 2 bytes at 15 and 16 bits, else 4; a pixel is 2 bytes, 3 at 24
// and 32 bits, 4 with alpha (-32).
Bytes deep_line(int bits, int pixels, bool ended = true) {
    const int word = bits == 15 || bits == 16 ? 2 : 4;
    const int pixel = word == 2 ? 2 : bits == -32 ? 4 : 3;
    return le(pixels, word) + zeros(size_t(pixels * pixel)) +
           (ended ? le(word == 2 ? 0xf81f : 0xff00ff, word) : Bytes{});
}
// A font of glyph ranges: format flag, first and last character, then each
// glyph's width, height and bytes.
struct Range {
    int flag;
    int begin, end;
    int w, h;
};
Bytes ranged_font(const std::vector<Range>& ranges, size_t cut = 0) {
    Bytes b = be16(0) + be16(int(ranges.size()));
    for (const Range& r : ranges) {
        b.push_back(uint8_t(r.flag));
        b = b + be32(r.begin) + be32(r.end);
        const size_t bytes = r.flag == 1 ? size_t((r.w + 7) / 8) * size_t(r.h)
                                         : size_t(r.w) * size_t(r.h) * (r.flag == 16 ? 2 : 1);
        for (int g = r.begin; g <= r.end; ++g) b = b + be16(r.w) + be16(r.h) + zeros(bytes);
    }
    b.resize(b.size() - cut);
    return b;
}
// A font's bytes after its size field.
Bytes after_size(const Bytes& font) { return Bytes(font.begin() + 2, font.end()); }
// The old fonts: 95 glyphs of 8 x height, or 95 glyphs each with its size.
Bytes fixed_font(int height, size_t cut = 0) {
    return be16(height) + zeros(95 * size_t(height) - cut);
}
Bytes proportional_font(int w, int h, size_t cut = 0) {
    Bytes b = be16(-1);
    for (int g = 0; g < 95; ++g) b = b + be16(w) + be16(h) + zeros(size_t(w * h));
    b.resize(b.size() - cut);
    return b;
}
// 256 entries of red, green, blue and padding; byte `index` made `value`.
Bytes palette(int index = -1, uint8_t value = 0) {
    Bytes b;
    for (int i = 0; i < 256; ++i) b = b + Bytes{uint8_t(i % 64), uint8_t(63 - i % 64), 32, 0};
    if (index >= 0) b[size_t(index)] = value;
    return b;
}
// One raw object inside `depth` files, each inside the next.
Bytes nested_deep(int depth) {
    Bytes inner = object("DATA", zeros(4));
    for (int i = 0; i < depth; ++i) inner = nested({inner});
    return inner;
}
// A first track of 40 bytes, the 32nd of `last`, none between.
std::array<int64_t, 32> track_lengths(int64_t last = 0) {
    std::array<int64_t, 32> lengths{};
    lengths[0] = 40;
    lengths[31] = last;
    return lengths;
}

struct ShapeCase {
    const char* name;
    Bytes file;
    bool whole;
};

// Each field the walk checks, spoilt on its own beside the same file whole:
// the walk must tell them apart, or the library's loader would be handed a
// file it reads past, fails on or takes in damaged.
std::vector<ShapeCase> shape_cases() {
    const Bytes header = tag("ALL.") + be32(1);
    return {
        {"an empty datafile", datafile({}), true},
        {"a datafile of another kind", tag("slh.") + tag("ALX.") + be32(0), false},
        {"a file of neither magic", tag("slhx") + literals(header + object("DATA", zeros(3))),
         false},
        {"a packed file", tag("slh!") + literals(header + object("DATA", zeros(3))), true},
        {"a packed file's pair read before its ring byte is set", tag("slh!") + one_pair(4080, 3),
         false},
        {"an object of the end type", datafile({object("\xff\xff\xff\xff", {})}), false},
        {"a count beyond the objects", datafile({object("DATA", zeros(3))}, 2), false},
        {"a property past the end of the file",
         datafile({}, 1) + tag("prop") + tag("NAME") + be32(9), false},
        {"a chunk past the end of the file", datafile({tag("DATA") + be32(9) + be32(9)}), false},
        {"a stored chunk whose sizes differ",
         datafile({tag("DATA") + be32(3) + be32(4) + zeros(3)}), false},
        {"a packed object", datafile({packed_object("DATA", literals(zeros(5)), 5)}), true},
        {"a packed object short of its size",
         datafile({packed_object("DATA", literals(zeros(5)), 6)}), false},
        {"a packed object longer than its stream",
         datafile({packed_object("DATA", literals(zeros(5)) + Bytes{7}, 5)}), false},
        {"a packed object's pair read from set ring bytes",
         datafile({packed_object("DATA", one_pair(100, 3), 3)}), true},
        {"a packed object's pair read before its ring byte is set",
         datafile({packed_object("DATA", one_pair(4080, 3), 3)}), false},
        {"a packed sample", datafile({packed_object("SAMP", literals(sample(8, 4, 4)), 12)}), true},
        {"a packed sample short of its data",
         datafile({packed_object("SAMP", literals(sample(8, 5, 4)), 12)}), false},
        {"files nested 16 deep", datafile({nested_deep(16)}), true},
        {"files nested 17 deep", datafile({nested_deep(17)}), false},
        {"a nested file's object past its end",
         datafile({object("FILE", be32(1) + tag("DATA") + be32(9) + be32(9))}), false},
        {"a mono sample", datafile({object("SAMP", sample(8, 6, 6))}), true},
        {"a mono sample short of its data", datafile({object("SAMP", sample(8, 6, 5))}), false},
        {"a stereo sample", datafile({object("SAMP", sample(-8, 6, 12))}), true},
        {"a stereo sample sized as mono", datafile({object("SAMP", sample(-8, 6, 6))}), false},
        {"a 16-bit sample", datafile({object("SAMP", sample(16, 6, 12))}), true},
        {"a 16-bit sample sized as 8-bit", datafile({object("SAMP", sample(16, 6, 6))}), false},
        {"a tune", datafile({object("MIDI", tune(track_lengths(10)))}), true},
        {"a tune whose 32nd track runs past its object",
         datafile({object("MIDI", tune(track_lengths(10), 1))}), false},
        {"a tune whose 32nd track's length is cut",
         datafile({object("MIDI", tune(track_lengths(0), 2))}), false},
        {"a tune with a track of negative length",
         datafile({object("MIDI", tune(track_lengths(-1)))}), false},
        {"a bitmap", datafile({object("BMP ", bitmap(8, 5, 3, 15))}), true},
        {"a bitmap short of its pixels", datafile({object("BMP ", bitmap(8, 5, 3, 14))}), false},
        {"a 16-bit bitmap sized as 8-bit", datafile({object("BMP ", bitmap(16, 5, 3, 15))}), false},
        {"a bitmap of a depth the library cannot make",
         datafile({object("BMP ", bitmap(12, 5, 3, 30))}), false},
        {"a sprite", datafile({object("RLE ", rle(4, 2, 6, 6))}), true},
        {"a sprite short of its data", datafile({object("RLE ", rle(4, 2, 6, 5))}), false},
        {"a sprite of negative size", datafile({object("RLE ", rle(4, 2, -1, 6))}), false},
        // Two lines of 3 pixels: 5 words a line, counts and ends with them.
        {"a 16-bit sprite",
         datafile({object("RLE ", deep_rle(16, 3, 2, 20, deep_line(16, 3) + deep_line(16, 3)))}),
         true},
        {"a 16-bit sprite of a line that skips",
         datafile({object("RLE ",
                          deep_rle(16, 3, 2, 14, le(-3, 2) + le(0xf81f, 2) + deep_line(16, 3)))}),
         true},
        {"a 16-bit sprite whose last line does not end",
         datafile(
             {object("RLE ", deep_rle(16, 3, 2, 20, deep_line(16, 3) + deep_line(16, 3, false)))}),
         false},
        {"a 16-bit sprite larger than its block",
         datafile({object("RLE ", deep_rle(16, 3, 2, 18, deep_line(16, 3) + deep_line(16, 3)))}),
         false},
        {"a 16-bit sprite's run past its width",
         datafile({object("RLE ", deep_rle(16, 2, 2, 20, deep_line(16, 3) + deep_line(16, 3)))}),
         false},
        {"a 15-bit sprite",
         datafile({object("RLE ", deep_rle(15, 3, 2, 20, deep_line(15, 3) + deep_line(15, 3)))}),
         true},
        // A drawer takes the 15-bit line end the loader stores for the end.
        {"a 15-bit sprite's run as long as its line end",
         datafile(
             {object("RLE ", deep_rle(15, 0x7c1f, 1, 2 * (0x7c1f + 2), deep_line(15, 0x7c1f)))}),
         false},
        {"a 24-bit sprite",
         datafile({object("RLE ", deep_rle(24, 3, 2, 40, deep_line(24, 3) + deep_line(24, 3)))}),
         true},
        {"a 24-bit sprite whose last line does not end",
         datafile(
             {object("RLE ", deep_rle(24, 3, 2, 40, deep_line(24, 3) + deep_line(24, 3, false)))}),
         false},
        {"a 32-bit sprite larger than its block",
         datafile({object("RLE ", deep_rle(32, 3, 2, 36, deep_line(32, 3) + deep_line(32, 3)))}),
         false},
        {"a 32-bit sprite with alpha",
         datafile({object("RLE ", deep_rle(-32, 3, 2, 40, deep_line(-32, 3) + deep_line(-32, 3)))}),
         true},
        {"a fixed font", datafile({object("FONT", fixed_font(8))}), true},
        {"a fixed font short of its glyphs", datafile({object("FONT", fixed_font(8, 1))}), false},
        {"a proportional font", datafile({object("FONT", proportional_font(3, 4))}), true},
        {"a proportional font short of its last glyph",
         datafile({object("FONT", proportional_font(3, 4, 1))}), false},
        // Ranges after it, which a font of size 0 would have.
        {"a font of size -2",
         datafile({object("FONT", be16(-2) + after_size(ranged_font({{1, 32, 33, 8, 8}})))}),
         false},
        {"a mono font", datafile({object("FONT", ranged_font({{1, 32, 126, 8, 8}}))}), true},
        {"a mono font short of its last glyph",
         datafile({object("FONT", ranged_font({{1, 32, 126, 8, 8}}, 1))}), false},
        {"a mono font short of its last glyph's size",
         datafile({object("FONT", ranged_font({{1, 32, 32, 0, 0}}, 3))}), false},
        {"a font of no ranges", datafile({object("FONT", be16(0) + be16(0))}), false},
        {"a font range of an unknown format",
         datafile({object("FONT", ranged_font({{30, 32, 33, 8, 8}}))}), false},
        {"a font range that ends before it begins",
         datafile({object("FONT", ranged_font({{1, 33, 32, 8, 8}}))}), false},
        {"a colour font",
         datafile({object("FONT", ranged_font({{8, 32, 33, 8, 8}, {16, 34, 34, 2, 2}}))}), true},
        {"a colour range in a mono font",
         datafile({object("FONT", ranged_font({{1, 32, 33, 8, 8}, {8, 34, 34, 8, 8}}))}), false},
        {"a mono glyph of no width and no height",
         datafile({object("FONT", ranged_font({{1, 32, 32, 0, 0}}))}), true},
        {"a mono glyph of no width but some height",
         datafile({object("FONT", ranged_font({{1, 32, 32, 0, 8}}))}), false},
        {"a palette", datafile({object("PAL ", palette())}), true},
        {"a palette's blue at 63", datafile({object("PAL ", palette(4 * 255 + 2, 63))}), true},
        {"a palette's red at 64", datafile({object("PAL ", palette(0, 64))}), false},
        {"a palette's green at 64", datafile({object("PAL ", palette(4 * 100 + 1, 64))}), false},
        {"a palette's blue at 255", datafile({object("PAL ", palette(4 * 255 + 2, 255))}), false},
        {"a palette's padding at 255", datafile({object("PAL ", palette(4 * 7 + 3, 255))}), true},
        {"a packed palette's red at 64",
         datafile({packed_object("PAL ", literals(palette(0, 64)), 1024)}), false},
    };
}

// What passes, the library's loader reads.
TEST(DatafileShape, EachFieldTheWalkChecksIsTold) {
    trial_start(nullptr);
    ScratchDir dir;
    for (const ShapeCase& c : shape_cases()) {
        FILE* f = std::fopen("shape.dat", "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(c.file.data(), 1, c.file.size(), f);
        std::fclose(f);
        EXPECT_EQ(datafile_is_whole("shape.dat"), c.whole) << c.name;
        if (!c.whole) continue;
        DATAFILE* loaded = load_datafile("shape.dat");
        EXPECT_NE(loaded, nullptr) << c.name;
        if (loaded) unload_datafile(loaded);
    }
}

// A packed file may unpack to 64 MiB and no more: beyond that it is taken
// for damage (a few bytes of pairs unpack to any size).
TEST(DatafileShape, APackedFileUnpacksTo64MiBAndNoMore) {
    ScratchDir dir;
    constexpr size_t LARGEST = size_t(64) << 20;
    for (const size_t unpacked : {LARGEST, LARGEST + 1}) {
        // Magic, count, one raw object's header, then zeros to the size.
        const Bytes header = tag("ALL.") + be32(1) + tag("DATA") + be32(int64_t(unpacked - 20)) +
                             be32(int64_t(unpacked - 20));
        Lzss stream;
        stream.bytes(header);
        size_t left = unpacked - header.size();
        // Pairs of 18 zeros from the ring's zeroed part.
        for (; left >= 18; left -= 18) stream.pair(100, 18);
        stream.bytes(zeros(left));
        FILE* f = std::fopen("large.dat", "wb");
        ASSERT_NE(f, nullptr);
        const Bytes file = tag("slh!") + stream.out;
        std::fwrite(file.data(), 1, file.size(), f);
        std::fclose(f);
        EXPECT_EQ(datafile_is_whole("large.dat"), unpacked == LARGEST) << unpacked;
    }
}

// The library's own loader on the game's datafile with each of the three:
// the start-up stops instead of running on a damaged tune, a sample cut
// short or colours that spill into their neighbours.
TEST_F(DamagedDatafile, ATuneSampleOrPaletteSpoiltInTheGamesFileStops) {
    Bytes tune_cut = real_datafile();
    const Place game_tune = object_place(1);
    size_t at = game_tune.contents + 2;
    for (int track = 0; track < 31; ++track) at += 4 + be32(tune_cut, at);
    ASSERT_EQ(at + 4 + be32(tune_cut, at), game_tune.contents + game_tune.size);
    tune_cut[at + 3] += 1; // the 32nd track one byte longer than its object

    Bytes stereo = real_datafile();
    const Place fall = object_place(0);
    ASSERT_EQ(stereo[fall.contents + 1], 16);
    stereo[fall.contents] = 0xff; // 16 bits a sample, made stereo: -16
    stereo[fall.contents + 1] = 0xf0;

    Bytes bright = real_datafile();
    bright[object_place(5).contents + 4 * 200 + 1] = 64;

    EXPECT_EQ(outcome(tune_cut), UNREADABLE);
    EXPECT_EQ(outcome(stereo), UNREADABLE);
    EXPECT_EQ(outcome(bright), UNREADABLE);
}

// What the fuzzers started from, and any input of theirs worth keeping.
std::vector<std::string> corpus(const char* target) {
    std::vector<std::string> files;
    const std::string dir = std::string(ZERU_FUZZ_CORPUS) + "/" + target;
    DIR* d = opendir(dir.c_str());
    if (!d) return files;
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') files.push_back(dir + "/" + e->d_name);
    closedir(d);
    return files;
}

// The seeds made for the fuzzer, each with what the start-up makes of it;
// anything else in the corpus must merely not crash.
TEST_F(DamagedDatafile, FuzzCorpusGivesEachItsOutcome) {
    const std::map<std::string, std::string> expected = {
        {"whole_small.dat", "runs"},
        {"whole_small_packed.dat", "runs"},
        {"whole_small_objects_packed.dat", "runs"},
        {"nested.dat", "Datafile zerurada.dat holds 2 objects; the game needs 39"},
        {"cut_in_font.dat", UNREADABLE},
        {"end_type.dat", UNREADABLE},
        {"header_only.dat", UNREADABLE},
        {"packed_magic.dat", UNREADABLE},
        // Each of these made the library's loader fail or mix up a font.
        {"font_flag_30.dat", UNREADABLE},
        {"font_mono_then_colour.dat", UNREADABLE},
        {"packed_palette_long.dat", UNREADABLE},
        {"packed_sprite_unset_ring.dat", UNREADABLE},
        // A mono glyph of no width but some height: the library drew on without end.
        {"font_glyph_no_width.dat", UNREADABLE},
        // A 24-bit sprite's line that never ends: the library wrote on past its block.
        {"sprite_deep_line_unended.dat", UNREADABLE},
    };
    const std::vector<std::string> files = corpus("datafile");
    size_t named = 0;
    for (const std::string& f : files) {
        const std::string got = outcome(read_file(f));
        const auto want = expected.find(f.substr(f.rfind('/') + 1));
        if (want == expected.end()) continue;
        ++named;
        EXPECT_EQ(got, want->second) << f;
    }
    EXPECT_EQ(named, expected.size());
}

TEST(DamagedScoreFile, FuzzCorpusLoadsShowsAndSavesBackTheSame) {
    trial_start(ZERU_DATAFILE);
    ScratchDir dir;
    const std::vector<std::string> files = corpus("scores");
    ASSERT_FALSE(files.empty());
    for (const std::string& f : files) {
        const Bytes b = read_file(f);
        EXPECT_TRUE(try_score_file(b.data(), b.size())) << f;
    }
}

TEST(DamagedPatchSet, FuzzCorpusGivesEachItsOutcome) {
    trial_start(nullptr);
    ScratchDir dir;
    // "usable": the library's own synth, in a process of its own, loaded it
    // and sounded every instrument.
    const std::map<std::string, std::string> expected = {
        {"small.dat", "usable"},
        {"cut.dat", "patches.dat is damaged"},
        {"loop_past_end.dat", "patches.dat is damaged"},
        {"drums_before_table.dat", "patches.dat has a damaged instrument list"},
        // A bad list hidden behind a second object of its name, and objects
        // after the count: the synth read them all, and crashed.
        {"index_then_trailing_bytes.dat", "patches.dat is damaged"},
    };
    size_t named = 0;
    for (const std::string& f : corpus("patches")) {
        const Bytes b = read_file(f);
        const char* problem = try_patch_set(b.data(), b.size(), "patches.dat");
        const auto want = expected.find(f.substr(f.rfind('/') + 1));
        if (want == expected.end()) continue;
        ++named;
        EXPECT_EQ(problem ? problem : "usable", want->second) << f;
    }
    EXPECT_EQ(named, expected.size());
}

// The start-up itself: a cut datafile ends the program with status 1 and the
// one line, where it used to die of a segmentation fault.
TEST(DamagedDatafileDeathTest, StartUpStopsWithTheLine) {
    trial_start(nullptr);
    ScratchDir dir;
    const Bytes& real = real_datafile();
    FILE* f = std::fopen("cut.dat", "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(real.data(), 1, real.size() / 2, f);
    std::fclose(f);
    EXPECT_EXIT(load_resources("cut.dat"), ::testing::ExitedWithCode(1), UNREADABLE);
}

} // namespace
