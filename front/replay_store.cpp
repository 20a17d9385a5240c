// The kept replays; see front/replay_store.h.
#include "front/replay_store.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <time.h>
#include <unistd.h>

namespace {

constexpr const char* LOCK_NAME = ".lock";
constexpr const char* TEMP_PREFIX = ".saving-";
constexpr const char* ROW_PREFIX = "row-";
constexpr size_t TEMP_RANDOM = 6;
// A save's own wait for the lock: another game holds it for milliseconds,
// and only while it holds the table's lock too, or while it starts.
constexpr long SAVE_WAIT_MS = 1000;

bool waiting = false;
Replay waiting_replay;
std::string notice;
std::vector<std::string> not_playing; // names in the directory

std::string in_directory(const std::string& name) {
    return std::string(REPLAY_DIRECTORY) + "/" + name;
}

std::string reason(const char* what, const FileStatus& s) {
    return std::string(what) + ": " + file_status_text(s);
}

bool starts_with(const std::string& s, const char* prefix) {
    return s.compare(0, std::strlen(prefix), prefix) == 0;
}

bool ends_with(const std::string& s, const char* suffix) {
    const size_t n = std::strlen(suffix);
    // The length test comes first because size() - n would wrap around for a name shorter than the
    // suffix.
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// The title's words for why a replay was not kept.
const char* notice_for(const FileStatus& s) {
    switch (s.error) {
    case FILE_NO_ROOM: return "REPLAY NOT KEPT: DISK FULL";
    case FILE_NO_PERMISSION: return "REPLAY NOT KEPT: NO PERMISSION";
    case FILE_READ_ONLY: return "REPLAY NOT KEPT: READ-ONLY DISK";
    case FILE_LINK_REFUSED: return "REPLAY NOT KEPT: LINK NOT OURS";
    default: return "REPLAY NOT KEPT: WRITE ERROR";
    }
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
    // The rest of the array stays zero: the bytes A, B, 0, x become A, B, 0, 0. Four letters fill
    // it with no zero at the end, so it is not a C string.
    for (int i = 0; i < 4 && bytes[i] != 0; ++i) out[i] = bytes[i];
    return out;
}

RowKey key_of(int mode, const HiScore& row) {
    return {mode, row.score, row.level, initials_of(row.initials)};
}

// Has to build the same key as the overload for table rows, field by field, or a replay would lose
// its row and be pruned.
RowKey key_of(const Replay& r) {
    return {r.setup.mode, r.end.score, r.setup.start_level, initials_of(r.initials.data())};
}

struct Kept {
    std::string name; // in the directory
    RowKey key;
};

// The directory "replays" leads to, by the rule for links; `why` is empty
// when it is simply not there.
bool open_directory(bool make, ReplayLock& lock, FileStatus& status, std::string& why) {
    why.clear();
    FilePlace name;
    status = file_find(REPLAY_DIRECTORY, name);
    if (status.error == FILE_LINK_REFUSED) {
        why = "it is a symbolic link another user made, and is not followed";
    } else if (!status.ok()) {
        why = reason("cannot look at it", status);
    } else {
        status = file_open_directory(name, make, lock.directory);
        if (status.error == FILE_NOT_FOUND && !make)
            ;
        else if (!status.ok())
            why = reason(make ? "cannot make the directory" : "cannot open it", status);
    }
    file_release(name);
    if (!status.ok()) return false;
    FileInfo info;
    lock.players = file_look_directory(lock.directory, info).ok() && info.owner == OWNED_BY_PLAYER;
    return true;
}

enum Read { READ_DONE, READ_NONE, READ_TOO_LARGE };

// A regular file of the directory, its size looked at before a byte is read.
Read read_in(const FilePlace& dir, const std::string& name, std::vector<uint8_t>& bytes) {
    bytes.clear();
    FilePlace p = file_beside(dir, name);
    FileHandle h;
    FileInfo info;
    Read result = READ_NONE;
    if (file_open(p, OPEN_READ, h).ok() && file_look(h, info).ok()) {
        if (info.size > (long long)REPLAY_MAX_BYTES) {
            result = READ_TOO_LARGE;
        } else {
            bytes.resize(size_t(info.size) + 1);
            size_t got = 0;
            if (file_read(h, 0, bytes.data(), bytes.size(), got).ok()) {
                bytes.resize(got);
                result = got > REPLAY_MAX_BYTES ? READ_TOO_LARGE : READ_DONE;
            }
        }
    }
    file_close(h);
    file_release(p);
    return result;
}

// The row replays there are, oldest first (their names begin with when they
// were made); damaged ones of ours go to `damaged` with what is wrong, and
// those of another version are left for the build that plays them.
struct Damaged {
    std::string name, why;
};
bool list_row_replays(const FilePlace& dir, std::vector<Kept>& kept,
                      std::vector<Damaged>* damaged) {
    kept.clear();
    std::vector<std::string> names;
    if (!file_list(dir, names).ok()) return false;
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        if (!starts_with(name, ROW_PREFIX) || !ends_with(name, REPLAY_SUFFIX)) continue;
        std::vector<uint8_t> bytes;
        const Read read = read_in(dir, name, bytes);
        if (read == READ_NONE) continue; // not ours to judge
        Replay r;
        std::string why;
        if (read == READ_TOO_LARGE) {
            if (damaged) damaged->push_back({name, "it is larger than any replay"});
        } else if (decode_replay(bytes.data(), bytes.size(), r, why)) {
            kept.push_back({name, key_of(r)});
        } else if (!replay_of_another_version(bytes.data(), bytes.size()) && damaged) {
            damaged->push_back({name, why});
        }
    }
    return true;
}

enum Written { WRITTEN, WRITTEN_NOT_FLUSHED, NOT_WRITTEN };

// A whole new file beside the old, on the disk before it takes its name.
// The temporary file is locked while it is written, so that a game tidying
// the directory leaves it be.
Written write_replay(const ReplayLock& lock, const std::string& name, const Replay& replay,
                     FileStatus& s, std::string& why) {
    const std::vector<uint8_t> bytes = encode_replay(replay);
    FileHandle h;
    std::string temp;
    s = file_make_temporary(lock.directory, TEMP_PREFIX, h, temp);
    if (!s.ok()) {
        why = reason("cannot make a file there", s);
        return NOT_WRITTEN;
    }
    file_try_lock(h);
    FilePlace temp_place = file_beside(lock.directory, temp);
    FilePlace target = file_beside(lock.directory, name);
    const char* failed = nullptr;
    if (!(s = file_write(h, 0, bytes.data(), bytes.size())).ok() || !(s = file_flush(h)).ok())
        failed = "cannot write";
    const FileStatus closed = file_close_checked(h);
    if (!failed && !closed.ok()) failed = "cannot write", s = closed;
    // Over another user's file only in the player's own directory.
    FileInfo old;
    if (!failed && !lock.players && file_look(target, old).ok() && old.kind != KIND_MISSING &&
        (old.kind != KIND_REGULAR || old.owner != OWNED_BY_PLAYER))
        failed = "another user's file has its name", s = {FILE_NO_PERMISSION, 0};
    if (!failed && !(s = file_replace(target, temp)).ok()) failed = "cannot give it its name";
    Written result = WRITTEN;
    if (failed) {
        file_remove(temp_place);
        why = reason(failed, s);
        result = NOT_WRITTEN;
    } else if (!(s = file_sync_directory(lock.directory)).ok()) {
        why = reason("its directory could not be flushed", s);
        result = WRITTEN_NOT_FLUSHED;
    }
    file_release(temp_place);
    file_release(target);
    return result;
}

// A name no other replay has: when it was made, to the nanosecond, and by
// which process.
std::string new_row_name() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    char name[64];
    // One second and 5 ns after the epoch would give 1000000005, written as 000000003b9aca05.
    std::snprintf(name, sizeof name, "%s%016llx-%ld%s", ROW_PREFIX,
                  (unsigned long long)now.tv_sec * 1000000000ull + (unsigned long long)now.tv_nsec,
                  long(getpid()), REPLAY_SUFFIX);
    return name;
}

