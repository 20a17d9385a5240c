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
#include <unistd.h>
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
// Then the lowest and highest notes and the base note (4 each), and past
// five more fields the mode, whose lowest bit makes the sample 16-bit; the
// sample's header is 96 bytes, its data follows.
constexpr size_t BASE_NOTE = FREQUENCY + 10, MODE = BASE_NOTE + 25, SAMPLE_HEADER = 96;

// An instrument of one sample: a field spoilt there is the last read.
Object& single_sample_patch(std::vector<Object>& objects) {
    for (Object& o : objects)
        if (o.type == "PAT " && o.data[SAMPLE_COUNT] == 1) return o;
    ADD_FAILURE() << "no instrument of one sample";
    return objects.front();
}

// That instrument's sample said to be 16-bit or 8-bit, of `length` bytes,
// its loop from the start to `loop_end`.
void resize_sample(std::vector<Object>& objects, bool sixteen_bits, uint32_t length,
                   uint32_t loop_end) {
    Bytes& d = single_sample_patch(objects).data;
    d[MODE] = uint8_t(sixteen_bits ? d[MODE] | 1 : d[MODE] & ~1);
    set_le32(d, LENGTH, length);
    set_le32(d, LOOP_START, 0);
    set_le32(d, LOOP_END, loop_end);
}

// Its sample repeated until `present` are there, and `claimed` said.
void repeat_sample(std::vector<Object>& objects, int present, int claimed) {
    Bytes& d = single_sample_patch(objects).data;
    const Bytes one(d.begin() + long(SAMPLE), d.end());
    for (int i = 1; i < present; ++i) d.insert(d.end(), one.begin(), one.end());
    d[SAMPLE_COUNT] = uint8_t(claimed);
}

Object& index_of(std::vector<Object>& objects) {
    for (Object& o : objects)
        if (name_of(o) == "default_cfg") return o;
    ADD_FAILURE() << "no instrument list";
    return objects.front();
}

// Spoilers of the instrument list: its text, or its name, made these.
using Spoil = std::function<void(std::vector<Object>&)>;
Spoil list_text(const std::string& text) {
    return [text](std::vector<Object>& o) { index_of(o).data.assign(text.begin(), text.end()); };
}
Spoil list_name(const std::string& name) {
    return [name](std::vector<Object>& o) {
        for (auto& p : index_of(o).properties)
            if (p.first == "NAME") p.second.assign(name.begin(), name.end());
    };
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
        Spoil spoil;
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
        {"a sample of no base note",
         [](auto& o) { set_le32(first_of_type(o, "PAT ").data, BASE_NOTE, 0); }, "is damaged"},
        {"a sample of no length", [](auto& o) { resize_sample(o, false, 0, 0); }, "is damaged"},
        // The loader halves a 16-bit sample's lengths: one byte is nothing.
        {"a 16-bit sample of one byte", [](auto& o) { resize_sample(o, true, 1, 0); },
         "is damaged"},
        {"a 16-bit sample of two bytes", [](auto& o) { resize_sample(o, true, 2, 2); }, nullptr},
        // Looped back and forth and sustained: the mixer ran off the
        // sample's start at the note's release (the fuzzer's find).
        {"a ping-pong loop", [](auto& o) { single_sample_patch(o).data[MODE] |= 0x08 | 0x20; },
         "is damaged"},
        {"a sustained loop one way",
         [](auto& o) { single_sample_patch(o).data[MODE] |= 0x04 | 0x20; }, nullptr},
        // The synth keeps 64 samples of an instrument and reads no more.
        {"65 samples claimed, 64 there", [](auto& o) { repeat_sample(o, 64, 65); }, nullptr},
        {"64 samples claimed, 63 there", [](auto& o) { repeat_sample(o, 63, 64); }, "is damaged"},
        {"a name longer than the synth's buffer",
         [](auto& o) { o[0].properties[0].second.assign(512, 'x'); }, "is damaged"},
        {"a name just short of it", [](auto& o) { o[0].properties[0].second.assign(511, 'x'); },
         nullptr},
        {"no instrument list", list_name("other"), "has no instrument list"},
        {"drums placed before the table",
         list_text("# drums\n-1000 begin_multipatch\n35 kick2\nend_multipatch\n"),
         "has a damaged instrument list"},
        {"drums placed past the table",
         list_text("130 begin_multipatch\n35 kick2\nend_multipatch\n"),
         "has a damaged instrument list"},
        {"drums placed at 0", list_text("0 begin_multipatch\n35 kick2\nend_multipatch\n"),
         "has a damaged instrument list"},
        {"drums placed at 1", list_text("1 begin_multipatch\n35 kick2\nend_multipatch\n"), nullptr},
        {"a misplaced drum block in a comment", list_text("#-5 begin_multipatch\n1 square\n"),
         nullptr},
        // The library looks the list up by name without regard to case.
        {"the list's name in capitals", list_name("DEFAULT_CFG"), nullptr},
        {"drums where the synth keeps them",
         list_text("1 square\n129 begin_multipatch\n35 kick2\nend_multipatch\n"), nullptr},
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

// A property's size running past the end of the file: its name is never
// read from beyond it.
TEST_F(PatchSet, APropertyPastTheEndIsRefused) {
    Bytes past = built;
    const uint32_t count = big32(past, 8) + 1; // one object more, of a property only
    for (int i = 0; i < 4; ++i) past[8 + size_t(i)] = uint8_t(count >> (24 - 8 * i));
    past.insert(past.end(), {'p', 'r', 'o', 'p', 'N', 'A', 'M', 'E', 0, 0, 1, 0, 'x'});
    EXPECT_STREQ(check_bytes(past), "patches.dat is damaged");
}

// A file is read up to 64 MiB: a larger one is refused unread.
TEST_F(PatchSet, AFileOf64MiBIsReadAndALargerOneIsNot) {
    constexpr off_t LARGEST = off_t(64) << 20;
    for (const off_t size : {LARGEST, LARGEST + 1}) {
        FILE* f = std::fopen("patches.dat", "wb");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
        ASSERT_EQ(truncate("patches.dat", size), 0); // all zeros, and no room taken
        EXPECT_STREQ(patch_set_problem("patches.dat"),
                     size == LARGEST ? "patches.dat is damaged" : "patches.dat is too large")
            << size;
    }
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
