// The high-score file on a real file system: what the player may write,
// shared directories, links, FIFOs and the leftovers of a killed save. The
// saves run as a player without root's powers (user nobody when the tests
// run as root), in a child process whose exit status is the verdict.
#include "front/hiscores.h"
#include "front/replay_store.h"
#include "front/score_file.h"
#include "game/pit.h"
#include "platform/scancodes.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// The same number serves as user and group id wherever a file is given away or root's powers are
// dropped.
constexpr uid_t NOBODY = 65534;
bool as_root() { return geteuid() == 0; }
// Run without root there is only one user, so the files, the tests and the saves all belong to it,
// and the cases that need a second owner are left out or built with modes alone.
uid_t player() { return as_root() ? NOBODY : geteuid(); }

Bytes table_bytes(unsigned char fill) { return Bytes(HISCORE_FILE_SIZE, fill); }

// The mode is set after the bytes are written, so a read-only file can be filled first and the
// umask has no say in the result. `owner` is used as the group too, and is ignored without root. A
// failed ASSERT here leaves only this helper; the calling test goes on.
void write_file(const std::string& name, const Bytes& b, mode_t mode, uid_t owner) {
    FILE* f = std::fopen(name.c_str(), "wb");
    ASSERT_NE(f, nullptr) << name;
    std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
    ASSERT_EQ(chmod(name.c_str(), mode), 0);
    if (as_root()) { ASSERT_EQ(chown(name.c_str(), owner, owner), 0); }
}

// mkdir's mode is cut by the umask, so chmod sets it again exactly.
void make_dir(const std::string& name, mode_t mode, uid_t owner) {
    ASSERT_EQ(mkdir(name.c_str(), mode), 0) << name;
    ASSERT_EQ(chmod(name.c_str(), mode), 0);
    if (as_root()) { ASSERT_EQ(chown(name.c_str(), owner, owner), 0); }
}

