#include "front/score_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

// "osscores.saving-" and six characters of mkstemp's: a player's own file
// is unlikely to be called so, and one that is not ours is left alone.
constexpr const char* TEMP_MARK = ".saving-";
constexpr size_t TEMP_RANDOM = 6;
constexpr int MAX_LINKS = 40; // as the kernel follows in one path
constexpr mode_t NEW_FILE_MODE = S_IRUSR | S_IWUSR;
// No temporary file of ours is bigger than a whole table.
constexpr off_t LARGEST_TEMP = 180;
// Nothing of a file beyond a table is ever read.
constexpr size_t TABLE_BYTES = 180;
// Another game's save takes milliseconds; one that holds the lock for
// longer is stopped or stuck, and this game goes on without saving.
constexpr long LOCK_WAIT_MS = 5000;
constexpr long LOCK_POLL_MS = 10;
// The file can be replaced between its opening and its lock, by the save
// this one waited for: each time the new one is locked in turn.
constexpr int LOCK_TRIES = 100;

std::string directory_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string from_root(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    char* cwd = getcwd(nullptr, 0);
    if (!cwd) return path;
    std::string whole = cwd;
    std::free(cwd);
    if (path == ".") return whole;
    return (whole == "/" ? "" : whole) + "/" +
           (path.compare(0, 2, "./") == 0 ? path.substr(2) : path);
}

std::string reason(const char* what, int error) {
    return std::string(what) + ": " + std::strerror(error);
}

// The file a name stands for once its symbolic links are followed (a
// relative link is relative to its own directory). It may not exist yet.
bool follow_links(const std::string& name, std::string& path, std::string& why) {
    path = name;
    for (int links = 0; links <= MAX_LINKS; ++links) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) {
            if (errno == ENOENT) return true;
            why = reason("cannot look at it", errno);
            return false;
        }
        if (!S_ISLNK(st.st_mode)) return true;
        char target[4096];
        const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
        if (n < 0) {
            why = reason("cannot read its link", errno);
            return false;
        }
        target[n] = '\0';
        path = target[0] == '/' ? std::string(target) : directory_of(path) + "/" + target;
    }
    why = "too many symbolic links";
    return false;
}

// A short write is no error of its own: the next call says what is wrong
// (ENOSPC, EIO).
bool write_all(int fd, const unsigned char* from, size_t size, off_t at) {
    size_t put = 0;
    while (put < size) {
        const ssize_t n = pwrite(fd, from + put, size - put, at + off_t(put));
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = ENOSPC;
        if (n <= 0) return false;
        put += size_t(n);
    }
    return true;
}

// Up to `most` bytes from the start; false on a read error.
bool read_start(int fd, std::vector<unsigned char>& bytes, size_t most) {
    bytes.assign(most, 0);
    size_t got = 0;
    while (got < most) {
        const ssize_t n = pread(fd, bytes.data() + got, most - got, off_t(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        got += size_t(n);
    }
    bytes.resize(got);
    return true;
}

// The rename has to reach the disk too, or a crash can bring the old file back.
void sync_directory(const std::string& dir) {
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

void remove_leftovers_at(const std::string& path) {
    const std::string dir = directory_of(path);
    const std::string prefix = base_of(score_temp_prefix(path));
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name.size() != prefix.size() + TEMP_RANDOM || name.compare(0, prefix.size(), prefix))
            continue;
        const std::string full = dir + "/" + name;
        const int fd = open(full.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st, again;
        // A save still running holds a lock on its file.
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
            st.st_size <= LARGEST_TEMP && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            lstat(full.c_str(), &again) == 0 && again.st_ino == st.st_ino &&
            again.st_dev == st.st_dev)
            unlink(full.c_str());
        close(fd);
    }
    closedir(d);
}

bool may(const std::string& path, int how) {
    return faccessat(AT_FDCWD, path.c_str(), how, AT_EACCESS) == 0;
}

bool no_room(int error) { return error == ENOSPC || error == EDQUOT; }

void fail(ScoreSave& save, ScoreTrouble trouble, int error, std::string& why, std::string said) {
    save.trouble = trouble;
    save.error = error;
    why = std::move(said);
}

void sleep_ms(long ms) {
    timespec ts{ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&ts, nullptr);
}

enum Lock { LOCKED, LOCK_BUSY, LOCK_NONE };

// Waits a while for the lock. A file system without locks (some network
// ones refuse them) is saved unlocked, as before there were locks.
Lock lock_file(int fd) {
    for (long waited = 0;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) return LOCKED;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return LOCK_NONE;
        if (waited >= LOCK_WAIT_MS) return LOCK_BUSY;
        sleep_ms(LOCK_POLL_MS);
        waited += LOCK_POLL_MS;
    }
}

bool same_file(int fd, const std::string& path) {
    struct stat held, now;
    return fstat(fd, &held) == 0 && lstat(path.c_str(), &now) == 0 && held.st_ino == now.st_ino &&
           held.st_dev == now.st_dev;
}