// Removes a name of the directory if it is a regular file of the player's,
// and the directory the player's own.
void remove_ours(const ReplayLock& lock, const std::string& name) {
    if (!lock.players) return;
    FilePlace p = file_beside(lock.directory, name);
    file_remove(p);
    file_release(p);
}

// Every writer but one still writing holds its temporary file locked: the
// others are the leavings of saves that were killed.
void remove_dead_temporaries(const ReplayLock& lock) {
    if (!lock.held() || !lock.players) return;
    std::vector<std::string> names;
    if (!file_list(lock.directory, names).ok()) return;
    for (const std::string& name : names) {
        if (!starts_with(name, TEMP_PREFIX) ||
            name.size() != std::strlen(TEMP_PREFIX) + TEMP_RANDOM)
            continue;
        FilePlace p = file_beside(lock.directory, name);
        FileHandle h;
        if (file_open(p, OPEN_READ, h).ok() && file_try_lock(h).ok()) file_remove(p);
        file_close(h);
        file_release(p);
    }
}

// A damaged replay of ours goes aside under a name no listing takes, said
// once, when it is moved.
void move_aside(const ReplayLock& lock, const Damaged& d) {
    if (!lock.players) return;
    FilePlace from = file_beside(lock.directory, d.name);
    FileInfo info;
    if (file_look(from, info).ok() && info.kind == KIND_REGULAR && info.owner == OWNED_BY_PLAYER) {
        FilePlace to = file_beside(lock.directory, d.name + DAMAGED_SUFFIX);
        if (file_replace(to, d.name).ok()) {
            std::fprintf(stderr, "%s: %s; moved aside as %s\n", file_printable(from.shown).c_str(),
                         d.why.c_str(), file_printable(to.shown).c_str());
            notice = "A DAMAGED REPLAY WAS MOVED ASIDE";
        }
        file_release(to);
    }
    file_release(from);
}

