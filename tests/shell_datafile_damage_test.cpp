// Damaged datafiles and score files: the start-up stops with its one line or
// the game runs; nothing crashes. Also replays the fuzz targets' corpus.
#include "fuzz/trial.h"
#include "shell/datafile_shape.h"
#include "shell/resources.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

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
