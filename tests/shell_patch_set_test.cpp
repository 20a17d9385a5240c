// The patch set's check: the software synth reads "patches.dat" trusting
// every field, so only a set that passes may reach it. Cases spoil the built
// set one field at a time, through a small reader and writer of its objects.
#include "shell/datafile_shape.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

struct Object {
    std::vector<std::pair<std::string, Bytes>> properties; // type, contents
    std::string type;
    Bytes data;
};

uint32_t big32(const Bytes& b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}
void put_big32(Bytes& b, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
}
void put_tag(Bytes& b, const std::string& tag) { b.insert(b.end(), tag.begin(), tag.end()); }
void set_le32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
uint32_t le32(const Bytes& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

// The built set: unpacked, no nesting.
std::vector<Object> objects_of(const Bytes& file) {
    std::vector<Object> objects;
    EXPECT_EQ(std::string(file.begin(), file.begin() + 8), "slh.ALL.");
    const uint32_t count = big32(file, 8);
    size_t at = 12;
    for (uint32_t i = 0; i < count; ++i) {
        Object o;
        while (std::string(file.begin() + long(at), file.begin() + long(at) + 4) == "prop") {
            const std::string type(file.begin() + long(at) + 4, file.begin() + long(at) + 8);
            const uint32_t size = big32(file, at + 8);
            o.properties.push_back(
                {type, Bytes(file.begin() + long(at) + 12, file.begin() + long(at + 12 + size))});
            at += 12 + size;
        }
        o.type.assign(file.begin() + long(at), file.begin() + long(at) + 4);
        const uint32_t size = big32(file, at + 4);
        EXPECT_EQ(big32(file, at + 8), size) << "an unpacked object";
        o.data.assign(file.begin() + long(at) + 12, file.begin() + long(at + 12 + size));
        at += 12 + size;
        objects.push_back(o);
    }
    return objects;
}

Bytes file_of(const std::vector<Object>& objects) {
    Bytes b;
    put_tag(b, "slh.ALL.");
    put_big32(b, uint32_t(objects.size()));
    for (const Object& o : objects) {
        for (const auto& p : o.properties) {
            put_tag(b, "prop");
            put_tag(b, p.first);
            put_big32(b, uint32_t(p.second.size()));
            b.insert(b.end(), p.second.begin(), p.second.end());
        }
        put_tag(b, o.type);
        put_big32(b, uint32_t(o.data.size()));
        put_big32(b, uint32_t(o.data.size()));
        b.insert(b.end(), o.data.begin(), o.data.end());
    }
    return b;
}

std::string name_of(const Object& o) {
    for (const auto& p : o.properties)
        if (p.first == "NAME") return std::string(p.second.begin(), p.second.end());
    return "";
}

Object& first_of_type(std::vector<Object>& objects, const char* type) {
    for (Object& o : objects)
        if (o.type == type) return o;
    ADD_FAILURE() << "no " << type;
    return objects.front();
}

// Where an instrument's first sample's fields lie: after a 239-byte header
// that gives the count of samples at 198, its name (8), length, loop start,
// loop end (4 each), frequency (2).
constexpr size_t SAMPLE_COUNT = 198;
constexpr size_t SAMPLE = 239;
constexpr size_t LENGTH = SAMPLE + 8, LOOP_START = LENGTH + 4, LOOP_END = LENGTH + 8,
                 FREQUENCY = LENGTH + 12;

// An instrument of one sample: a field spoilt there is the last read.
Object& single_sample_patch(std::vector<Object>& objects) {
    for (Object& o : objects)
        if (o.type == "PAT " && o.data[SAMPLE_COUNT] == 1) return o;
    ADD_FAILURE() << "no instrument of one sample";
    return objects.front();
}

Object& index_of(std::vector<Object>& objects) {
    for (Object& o : objects)
        if (name_of(o) == "default_cfg") return o;
    ADD_FAILURE() << "no instrument list";
    return objects.front();
}

const char* check_bytes(const Bytes& b) {
    FILE* f = std::fopen("patches.dat", "wb");
    if (!b.empty()) std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
    return patch_set_problem("patches.dat");
}

class PatchSet : public ::testing::Test {
protected:
    ScratchDir dir;
    Bytes built = read_file(ZERU_PATCHES);
    std::vector<Object> objects = objects_of(built);
};

TEST_F(PatchSet, TheBuiltSetPassesAndWritesBackTheSame) {
    ASSERT_GT(objects.size(), 2u);
    EXPECT_EQ(file_of(objects), built);
    EXPECT_EQ(check_bytes(built), nullptr);
}

TEST_F(PatchSet, EachDamageTheSynthWouldTrustIsRefused) {
    struct Case {
        const char* name;
        std::function<void(std::vector<Object>&)> spoil;
        const char* said; // null: still usable
    };
    const Case cases[] = {
        {"a tag byte", [](auto& o) { first_of_type(o, "PAT ").data[3] ^= 1; }, "is damaged"},
        {"a sample longer than its object",
         [](auto& o) { set_le32(single_sample_patch(o).data, LENGTH, 0x7fffffff); }, "is damaged"},
        {"a loop ending past its sample",
         [](auto& o) {
             Bytes& d = first_of_type(o, "PAT ").data;
             set_le32(d, LOOP_END, le32(d, LENGTH) + 2);
         },
         "is damaged"},
        {"a loop starting after its end",
         [](auto& o) {
             Bytes& d = first_of_type(o, "PAT ").data;
             set_le32(d, LOOP_START, le32(d, LOOP_END) + 4); // past it once halved too
         },
         "is damaged"},
        {"a sample of no pitch",
         [](auto& o) {
             Bytes& d = first_of_type(o, "PAT ").data;
             d[FREQUENCY] = d[FREQUENCY + 1] = 0;
         },
         "is damaged"},
        {"a name longer than the synth's buffer",
         [](auto& o) { o[0].properties[0].second.assign(512, 'x'); }, "is damaged"},
        {"a name just short of it", [](auto& o) { o[0].properties[0].second.assign(511, 'x'); },
         nullptr},
        {"no instrument list",
         [](auto& o) {
             for (auto& p : index_of(o).properties)
                 if (p.first == "NAME") p.second = Bytes{'o', 't', 'h', 'e', 'r'};
         },
         "has no instrument list"},
        {"drums placed before the table",
         [](auto& o) {
             const std::string text = "# drums\n-1000 begin_multipatch\n35 kick2\nend_multipatch\n";
             index_of(o).data.assign(text.begin(), text.end());
         },
         "has a damaged instrument list"},
        {"drums placed past the table",
         [](auto& o) {
             const std::string text = "130 begin_multipatch\n35 kick2\nend_multipatch\n";
             index_of(o).data.assign(text.begin(), text.end());
         },
         "has a damaged instrument list"},
        {"drums where the synth keeps them",
         [](auto& o) {
             const std::string text = "1 square\n129 begin_multipatch\n35 kick2\nend_multipatch\n";
             index_of(o).data.assign(text.begin(), text.end());
         },
         nullptr},
    };
    for (const Case& c : cases) {
        std::vector<Object> spoilt = objects;
        c.spoil(spoilt);
        const char* problem = check_bytes(file_of(spoilt));
        if (!c.said) {
            EXPECT_EQ(problem, nullptr) << c.name << ": " << problem;
            continue;
        }
        ASSERT_NE(problem, nullptr) << c.name;
        EXPECT_EQ(std::string(problem), std::string("patches.dat ") + c.said) << c.name;
    }
}

// The synth and the library's lookup of the instrument list read objects to
// the end of the file, and the lookup takes the first object of that name.
TEST_F(PatchSet, WhatLiesAfterTheObjectsAndWhichListCounts) {
    Bytes trailing = built;
    trailing.insert(trailing.end(), {'p', 'r', 'o', 'p', 'N', 'A', 'M', 'E', 0x7f, 0, 0, 0});
    EXPECT_STREQ(check_bytes(trailing), "patches.dat is damaged");

    const std::string bad = "-5 begin_multipatch\n36 kick2\n";
    Object spoilt_index = index_of(objects);
    spoilt_index.data.assign(bad.begin(), bad.end());
    std::vector<Object> bad_first = objects;
    bad_first.insert(bad_first.begin(), spoilt_index);
    EXPECT_STREQ(check_bytes(file_of(bad_first)), "patches.dat has a damaged instrument list");
    std::vector<Object> bad_later = objects;
    bad_later.push_back(spoilt_index);
    EXPECT_EQ(check_bytes(file_of(bad_later)), nullptr) << "the first list is the one read";
}

TEST_F(PatchSet, ACutSetIsRefusedWhereverItIsCut) {
    for (size_t at : {size_t(0), size_t(7), size_t(12), size_t(100), built.size() / 3,
                      built.size() / 2, built.size() - 1}) {
        const char* problem = check_bytes(Bytes(built.begin(), built.begin() + long(at)));
        ASSERT_NE(problem, nullptr) << "cut at " << at;
        EXPECT_STREQ(problem, "patches.dat is damaged") << "cut at " << at;
    }
}

TEST_F(PatchSet, NoSetOrNoFileIsNamed) {
    EXPECT_STREQ(patch_set_problem("patches.dat"), "patches.dat is missing");
    ASSERT_EQ(mkfifo("patches.dat", 0600), 0);
    EXPECT_STREQ(patch_set_problem("patches.dat"), "patches.dat is not a regular file");
}

} // namespace
