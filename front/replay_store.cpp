// The kept replays; see front/replay_store.h.
#include "front/replay_store.h"

#include "shell/datafile_shape.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr const char* LOCK_NAME = ".lock";
constexpr const char* TEMP_PREFIX = ".saving-";
constexpr const char* ROW_PREFIX = "row-";
constexpr size_t TEMP_RANDOM = 6;
// A save of another game holds the lock for milliseconds; one that is
// stopped or hung does not hold up ours for ever.
constexpr int LOCK_TRIES = 500;
constexpr auto LOCK_RETRY = std::chrono::milliseconds(10);

bool waiting = false;
Replay waiting_replay;

std::string in_directory(const std::string& name) {
    return std::string(REPLAY_DIRECTORY) + "/" + name;
}

std::string reason(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

bool starts_with(const std::string& s, const char* prefix) {
    return s.compare(0, std::strlen(prefix), prefix) == 0;
}

bool ends_with(const std::string& s, const char* suffix) {
    const size_t n = std::strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// A row as a replay names it: initials only up to their end, so bytes a
// record carries after its zero byte do not keep a replay from its row.
struct RowKey {
    int mode;
    int32_t score;
    int32_t level;
    std::array<char, 4> initials;
    bool operator==(const RowKey& o) const {
        return mode == o.mode && score == o.score && level == o.level && initials == o.initials;
    }
};

std::array<char, 4> initials_of(const char* bytes) {
    std::array<char, 4> out{};
    for (int i = 0; i < 4 && bytes[i] != 0; ++i) out[i] = bytes[i];
    return out;
}

RowKey key_of(int mode, const HiScore& row) {
    return {mode, row.score, row.level, initials_of(row.initials)};
}

RowKey key_of(const Replay& r) {
    return {r.setup.mode, r.end.score, r.setup.start_level, initials_of(r.initials.data())};
}

struct Kept {
    std::string name; // in the directory
    RowKey key;
};

enum Listing { LISTED, NO_DIRECTORY, UNLISTABLE };

// The row replays there are, oldest first (their names begin with when they
// were made); names that are ours but hold no replay go to `spoilt`.
Listing list_row_replays(std::vector<Kept>& kept, std::vector<std::string>* spoilt) {
    kept.clear();
    DIR* d = opendir(REPLAY_DIRECTORY);
    if (!d) return errno == ENOENT ? NO_DIRECTORY : UNLISTABLE;
    std::vector<std::string> names;
    while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (starts_with(name, ROW_PREFIX) && ends_with(name, REPLAY_SUFFIX)) names.push_back(name);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        std::vector<unsigned char> bytes;
        if (read_regular_file(in_directory(name).c_str(), bytes, long(REPLAY_MAX_BYTES)) !=
            FILE_READ)
            continue; // not ours to judge
        Replay r;
        std::string why;
        if (decode_replay(bytes.data(), bytes.size(), r, why))
            kept.push_back({name, key_of(r)});
        else if (spoilt)
            spoilt->push_back(name);
    }
    return LISTED;
}

bool write_all(int fd, const uint8_t* from, size_t size) {
    size_t put = 0;
    while (put < size) {
        const ssize_t n = write(fd, from + put, size - put);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        put += size_t(n);
    }
    return true;
}

void sync_directory() {
    const int fd = open(REPLAY_DIRECTORY, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// A whole new file beside the old, on the disk before it takes its name.
bool write_replay(const std::string& name, const Replay& replay, std::string& why) {
    const std::vector<uint8_t> bytes = encode_replay(replay);
    std::string temp = in_directory(std::string(TEMP_PREFIX) + std::string(TEMP_RANDOM, 'X'));
    const int fd = mkostemp(&temp[0], O_CLOEXEC);
    if (fd < 0) {
        why = reason("cannot make a file there");
        return false;
    }
    bool ok = write_all(fd, bytes.data(), bytes.size()) && fsync(fd) == 0;
    if (!ok) why = reason("cannot write");
    if (close(fd) != 0 && ok) ok = false, why = reason("cannot write");
    if (ok && rename(temp.c_str(), in_directory(name).c_str()) != 0)
        ok = false, why = reason("cannot give it its name");
    if (!ok) {
        unlink(temp.c_str());
        return false;
    }
    sync_directory();
    return true;
}

// A name no other replay has: when it was made, to the nanosecond, and by
// which process.
std::string new_row_name() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    char name[64];
    std::snprintf(name, sizeof name, "%s%016llx-%ld%s", ROW_PREFIX,
                  (unsigned long long)now.tv_sec * 1000000000ull + (unsigned long long)now.tv_nsec,
                  long(getpid()), REPLAY_SUFFIX);
    return name;
}

// Removes a name of the directory if it is still the regular file of ours
// it was.
void remove_ours(const std::string& name) {
    const std::string path = in_directory(name);
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid())
        unlink(path.c_str());
}

void remove_dead_temporaries() {
    DIR* d = opendir(REPLAY_DIRECTORY);
    if (!d) return;
    std::vector<std::string> names;
    while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (starts_with(name, TEMP_PREFIX) && name.size() == std::strlen(TEMP_PREFIX) + TEMP_RANDOM)
            names.push_back(name);
    }
    closedir(d);
    // Every writer holds the lock we hold: these are the leavings of saves
    // that were killed.
    for (const std::string& name : names) remove_ours(name);
}