const Kept* best_of(const std::vector<Kept>& kept, const ScoreTable& table, int mode) {
    if (mode < 0 || mode >= 3) return nullptr;
    for (const HiScore& row : table[mode]) {
        const RowKey key = key_of(mode, row);
        for (const Kept& k : kept)
            if (k.key == key)
                return std::count(not_playing.begin(), not_playing.end(), k.name) ? nullptr : &k;
    }
    return nullptr;
}

// What best_replay_kept saw, and when the directory last changed then.
struct Seen {
    bool valid = false;
    FileInfo directory;
    std::vector<Kept> kept;
};
Seen seen;

} // namespace

ReplayLock lock_replays(bool make, long wait_ms, std::string& why, FileWait wait) {
    ReplayLock lock;
    FileStatus s;
    if (!open_directory(make, lock, s, why)) return lock;
    FilePlace place = file_beside(lock.directory, LOCK_NAME);
    for (int tries = 0; tries < 2 && !lock.lock.open(); ++tries) {
        s = file_open(place, OPEN_READ_WRITE, lock.lock);
        if (s.error == FILE_NOT_FOUND) s = file_open(place, OPEN_CREATE_NEW, lock.lock);
    }
    file_release(place);
    if (!s.ok()) {
        why = reason("cannot open its lock", s);
        return lock;
    }
    s = wait_ms > 0 ? file_lock(lock.lock, wait_ms, wait) : file_try_lock(lock.lock);
    if (s.error == FILE_BUSY) {
        why = "another game holds its lock";
        file_close(lock.lock);
    } else if (s.error == FILE_NO_LOCKS) {
        // A file system without locks: saved unlocked, as the table is.
    } else if (!s.ok()) {
        why = reason("cannot lock it", s);
        file_close(lock.lock);
    }
    return lock;
}

void unlock_replays(ReplayLock& lock) {
    file_close(lock.lock); // the lock goes with it
    file_release(lock.directory);
}

bool keep_last_replay(const Replay& replay, std::string& why) {
    // Never waited for: a game stopped with the lock must not stop this
    // one's game over. Without the lock nothing is tidied.
    ReplayLock lock = lock_replays(true, 0, why);
    if (!lock.directory.directory.open()) {
        if (why.empty()) why = "no directory";
        set_replay_notice("REPLAY NOT KEPT: NO DIRECTORY");
        return false;
    }
    remove_dead_temporaries(lock);
    Replay last = replay;
    last.initials = {};
    FileStatus s;
    const Written w = write_replay(lock, LAST_REPLAY_NAME, last, s, why);
    unlock_replays(lock);
    if (w == NOT_WRITTEN) set_replay_notice(notice_for(s));
    if (w == WRITTEN_NOT_FLUSHED) set_replay_notice("REPLAY KEPT, BUT THE DISK HAD AN ERROR");
    return w != NOT_WRITTEN;
}

// There is room for one replay; a second call before the save replaces the first.
void replay_waits_for_row(const Replay& replay) {
    waiting_replay = replay;
    waiting = true;
}