// Names that begin with a dot are listed too, so that no leftover goes unseen. Sorting makes the
// result comparable, as readdir promises no order. A directory that cannot be opened gives the
// same empty list as an empty one.
std::vector<std::string> entries(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (!d) return names;
    while (const dirent* e = readdir(d))
        if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

// For use in the child process, where a failed gtest expectation would not reach the parent: the
// result has to travel back through the exit status, and the text on standard error says which
// check it was.
bool check(bool ok, const char* what) {
    if (!ok) std::fprintf(stderr, "failed: %s\n", what);
    return ok;
}

// The save as the player, in `dir`.
void save_as_player(const std::string& dir, const std::function<bool()>& body) {
    // The body runs in a child because dropping root cannot be undone; the parent keeps its powers
    // to set up and inspect files. Status 1 means the body returned false, 2 that the powers could
    // not be dropped, 3 that `dir` could not be entered. The empty pattern accepts whatever is on
    // standard error.
    EXPECT_EXIT(
        {
            if (as_root()) {
                // The user id goes last: once it is given up, the process may no longer change its
                // groups, and would keep root's.
                if (setgroups(0, nullptr) != 0 || setgid(NOBODY) != 0 || setuid(NOBODY) != 0)
                    std::exit(2);
            }
            if (chdir(dir.c_str()) != 0) std::exit(3);
            alarm(10); // a save that waits on something fails here
            std::exit(body() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

class ScoreFile : public ::testing::Test {
protected:
    ScratchDir scratch;
    std::string home; // the player's own directory

    void SetUp() override {
        // The player may be another user than the one running the tests, and needs search
        // permission here to reach `home`.
        chmod(scratch.path.c_str(), 0755);
        home = scratch.path + "/home";
        make_dir(home, 0755, player());
    }
    std::string in_home(const char* name) const { return home + "/" + name; }
};

// The name is relative, so the file meant is the one in the directory save_as_player has changed
// to.
bool saves(const Bytes& b) {
    std::string why;
    return write_score_file(HISCORE_FILE, b.data(), b.size(), why);
}

// Being refused is not enough: the reason must contain `said`, so a save that fails for some other
// cause does not pass.
bool refuses(const Bytes& b, const char* said) {
    std::string why;
    const bool saved = write_score_file(HISCORE_FILE, b.data(), b.size(), why);
    return check(!saved, "the save was refused") &&
           check(why.find(said) != std::string::npos, said);
}

// The directory is the player's own, so its permissions would let a new file be renamed over this
// one whatever the file's mode. The file's own permissions have to stop the save.
TEST_F(ScoreFile, AFileThePlayerMayNotWriteIsNeverReplaced) {
    struct Case {
        const char* name;
        mode_t mode;
        bool root_owned;
        const char* said;
    };
    const Case cases[] = {
        {"read-only", 0444, false, "may not write"},
        {"someone else's", 0644, true, "may not write"},
        // Nor one the player cannot even read: what it holds is unknown.
        {"someone else's and private", 0600, true, "cannot read it: Permission denied"},
        {"the player's and write-only", 0200, false, "cannot read it: Permission denied"},
    };
    for (const Case& c : cases) {
        if (c.root_owned && !as_root()) continue; // only root can give a file away
        SCOPED_TRACE(c.name);
        const std::string file = in_home(HISCORE_FILE);
        // Each case needs a fresh file: one left read-only by the case before could not be opened
        // for writing without root.
        unlink(file.c_str());
        write_file(file, table_bytes(0x11), c.mode, c.root_owned ? 0 : player());
        struct stat before {};
        ASSERT_EQ(stat(file.c_str(), &before), 0);
        save_as_player(home, [&c] { return refuses(table_bytes(0x22), c.said); });
        EXPECT_EQ(read_file(file.c_str()), table_bytes(0x11));
        struct stat after {};
        ASSERT_EQ(stat(file.c_str(), &after), 0);
        // A file renamed into place would have another inode, even with equal bytes and mode.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(entries(home), std::vector<std::string>{HISCORE_FILE});
    }
}

// A shared scores directory: the file is written in place, the only way
// it can be, but another user's file only when it is one shared with the
// player's group (writable by the group, not by everyone): one anybody may
// write, or one of a group the player is not in, may be anyone's plant.
TEST_F(ScoreFile, AFileInADirectoryThePlayerMayNotWriteIsWrittenInPlaceIfShared) {
    struct Case {
        const char* name;
        mode_t mode;
        uid_t owner;
        gid_t group;
        bool written;
    };
    const uid_t me = player();
    const Case cases[] = {
        {"the player's own", 0644, me, me, true},
        {"shared with the player's group", 0664, 0, me, true},
        {"writable by everyone", 0666, 0, me, false},
        {"writable by everyone, the group's too", 0666, 0, 0, false},
    };
    for (const Case& c : cases) {
        if ((c.owner != me || c.group != me) && !as_root()) continue; // root gives files away
        SCOPED_TRACE(c.name);
        const std::string shared = scratch.path + "/shared-" + std::to_string(&c - cases);
        make_dir(shared, 0755, 0); // root's when the tests run as root
        const std::string file = shared + "/" + HISCORE_FILE;
        Bytes longer = table_bytes(0x11);
        longer.resize(300, 0x33);
        write_file(file, longer, c.mode, c.owner);
        if (as_root()) { ASSERT_EQ(chown(file.c_str(), c.owner, c.group), 0); }
        if (!as_root()) { ASSERT_EQ(chmod(shared.c_str(), 0555), 0); }
        struct stat before {};
        ASSERT_EQ(stat(file.c_str(), &before), 0);

        if (c.written) {
            save_as_player(shared, [] { return saves(table_bytes(0x22)); });
            EXPECT_EQ(read_file(file.c_str()), table_bytes(0x22)) << "the whole table, and no more";
        } else {
            save_as_player(shared,
                           [] { return refuses(table_bytes(0x22), "belongs to another user"); });
            EXPECT_EQ(read_file(file.c_str()), longer);
        }
        struct stat after {};
        ASSERT_EQ(stat(file.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << "the same file, written over or left";
        EXPECT_EQ(after.st_uid, before.st_uid);
        chmod(shared.c_str(), 0755);
    }
}

// A rename onto the link's own name would replace the link with a plain file and leave the target
// with its old table.
TEST_F(ScoreFile, ALinkStaysALinkAndItsTargetGetsTheTable) {
    struct Case {
        const char* name;
        std::string target; // as the link holds it
        std::string target_file;
        bool exists;
    };
    // Two directories have this name: this one, reached by the absolute link, and one inside
    // `home`, reached by the relative link.
    const std::string elsewhere = scratch.path + "/elsewhere";
    make_dir(elsewhere, 0755, player());
    const Case cases[] = {
        {"relative", "elsewhere/scores", home + "/elsewhere/scores", true},
        {"absolute", elsewhere + "/scores", elsewhere + "/scores", true},
        {"dangling", "new-scores", home + "/new-scores", false},
    };
    make_dir(in_home("elsewhere"), 0755, player());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string link_name = in_home(HISCORE_FILE);
        unlink(link_name.c_str());
        // For the dangling case this makes sure the target is missing, so the save has to create
        // it where the link points.
        unlink(c.target_file.c_str());
        if (c.exists) write_file(c.target_file, table_bytes(0x11), 0644, player());
        ASSERT_EQ(symlink(c.target.c_str(), link_name.c_str()), 0);
        // lchown changes the link itself; chown would follow it to the target, which may not
        // exist.
        if (as_root()) { ASSERT_EQ(lchown(link_name.c_str(), NOBODY, NOBODY), 0); }

        save_as_player(home, [] { return saves(table_bytes(0x22)); });
        struct stat st {};
        ASSERT_EQ(lstat(link_name.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        EXPECT_EQ(read_file(c.target_file.c_str()), table_bytes(0x22));
        // A temporary file could be left beside the link or beside the target, so all three
        // directories are searched.
        for (const std::string& dir : {home, elsewhere, in_home("elsewhere")})
            for (const std::string& name : entries(dir))
                EXPECT_EQ(name.find(".saving-"), std::string::npos) << dir << "/" << name;
    }
}

// In a data directory another user can write, that user's links are not
// followed: "osscores" leading to the player's private notes, "replays"
// leading to a directory of the player's. Nothing of the player's is
// written, replaced or removed through them, and the save says so.
TEST_F(ScoreFile, LinksAnotherUserPlantedAreNotFollowed) {
    if (!as_root()) GTEST_SKIP() << "a second user's links need root to make";
    constexpr uid_t OTHER = 4242; // the one who planted them
    const std::string shared = scratch.path + "/shared";
    make_dir(shared, 01777, 0); // sticky and writable by all, as /tmp
    const std::string victim = scratch.path + "/victim";
    make_dir(victim, 0755, player());
    const Bytes notes = {'m', 'y', ' ', 'n', 'o', 't', 'e', 's'};
    write_file(victim + "/notes.txt", notes, 0644, player());
    // The player's own replay there, of no row: the store would tidy it away.
    const std::vector<uint8_t> replay = encode_replay(replay_of_a_game(0, 50, 1));
    write_file(victim + "/row-0000000000000001-1.zrp", Bytes(replay.begin(), replay.end()), 0644,
               player());
    for (const char* name : {HISCORE_FILE, "replays"}) {
        const std::string link_name = shared + "/" + name;
        const std::string target = victim + (std::string(name) == HISCORE_FILE ? "/notes.txt" : "");
        ASSERT_EQ(symlink(target.c_str(), link_name.c_str()), 0);
        ASSERT_EQ(lchown(link_name.c_str(), OTHER, OTHER), 0);
    }
    save_as_player(shared, [] {
        start_headless_game();
        reset_high_scores();
        // What the start says, into a file of the player's.
        if (!std::freopen("said.txt", "w", stderr)) return false;
        load_high_scores();
        std::fflush(stderr);
        const std::vector<unsigned char> said = read_file("said.txt");
        const std::string at_start(said.begin(), said.end());
        std::string why;
        const bool kept = keep_last_replay(replay_of_a_game(0, 10, 1), why);
        return check(at_start.find("a symbolic link another user made") != std::string::npos,
                     "the start says so") &&
               check(std::string(high_score_notice()) == "SCORE LINK NOT OURS: BUILT-IN TABLE",
                     "the title says so") &&
               check(!kept && why.find("another user made") != std::string::npos,
                     "no replay kept through it") &&
               refuses(table_bytes(0x22), "a symbolic link another user made");
    });
    unlink((shared + "/said.txt").c_str());
    EXPECT_EQ(read_file((victim + "/notes.txt").c_str()), notes);
    EXPECT_EQ(entries(victim),
              (std::vector<std::string>{"notes.txt", "row-0000000000000001-1.zrp"}));
    // The player's own link, or root's, is followed as before.
    ASSERT_EQ(lchown((shared + "/" + HISCORE_FILE).c_str(), 0, 0), 0);
    write_file(victim + "/scores", table_bytes(0x11), 0644, player());
    unlink((shared + "/" + HISCORE_FILE).c_str());
    ASSERT_EQ(symlink((victim + "/scores").c_str(), (shared + "/" + HISCORE_FILE).c_str()), 0);
    save_as_player(shared, [] { return saves(table_bytes(0x22)); });
    EXPECT_EQ(read_file((victim + "/scores").c_str()), table_bytes(0x22));
}

// Written in place, the table goes through the descriptor that was locked:
// a name swapped for a link between the lock and the write sends nothing
// elsewhere.
TEST_F(ScoreFile, AWriteInPlaceGoesToTheFileThatWasLocked) {
    const std::string shared = scratch.path + "/shared2";
    make_dir(shared, 0755, player());
    const std::string file = shared + "/" + HISCORE_FILE;
    write_file(file, table_bytes(0x11), 0644, player());
    ASSERT_EQ(link(file.c_str(), (shared + "/other-name").c_str()), 0); // so: in place
    const std::string victim = in_home("victim.txt");
    write_file(victim, {'v'}, 0644, player());
    int ready[2], go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    const pid_t saver = fork();
    if (saver == 0) {
        if (as_root() && (setgid(NOBODY) != 0 || setuid(NOBODY) != 0)) _exit(2);
        if (chdir(shared.c_str()) != 0) _exit(3);
        ScoreSave save;
        std::string why;
        if (!start_score_save(HISCORE_FILE, save, why)) _exit(4);
        char c = 'x';
        if (write(ready[1], &c, 1) != 1 || read(go[0], &c, 1) != 1) _exit(5);
        bool in_place = false;
        const Bytes b = table_bytes(0x22);
        const ScoreSaveEnd end = commit_score_save(save, b.data(), b.size(), in_place, why);
        finish_score_save(save);
        _exit(end == SAVE_DONE && in_place ? 0 : 6);
    }
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    // Meanwhile the name is made a link to the player's other file.
    ASSERT_EQ(rename(file.c_str(), (shared + "/moved").c_str()), 0);
    ASSERT_EQ(symlink(victim.c_str(), file.c_str()), 0);
    ASSERT_EQ(write(go[1], "g", 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(saver, &status, 0), saver);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(read_file(victim.c_str()), Bytes{'v'});
    EXPECT_EQ(read_file((shared + "/moved").c_str()), table_bytes(0x22));
}

// A link whose target's path is near the system's limit for a whole path:
// each step is taken from its own directory, so it saves.
TEST_F(ScoreFile, ALinkWithALongTargetSaves) {
    // Made from inside the player's directory: from the root it is too long
    // a name for the system.
    ASSERT_EQ(chdir(home.c_str()), 0);
    std::string target;
    const std::string part(200, 'd');
    while (target.size() + part.size() + 1 + 7 <= 4084) {
        target += part + "/";
        ASSERT_EQ(mkdir(target.c_str(), 0755), 0);
        if (as_root()) { ASSERT_EQ(chown(target.c_str(), player(), player()), 0); }
    }
    target += std::string(4084 - target.size(), 's');
    ASSERT_EQ(target.size(), 4084u);
    write_file(target, table_bytes(0x11), 0644, player());
    ASSERT_EQ(symlink(target.c_str(), HISCORE_FILE), 0);
    if (as_root()) { ASSERT_EQ(lchown(HISCORE_FILE, NOBODY, NOBODY), 0); }
    save_as_player(home, [] { return saves(table_bytes(0x22)); });
    EXPECT_EQ(read_file(target.c_str()), table_bytes(0x22));
    ASSERT_EQ(chdir(scratch.path.c_str()), 0);
}

// A chain of links is followed as the kernel follows one in a path: forty
// links, not forty-one.
TEST_F(ScoreFile, FortyLinksAreFollowedAndFortyOneAreNot) {
    for (const int links : {40, 41}) {
        SCOPED_TRACE(links);
        const std::string dir = scratch.path + "/chain" + std::to_string(links);
        make_dir(dir, 0755, player());
        // osscores -> l1 -> l2 -> ... -> scores
        std::string name = HISCORE_FILE;
        // With 40 links, i = 1 makes osscores -> l1, i = 2 makes l1 -> l2, and i = 40 makes l39 ->
        // scores. With 41, l40 is the last link instead.
        for (int i = 1; i <= links; ++i) {
            const std::string next = i < links ? "l" + std::to_string(i) : "scores";
            const std::string link_name = dir + "/" + name;
            ASSERT_EQ(symlink(next.c_str(), link_name.c_str()), 0);
            if (as_root()) { ASSERT_EQ(lchown(link_name.c_str(), NOBODY, NOBODY), 0); }
            name = next;
        }
        // Written and read back by its own name, since going through the chain would meet the
        // kernel's limit at 41.
        write_file(dir + "/scores", table_bytes(0x11), 0644, player());
        if (links == 40) {
            save_as_player(dir, [] { return saves(table_bytes(0x22)); });
            EXPECT_EQ(read_file((dir + "/scores").c_str()), table_bytes(0x22));
        } else {
            save_as_player(dir,
                           [] { return refuses(table_bytes(0x22), "too many symbolic links"); });
            EXPECT_EQ(read_file((dir + "/scores").c_str()), table_bytes(0x11));
        }
    }
}

// Opening a FIFO normally waits for its other end, which nobody opens here; a save or load that
// waited would be ended by the alarm and fail the test.
TEST_F(ScoreFile, AFifoIsRefusedAtOnceWhenSavingAndLoading) {
    const std::string fifo = in_home(HISCORE_FILE);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
    if (as_root()) { ASSERT_EQ(chown(fifo.c_str(), NOBODY, NOBODY), 0); }
    save_as_player(home, [] {
        if (!refuses(table_bytes(0x22), "not a regular file")) return false;
        reset_high_scores();
        // A marker in memory, set in the same child that loads: it survives only if the load
        // changes nothing.
        high_scores[0][0].score = 77;
        load_high_scores(); // leaves the table as it was
        return check(high_scores[0][0].score == 77, "nothing loaded");
    });
    struct stat st {};
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// What a save killed part-way leaves is ours to remove; nothing else is.
TEST_F(ScoreFile, OnlyOurOwnDeadLeftoversAreRemoved) {
    const std::string prefix = score_temp_prefix(HISCORE_FILE);
    const std::string dead = prefix + "a1B2c3";
    const std::string live = prefix + "LiVe99";
    const std::string others = prefix + "r00t00";
    const std::string larger = prefix + "Big181"; // more than a table: not one of ours
    // Names close to a temporary one but not of its form: eight characters after the prefix where
    // the others have six, or no such prefix at all.
    const std::string unlike[] = {prefix + "toolong1", std::string(HISCORE_FILE) + ".backup",
                                  "osscores.Ab12Cd"};
    write_file(in_home(dead.c_str()), table_bytes(0x01), 0600, player());
    write_file(in_home(live.c_str()), table_bytes(0x02), 0600, player());
    // One byte over a table, under a name of the right form, so that only the size tells it apart.
    Bytes one_more = table_bytes(0x04);
    one_more.push_back(0x04);
    write_file(in_home(larger.c_str()), one_more, 0600, player());
    if (as_root()) write_file(in_home(others.c_str()), table_bytes(0x03), 0644, 0);
    for (const std::string& n : unlike) write_file(in_home(n.c_str()), {1, 2}, 0600, player());

    // A save still running in another game holds its file locked.
    int ready[2];
    // The holder writes to this pipe once it has the lock. Without that wait the save could run
    // first, find the file unlocked and remove it.
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        const int fd = open(in_home(live.c_str()).c_str(), O_RDONLY);
        flock(fd, LOCK_EX);
        (void)!write(ready[1], "x", 1);
        pause();
        _exit(0);
    }
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);

    save_as_player(home, [] { return saves(table_bytes(0x22)); });
    kill(holder, SIGKILL);
    // Once the holder is reaped its descriptor is closed and the lock with it, so the next start
    // finds an unlocked file.
    waitpid(holder, nullptr, 0);

    std::vector<std::string> want = {HISCORE_FILE, live, larger};
    if (as_root()) want.push_back(others);
    for (const std::string& n : unlike) want.push_back(n);
    std::sort(want.begin(), want.end());
    EXPECT_EQ(entries(home), want);

    // The next start removes dead ones too, the killed holder's among them.
    write_file(in_home(dead.c_str()), table_bytes(0x01), 0600, player());
    save_as_player(home, [] {
        load_high_scores();
        return true;
    });
    // Both the file written again and the killed holder's must go this time, so neither is in the
    // list; all the rest stays.
    want.erase(std::find(want.begin(), want.end(), live));
    EXPECT_EQ(entries(home), want);
}

TEST_F(ScoreFile, AFailedSaveSaysSoOnOneLine) {
    write_file(in_home(HISCORE_FILE), table_bytes(0x00), 0444, player()); // every score 0
    EXPECT_EXIT(
        {
            if (as_root() && (setgid(NOBODY) != 0 || setuid(NOBODY) != 0)) std::exit(2);
            if (chdir(home.c_str()) != 0) std::exit(3);
            start_headless_game();
            score = 1000;
            int frames = 0;
            headless_on_frame([&frames](int f) {
                if (f > 0) headless_tap(frames++ ? SCAN_SPACE : SCAN_LEFT); // ">" at once
            });
            enter_high_score();
            save_high_scores();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        "^the high scores could not be saved to " + home +
            "/osscores: the player may not write it: Permission denied; the new rows are kept in " +
            home + "/osscores.pending-[0-9a-f]+-[0-9]+\n$");
}

} // namespace
