// The file operations of platform/files.h on a POSIX system: every name is
// taken relative to a directory descriptor and opened with O_NOFOLLOW, and
// every call the kernel may interrupt is made again.
#include "platform/files.h"
#include "platform/files_common.h"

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

constexpr int MAX_LINKS = 40; // as the kernel follows in one path

// Sorts an errno into the game's errors and keeps the number for file_status_text. ELOOP is what
// an O_NOFOLLOW open answers for a link, hence FILE_NOT_PLAIN.
FileStatus status_of(int error) {
    FileStatus s;
    s.system = error;
    switch (error) {
    case 0: s.error = FILE_OK; break;
    case ENOENT: s.error = FILE_NOT_FOUND; break;
    case EACCES:
    case EPERM: s.error = FILE_NO_PERMISSION; break;
    case EROFS: s.error = FILE_READ_ONLY; break;
    case ENOSPC:
    case EDQUOT: s.error = FILE_NO_ROOM; break;
    case EISDIR: s.error = FILE_IS_DIRECTORY; break;
    case ELOOP:
    case ENXIO:
    case ENODEV: s.error = FILE_NOT_PLAIN; break;
    case EEXIST: s.error = FILE_EXISTS; break;
    case EWOULDBLOCK: s.error = FILE_BUSY; break;
    case EFBIG: s.error = FILE_TOO_BIG; break;
    default: s.error = FILE_IO; break;
    }
    return s;
}

FileStatus last_error() { return status_of(errno); }

// For errors found by a check rather than by a failed call. With `system` left at 0,
// file_status_text uses the game's own words.
FileStatus error(FileError e, int system = 0) {
    FileStatus s;
    s.error = e;
    s.system = system;
    return s;
}

// Shared by the whole process: set by file_skip_flushes, read by file_flush and
// file_sync_directory, which then answer success without touching the disk.
bool flushes_skipped = false;

int fd_of(const FileHandle& h) { return int(h.value); }
// A place with no directory open means the current directory, which AT_FDCWD stands for in the *at
// calls.
int dir_of(const FilePlace& p) { return p.directory.open() ? int(p.directory.value) : AT_FDCWD; }

FileInfo info_of(const struct stat& st) {
    FileInfo info;
    if (S_ISREG(st.st_mode))
        info.kind = KIND_REGULAR;
    else if (S_ISDIR(st.st_mode))
        info.kind = KIND_DIRECTORY;
    else if (S_ISLNK(st.st_mode))
        info.kind = KIND_LINK;
    else
        info.kind = KIND_OTHER;
    // The player is compared first, so a game run by root sees root's files as the player's own.
    info.owner = st.st_uid == geteuid() ? OWNED_BY_PLAYER
                 : st.st_uid == 0       ? OWNED_BY_ROOT
                                        : OWNED_BY_OTHER;
    info.size = st.st_size;
    info.names = unsigned(st.st_nlink);
    info.group_writable = (st.st_mode & S_IWGRP) != 0;
    info.world_writable = (st.st_mode & S_IWOTH) != 0;
    info.player_in_group = st.st_gid == getegid();
    // The effective group is compared by itself because getgroups need not list it; the
    // supplementary groups are searched only when it does not match.
    if (!info.player_in_group) {
        gid_t groups[256];
        const int n = getgroups(256, groups);
        for (int i = 0; i < n; ++i)
            if (groups[i] == st.st_gid) info.player_in_group = true;
    }
    info.device = uint64_t(st.st_dev);
    info.file = uint64_t(st.st_ino);
    info.changed_ns = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    // Drops the file type and keeps the permission bits with set-uid, set-gid and sticky, in the
    // form fchmod takes.
    info.permissions = unsigned(st.st_mode & 07777);
    info.group = uint64_t(st.st_gid);
    return info;
}

// openat made again while a signal interrupts it. O_CLOEXEC keeps the descriptor out of programs
// the game starts. On failure it returns -1 and errno is still the open's, which the callers read.
int open_again(int dir, const char* name, int flags, mode_t mode = 0) {
    for (;;) {
        const int fd = openat(dir, name, flags | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EINTR) return fd;
    }
}