const Kept* best_of(const std::vector<Kept>& kept, const ScoreTable& table, int mode) {
    if (mode < 0 || mode >= 3) return nullptr;
    for (const HiScore& row : table[mode]) {
        const RowKey key = key_of(mode, row);
        for (const Kept& k : kept)
            if (k.key == key) return &k;
    }
    return nullptr;
}

// What best_replay_kept saw, and when the directory last changed then.
struct Seen {
    bool valid = false;
    timespec changed{};
    ino_t inode = 0;
    std::vector<Kept> kept;
};
Seen seen;

} // namespace

ReplayLock lock_replays(bool make, std::string& why) {
    ReplayLock lock;
    why.clear();
    if (make && mkdir(REPLAY_DIRECTORY, 0777) != 0 && errno != EEXIST) {
        why = reason("cannot make the directory");
        return lock;
    }
    const std::string path = in_directory(LOCK_NAME);
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno != ENOENT) why = reason("cannot open its lock");
        return lock;
    }
    for (int i = 0; i < LOCK_TRIES; ++i) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            lock.fd = fd;
            return lock;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) break;
        std::this_thread::sleep_for(LOCK_RETRY);
    }
    why = errno == EWOULDBLOCK ? "another game holds its lock" : reason("cannot lock it");
    close(fd);
    return lock;
}

void unlock_replays(ReplayLock& lock) {
    if (lock.fd >= 0) close(lock.fd); // the lock goes with it
    lock.fd = -1;
}

bool keep_last_replay(const Replay& replay, std::string& why) {
    ReplayLock lock = lock_replays(true, why);
    if (lock.fd < 0) {
        if (why.empty()) why = "no directory";
        return false;
    }
    remove_dead_temporaries();
    Replay last = replay;
    last.initials = {};
    const bool ok = write_replay(LAST_REPLAY_NAME, last, why);
    unlock_replays(lock);
    return ok;
}

void replay_waits_for_row(const Replay& replay) {
    waiting_replay = replay;
    waiting = true;
}

ReplayLock begin_replay_save(const ScoreTable& table, int row_mode, int row_index) {
    std::string why;
    ReplayLock lock = lock_replays(waiting, why);
    if (lock.fd < 0) {
        if (!why.empty())
            std::fprintf(stderr, "the replays in %s/ could not be kept: %s\n", REPLAY_DIRECTORY,
                         why.c_str());
        waiting = false;
        return lock;
    }
    remove_dead_temporaries();
    if (!waiting) return lock;
    waiting = false;
    const int mode = waiting_replay.setup.mode;
    // The row the save placed, if it still stands and is this game's.
    if (mode != row_mode || row_index < 0 || row_index >= HISCORE_ROWS) return lock;
    const HiScore* row = &table[mode][row_index];
    if (row->score != waiting_replay.end.score || row->level != waiting_replay.setup.start_level)
        return lock;
    std::memcpy(waiting_replay.initials.data(), row->initials, 4);
    waiting_replay.initials = initials_of(waiting_replay.initials.data());
    if (!write_replay(new_row_name(), waiting_replay, why))
        std::fprintf(stderr, "the replay of the new high score could not be kept in %s/: %s\n",
                     REPLAY_DIRECTORY, why.c_str());
    return lock;
}

void end_replay_save(ReplayLock& lock, const ScoreTable& table) {
    if (lock.fd < 0) return;
    prune_replays(lock, table);
    unlock_replays(lock);
}

void prune_replays(const ReplayLock& lock, const ScoreTable& table) {
    if (lock.fd < 0) return;
    remove_dead_temporaries();
    std::vector<Kept> kept;
    std::vector<std::string> spoilt;
    if (list_row_replays(kept, &spoilt) != LISTED) return;
    std::vector<RowKey> rows;
    for (int mode = 0; mode < 3; ++mode)
        for (const HiScore& row : table[mode]) rows.push_back(key_of(mode, row));
    // Oldest first, each claims a row alike that is not claimed yet.
    std::vector<bool> claimed(rows.size(), false);
    for (const Kept& k : kept) {
        bool has_row = false;
        for (size_t i = 0; i < rows.size() && !has_row; ++i)
            if (!claimed[i] && rows[i] == k.key) claimed[i] = has_row = true;
        if (!has_row) remove_ours(k.name);
    }
    for (const std::string& name : spoilt) remove_ours(name);
    sync_directory();
}

std::string best_replay_path(const ScoreTable& table, int mode) {
    std::vector<Kept> kept;
    if (list_row_replays(kept, nullptr) != LISTED) return "";
    const Kept* best = best_of(kept, table, mode);
    return best ? in_directory(best->name) : "";
}

bool best_replay_kept(const ScoreTable& table, int mode) {
    struct stat st;
    if (stat(REPLAY_DIRECTORY, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    if (!seen.valid || st.st_ino != seen.inode || st.st_mtim.tv_sec != seen.changed.tv_sec ||
        st.st_mtim.tv_nsec != seen.changed.tv_nsec) {
        seen.valid = list_row_replays(seen.kept, nullptr) == LISTED;
        seen.inode = st.st_ino;
        seen.changed = st.st_mtim;
    }
    return seen.valid && best_of(seen.kept, table, mode) != nullptr;
}
