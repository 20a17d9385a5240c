#include "front/score_file.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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

std::string directory_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string reason(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// The file a name stands for once its symbolic links are followed (a
// relative link is relative to its own directory). It may not exist yet.
bool follow_links(const std::string& name, std::string& path, std::string& why) {
    path = name;
    for (int links = 0; links <= MAX_LINKS; ++links) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) {
            if (errno == ENOENT) return true;
            why = reason("cannot look at it");
            return false;
        }
        if (!S_ISLNK(st.st_mode)) return true;
        char target[4096];
        const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
        if (n < 0) {
            why = reason("cannot read its link");
            return false;
        }
        target[n] = '\0';
        path = target[0] == '/' ? std::string(target) : directory_of(path) + "/" + target;
    }
    why = "too many symbolic links";
    return false;
}

bool write_all(int fd, const unsigned char* from, size_t size, off_t at) {
    size_t put = 0;
    while (put < size) {
        const ssize_t n = pwrite(fd, from + put, size - put, at + off_t(put));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        put += size_t(n);
    }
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

// A whole new file beside the old one, renamed over it.
bool replace(const std::string& path, const unsigned char* bytes, size_t size, mode_t mode,
             const struct stat* old, std::string& why) {
    std::string temp = score_temp_prefix(path) + std::string(TEMP_RANDOM, 'X');
    const int fd = mkostemp(&temp[0], O_CLOEXEC);
    if (fd < 0) {
        why = reason("cannot make a file beside it");
        return false;
    }
    flock(fd, LOCK_EX); // tells a cleaner in another game that this save is alive
    bool ok = write_all(fd, bytes, size, 0);
    if (!ok) why = reason("cannot write");
    if (ok && fchmod(fd, mode) != 0) ok = false, why = reason("cannot set its permissions");
    // Keep the group of a shared file, where the player may.
    if (ok && old && old->st_gid != getegid()) (void)!fchown(fd, uid_t(-1), old->st_gid);
    if (ok && fsync(fd) != 0) ok = false, why = reason("cannot write");
    if (close(fd) != 0 && ok) ok = false, why = reason("cannot write");
    if (ok && rename(temp.c_str(), path.c_str()) != 0)
        ok = false, why = reason("cannot replace it");
    if (!ok) {
        unlink(temp.c_str());
        return false;
    }
    sync_directory(directory_of(path));
    return true;
}

// The old file itself, written over: all a shared directory allows.
bool write_in_place(const std::string& path, const unsigned char* bytes, size_t size,
                    std::string& why) {
    const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        why = reason("cannot open it");
        return false;
    }
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (!ok) why = "it is not a regular file";
    if (ok &&
        !(write_all(fd, bytes, size, 0) && ftruncate(fd, off_t(size)) == 0 && fsync(fd) == 0)) {
        ok = false;
        why = reason("cannot write");
    }
    if (close(fd) != 0 && ok) ok = false, why = reason("cannot write");
    return ok;
}

bool may(const std::string& path, int how) {
    return faccessat(AT_FDCWD, path.c_str(), how, AT_EACCESS) == 0;
}

} // namespace

std::string score_temp_prefix(const std::string& path) { return path + TEMP_MARK; }

void remove_score_leftovers(const char* name) {
    std::string path, why;
    if (follow_links(name, path, why)) remove_leftovers_at(path);
}

bool write_score_file(const char* name, const unsigned char* bytes, size_t size, std::string& why) {
    std::string path;
    if (!follow_links(name, path, why)) return false;
    remove_leftovers_at(path);

    struct stat st;
    const bool exists = lstat(path.c_str(), &st) == 0;
    const std::string dir = directory_of(path);
    const bool dir_writable = may(dir, W_OK | X_OK);
    if (!exists) {
        if (!dir_writable) {
            why = "cannot create it in " + dir + ": " + std::strerror(EACCES);
            return false;
        }
        return replace(path, bytes, size, NEW_FILE_MODE, nullptr, why);
    }
    if (!S_ISREG(st.st_mode)) {
        why = "it is not a regular file";
        return false;
    }
    if (!may(path, W_OK)) {
        why = std::string("the player may not write it: ") + std::strerror(EACCES);
        return false;
    }
    // Only the player's own file, with no other names, is replaced whole:
    // a rename would give someone else's file to the player, and part a
    // hard link from its other names.
    if (dir_writable && st.st_uid == geteuid() && st.st_nlink == 1)
        return replace(path, bytes, size, st.st_mode & 07777, &st, why);
    return write_in_place(path, bytes, size, why);
}