std::string current_directory() {
    // With a null buffer getcwd allocates one of the right length, which has to be freed here.
    char* cwd = getcwd(nullptr, 0);
    if (!cwd) return ".";
    std::string whole = cwd;
    std::free(cwd);
    return whole;
}

// Joins paths for messages only; files are reached through descriptors. An absolute name replaces
// the directory, and a leading "./" is dropped: "/home" and "./a" give "/home/a". The root is
// taken as empty so that "/" and "a" give "/a", not "//a". A ".." is left as it is.
std::string joined(const std::string& dir, const std::string& name) {
    if (name.empty() || name == ".") return dir;
    if (!name.empty() && name[0] == '/') return name;
    std::string rest = name;
    while (rest.compare(0, 2, "./") == 0) rest.erase(0, 2);
    return (dir == "/" ? "" : dir) + "/" + rest;
}

// "a/b/c" -> "a/b" and "c"; "c" -> "" and "c"; "/c" -> "/" and "c".
void split(std::string path, std::string& dir, std::string& base) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // Trailing slashes are gone by now, so "a/b/" parts into "a" and "b". A slash at 0 keeps "/"
    // as the directory, since an empty one would mean the current directory.
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        dir.clear();
        base = path;
    } else {
        dir = slash == 0 ? "/" : path.substr(0, slash);
        base = path.substr(slash + 1);
    }
}

} // namespace

