// Damaged replays: one line, or a replay taken whole and played back to its
// end unharmed; nothing crashes. Also plays the fuzz target's corpus.
#include "fuzz/trial.h"
#include "game/replay.h"
#include "tests/golden/golden.h"
#include "tests/replay_fixture.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <dirent.h>
#include <map>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytes_of(const std::string& path) {
    const std::vector<unsigned char> b = read_file(path.c_str());
    return Bytes(b.begin(), b.end());
}

TEST(DamagedReplay, CutsAndChangesAllOverAGameNeverCrash) {
    // `try_replay` gives back null when the bytes were taken as a replay, or the refusal as one
    // line of text. The undamaged file goes through first, so that a refusal further down can be
    // put down to the damage.
    trial_start(nullptr);
    const Bytes good = bytes_of(golden_replays().front());
    bool same = true;
    ASSERT_EQ(try_replay(good.data(), good.size(), same), nullptr);
    EXPECT_TRUE(same);
    int refused = 0, taken = 0;
    // The bound is strict, so even the longest cut lacks at least one byte, and no cut may be
    // taken.
    for (size_t n = 0; n < good.size(); n += 5) {
        const char* line = try_replay(good.data(), n, same);
        ASSERT_NE(line, nullptr) << "cut to " << n;
        EXPECT_STREQ(line, n == 0 ? "empty" : "cut short") << "cut to " << n;
    }
    for (size_t at = 0; at < good.size(); at += 3) {
        Bytes changed = good;
        // An xor with a value other than zero changes the byte whatever it held, so no pass tests
        // the good file by accident.
        changed[at] ^= 0x5A;
        const char* line = try_replay(changed.data(), changed.size(), same);
        ASSERT_NE(line, nullptr) << "byte " << at;
        EXPECT_EQ(std::strchr(line, '\n'), nullptr);
        // Damage to the mark or the body may be refused in other words, and there the two checks
        // above are enough. The last four bytes hold the checksum.
        if (at < 4 || (at >= 6 && at + 4 < good.size())) continue;
        // The checksum itself, or the version: named as such.
        EXPECT_TRUE(std::strstr(line, "checksum") || std::strstr(line, "version")) << line;
    }
    // Starts behind the mark and the version and stops short of the checksum. With the checksum
    // made right again after the change, the refusals here come from the checks behind it.
    for (size_t at = 6; at + 4 < good.size(); at += 7) {
        Bytes changed = good;
        changed[at] ^= 0x21;
        seal_replay(changed);
        const char* line = try_replay(changed.data(), changed.size(), same);
        EXPECT_TRUE(same) << "byte " << at;
        if (line) {
            ++refused;
            EXPECT_EQ(std::strchr(line, '\n'), nullptr);
        } else {
            ++taken;
        }
    }
    // Settings out of range and streams that do not add up are refused;
    // a changed generator, score or control is taken, and differs.
    EXPECT_GT(refused, 0);
    // Both counts must move, or the loop would have gone down just one of its two branches.
    EXPECT_GT(taken, 0);
}

TEST(DamagedReplay, FuzzCorpusGivesEachItsOutcome) {
    trial_start(nullptr);
    const std::map<std::string, std::string> expected = {
        {"given_up.zrp", "taken"},
        {"busy.zrp", "taken"},
        {"columns_long_pause.zrp", "taken"},
        {"cut.zrp", "cut short"},
        {"version_2.zrp",
         "a replay of version 2, which this build cannot play (it plays version 1)"},
    };
    size_t named = 0;
    DIR* d = opendir(ZERU_FUZZ_CORPUS "/replay");
    ASSERT_NE(d, nullptr);
    while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        // Passes over hidden files and the directory's own "." and ".." entries.
        if (name[0] == '.') continue;
        const Bytes b = bytes_of(std::string(ZERU_FUZZ_CORPUS "/replay/") + name);
        bool same = true;
        const char* line = try_replay(b.data(), b.size(), same);
        EXPECT_TRUE(same) << name;
        const auto want = expected.find(name);
        // A corpus file without an entry in the table has still been played and checked by now, so
        // new ones can be added without touching the table.
        if (want == expected.end()) continue;
        ++named;
        EXPECT_EQ(line ? line : "taken", want->second) << name;
    }
    closedir(d);
    // Names in a directory are unique, so equal counts mean that no file of the table was missing.
    EXPECT_EQ(named, expected.size());
}

} // namespace
