// Saves that lose nothing: games sharing the file, a file that cannot be
// read, a full disk and writes that fail part-way. The file system's bad
// answers come from tests/support/file_faults.c, linked into this program in
// front of the C library's calls; games at once are processes of their own.
#include "front/hiscores.h"
#include "front/replay_store.h"
#include "front/score_file.h"
#include "front/title.h"
#include "game/pit.h"
#include "platform/scancodes.h"
#include "present/frame.h"
#include "shell/cycle.h"
#include "shell/settings.h"
#include "tests/support/stopped_lock.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern "C" void file_faults_set(const char* rules);

namespace {

using Bytes = std::vector<unsigned char>;
using Table = decltype(high_scores);

constexpr int L = SCAN_LEFT, R = SCAN_RIGHT, S = SCAN_SPACE;

HiScore row(int32_t score, int32_t level, const char* initials) {
    HiScore r{};
    r.score = score;
    r.level = level;
    std::memcpy(r.initials, initials, std::min<size_t>(std::strlen(initials), 3));
    return r;
}

// Every mode 9000 down to 5000, as a player's real table.
Table players_table() {
    Table t{};
    for (auto& mode : t)
        for (int r = 0; r < HISCORE_ROWS; ++r) mode[r] = row(9000 - 1000 * r, 5 - r, "PLR");
    return t;
}

// The initials entry of a game that scored `points`, typing `keys`.
void enter(int points, const std::vector<int>& keys) {
    score = points;
    size_t next = 0;
    headless_on_frame([&](int f) {
        if (f > 0 && next < keys.size()) headless_tap(keys[next++]);
    });
    enter_high_score();
    headless_on_frame(nullptr);
}

const std::vector<int> AAA = {S, S, S, S};    // "AAA", then ">" where the cursor jumps
const std::vector<int> BBB = {R, S, S, S, S}; // "BBB"
const std::vector<int> NONE = {L, S};         // ">" at once

std::vector<std::string> entries() {
    std::vector<std::string> names;
    DIR* d = opendir(".");
    while (const dirent* e = readdir(d))
        if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

// The pending files beside the table, by name.
std::vector<std::string> pending_files() {
    std::vector<std::string> out;
    for (const std::string& n : entries())
        if (n.rfind("osscores.pending-", 0) == 0) out.push_back(n);
    return out;
}

void remove_pending_files() {
    for (const std::string& n : pending_files()) unlink(n.c_str());
}

std::string here() {
    char cwd[4096];
    return getcwd(cwd, sizeof cwd) ? cwd : "";
}

class ScoreSaves : public ::testing::Test {
protected:
    ScratchDir dir;
    void SetUp() override {
        start_headless_game();
        reset_high_scores();
        headless_set_frame_limit(2000);
    }
    void TearDown() override { file_faults_set(nullptr); }

    // What one save said on standard error.
    static std::string said_by(void (*act)()) {
        testing::internal::CaptureStderr();
        act();
        return testing::internal::GetCapturedStderr();
    }
};

// Two games at once.

// A game of its own, told what to do over a pipe and saying when it is done
// over another: 'l' it starts (reading the file), 's' it enters its row and
// saves, with the file system slowed as asked; 'q' it ends. Each step
// answers its letter when done.
struct Game {
    pid_t pid = -1;
    int to = -1, from = -1;
};

Game start_game(int points, const std::vector<int>& keys, const char* faults) {
    int down[2], up[2];
    if (pipe(down) != 0 || pipe(up) != 0) std::abort();
    const pid_t pid = fork();
    if (pid != 0) {
        close(down[0]);
        close(up[1]);
        return {pid, down[1], up[0]};
    }
    close(down[1]);
    close(up[0]);
    start_headless_game();
    reset_high_scores();
    for (char step; read(down[0], &step, 1) == 1;) {
        if (step == 'l') load_high_scores();
        if (step == 's') {
            file_faults_set(faults);
            enter(points, keys);
            save_high_scores();
            file_faults_set(nullptr);
        }
        if (step == 'q') _exit(0);
        if (write(up[1], &step, 1) != 1) _exit(3);
    }
    _exit(2);
}

// Tells the game to take a step; with `wait`, until it is done.
void tell(const Game& g, char step, bool wait = true) {
    ASSERT_EQ(write(g.to, &step, 1), 1);
    if (!wait) return;
    char done = 0;
    ASSERT_EQ(read(g.from, &done, 1), 1);
    ASSERT_EQ(done, step);
}

void done(const Game& g, char step) {
    char got = 0;
    ASSERT_EQ(read(g.from, &got, 1), 1);
    ASSERT_EQ(got, step);
}

void end_game(Game& g) {
    tell(g, 'q', false);
    int status = 0;
    ASSERT_EQ(waitpid(g.pid, &status, 0), g.pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    close(g.to);
    close(g.from);
}

// Waits until a name beginning with `prefix` is in the directory.
void wait_for_name(const char* prefix) {
    for (;;) {
        for (const std::string& n : entries())
            if (n.rfind(prefix, 0) == 0) return;
        std::this_thread::yield();
    }
}

TEST_F(ScoreSaves, TwoGamesOnOneDirectoryLoseNoRow) {
    struct Case {
        const char* name;
        int a_points, b_points;
        enum { A_THEN_B, B_DURING_A, AT_ONCE } order;
        const char* faults;
        std::array<HiScore, 5> want; // mode 0 afterwards
    };
    const HiScore x0 = row(500, 5, "X.Y"), x1 = row(250, 4, "X.Y"), x2 = row(200, 3, "X.Y");
    // Each read of the file takes 300 ms: a save without a lock would read
    // the table before the other had written its row.
    const char* slow_read = "read osscores 300ms";
    const Case cases[] = {
        {"one after the other",
         3000,
         2000,
         Case::A_THEN_B,
         nullptr,
         {row(3000, 1, "AAA"), row(2000, 1, "BBB"), x0, x1, x2}},
        {"the later one lower",
         2000,
         3000,
         Case::A_THEN_B,
         nullptr,
         {row(3000, 1, "BBB"), row(2000, 1, "AAA"), x0, x1, x2}},
        {"equal scores: the older higher",
         1000,
         1000,
         Case::A_THEN_B,
         nullptr,
         {row(1000, 1, "AAA"), row(1000, 1, "BBB"), x0, x1, x2}},
        {"at the same moment",
         3000,
         2000,
         Case::AT_ONCE,
         slow_read,
         {row(3000, 1, "AAA"), row(2000, 1, "BBB"), x0, x1, x2}},
        {"while the other reads",
         2000,
         3000,
         Case::B_DURING_A,
         slow_read,
         {row(3000, 1, "BBB"), row(2000, 1, "AAA"), x0, x1, x2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unlink(HISCORE_FILE);
        Game a = start_game(c.a_points, AAA, c.faults);
        Game b = start_game(c.b_points, BBB, c.faults);
        // Both have read the table (none) before either saves.
        tell(a, 'l');
        tell(b, 'l');
        switch (c.order) {
        case Case::A_THEN_B:
            tell(a, 's');
            tell(b, 's');
            break;
        case Case::B_DURING_A:
            // A locks the empty file it makes, and reads slowly.
            tell(a, 's', false);
            wait_for_name(HISCORE_FILE);
            tell(b, 's');
            done(a, 's');
            break;
        case Case::AT_ONCE:
            tell(a, 's', false);
            tell(b, 's', false);
            done(a, 's');
            done(b, 's');
            break;
        }
        end_game(a);
        end_game(b);

        reset_high_scores();
        load_high_scores();
        for (int r = 0; r < HISCORE_ROWS; ++r) {
            const HiScore& got = high_scores[0][r];
            EXPECT_EQ(got.score, c.want[r].score) << "row " << r;
            EXPECT_STREQ(got.initials, c.want[r].initials) << "row " << r;
        }
        EXPECT_EQ(entries(), std::vector<std::string>{HISCORE_FILE});
    }
}

// A game starting up (or saving) while another is between making its new
// file and naming it leaves that file alone: leftovers go only under the
// lock. The saving game's lock on its new file comes 300 ms late.
TEST_F(ScoreSaves, AGameStartingMeanwhileLeavesAnotherSavesNewFileAlone) {
    write_score_table(players_table());
    Game a = start_game(9500, AAA, "lock osscores.saving-* 300ms 1");
    Game b = start_game(0, NONE, nullptr);
    tell(a, 'l');
    tell(a, 's', false);
    wait_for_name("osscores.saving-");
    tell(b, 'l'); // B starts while A's new file waits for its lock
    done(a, 's');
    end_game(a);
    end_game(b);
    reset_high_scores();
    load_high_scores();
    EXPECT_STREQ(high_scores[0][0].initials, "AAA") << "A's save went through";
    EXPECT_EQ(entries(), std::vector<std::string>{HISCORE_FILE});
}

// The title shows what the file holds after a save: the other game's row too.
TEST_F(ScoreSaves, AfterASaveTheTableInMemoryIsTheFiles) {
    load_high_scores();
    Table other = high_scores;
    other[2][0] = row(7000, 2, "OTH");
    write_score_table(other); // another game's save meanwhile
    enter(600, AAA);
    save_high_scores();
    EXPECT_STREQ(high_scores[2][0].initials, "OTH");
    EXPECT_EQ(high_scores[0][0].score, 600);
    EXPECT_EQ(read_file(HISCORE_FILE), score_file_bytes(high_scores));
}

// A file that cannot be read.

TEST_F(ScoreSaves, AFileThatCannotBeReadIsSaidAndNeverReplaced) {
    write_score_table(players_table());
    const Bytes real = read_file(HISCORE_FILE);
    file_faults_set("read osscores EIO");

    const std::string at_start = said_by(load_high_scores);
    EXPECT_EQ(at_start, "the high scores in " + here() +
                            "/osscores cannot be read (Input/output error): the built-in table is "
                            "shown, and no save will replace the file\n");
    EXPECT_STREQ(high_score_notice(), "SCORE FILE UNREADABLE: BUILT-IN TABLE");
    EXPECT_EQ(high_scores[0][0].score, 500);

    // 701 beats the built-in table, not the player's.
    enter(701, AAA);
    const std::string at_save = said_by(save_high_scores);
    ASSERT_EQ(pending_files().size(), 1u);
    EXPECT_EQ(at_save, "the high scores could not be saved to " + here() +
                           "/osscores: cannot read it: Input/output error; the new rows are kept "
                           "in " +
                           here() + "/" + pending_files()[0] + "\n");
    EXPECT_STREQ(high_score_notice(), "SCORE KEPT ASIDE: FILE UNREADABLE");
    EXPECT_EQ(read_file(HISCORE_FILE), real);
    EXPECT_EQ(high_scores[0][0].score, 701) << "the row stays in memory";

    // Readable again: the next save finds the real table, where 701 has no place.
    file_faults_set(nullptr);
    enter(150, NONE);
    EXPECT_EQ(said_by(save_high_scores), "");
    EXPECT_EQ(read_file(HISCORE_FILE), real);
    EXPECT_EQ(high_scores[0][4].score, 5000) << "the title shows the real table again";
    EXPECT_TRUE(pending_files().empty()) << "the row kept aside is the file's to judge now";
}

// A full disk, and writes in place that fail.

TEST_F(ScoreSaves, AFullDiskWritesInPlaceAndAFailedWriteSaysWhichTableStands) {
    enum Holds { OLD, NEW };
    struct Case {
        const char* name;
        const char* faults;
        size_t old_size;
        Holds holds;
        const char* said; // part of the line on standard error, or "" for none
        const char* notice;
    };
    const char* full = "create osscores.saving-* ENOSPC;";
    const Case cases[] = {
        {"no room for a new file", "create osscores.saving-* ENOSPC", 180, NEW, "", ""},
        {"no quota for a new file", "create osscores.saving-* EDQUOT", 180, NEW, "", ""},
        {"the new file's blocks refused at its flush", "fsync osscores.saving-* ENOSPC", 180, NEW,
         "", ""},
        {"a short file grows in place", full, 100, NEW, "", ""},
        {"a long file is cut to a table", full, 300, NEW, "", ""},
        {"the cut fails: the table still reads whole",
         "create osscores.saving-* ENOSPC;"
         "ftruncate osscores EIO",
         300, NEW, "", ""},
        {"cut short, then EIO: the old table put back",
         "create osscores.saving-* ENOSPC; write osscores EIO 100 1", 180, OLD,
         "cannot write: Input/output error; the file keeps its old table",
         "SCORE KEPT ASIDE: WRITE ERROR"},
        {"a short file grown part-way: cut back",
         "create osscores.saving-* ENOSPC; write osscores ENOSPC 140 1", 100, OLD,
         "cannot write: No space left on device; the file keeps its old table",
         "SCORE KEPT ASIDE: DISK FULL"},
        // Every write after the first 30 bytes fails: they went to the
        // journal, which no reader takes half-written.
        {"no write gets through after 30 bytes",
         "create osscores.saving-* ENOSPC; write osscores EIO 30", 180, OLD,
         "cannot write: Input/output error; the file keeps its old table",
         "SCORE KEPT ASIDE: WRITE ERROR"},
        {"the flush fails", "create osscores.saving-* ENOSPC; fsync osscores EIO", 180, NEW,
         "were written to %s, but the disk reported an error: Input/output error: the new table "
         "may not last",
         "SCORE SAVED, BUT THE DISK HAD AN ERROR"},
        {"the close fails", "create osscores.saving-* ENOSPC; close osscores EIO", 180, NEW,
         "the new table may not last", "SCORE SAVED, BUT THE DISK HAD AN ERROR"},
        {"another error making the new file: no write in place", "create osscores.saving-* EIO",
         180, OLD, "could not be saved to %s: cannot make a file beside it: Input/output error;",
         "SCORE KEPT ASIDE: WRITE ERROR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_high_scores();
        remove_pending_files();
        Bytes old = score_file_bytes(players_table());
        old.resize(c.old_size, 0x5a);
        {
            FILE* f = std::fopen(HISCORE_FILE, "wb");
            std::fwrite(old.data(), 1, old.size(), f);
            std::fclose(f);
        }
        load_high_scores();
        const ino_t inode = [] {
            struct stat st {};
            stat(HISCORE_FILE, &st);
            return st.st_ino;
        }();
        enter(9500, AAA);
        const Bytes wanted = score_file_bytes(high_scores);
        file_faults_set(c.faults);
        const std::string said = said_by(save_high_scores);
        file_faults_set(nullptr);

        const Bytes now = read_file(HISCORE_FILE);
        const Bytes seen(now.begin(), now.begin() + std::min<size_t>(now.size(), 180));
        switch (c.holds) {
        case OLD: EXPECT_EQ(now, old) << "the old file, as it was"; break;
        case NEW: EXPECT_EQ(seen, wanted) << "the new table, as a reader sees it"; break;
        }
        if (c.holds == NEW && std::string(c.faults).find("ftruncate") == std::string::npos) {
            EXPECT_EQ(now.size(), 180u);
        }
        if (!*c.said) {
            EXPECT_EQ(said, "");
        } else {
            std::string want = c.said;
            const size_t at = want.find("%s");
            if (at != std::string::npos) want.replace(at, 2, here() + "/osscores");
            EXPECT_NE(said.find(want), std::string::npos) << said;
            EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        }
        EXPECT_STREQ(high_score_notice(), c.notice);
        // Beside it only the rows kept aside when the old table stands.
        EXPECT_EQ(pending_files().size(), c.holds == OLD ? 1u : 0u);
        EXPECT_EQ(entries().size(), 1 + pending_files().size()) << "nothing else left beside it";
        struct stat st {};
        stat(HISCORE_FILE, &st);
        EXPECT_EQ(st.st_ino, inode) << "written in place, or not at all";
    }
}

// Written in place, every write after the first N bytes failing: whatever N
// is, a reader finds the old table or the new one, and the next save puts
// the row in once.
TEST_F(ScoreSaves, AWriteInPlaceThatStopsAnywhereLeavesOneTableAndNoRowTwice) {
    const Table players = players_table();
    for (const long pass : {0L, 1L, 60L, 100L, 179L, 180L, 191L, 192L, 250L, 371L, 372L, 500L}) {
        SCOPED_TRACE(pass);
        reset_high_scores();
        remove_pending_files();
        write_score_table(players);
        load_high_scores();
        enter(9500, AAA);
        const Table wanted = high_scores;
        const std::string rule =
            "create osscores.saving-* ENOSPC; write osscores EIO " + std::to_string(pass);
        file_faults_set(rule.c_str());
        said_by(save_high_scores);
        file_faults_set(nullptr);

        Table seen;
        {
            reset_high_scores();
            load_high_scores();
            seen = high_scores;
        }
        const bool old_table = std::memcmp(&seen, &players, sizeof seen) == 0;
        const bool new_table = std::memcmp(&seen, &wanted, sizeof seen) == 0;
        EXPECT_TRUE(old_table || new_table) << "a table of neither";

        // The game goes on: its next row, and the first one if it is not in.
        reset_high_scores();
        load_high_scores();
        enter(9400, BBB);
        EXPECT_EQ(said_by(save_high_scores), "");
        reset_high_scores();
        load_high_scores();
        int aaa = 0;
        for (const HiScore& r : high_scores[0]) aaa += std::strcmp(r.initials, "AAA") == 0;
        EXPECT_EQ(aaa, 1) << "the row once, saved or kept aside";
    }
}

// A game stopped while it holds the lock (SIGSTOP, a debugger, a frozen
// network file system): the waiting game shows its frames, says so, and
// keeps its row aside when the wait is over; the next save of any game puts
// it in. A quit while it waits keeps the row aside too.
TEST_F(ScoreSaves, AGameStoppedWithTheLockStopsNoPictureAndLosesNoRow) {
    write_score_table(players_table());
    load_high_scores();
    StoppedLockHolder holder;
    ASSERT_TRUE(hold_lock_and_stop(HISCORE_FILE, O_RDONLY, holder));

    enter(9500, AAA);
    const int before = headless_frames();
    bool line_seen = false;
    headless_on_frame([&](int f) {
        if (f > 0 &&
            band_shows(headless_last_frame(), H / 2 + 20, "WAITING FOR ANOTHER GAME'S SAVE", 4))
            line_seen = true;
    });
    const std::string said = said_by(save_high_scores);
    headless_on_frame(nullptr);
    EXPECT_GT(headless_frames() - before, 10) << "frames went on while it waited";
    EXPECT_TRUE(line_seen);
    EXPECT_STREQ(high_score_notice(), "SCORE KEPT ASIDE: FILE KEPT LOCKED");
    EXPECT_NE(said.find("another game has kept it locked; the new rows are kept in"),
              std::string::npos)
        << said;
    ASSERT_EQ(pending_files().size(), 1u);

    // Quitting while it waits: the row goes aside at once.
    EXPECT_EXIT(
        {
            reset_high_scores();
            load_high_scores();
            enter(9300, BBB);
            headless_on_frame([](int f) {
                if (f > 0) headless_request_close();
            });
            save_high_scores();
            std::exit(3);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(pending_files().size(), 2u);

    end_lock_holder(holder);
    // Another game, later: both rows kept aside go in with its own.
    reset_high_scores();
    load_high_scores();
    enter(5500, NONE);
    EXPECT_EQ(said_by(save_high_scores), "");
    reset_high_scores();
    load_high_scores();
    EXPECT_STREQ(high_scores[0][0].initials, "AAA");
    EXPECT_STREQ(high_scores[0][1].initials, "BBB");
    EXPECT_EQ(high_scores[0][1].score, 9300);
    EXPECT_TRUE(pending_files().empty());
}

// What the player is told, by what went wrong, with the file system's
// answers from the fault injector: each once, on one line, rightly named.
TEST_F(ScoreSaves, EachFailureIsToldForWhatItIs) {
    struct Case {
        const char* name;
        const char* faults;
        std::function<void()> set_up;
        const char* notice;
        const char* said; // part of the one line, "" for none
    };
    const Case cases[] = {
        {"a read-only file system", "access osscores EROFS; create osscores* EROFS",
         [] { write_score_table(players_table()); }, "SCORE NOT SAVED: READ-ONLY DISK",
         "cannot write: Read-only file system"},
        {"a directory in the file's place", "", [] { mkdir(HISCORE_FILE, 0755); },
         "SCORE KEPT ASIDE: A DIRECTORY IS THERE", "it is a directory"},
        {"every call interrupted once",
         "open osscores EINTR 0 1; create osscores.saving-* EINTR 0 1; "
         "write osscores.saving-* EINTR 0 1; fsync osscores.saving-* EINTR 0 1; "
         "close osscores.saving-* EINTR 0 1; rename osscores EINTR 0 1; lock osscores EINTR 0 1",
         nullptr, "", ""},
        {"the directory's flush fails", "fsync . EIO", nullptr,
         "SCORE SAVED, BUT THE DISK HAD AN ERROR",
         "its directory could not be flushed: Input/output error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_high_scores();
        rmdir(HISCORE_FILE);
        unlink(HISCORE_FILE);
        remove_pending_files();
        if (c.set_up) c.set_up();
        enter(9500, AAA);
        file_faults_set(c.faults);
        const std::string said = said_by(save_high_scores);
        file_faults_set(nullptr);
        EXPECT_STREQ(high_score_notice(), c.notice);
        if (*c.said) {
            EXPECT_NE(said.find(c.said), std::string::npos) << said;
            EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        } else {
            EXPECT_EQ(said, "");
        }
    }
    // At the start, a directory is said as one.
    unlink(HISCORE_FILE);
    ASSERT_EQ(mkdir(HISCORE_FILE, 0755), 0);
    reset_high_scores();
    said_by(load_high_scores);
    EXPECT_STREQ(high_score_notice(), "SCORE FILE A DIRECTORY: BUILT-IN TABLE");
    rmdir(HISCORE_FILE);
}

// A data directory whose name holds a newline: the line names it escaped.
TEST_F(ScoreSaves, ANameWithControlBytesIsPrintedEscaped) {
    ASSERT_EQ(mkdir("data\ndir", 0755), 0);
    ASSERT_EQ(chdir("data\ndir"), 0);
    enter(1000, AAA);
    file_faults_set("create osscores* ENOSPC");
    const std::string said = said_by(save_high_scores);
    file_faults_set(nullptr);
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("/data\\ndir/osscores: "), std::string::npos) << said;
    ASSERT_EQ(chdir(".."), 0);
}

// No file yet, and a disk full to its last block or inode.
TEST_F(ScoreSaves, AFirstSaveOnAFullDiskLeavesNothingBehind) {
    struct Case {
        const char* name;
        const char* faults;
        const char* said;
        const char* notice;
        size_t pending; // files of rows kept aside
    };
    const Case cases[] = {
        {"no inode for any file", "create osscores* ENOSPC",
         "could not be saved to %s/osscores: cannot create it in %s: No space left on device\n",
         "SCORE NOT SAVED: DISK FULL", 0},
        // The rows' own small file still finds a block.
        {"an empty file but no block", "create osscores.saving-* ENOSPC; write osscores ENOSPC",
         "could not be saved to %s/osscores: cannot write: No space left on device;",
         "SCORE KEPT ASIDE: DISK FULL", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_high_scores();
        remove_pending_files();
        enter(1000, AAA);
        file_faults_set(c.faults);
        const std::string said = said_by(save_high_scores);
        file_faults_set(nullptr);
        std::string want = c.said;
        for (size_t at; (at = want.find("%s")) != std::string::npos;) want.replace(at, 2, here());
        EXPECT_NE(said.find(want), std::string::npos) << said;
        EXPECT_STREQ(high_score_notice(), c.notice);
        EXPECT_EQ(pending_files().size(), c.pending);
        EXPECT_EQ(entries().size(), c.pending) << "no empty or cut file left";
        EXPECT_EQ(high_scores[0][0].score, 1000) << "the row stays in memory";
    }
}

// A row a save could not write is written by the next save, with the new one.
TEST_F(ScoreSaves, AFailedSaveIsMadeGoodByTheNext) {
    write_score_table(players_table());
    load_high_scores();
    enter(9500, AAA);
    file_faults_set("create osscores.saving-* ENOSPC; write osscores EIO 100 1");
    said_by(save_high_scores);
    file_faults_set(nullptr);
    enter(8500, BBB);
    EXPECT_EQ(said_by(save_high_scores), "");
    reset_high_scores();
    load_high_scores();
    EXPECT_STREQ(high_scores[0][0].initials, "AAA");
    EXPECT_EQ(high_scores[0][0].score, 9500);
    EXPECT_EQ(high_scores[0][1].score, 9000);
    EXPECT_STREQ(high_scores[0][2].initials, "BBB");
    EXPECT_EQ(high_scores[0][4].score, 7000);
}

// A save that leaves the old table in the file leaves its rows' replays:
// only a table that stands says which replays have no row.
TEST_F(ScoreSaves, AFailedSaveLeavesTheOldTablesReplays) {
    const auto row_replays = [] {
        int n = 0;
        if (DIR* d = opendir(REPLAY_DIRECTORY)) {
            while (const dirent* e = readdir(d)) n += std::strncmp(e->d_name, "row-", 4) == 0;
            closedir(d);
        }
        return n;
    };
    for (int i = 0; i < HISCORE_ROWS; ++i) {
        replay_waits_for_row(replay_of_a_game(0, 1000 + 100 * i, 1));
        enter_and_save_row(0, 1000 + 100 * i, 1, "AB");
    }
    ASSERT_EQ(row_replays(), HISCORE_ROWS);
    const Bytes before = read_file(HISCORE_FILE);
    // The new best would push out 1000; the save fails and the old bytes go back.
    replay_waits_for_row(replay_of_a_game(0, 5000, 1));
    file_faults_set("create osscores.saving-* ENOSPC; write osscores EIO 100 1");
    said_by([] { enter_and_save_row(0, 5000, 1, "CD"); });
    file_faults_set(nullptr);
    ASSERT_EQ(read_file(HISCORE_FILE), before);
    EXPECT_EQ(row_replays(), HISCORE_ROWS + 1)
        << "the 1000 row's replay went with a table that did not stand";
    // The next start weeds out the one no row of the standing table has.
    reset_high_scores();
    load_high_scores();
    EXPECT_EQ(row_replays(), HISCORE_ROWS);
    EXPECT_FALSE(best_replay_path(high_scores, 0).empty());
}

void show_title_for(int frames) {
    settings.quit_requested = 0;
    int n = 0;
    headless_on_frame([&n, frames](int f) {
        if (f > 0 && ++n == frames) headless_tap(SCAN_ESC);
    });
    title_screen();
    headless_on_frame(nullptr);
    settings.quit_requested = 0;
}

// The player sees it where the new row should be: under the title's table,
// in coral, until the next game.
TEST_F(ScoreSaves, TheTitleSaysSoUnderTheTableUntilTheNextGame) {
    enter(1000, AAA);
    file_faults_set("create osscores* ENOSPC");
    said_by(save_high_scores);
    file_faults_set(nullptr);
    settings.slow_mode = 1; // no melt: the text stands still
    const int y = H / 2 + 34 + 8 * HISCORE_ROWS + 3;
    show_title_for(2);
    EXPECT_TRUE(band_shows(headless_last_frame(), y, "SCORE NOT SAVED: DISK FULL", 4));

    // A game (given up at once, scoring nothing) and the title again: gone.
    int n = 0;
    headless_on_frame([&n](int f) {
        if (f > 0) headless_tap(++n == 3 ? SCAN_ESC : n > 3 ? SCAN_SPACE : -1);
    });
    run_one_game();
    show_title_for(2);
    EXPECT_STREQ(high_score_notice(), "");
    EXPECT_TRUE(band_shows(headless_last_frame(), y, "", 4));
}

// A game's replay that could not be kept (a full disk) is said there too.
TEST_F(ScoreSaves, AReplayNotKeptIsSaidOnTheTitle) {
    settings.slow_mode = 1;
    int n = 0;
    headless_on_frame([&n](int f) {
        if (f > 0) headless_tap(++n == 3 ? SCAN_ESC : n > 3 ? SCAN_SPACE : -1);
    });
    file_faults_set("create .saving-* ENOSPC");
    const std::string said = said_by(run_one_game);
    file_faults_set(nullptr);
    EXPECT_NE(said.find("could not be kept"), std::string::npos) << said;
    show_title_for(2);
    EXPECT_TRUE(band_shows(headless_last_frame(), H / 2 + 34 + 8 * HISCORE_ROWS + 3,
                           "REPLAY NOT KEPT: DISK FULL", 4));
}

} // namespace