long long file_clock_ms() {
    timespec ts{};
    // The monotonic clock does not jump when someone sets the time, which would otherwise cut or
    // stretch a wait for a lock.
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

void file_pause_ms(long ms) {
    // The nanoseconds must stay below one second, so 1500 ms becomes 1 s and 500000000 ns. A
    // signal may end the sleep early, and the lock loop then just tries sooner.
    timespec ts{ms / 1000, ms % 1000 * 1000000L};
    nanosleep(&ts, nullptr);
}

// The system's number comes first as the most exact, then the game's own words, and last the errno
// text that fits the error best.
std::string file_status_text(const FileStatus& status) {
    if (status.system) return std::strerror(status.system);
    if (const char* own = file_own_error_text(status.error)) return own;
    switch (status.error) {
    case FILE_NOT_FOUND: return std::strerror(ENOENT);
    case FILE_NO_PERMISSION: return std::strerror(EACCES);
    case FILE_READ_ONLY: return std::strerror(EROFS);
    case FILE_NO_ROOM: return std::strerror(ENOSPC);
    case FILE_IS_DIRECTORY: return std::strerror(EISDIR);
    case FILE_EXISTS: return std::strerror(EEXIST);
    case FILE_TOO_BIG: return std::strerror(EFBIG);
    default: return std::strerror(EIO);
    }
}

void file_close(FileHandle& handle) {
    if (handle.open()) close(fd_of(handle));
    // Marking the handle closed makes a second call harmless; otherwise it could close a
    // descriptor that had since been given to another file.
    handle.value = -1;
}

FileStatus file_close_checked(FileHandle& handle) {
    if (!handle.open()) return {};
    const int fd = fd_of(handle);
    handle.value = -1;
    // Not made again on EINTR: the descriptor is gone either way on Linux,
    // and a second close could close another thread's new one.
    if (close(fd) != 0 && errno != EINTR) return last_error();
    return {};
}

// Opens the directory of the path, then follows the last name link by link, replacing the held
// directory and name at each step. On success the place holds a directory the caller must release
// and a last name that was no link, or did not exist, when looked at.
FileStatus file_find(const char* path, FilePlace& place) {
    file_release(place);
    std::string dir, base;
    split(path, dir, base);
    const int fd = open_again(AT_FDCWD, dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY);
    const std::string cwd = current_directory();
    // Set before the open is checked, so that a failure still leaves a path to name in the
    // message.
    place.shown = joined(dir.empty() ? cwd : joined(cwd, dir), base);
    if (fd < 0) return last_error();
    place.directory.value = fd;
    place.name = base;
    std::string shown_dir = dir.empty() ? cwd : joined(cwd, dir);
    // Forty links are followed and a 41st ends in the error: the passes 0 to 39 follow, and the
    // pass numbered 40 must find something that is no link. This also ends links that lead round
    // in a circle.
    for (int links = 0; links <= MAX_LINKS; ++links) {
        struct stat st;
        if (fstatat(fd_of(place.directory), place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            // A missing name is success, as the file may be about to be made. For a link to
            // nothing the place is by now that of its target.
            if (errno == ENOENT) return {};
            return last_error();
        }
        if (!S_ISLNK(st.st_mode)) return {};
        // Only the player's own links, or root's, are followed: one that
        // another user planted would lead the player's writes elsewhere.
        if (st.st_uid != geteuid() && st.st_uid != 0) return error(FILE_LINK_REFUSED);
        // One byte more than the link's length, because readlinkat cuts a long target without an
        // error. A 12-byte target gets 13 bytes: 12 read means whole, 13 read may mean cut, and
        // the buffer doubles. A reported size of 0 starts from 256.
        std::string target(size_t(st.st_size > 0 ? st.st_size : 256) + 1, '\0');
        ssize_t n;
        for (;;) {
            n = readlinkat(fd_of(place.directory), place.name.c_str(), &target[0], target.size());
            if (n < 0) return last_error();
            if (size_t(n) < target.size()) break;
            target.resize(target.size() * 2); // grew meanwhile
        }
        target.resize(size_t(n));
        std::string tdir, tbase;
        split(target, tdir, tbase);
        // A target "../b/c" is looked up from the link's own directory, while a bare "c" stays in
        // the one already held. With an absolute target openat ignores the descriptor.
        if (!tdir.empty()) {
            const int next =
                open_again(fd_of(place.directory), tdir.c_str(), O_RDONLY | O_DIRECTORY);
            // The old directory is closed only after the new one is open, since the new one is
            // found relative to it. On failure the place still holds the old one.
            if (next < 0) return last_error();
            file_close(place.directory);
            place.directory.value = next;
            shown_dir = joined(shown_dir, tdir);
        }
        place.name = tbase;
        place.shown = joined(shown_dir, tbase);
    }
    return error(FILE_TOO_MANY_LINKS);
}

// `directory` is released first, so it must not be the same object as `place`. EEXIST from mkdirat
// is no error: whether the name really is a directory is settled by the open, which also refuses a
// link.
FileStatus file_open_directory(const FilePlace& place, bool make, FilePlace& directory) {
    file_release(directory);
    directory.shown = place.shown;
    if (make && mkdirat(dir_of(place), place.name.c_str(), 0777) != 0 && errno != EEXIST)
        return last_error();
    const int fd =
        open_again(dir_of(place), place.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    // Which of the two a link gives depends on the system. ENOTDIR is tested here because
    // status_of would make it a plain FILE_IO.
    if (fd < 0)
        return errno == ENOTDIR || errno == ELOOP ? error(FILE_NOT_PLAIN, errno) : last_error();
    directory.directory.value = fd;
    return {};
}

FilePlace file_beside(const FilePlace& place, const std::string& name) {
    FilePlace beside;
    // A descriptor of its own, so the two places are released separately and in either order.
    if (place.directory.open()) beside.directory.value = dup(fd_of(place.directory));
    beside.name = name;
    std::string dir, base;
    split(place.shown, dir, base);
    // An empty name marks a place made by file_open_directory, whose shown path is the directory
    // itself: "/s/r" gives "/s/r/x". Otherwise the last name is replaced: "/s/old" gives "/s/x".
    beside.shown = place.name.empty() ? joined(place.shown, name) : joined(dir, name);
    return beside;
}

// A missing name is success with KIND_MISSING, so callers must look at the kind and not only at
// the status.
FileStatus file_look(const FilePlace& place, FileInfo& info) {
    info = FileInfo{};
    struct stat st;
    if (fstatat(dir_of(place), place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return {};
        return last_error();
    }
    info = info_of(st);
    return {};
}

// Describes the file that was opened, even if its name has since been given to another.
FileStatus file_look(const FileHandle& handle, FileInfo& info) {
    info = FileInfo{};
    struct stat st;
    if (fstat(fd_of(handle), &st) != 0) return last_error();
    info = info_of(st);
    return {};
}

FileStatus file_look_directory(const FilePlace& place, FileInfo& info) {
    info = FileInfo{};
    struct stat st;
    if (fstat(dir_of(place), &st) != 0) return last_error();
    info = info_of(st);
    return {};
}

// Asked before an open, which answers for the effective ids: the game is
// never set-id, so the real ids faccessat checks without AT_EACCESS are
// the same. A link there is followed, but the open after never follows
// one. No flags: emscripten's faccessat takes none (a debug build asserts).
FileStatus file_may_write(const FilePlace& place) {
    if (faccessat(dir_of(place), place.name.c_str(), W_OK, 0) == 0) return {};
    return last_error();
}

FileStatus file_may_write_directory(const FilePlace& place) {
    // Making or removing a name needs the right to search the directory as well as to write it.
    if (faccessat(dir_of(place), ".", W_OK | X_OK, 0) == 0) return {};
    return last_error();
}

// O_NONBLOCK keeps the open from waiting for the other end of a FIFO, and O_NOCTTY keeps a
// terminal from becoming the game's own. The type is checked on the open descriptor, not the name,
// so nothing can be swapped in between the check and the use.
FileStatus file_open(const FilePlace& place, FileOpening how, FileHandle& handle) {
    file_close(handle);
    int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    flags |= how == OPEN_READ ? O_RDONLY : O_RDWR;
    if (how == OPEN_CREATE_NEW) flags |= O_CREAT | O_EXCL;
    const int fd = open_again(dir_of(place), place.name.c_str(), flags, S_IRUSR | S_IWUSR);
    if (fd < 0) return last_error();
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const bool directory = S_ISDIR(st.st_mode);
        close(fd);
        return error(directory ? FILE_IS_DIRECTORY : FILE_NOT_PLAIN);
    }
    handle.value = fd;
    return {};
}

// flock ties the lock to this opening of the file, so a second open of the same file conflicts
// even within one process. Only a lock held elsewhere is FILE_BUSY, which file_lock tries again;
// other errors end its wait at once.
FileStatus file_try_lock(const FileHandle& handle) {
    for (;;) {
        if (flock(fd_of(handle), LOCK_EX | LOCK_NB) == 0) return {};
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) return error(FILE_BUSY, EWOULDBLOCK);
        return error(FILE_NO_LOCKS, errno);
    }
}

FileStatus file_read(const FileHandle& handle, long long at, unsigned char* into, size_t size,
                     size_t& got) {
    got = 0;
    // One pread may give less than was asked, so it goes on until the buffer is full or 0 marks
    // the end: 100 bytes asked of a 60-byte file give `got` 60 and success. After an error `got`
    // still counts what was read before it.
    while (got < size) {
        const ssize_t n = pread(fd_of(handle), into + got, size - got, off_t(at + (long long)got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return last_error();
        if (n == 0) break;
        got += size_t(n);
    }
    return {};
}

FileStatus file_write(const FileHandle& handle, long long at, const unsigned char* bytes,
                      size_t size) {
    size_t put = 0;
    while (put < size) {
        const ssize_t n =
            pwrite(fd_of(handle), bytes + put, size - put, off_t(at + (long long)put));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return last_error();
        // No progress and no error would loop for ever, so it is answered as a full disk.
        if (n == 0) return status_of(ENOSPC);
        put += size_t(n);
    }
    return {};
}

// A size beyond the end lengthens the file with zero bytes.
FileStatus file_truncate(const FileHandle& handle, long long size) {
    for (;;) {
        if (ftruncate(fd_of(handle), off_t(size)) == 0) return {};
        if (errno != EINTR) return last_error();
    }
}

void file_skip_flushes(bool skip) { flushes_skipped = skip; }

FileStatus file_flush(const FileHandle& handle) {
    if (flushes_skipped) return {};
    for (;;) {
        if (fsync(fd_of(handle)) == 0) return {};
        if (errno != EINTR) return last_error();
    }
}

FileStatus file_copy_permissions(const FileHandle& handle, const FileInfo& from,
                                 unsigned fallback_permissions) {
    // Without a regular old file to copy from, the fallback is used. fchmod sets the mode exactly,
    // unlike the mode given at creation, which the umask cuts. A refused change of group further
    // down is not reported.
    const mode_t mode = from.kind == KIND_REGULAR ? mode_t(from.permissions) : fallback_permissions;
    if (fchmod(fd_of(handle), mode) != 0) return last_error();
    // Keep the group of a shared file, where the player may.
    if (from.kind == KIND_REGULAR && gid_t(from.group) != getegid())
        (void)!fchown(fd_of(handle), uid_t(-1), gid_t(from.group));
    return {};
}

FileStatus file_make_temporary(const FilePlace& place, const std::string& prefix,
                               FileHandle& handle, std::string& name) {
    file_close(handle);
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    // Mixing in the process number gives two games that start at the same moment different names.
    unsigned long long seed =
        (unsigned long long)ts.tv_nsec * 6364136223846793005ull ^ (unsigned long long)getpid();
    for (int tries = 0; tries < FILE_TEMPORARY_TRIES; ++tries) {
        name = file_temporary_name(prefix, seed);
        const int fd = open_again(dir_of(place), name.c_str(),
                                  O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, S_IRUSR | S_IWUSR);
        if (fd >= 0) {
            handle.value = fd;
            return {};
        }
        // Only a taken name is worth another try; any other error would meet the next name too.
        if (errno != EEXIST) return last_error();
    }
    return status_of(EEXIST);
}

// Both names are in one directory, so the rename never crosses file systems and stays a single
// step. To outlast a crash, the new file's contents need file_flush before this and the name needs
// file_sync_directory after it.
FileStatus file_replace(const FilePlace& place, const std::string& from) {
    for (;;) {
        if (renameat(dir_of(place), from.c_str(), dir_of(place), place.name.c_str()) == 0)
            return {};
        if (errno != EINTR) return last_error();
    }
}

FileStatus file_remove(const FilePlace& place, bool only_players_file) {
    if (only_players_file) {
        struct stat st;
        if (fstatat(dir_of(place), place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return last_error();
        if (!S_ISREG(st.st_mode) || st.st_uid != geteuid()) return error(FILE_NO_PERMISSION);
    }
    for (;;) {
        // Without the flag AT_REMOVEDIR a directory is not removed, and a link goes itself, not
        // its target.
        if (unlinkat(dir_of(place), place.name.c_str(), 0) == 0) return {};
        if (errno != EINTR) return last_error();
    }
}

FileStatus file_list(const FilePlace& place, std::vector<std::string>& names) {
    names.clear();
    // Opened anew rather than duplicated: closedir closes the descriptor it was given, and a
    // duplicate would share its reading position with the place's own.
    const int fd = open_again(dir_of(place), ".", O_RDONLY | O_DIRECTORY);
    if (fd < 0) return last_error();
    DIR* d = fdopendir(fd);
    if (!d) {
        // Taken before the close, which may change errno. The descriptor is still ours here, as
        // fdopendir failed.
        const FileStatus s = last_error();
        close(fd);
        return s;
    }
    while (const dirent* e = readdir(d))
        if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
    closedir(d);
    return {};
}

FileStatus file_sync_directory(const FilePlace& place) {
    if (flushes_skipped) return {};
    const int fd = open_again(dir_of(place), ".", O_RDONLY | O_DIRECTORY);
    if (fd < 0) return last_error();
    FileStatus s;
    for (;;) {
        if (fsync(fd) == 0) break;
        if (errno == EINTR) continue;
        // Some file systems cannot flush a directory at all: nothing lost.
        if (errno != EINVAL && errno != EROFS) s = last_error();
        break;
    }
    close(fd);
    return s;
}

// Backslashes are doubled so that a name with a real backslash and an n prints differently from
// one with a line break.
std::string file_printable(const std::string& name) { return file_printable_name(name, true); }