ReplayLock begin_replay_save(const ScoreTable& table, int row_mode, int row_index, FileWait wait) {
    std::string why;
    ReplayLock lock = lock_replays(waiting, SAVE_WAIT_MS, why, wait);
    const bool had = waiting;
    waiting = false;
    if (!lock.held()) {
        if (!why.empty() && had) {
            std::fprintf(stderr, "the replay of the new high score could not be kept in %s/: %s\n",
                         file_printable(lock.directory.shown.empty() ? REPLAY_DIRECTORY
                                                                     : lock.directory.shown)
                             .c_str(),
                         why.c_str());
            set_replay_notice("REPLAY NOT KEPT: ANOTHER GAME HAS IT");
        }
        return lock;
    }
    remove_dead_temporaries(lock);
    if (!had) return lock;
    const int mode = waiting_replay.setup.mode;
    // The row the save placed, if it still stands and is this game's.
    if (mode != row_mode || row_index < 0 || row_index >= HISCORE_ROWS) return lock;
    const HiScore* row = &table[mode][row_index];
    if (row->score != waiting_replay.end.score || row->level != waiting_replay.setup.start_level)
        return lock;
    std::memcpy(waiting_replay.initials.data(), row->initials, 4);
    waiting_replay.initials = initials_of(waiting_replay.initials.data());
    FileStatus s;
    const Written w = write_replay(lock, new_row_name(), waiting_replay, s, why);
    if (w != WRITTEN) {
        std::fprintf(stderr, "the replay of the new high score %s in %s/: %s\n",
                     w == NOT_WRITTEN ? "could not be kept" : "was kept, but may not last,",
                     file_printable(lock.directory.shown).c_str(), why.c_str());
        set_replay_notice(w == NOT_WRITTEN ? notice_for(s)
                                           : "REPLAY KEPT, BUT THE DISK HAD AN ERROR");
    }
    return lock;
}

void end_replay_save(ReplayLock& lock, const ScoreTable& table) {
    prune_replays(lock, table);
    unlock_replays(lock);
}

void prune_replays(ReplayLock& lock, const ScoreTable& table) {
    if (!lock.held()) return;
    remove_dead_temporaries(lock);
    std::vector<Kept> kept;
    std::vector<Damaged> damaged;
    if (!list_row_replays(lock.directory, kept, &damaged)) return;
    std::vector<RowKey> rows;
    for (int mode = 0; mode < 3; ++mode)
        for (const HiScore& row : table[mode]) rows.push_back(key_of(mode, row));
    // Oldest first, each claims a row alike that is not claimed yet.
    std::vector<bool> claimed(rows.size(), false);
    for (const Kept& k : kept) {
        bool has_row = false;
        for (size_t i = 0; i < rows.size() && !has_row; ++i)
            if (!claimed[i] && rows[i] == k.key) claimed[i] = has_row = true;
        if (!has_row) remove_ours(lock, k.name);
    }
    for (const Damaged& d : damaged) move_aside(lock, d);
    if (lock.players) file_sync_directory(lock.directory);
}

std::string best_replay_path(const ScoreTable& table, int mode) {
    ReplayLock dir;
    FileStatus s;
    std::string why;
    std::string path;
    std::vector<Kept> kept;
    if (open_directory(false, dir, s, why) && list_row_replays(dir.directory, kept, nullptr))
        if (const Kept* best = best_of(kept, table, mode)) path = in_directory(best->name);
    unlock_replays(dir);
    return path;
}

bool best_replay_kept(const ScoreTable& table, int mode) {
    ReplayLock dir;
    FileStatus s;
    std::string why;
    FileInfo now;
    if (!open_directory(false, dir, s, why) || !file_look_directory(dir.directory, now).ok()) {
        unlock_replays(dir);
        return false;
    }
    if (!seen.valid || !same_file(now, seen.directory) ||
        now.changed_ns != seen.directory.changed_ns) {
        seen.valid = list_row_replays(dir.directory, seen.kept, nullptr);
        seen.directory = now;
    }
    unlock_replays(dir);
    return seen.valid && best_of(seen.kept, table, mode) != nullptr;
}

void replay_does_not_play(const std::string& path) {
    const size_t slash = path.rfind('/');
    not_playing.push_back(slash == std::string::npos ? path : path.substr(slash + 1));
}

const char* replay_notice() { return notice.c_str(); }
void set_replay_notice(const char* line) { notice = line; }
