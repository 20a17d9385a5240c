// The file operations of platform/files.h on the real file system: where a
// name leads, what each kind of file is answered, writes through a handle,
// the replace, the lock and its wait, the names printed.
#include "platform/files.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Puts symbolic links, a fifo, directories and files of another owner in a scratch directory with
// plain POSIX calls, then checks what the file calls answer for each. A FilePlace comes from
// file_find, or from file_beside for a neighbour of one already found; handles are opened from it,
// and both are given back by hand. The tests that touch files make their ScratchDir first, since
// their names are relative to it. Giving a file or link to another user needs root, so those
// checks are left out otherwise.
void put(const char* name, const std::string& text) {
    FILE* f = std::fopen(name, "wb");
    ASSERT_NE(f, nullptr) << name;
    std::fputs(text.c_str(), f);
    std::fclose(f);
}

// getcwd gives a path with its links resolved, the form the shown places are compared with; a
// failure gives an empty string.
std::string cwd() {
    char here[4096];
    return getcwd(here, sizeof here) ? here : "";
}

TEST(Files, ANameLeadsWhereItsLinksDo) {
    ScratchDir dir;
    ASSERT_EQ(mkdir("sub", 0755), 0);
    put("sub/target", "x");
    ASSERT_EQ(symlink("sub/target", "relative"), 0);
    ASSERT_EQ(symlink((cwd() + "/sub/target").c_str(), "absolute"), 0);
    ASSERT_EQ(symlink("relative", "chained"), 0);
    ASSERT_EQ(symlink("nowhere", "dangling"), 0);
    // Points at itself, so following has to stop after some number of links and say so.
    ASSERT_EQ(symlink("loop", "loop"), 0);
    struct Case {
        const char* name;
        FileError error;
        const char* leads_to; // the last name, and the place from the root
        std::string shown;
    };
    const Case cases[] = {
        {"plain", FILE_OK, "plain", cwd() + "/plain"}, // may not exist yet
        {"relative", FILE_OK, "target", cwd() + "/sub/target"},
        {"absolute", FILE_OK, "target", cwd() + "/sub/target"},
        {"chained", FILE_OK, "target", cwd() + "/sub/target"},
        {"dangling", FILE_OK, "nowhere", cwd() + "/nowhere"},
        {"sub/target", FILE_OK, "target", cwd() + "/sub/target"},
        {"loop", FILE_TOO_MANY_LINKS, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FilePlace place;
        const FileStatus s = file_find(c.name, place);
        EXPECT_EQ(s.error, c.error);
        if (s.ok()) {
            EXPECT_EQ(place.name, c.leads_to);
            EXPECT_EQ(place.shown, c.shown);
        }
        file_release(place);
    }
}

// A link is followed only when the player or root owns it; one on the way
// to the last name too.
TEST(Files, AnotherUsersLinkIsNotFollowed) {
    if (geteuid() != 0) GTEST_SKIP() << "a link of another user's needs root to make";
    ScratchDir dir;
    put("target", "x");
    ASSERT_EQ(symlink("target", "theirs"), 0);
    // lchown changes the link's own owner; chown would follow it and change target instead.
    ASSERT_EQ(lchown("theirs", 4242, 4242), 0);
    ASSERT_EQ(symlink("theirs", "mine"), 0); // the player's (root's here), then theirs
    ASSERT_EQ(symlink("target", "roots"), 0);
    struct Case {
        const char* name;
        FileError error;
    };
    for (const Case& c : {Case{"theirs", FILE_LINK_REFUSED}, Case{"mine", FILE_LINK_REFUSED},
                          Case{"roots", FILE_OK}}) {
        SCOPED_TRACE(c.name);
        FilePlace place;
        EXPECT_EQ(file_find(c.name, place).error, c.error);
        file_release(place);
    }
}

TEST(Files, EachKindOfNameIsAnsweredForWhatItIs) {
    ScratchDir dir;
    put("file", "abc");
    ASSERT_EQ(mkdir("directory", 0755), 0);
    ASSERT_EQ(mkfifo("fifo", 0644), 0);
    ASSERT_EQ(symlink("file", "link"), 0);
    struct Case {
        const char* name;
        FileOpening how;
        FileError error;
    };
    const Case cases[] = {
        {"file", OPEN_READ, FILE_OK},
        {"file", OPEN_READ_WRITE, FILE_OK},
        {"file", OPEN_CREATE_NEW, FILE_EXISTS},
        {"missing", OPEN_READ, FILE_NOT_FOUND},
        {"directory", OPEN_READ, FILE_IS_DIRECTORY},
        {"directory", OPEN_READ_WRITE, FILE_IS_DIRECTORY},
        {"fifo", OPEN_READ, FILE_NOT_PLAIN}, // at once, not waiting for a writer
        {"link", OPEN_READ, FILE_NOT_PLAIN}, // the last name is never followed
    };
    FilePlace here;
    ASSERT_TRUE(file_find("file", here).ok());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Unlike file_find, this does not follow a link, which is how the link row reaches
        // file_open as a link.
        FilePlace place = file_beside(here, c.name);
        FileHandle h;
        EXPECT_EQ(file_open(place, c.how, h).error, c.error);
        EXPECT_EQ(h.open(), c.error == FILE_OK);
        file_close(h);
        file_release(place);
    }
    file_release(here);
}

