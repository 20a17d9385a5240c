// The file operations the scores are saved with, as every system's
// implementation must give them: built for Linux and for Windows (run under
// wine), the same cases.
#include "platform/files.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

// Runs the file calls on real files in a scratch directory. A test lays out its files with plain
// stdio, gets a FilePlace from a name and a FileHandle from the place, then compares statuses,
// bytes and listings with what it expects. Places and handles are given back separately, by Opened
// when a test ends early or late, or by hand. Locks are tried between two handles of this process
// and, with this same program started a second time, between two processes.
std::vector<unsigned char> bytes_of(const std::string& text) {
    return std::vector<unsigned char>(text.begin(), text.end());
}

// Binary mode keeps the bytes as given; text mode on Windows would write each newline as two
// bytes. A fatal assertion here returns from this helper alone, so the calling test runs on.
void put_file(const char* name, const std::string& text) {
    FILE* f = std::fopen(name, "wb");
    ASSERT_NE(f, nullptr) << name;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

// The tests also use this to see that a name is gone: they expect an empty string for it, so a
// missing file and an empty one look alike here.
std::string text_of(const char* name) {
    const std::vector<unsigned char> b = read_file(name);
    return std::string(b.begin(), b.end());
}

std::string read_all(const FileHandle& h) {
    unsigned char buffer[256];
    size_t got = 0;
    EXPECT_EQ(file_read(h, 0, buffer, sizeof buffer, got).error, FILE_OK);
    return std::string(buffer, buffer + got);
}

// Gives the handle and the place back however the test leaves, a failed ASSERT included. A test
// may close the handle itself first, so file_close has to accept one that is already closed.
struct Opened {
    FilePlace place;
    FileHandle handle;
    ~Opened() {
        file_close(handle);
        file_release(place);
    }
};

void open_named(const char* name, FileOpening how, Opened& o) {
    ASSERT_EQ(file_find(name, o.place).error, FILE_OK) << name;
    ASSERT_EQ(file_open(o.place, how, o.handle).error, FILE_OK) << name;
}

class FileSystem : public ::testing::Test {
protected:
    ScratchDir dir;
};

TEST_F(FileSystem, ALockIsOneHandlesAtATimeAndGoesWithItsClose) {
    put_file("osscores", "table");
    Opened first, second;
    open_named("osscores", OPEN_READ_WRITE, first);
    open_named("osscores", OPEN_READ_WRITE, second);
    ASSERT_EQ(file_try_lock(first.handle).error, FILE_OK);
    EXPECT_EQ(file_try_lock(second.handle).error, FILE_BUSY);
    // No unlock call is made; closing the handle must be enough, though the place it came from is
    // still held.
    file_close(first.handle);
    EXPECT_EQ(file_try_lock(second.handle).error, FILE_OK);
}

// What the wait callback saw. Starting last at -1 lets a first report of 0 ms pass the check that
// the time does not go back.
struct Waits {
    int calls = 0;
    long last = -1;
};

// Run by the next test in a process of its own (another game): locks the
// file the variable names, says so in a file beside it, holds the lock a
// while and lets it go by ending.
constexpr const char* HOLD_VARIABLE = "ZERU_TEST_HOLD_LOCK";
// What a program of this build is started under (an emulator, or nothing).
#ifndef ZERU_RUNNER
#define ZERU_RUNNER ""
#endif
// Has to outlast the other process's noticing of the .held file, its failed try and at least a
// third of this time spent waiting, 500 ms.
constexpr long HOLD_MS = 1500;

TEST(LockHolder, HoldsTheLockTheEnvironmentNames) {
    const char* path = std::getenv(HOLD_VARIABLE);
    if (!path) GTEST_SKIP() << "started by the test of a lock between processes";
    // Out of the scratch directory it was started in, which Windows would
    // not let the other process remove while this one stands in it.
    std::filesystem::current_path(std::filesystem::path(path).root_path());
    Opened holder;
    open_named(path, OPEN_READ_WRITE, holder);
    ASSERT_EQ(file_try_lock(holder.handle).error, FILE_OK);
    // Written after the lock is taken, so whoever sees this file knows the lock is held. The
    // reverse order would let the other process try too early.
    put_file((std::string(path) + ".held").c_str(), "held");
    std::this_thread::sleep_for(std::chrono::milliseconds(HOLD_MS));
}

TEST_F(FileSystem, ALockAnotherProcessHoldsKeepsThisOneWaitingTillItEnds) {
    put_file("osscores", "table");
    const std::string path = (std::filesystem::current_path() / "osscores").string();
    // This program, named as it was started, before the test left for its
    // scratch directory.
    std::filesystem::path program = ::testing::internal::GetArgvs()[0];
    // The working directory is now the scratch one, so a relative name such as build/tests has to
    // be joined to the directory the program was started from.
    if (program.is_relative()) program = std::filesystem::path(dir.previous) / program;
    // The filter makes the second copy run the holder alone; without it that copy would run this
    // test too and start further copies.
    const std::string holder =
        std::string(ZERU_RUNNER) + " \"" + program.string() + "\" --gtest_filter=LockHolder.*";
#ifdef _WIN32
    _putenv_s(HOLD_VARIABLE, path.c_str());
    // start takes its first quoted argument as a window title, hence the empty pair before the
    // program's quoted path. With /b it returns without waiting for the program.
    ASSERT_EQ(std::system(("start \"\" /b " + holder + " >nul").c_str()), 0);
    _putenv_s(HOLD_VARIABLE, "");
#else
    setenv(HOLD_VARIABLE, path.c_str(), 1);
    // The & lets the shell return at once, so a result of 0 says that the shell ran, not that the
    // holder did; the .held file tells that.
    ASSERT_EQ(std::system((holder + " >/dev/null &").c_str()), 0);
    unsetenv(HOLD_VARIABLE);
#endif
    for (int i = 0; i < 1000 && read_file("osscores.held").empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(text_of("osscores.held"), "held") << "the other process never held the lock";
    Opened waiter;
    open_named("osscores", OPEN_READ_WRITE, waiter);
    EXPECT_EQ(file_try_lock(waiter.handle).error, FILE_BUSY);
    const auto start = std::chrono::steady_clock::now();
    // The limit is far above the 1500 ms hold, so FILE_OK must come from the lock being let go,
    // well before the deadline.
    EXPECT_EQ(file_lock(waiter.handle, 20000).error, FILE_OK);
    const auto waited = std::chrono::steady_clock::now() - start;
    // The hold began before this clock did: finding the .held file and the first try used up part
    // of the 1500 ms, so 500 is asked for, not the whole.
    EXPECT_GT(waited, std::chrono::milliseconds(HOLD_MS / 3)) << "it never waited";
}

TEST_F(FileSystem, AWaitForALockEndsBusyAtItsDeadlineAskingTheCallerMeanwhile) {
    put_file("osscores", "table");
    Opened holder, waiter;
    open_named("osscores", OPEN_READ_WRITE, holder);
    open_named("osscores", OPEN_READ_WRITE, waiter);
    ASSERT_EQ(file_try_lock(holder.handle).error, FILE_OK);
    Waits waits;
    const FileWait count = [](long waited, void* context) {
        Waits& w = *static_cast<Waits*>(context);
        EXPECT_GE(waited, w.last);
        ++w.calls;
        w.last = waited;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // True means keep waiting, so the deadline alone can end this wait with FILE_BUSY.
        return true;
    };
    EXPECT_EQ(file_lock(waiter.handle, 100, count, &waits).error, FILE_BUSY);
    EXPECT_GT(waits.calls, 0);
    EXPECT_LT(waits.last, 100);
}

// Windows' locks keep everyone else from the bytes they cover: the one
// locked must lie where no reader or writer goes.
TEST_F(FileSystem, ALockedFileIsStillReadAndWrittenThroughOtherHandles) {
    put_file("osscores", "the old table");
    Opened holder, reader;
    open_named("osscores", OPEN_READ_WRITE, holder);
    ASSERT_EQ(file_try_lock(holder.handle).error, FILE_OK);
    open_named("osscores", OPEN_READ_WRITE, reader);
    EXPECT_EQ(read_all(reader.handle), "the old table");
    const std::vector<unsigned char> b = bytes_of("THE");
    EXPECT_EQ(file_write(reader.handle, 0, b.data(), b.size()).error, FILE_OK);
    EXPECT_EQ(text_of("osscores"), "THE old table");
}

TEST_F(FileSystem, AFileHeldOpenAndLockedIsReplacedWholeByItsName) {
    put_file("osscores", "old");
    Opened holder;
    open_named("osscores", OPEN_READ_WRITE, holder);
    ASSERT_EQ(file_try_lock(holder.handle).error, FILE_OK);
    FileInfo before;
    ASSERT_EQ(file_look(holder.handle, before).error, FILE_OK);

    FileHandle temp;
    std::string temp_name;
    ASSERT_EQ(file_make_temporary(holder.place, "osscores.saving-", temp, temp_name).error,
              FILE_OK);
    const std::vector<unsigned char> b = bytes_of("new table");
    ASSERT_EQ(file_write(temp, 0, b.data(), b.size()).error, FILE_OK);
    ASSERT_EQ(file_flush(temp).error, FILE_OK);
    // The bytes are flushed and the close checked before the name changes over, so a write that
    // failed late would show while the old table still stands.
    ASSERT_EQ(file_close_checked(temp).error, FILE_OK);
    ASSERT_EQ(file_replace(holder.place, temp_name).error, FILE_OK);
    EXPECT_EQ(file_sync_directory(holder.place).error, FILE_OK);

    EXPECT_EQ(text_of("osscores"), "new table");
    EXPECT_EQ(text_of(temp_name.c_str()), "") << "the temporary name is gone";
    // A game that waited for the lock sees that the name has a new file.
    FileInfo now;
    ASSERT_EQ(file_look(holder.place, now).error, FILE_OK);
    EXPECT_EQ(now.kind, KIND_REGULAR);
    EXPECT_FALSE(same_file(before, now));
    EXPECT_EQ(read_all(holder.handle), "old") << "the holder still has the old file";
}

TEST_F(FileSystem, ATemporaryFileBecomesANameThatWasMissing) {
    FilePlace place;
    ASSERT_EQ(file_find("osscores", place).error, FILE_OK);
    FileInfo info;
    ASSERT_EQ(file_look(place, info).error, FILE_OK);
    EXPECT_EQ(info.kind, KIND_MISSING);
    FileHandle temp;
    std::string name;
    ASSERT_EQ(file_make_temporary(place, "osscores.saving-", temp, name).error, FILE_OK);
    const std::vector<unsigned char> b = bytes_of("first");
    ASSERT_EQ(file_write(temp, 0, b.data(), b.size()).error, FILE_OK);
    file_close(temp);
    ASSERT_EQ(file_replace(place, name).error, FILE_OK);
    EXPECT_EQ(text_of("osscores"), "first");
    file_release(place);
}

TEST_F(FileSystem, TemporaryNamesAreTheirPrefixAndSixCharactersAndNeverTheSame) {
    FilePlace place;
    ASSERT_EQ(file_find("osscores", place).error, FILE_OK);
    FileHandle a, b;
    std::string name_a, name_b;
    ASSERT_EQ(file_make_temporary(place, "osscores.saving-", a, name_a).error, FILE_OK);
    ASSERT_EQ(file_make_temporary(place, "osscores.saving-", b, name_b).error, FILE_OK);
    EXPECT_NE(name_a, name_b);
    for (const std::string& n : {name_a, name_b}) {
        // The prefix has 16 characters, so a full name has 22.
        EXPECT_EQ(n.size(), std::string("osscores.saving-").size() + 6) << n;
        EXPECT_EQ(n.compare(0, 16, "osscores.saving-"), 0) << n;
    }
    std::vector<std::string> names;
    // osscores was found but not created, so the two temporary files are all the directory holds.
    // No listing order is counted on, hence the sorting.
    ASSERT_EQ(file_list(place, names).error, FILE_OK);
    std::sort(names.begin(), names.end());
    std::vector<std::string> want = {name_a, name_b};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(names, want);
    file_close(a);
    file_close(b);
    file_release(place);
}

TEST_F(FileSystem, ReadsAndWritesGoWhereTheyAreToldAndATruncateCuts) {
    put_file("osscores", "0123456789");
    Opened o;
    open_named("osscores", OPEN_READ_WRITE, o);
    const std::vector<unsigned char> b = bytes_of("ab");
    ASSERT_EQ(file_write(o.handle, 8, b.data(), b.size()).error, FILE_OK);
    // Ten bytes became 01234567ab; a write at 12 leaves a gap at 10 and 11 that reads as zeros,
    // and the file is 14 bytes long.
    ASSERT_EQ(file_write(o.handle, 12, b.data(), b.size()).error, FILE_OK);
    unsigned char got_bytes[4];
    size_t got = 0;
    ASSERT_EQ(file_read(o.handle, 7, got_bytes, sizeof got_bytes, got).error, FILE_OK);
    // Offset 7 gives 7, a, b and the first zero of the gap. The zero is added as a character
    // because a string literal would end at it.
    EXPECT_EQ(std::string(got_bytes, got_bytes + got), std::string("7ab") + '\0');
    ASSERT_EQ(file_read(o.handle, 13, got_bytes, sizeof got_bytes, got).error, FILE_OK);
    // One byte lies between offset 13 and the end at 14, though four were asked for.
    EXPECT_EQ(got, 1u) << "reads stop at the end";
    ASSERT_EQ(file_truncate(o.handle, 4).error, FILE_OK);
    FileInfo info;
    ASSERT_EQ(file_look(o.handle, info).error, FILE_OK);
    EXPECT_EQ(info.size, 4);
    EXPECT_EQ(info.names, 1u);
    EXPECT_EQ(info.owner, OWNED_BY_PLAYER);
    file_close(o.handle);
    EXPECT_EQ(text_of("osscores"), "0123");
}

TEST_F(FileSystem, OpeningSaysWhatIsInTheWay) {
    FilePlace in_here;
    ASSERT_EQ(file_find("osscores", in_here).error, FILE_OK);
    FilePlace folder;
    FilePlace replays = file_beside(in_here, "replays");
    ASSERT_EQ(file_open_directory(replays, true, folder).error, FILE_OK);
    file_release(replays);
    put_file("taken", "x");
    struct Case {
        const char* name;
        FileOpening how;
        FileError want;
    } cases[] = {
        {"missing", OPEN_READ, FILE_NOT_FOUND},
        {"replays", OPEN_READ, FILE_IS_DIRECTORY},
        {"replays", OPEN_READ_WRITE, FILE_IS_DIRECTORY},
        {"taken", OPEN_CREATE_NEW, FILE_EXISTS},
        {"made", OPEN_CREATE_NEW, FILE_OK},
    };
    for (const Case& c : cases) {
        FilePlace place;
        ASSERT_EQ(file_find(c.name, place).error, FILE_OK) << c.name;
        FileHandle h;
        EXPECT_EQ(file_open(place, c.how, h).error, c.want) << c.name;
        file_close(h);
        file_release(place);
    }
    FileInfo info;
    ASSERT_EQ(file_look_directory(folder, info).error, FILE_OK);
    EXPECT_EQ(info.kind, KIND_DIRECTORY);
    // Only the player's own regular files are removed so.
    FilePlace dir_itself = file_beside(in_here, "replays");
    EXPECT_EQ(file_remove(dir_itself, true).error, FILE_NO_PERMISSION);
    FilePlace taken = file_beside(in_here, "taken");
    EXPECT_EQ(file_remove(taken, true).error, FILE_OK);
    EXPECT_EQ(text_of("taken"), "");
    for (FilePlace* p : {&in_here, &folder, &dir_itself, &taken}) file_release(*p);
}

// Names are UTF-8 to the game whatever the system's own encoding.
TEST_F(FileSystem, NamesBeyondAsciiFindListAndShow) {
    FilePlace here;
    ASSERT_EQ(file_find("x", here).error, FILE_OK);
    FilePlace sub;
    // Escapes fix the bytes whatever encoding the compiler assumes for the source. A hex escape
    // runs on through hex digits, so the letter after one must not be a to f.
    const char* folder = "Sp\xc3\xa9l \xe6\x97\xa5";
    FilePlace named = file_beside(here, folder);
    ASSERT_EQ(file_open_directory(named, true, sub).error, FILE_OK);
    file_release(named);
    const std::string path = std::string(folder) + "/\xc3\xb6sscores";
    FilePlace place;
    ASSERT_EQ(file_find(path.c_str(), place).error, FILE_OK);
    EXPECT_EQ(place.name, "\xc3\xb6sscores");
    const std::string shown_end =
        std::string(folder) +
        (place.shown.find('\\') != std::string::npos ? "\\\xc3\xb6sscores" : "/\xc3\xb6sscores");
    ASSERT_GE(place.shown.size(), shown_end.size());
    EXPECT_EQ(place.shown.substr(place.shown.size() - shown_end.size()), shown_end);
    FileHandle h;
    ASSERT_EQ(file_open(place, OPEN_CREATE_NEW, h).error, FILE_OK);
    file_close(h);
    std::vector<std::string> names;
    ASSERT_EQ(file_list(sub, names).error, FILE_OK);
    EXPECT_EQ(names, std::vector<std::string>{"\xc3\xb6sscores"});
    for (FilePlace* p : {&here, &sub, &place}) file_release(*p);
}

TEST_F(FileSystem, ErrorsSayTheSystemsWordsOnOneLine) {
    FilePlace place;
    ASSERT_EQ(file_find("missing", place).error, FILE_OK);
    FileHandle h;
    const FileStatus s = file_open(place, OPEN_READ, h);
    ASSERT_EQ(s.error, FILE_NOT_FOUND);
    const std::string text = file_status_text(s);
    EXPECT_FALSE(text.empty());
    // Windows' own message texts end in a full stop and a line break, which have to be gone for
    // the text to sit inside a line of the game's.
    EXPECT_EQ(text.find('\n'), std::string::npos) << text;
    EXPECT_EQ(text.find('\r'), std::string::npos) << text;
    EXPECT_NE(text.back(), '.') << text;
    file_release(place);
}

#ifdef _WIN32
// Windows has no calls relative to an open directory: the one a place
// names its files in must stay where it is while the place holds it.
TEST_F(FileSystem, AHeldDirectoryCannotBeMovedAway) {
    namespace fs = std::filesystem;
    fs::create_directory("scores");
    FilePlace place;
    ASSERT_EQ(file_find("scores/osscores", place).error, FILE_OK);
    std::error_code refused;
    fs::rename("scores", "moved", refused);
    EXPECT_TRUE(refused);
    file_release(place);
    std::error_code error;
    // The same rename goes through once the place is released, which shows that the hold was what
    // stopped it.
    fs::rename("scores", "moved", error);
    EXPECT_FALSE(error) << error.message();
}
#endif

} // namespace