// Opens the file to lock it, or makes an empty one when there is none.
enum Opened { OPENED, MADE, MADE_MEANWHILE, CANNOT_OPEN, CANNOT_MAKE };
Opened open_for_lock(const std::string& path, int& fd) {
    const int how = may(path, W_OK) ? O_RDWR : O_RDONLY; // some locks need a writer
    fd = open(path.c_str(), how | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) return OPENED;
    if (errno != ENOENT) return CANNOT_OPEN;
    fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, NEW_FILE_MODE);
    if (fd >= 0) return MADE;
    return errno == EEXIST ? MADE_MEANWHILE : CANNOT_MAKE;
}

enum Replaced { REPLACED, NOT_REPLACED, NO_ROOM };

// A whole new file beside the old one, renamed over it. A full disk is
// told apart: then the old file can still be written over in place.
Replaced replace(const ScoreSave& save, const unsigned char* bytes, size_t size, mode_t mode,
                 const struct stat& old, int& error, std::string& why) {
    const std::string& path = save.path;
    std::string temp = score_temp_prefix(path) + std::string(TEMP_RANDOM, 'X');
    const int fd = mkostemp(&temp[0], O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        why = reason("cannot make a file beside it", error);
        return no_room(error) ? NO_ROOM : NOT_REPLACED;
    }
    flock(fd, LOCK_EX); // tells a cleaner in another game that this save is alive
    const char* failed = nullptr;
    error = 0;
    if (!write_all(fd, bytes, size, 0))
        failed = "cannot write", error = errno;
    else if (fchmod(fd, mode) != 0)
        failed = "cannot set its permissions", error = errno;
    // Keep the group of a shared file, where the player may.
    if (!failed && old.st_gid != getegid()) (void)!fchown(fd, uid_t(-1), old.st_gid);
    if (!failed && fsync(fd) != 0) failed = "cannot write", error = errno;
    if (close(fd) != 0 && !failed) failed = "cannot write", error = errno;
    if (!failed && rename(temp.c_str(), path.c_str()) != 0)
        failed = "cannot replace it", error = errno;
    if (failed) {
        unlink(temp.c_str());
        why = reason(failed, error);
        return no_room(error) ? NO_ROOM : NOT_REPLACED;
    }
    sync_directory(directory_of(path));
    return REPLACED;
}

// Which of the two tables the file holds now, by what a reader sees: a
// table's worth from the start.
ScoreSaveEnd what_it_holds(const ScoreSave& save, int fd, const unsigned char* bytes, size_t size) {
    std::vector<unsigned char> now;
    if (!read_start(fd, now, TABLE_BYTES)) return SAVE_DAMAGED;
    if (now == save.held) return SAVE_KEPT_OLD;
    if (now.size() == size && std::equal(now.begin(), now.end(), bytes)) return SAVE_NOT_FLUSHED;
    return SAVE_DAMAGED;
}

// The old file itself, written over: all a shared directory or a full disk
// allows. A write that fails part-way puts the old bytes back, so the file
// holds one table or the other; what it holds then is read back, not guessed.
ScoreSaveEnd write_in_place(ScoreSave& save, const unsigned char* bytes, size_t size,
                            std::string& why) {
    const int fd = open(save.path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        fail(save, SCORE_FAILED, errno, why, reason("cannot open it", errno));
        return SAVE_KEPT_OLD;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        fail(save, SCORE_NOT_REGULAR, 0, why, "it is not a regular file");
        return SAVE_KEPT_OLD;
    }
    if (!write_all(fd, bytes, size, 0)) {
        const int error = errno;
        fail(save, SCORE_FAILED, error, why, reason("cannot write", error));
        const off_t old_size = off_t(save.held_size);
        if (write_all(fd, save.held.data(), save.held.size(), 0) &&
            (old_size >= off_t(size) || ftruncate(fd, old_size) == 0))
            fsync(fd);
        const ScoreSaveEnd end = what_it_holds(save, fd, bytes, size);
        close(fd);
        return end;
    }
    // Only a table's worth is ever read: bytes left beyond it by a cut that
    // failed do not change what the file holds.
    if (st.st_size > off_t(size)) (void)!ftruncate(fd, off_t(size));
    ScoreSaveEnd end = SAVE_DONE;
    if (fsync(fd) != 0) {
        fail(save, SCORE_FAILED, errno, why, reason("the disk reported an error", errno));
        end = SAVE_NOT_FLUSHED;
    }
    if (close(fd) != 0 && end == SAVE_DONE) {
        fail(save, SCORE_FAILED, errno, why, reason("the disk reported an error", errno));
        end = SAVE_NOT_FLUSHED;
    }
    return end;
}

} // namespace

std::string score_temp_prefix(const std::string& path) { return path + TEMP_MARK; }

