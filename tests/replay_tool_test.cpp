// zerurada-replay, the program: one line a file, its status, its usage.
#include "front/title.h"
#include "game/replay.h"
#include "tests/golden/golden.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

// What one run of the program left: its exit status, or -1 if it could not be started or did not
// exit normally, and its standard output and error as one text.
struct RunResult {
    int status;
    std::string out;
};

// Runs the program in `dir` with DISPLAY unset, standard error folded in.
RunResult run_tool(const std::string& dir, const std::string& args) {
    // `args` goes to the shell as it stands, so one string can carry several arguments, and
    // callers put quotes round paths themselves. A single quote within a path would end the
    // quoting early.
    const std::string command =
        "cd '" + dir + "' && env -u DISPLAY " ZERU_REPLAY_BINARY " " + args + " 2>&1";
    FILE* p = popen(command.c_str(), "r");
    RunResult r{-1, ""};
    if (!p) return r;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) r.out += buf;
    // The output is read to its end before this call, which waits for the program; waiting first
    // could hang once the pipe was full.
    const int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// A plain name lands in the working directory, where a tool run in `dir.path` must find it. The
// assertion needs a void function, and its failure leaves only this helper, not the test that
// called it.
void write(const char* name, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(name, "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

std::vector<uint8_t> bytes_of(const std::string& path) {
    const std::vector<unsigned char> b = read_file(path.c_str());
    return std::vector<uint8_t>(b.begin(), b.end());
}

TEST(ReplayTool, VerifyPrintsALineAFileAndIsOkOnlyIfAllAre) {
    const std::vector<std::string> golden = golden_replays();
    ASSERT_GE(golden.size(), 2u);
    std::string all;
    // The tool runs in /tmp, so these paths must not depend on the test's own working directory.
    for (const std::string& g : golden) all += " '" + g + "'";
    RunResult ok = run_tool("/tmp", "verify" + all);
    EXPECT_EQ(ok.status, 0) << ok.out;
    EXPECT_EQ(std::count(ok.out.begin(), ok.out.end(), '\n'), long(golden.size())) << ok.out;

    Replay r;
    std::string why;
    ASSERT_TRUE(read_replay_file(golden[0].c_str(), r, why));
    const std::string first_line = ok.out.substr(0, ok.out.find('\n'));
    // Shared by three expected lines: the rows below change only the initials, so all after them
    // stays the same.
    const std::string tail = ", start level " + std::to_string(r.setup.start_level) + ", score " +
                             std::to_string(r.end.score) + ", level reached " +
                             std::to_string(r.end.level) + ", " + std::to_string(r.end.frames) +
                             " frames: ok";
    EXPECT_EQ(first_line, golden[0] + ": " + mode_names[r.setup.mode] + ", no initials" + tail);

    // A row's replay says whose row it is: the line is matched to its row
    // by mode, initials, start level and score.
    ScratchDir dir;
    Replay row = r;
    row.initials = {'K', 'A', 'T', 0};
    write("row.zrp", encode_replay(row));
    // A line break in the initials must come out as "?", or this file would take two lines.
    row.initials = {'A', '\n', 0, 0};
    write("odd.zrp", encode_replay(row));
    RunResult rows = run_tool(dir.path, "verify row.zrp odd.zrp");
    EXPECT_EQ(rows.status, 0) << rows.out;
    EXPECT_EQ(rows.out, std::string("row.zrp: ") + mode_names[r.setup.mode] + ", \"KAT\"" + tail +
                            "\nodd.zrp: " + mode_names[r.setup.mode] + ", \"A?\"" + tail + "\n");

    std::vector<uint8_t> good = bytes_of(golden[0]);
    write("cut.zrp", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 3));
    std::vector<uint8_t> later = good;
    // Byte 4 is the low byte of the version, so 1 becomes 7. The checksum is not renewed, yet the
    // version is what must be reported: it is judged first.
    later[4] = 7;
    write("later.zrp", later);
    write("picture.png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'});
    // Another game's controls on the first one's start: a valid replay
    // that no longer leads to its end.
    Replay other;
    ASSERT_TRUE(read_replay_file(golden[1].c_str(), other, why));
    Replay mixed = r;
    mixed.commands = other.commands;
    mixed.holds = other.holds;
    // The frame count has to go with the held controls, or decoding would refuse the file before
    // any play. Score, level and hashes stay those of the first game, and so differ.
    mixed.end.frames = other.end.frames;
    write("mixed.zrp", encode_replay(mixed));
    // A good file stands second, so the run must carry on after a failure, and one success must
    // not hide the others' status 1.
    RunResult bad = run_tool(dir.path, "verify cut.zrp '" + golden[0] +
                                           "' later.zrp picture.png none.zrp mixed.zrp");
    EXPECT_EQ(bad.status, 1);
    const std::vector<std::string> lines = [&] {
        std::vector<std::string> out;
        size_t at = 0;
        // Text after the last line break is dropped: "a\nb\n" gives two lines, and an unfinished
        // third would not count.
        for (size_t nl; (nl = bad.out.find('\n', at)) != std::string::npos; at = nl + 1)
            out.push_back(bad.out.substr(at, nl - at));
        return out;
    }();
    // Stops here on a wrong count, as the indexes below would otherwise run past the end.
    ASSERT_EQ(lines.size(), 6u) << bad.out;
    EXPECT_EQ(lines[0], "cut.zrp: cut short");
    EXPECT_EQ(lines[1].substr(lines[1].size() - 4), ": ok");
    EXPECT_EQ(lines[2], "later.zrp: a replay of version 7, which this build cannot play (it "
                        "plays version 1)");
    EXPECT_EQ(lines[3], "picture.png: not a replay");
    EXPECT_EQ(lines[4], "none.zrp: no such file");
    EXPECT_NE(lines[5].find("mixed.zrp: "), std::string::npos) << lines[5];
    EXPECT_NE(lines[5].find(": differs: "), std::string::npos) << lines[5];
    // One that differs is enough to fail.
    EXPECT_EQ(run_tool(dir.path, "verify mixed.zrp '" + golden[0] + "'").status, 1);
}

TEST(ReplayTool, AnythingElseIsTheUsage) {
    for (const char* args :
         {"", "verify", "watch", "watch a.zrp b.zrp", "watch --stars a.zrp", "play a.zrp", "-v"}) {
        RunResult r = run_tool("/tmp", args);
        // Status 2 sets wrong usage apart from 1, a file that failed. None of the named files need
        // exist, since the arguments are refused first.
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_EQ(r.out, "usage : zerurada-replay watch [--no-stars] FILE | verify FILE...\n")
            << args;
    }
}

// Watching needs a display; a file it cannot play is said before one is
// looked for.
TEST(ReplayTool, WatchSaysOneLineWhenItCannot) {
    RunResult none = run_tool("/tmp", "watch /nonexistent/none.zrp");
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.out, "/nonexistent/none.zrp: no such file\n");
    // `run_tool` unsets DISPLAY, so this fails the same way on a desktop; the replay itself is
    // good, which leaves the display as the one thing to complain of.
    RunResult no_display = run_tool("/tmp", "watch '" + golden_replays()[0] + "'");
    EXPECT_EQ(no_display.status, 1);
    EXPECT_EQ(std::count(no_display.out.begin(), no_display.out.end(), '\n'), 1) << no_display.out;
    EXPECT_NE(no_display.out.find("display"), std::string::npos) << no_display.out;
}

} // namespace