TEST(Files, WritesGoThroughTheHandleAndAReplaceIsOneStep) {
    ScratchDir dir;
    put("table", "old");
    FilePlace table;
    ASSERT_TRUE(file_find("table", table).ok());
    FileHandle h;
    std::string temp;
    ASSERT_TRUE(file_make_temporary(table, "table.saving-", h, temp).ok());
    EXPECT_EQ(temp.size(), std::string("table.saving-").size() + 6);
    const Bytes bytes = {'n', 'e', 'w', '!'};
    ASSERT_TRUE(file_write(h, 0, bytes.data(), bytes.size()).ok());
    // Puts an n over the w at offset 2: new! becomes nen!, and the cut to three bytes below leaves
    // nen.
    ASSERT_TRUE(file_write(h, 2, bytes.data(), 1).ok()); // at an offset
    unsigned char back[8];
    size_t got = 0;
    ASSERT_TRUE(file_read(h, 0, back, sizeof back, got).ok());
    EXPECT_EQ(Bytes(back, back + got), (Bytes{'n', 'e', 'n', '!'}));
    ASSERT_TRUE(file_truncate(h, 3).ok());
    // The order matters: the bytes are flushed and the close checked before the name leads to
    // them, and the directory is synced last so that the new name itself lasts through a crash.
    ASSERT_TRUE(file_flush(h).ok());
    ASSERT_TRUE(file_close_checked(h).ok());
    ASSERT_TRUE(file_replace(table, temp).ok());
    ASSERT_TRUE(file_sync_directory(table).ok());
    EXPECT_EQ(read_file("table"), (Bytes{'n', 'e', 'n'}));
    std::vector<std::string> names;
    ASSERT_TRUE(file_list(table, names).ok());
    EXPECT_EQ(names, std::vector<std::string>{"table"});
    file_release(table);
}

// Only a regular file of the player's is removed that way: never a link,
// a directory, or another user's file.
TEST(Files, ARemoveTakesOnlyThePlayersOwnFiles) {
    ScratchDir dir;
    put("mine", "m");
    ASSERT_EQ(symlink("mine", "link"), 0);
    ASSERT_EQ(mkdir("directory", 0755), 0);
    put("theirs", "t");
    const bool root = geteuid() == 0;
    if (root) { ASSERT_EQ(chown("theirs", 4242, 4242), 0); }
    FilePlace here;
    ASSERT_TRUE(file_find("mine", here).ok());
    struct Case {
        const char* name;
        bool removed;
    };
    // mine comes last so that link still has a target when its row is tried; a remove that
    // followed the link would take mine away.
    const Case cases[] = {{"link", false}, {"directory", false}, {"mine", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FilePlace p = file_beside(here, c.name);
        EXPECT_EQ(file_remove(p).ok(), c.removed);
        file_release(p);
    }
    if (root) {
        FilePlace p = file_beside(here, "theirs");
        FileInfo info;
        ASSERT_TRUE(file_look(p, info).ok());
        EXPECT_EQ(info.owner, OWNED_BY_OTHER);
        EXPECT_EQ(file_remove(p).error, FILE_NO_PERMISSION);
        file_release(p);
    }
    std::vector<std::string> names;
    ASSERT_TRUE(file_list(here, names).ok());
    std::sort(names.begin(), names.end());
    // theirs is left in either run: as root its removal was refused, otherwise it was not tried.
    EXPECT_EQ(names, (std::vector<std::string>{"directory", "link", "theirs"}));
    file_release(here);
}

// A lock another process holds: waited for until the deadline, or until the
// caller's wait gives up, which is asked between tries.
bool give_up_after_three(long, void* context) { return ++*static_cast<int*>(context) < 3; }

TEST(Files, ALockHeldElsewhereIsWaitedForAndGivenUp) {
    ScratchDir dir;
    put("table", "t");
    // Two pipes put the steps in order: ready tells this process that the child has the lock, go
    // tells the child to end.
    int ready[2], go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        // Opened after the fork, so the lock belongs to the child alone; a descriptor inherited
        // from before would share its lock with this process.
        const int fd = open("table", O_RDONLY);
        flock(fd, LOCK_EX);
        char c = 'x';
        (void)!write(ready[1], &c, 1);
        (void)!read(go[0], &c, 1);
        // _exit skips destructors and the rest of the tests in the child, whose ScratchDir is a
        // copy of the parent's. The lock goes with the process.
        _exit(0);
    }
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    FilePlace table;
    ASSERT_TRUE(file_find("table", table).ok());
    FileHandle h;
    ASSERT_TRUE(file_open(table, OPEN_READ, h).ok());
    EXPECT_EQ(file_try_lock(h).error, FILE_BUSY);
    int asked = 0;
    // A minute's deadline leaves the callback as what ends this wait.
    EXPECT_EQ(file_lock(h, 60000, give_up_after_three, &asked).error, FILE_BUSY);
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(file_lock(h, 30).error, FILE_BUSY); // the deadline, with no one to ask
    ASSERT_EQ(write(go[1], "g", 1), 1);
    // Once the child has been waited for, its descriptor is closed, so the lock is free before the
    // next try.
    waitpid(holder, nullptr, 0);
    EXPECT_TRUE(file_lock(h, 1000).ok());
    file_close(h);
    file_release(table);
}

TEST(Files, NamesArePrintedWithTheirControlBytesEscaped) {
    EXPECT_EQ(file_printable("plain/name"), "plain/name");
    // The backslash is doubled as well, so an escape in the output can't be mistaken for the same
    // characters in a name.
    EXPECT_EQ(file_printable("a\nb\tc\\d"), "a\\nb\\tc\\\\d");
    EXPECT_EQ(file_printable(std::string("x\x01\x7f", 3)), "x\\x01\\x7f");
    EXPECT_EQ(file_printable("été"), "été"); // other bytes as they are
}

} // namespace