std::string score_file_shown_path(const char* name) {
    std::string path, why;
    if (!follow_links(name, path, why)) path = name;
    return from_root(path);
}

void remove_score_leftovers(const char* name) {
    std::string path, why;
    if (follow_links(name, path, why)) remove_leftovers_at(path);
}

bool start_score_save(const char* name, ScoreSave& save, std::string& why) {
    save = ScoreSave{};
    if (!follow_links(name, save.path, why)) {
        save.shown_path = from_root(name);
        save.trouble = SCORE_FAILED;
        save.error = errno;
        return false;
    }
    save.shown_path = from_root(save.path);
    remove_leftovers_at(save.path);

    int fd = -1;
    for (int tries = 0; fd < 0; ++tries) {
        if (tries == LOCK_TRIES) {
            fail(save, SCORE_LOCKED, EWOULDBLOCK, why, "other games keep replacing it");
            return false;
        }
        const Opened opened = open_for_lock(save.path, fd);
        const int error = errno;
        switch (opened) {
        case OPENED: save.made_for_lock = false; break;
        case MADE: save.made_for_lock = true; break;
        case MADE_MEANWHILE: continue;
        case CANNOT_MAKE:
            fail(save, SCORE_FAILED, error, why,
                 reason(("cannot create it in " + from_root(directory_of(save.path))).c_str(),
                        error));
            return false;
        case CANNOT_OPEN:
            if (error == ELOOP)
                fail(save, SCORE_FAILED, error, why, "it became a symbolic link");
            else
                fail(save, SCORE_UNREADABLE, error, why, reason("cannot read it", error));
            return false;
        }
        struct stat st;
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            close(fd);
            fail(save, SCORE_NOT_REGULAR, 0, why, "it is not a regular file");
            return false;
        }
        const Lock lock = lock_file(fd);
        if (lock == LOCK_BUSY) {
            close(fd);
            fail(save, SCORE_LOCKED, EWOULDBLOCK, why, "another game has kept it locked");
            return false;
        }
        // The save waited for may have replaced it: lock the new one instead.
        if (!same_file(fd, save.path)) {
            close(fd);
            fd = -1;
        }
    }
    save.lock_fd = fd;
    struct stat st;
    if (fstat(fd, &st) != 0 || !read_start(fd, save.held, TABLE_BYTES)) {
        fail(save, SCORE_UNREADABLE, errno, why, reason("cannot read it", errno));
        return false;
    }
    save.held_size = st.st_size;
    return true;
}

ScoreSaveEnd commit_score_save(ScoreSave& save, const unsigned char* bytes, size_t size,
                               bool& in_place, std::string& why) {
    in_place = false;
    struct stat st;
    if (lstat(save.path.c_str(), &st) != 0) {
        fail(save, SCORE_FAILED, errno, why, reason("cannot look at it", errno));
        return SAVE_KEPT_OLD;
    }
    if (!S_ISREG(st.st_mode)) {
        fail(save, SCORE_NOT_REGULAR, 0, why, "it is not a regular file");
        return SAVE_KEPT_OLD;
    }
    if (!may(save.path, W_OK)) {
        fail(save, SCORE_FAILED, EACCES, why, reason("the player may not write it", EACCES));
        return SAVE_KEPT_OLD;
    }
    // Only the player's own file, with no other names, is replaced whole:
    // a rename would give someone else's file to the player, and part a
    // hard link from its other names.
    const bool dir_writable = may(directory_of(save.path), W_OK | X_OK);
    if (dir_writable && st.st_uid == geteuid() && st.st_nlink == 1) {
        const mode_t mode = save.made_for_lock ? NEW_FILE_MODE : st.st_mode & 07777;
        int error = 0;
        switch (replace(save, bytes, size, mode, st, error, why)) {
        case REPLACED: return SAVE_DONE;
        case NOT_REPLACED: save.trouble = SCORE_FAILED, save.error = error; return SAVE_KEPT_OLD;
        case NO_ROOM: break; // the old file's own blocks still take a table
        }
    }
    in_place = true;
    return write_in_place(save, bytes, size, why);
}

void finish_score_save(ScoreSave& save) {
    if (save.lock_fd < 0) return;
    // Still empty and still ours: nothing was saved into it.
    struct stat st;
    if (save.made_for_lock && fstat(save.lock_fd, &st) == 0 && st.st_size == 0 &&
        same_file(save.lock_fd, save.path))
        unlink(save.path.c_str());
    close(save.lock_fd); // lets the lock go
    save.lock_fd = -1;
}

bool write_score_file(const char* name, const unsigned char* bytes, size_t size, std::string& why) {
    ScoreSave save;
    bool in_place = false;
    const bool saved = start_score_save(name, save, why) &&
                       commit_score_save(save, bytes, size, in_place, why) == SAVE_DONE;
    finish_score_save(save);
    return saved;
}
