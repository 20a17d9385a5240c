// The system's file operations that the score file and the replays are
// saved with, and nothing of what they mean: the rules (the merge, when to
// write in place, the pending rows, which replays go) live in front/, written
// once above this. platform/files_posix.cpp implements it; a Windows build
// implements the same calls (LockFileEx, ReplaceFileW, MoveFileExW).
//
// Everything happens in a directory held open (a FilePlace), by a name in it
// that is never followed if it is a link: a name swapped for a link between
// a check and a write cannot send the write elsewhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What went wrong, by what the player is to be told.
enum FileError {
    FILE_OK,
    FILE_NOT_FOUND,
    FILE_NO_PERMISSION, // the system refused the player
    FILE_READ_ONLY,     // a read-only file system
    FILE_NO_ROOM,       // a full disk or quota
    FILE_IS_DIRECTORY,  // a directory where a file was wanted
    FILE_NOT_PLAIN,     // a FIFO, device or socket, or a link where none may be
    FILE_EXISTS,
    FILE_LINK_REFUSED, // a link another user owns: never followed
    FILE_TOO_MANY_LINKS,
    FILE_BUSY,     // a lock still held at its deadline
    FILE_NO_LOCKS, // the file system refuses locks
    FILE_TOO_BIG,
    FILE_IO, // anything else: `system` says what
};

// An error and the system's own number for it, for its text.
struct FileStatus {
    FileError error = FILE_OK;
    int system = 0;
    bool ok() const { return error == FILE_OK; }
};
// The system's words for it ("Input/output error").
std::string file_status_text(const FileStatus& status);

// An open file or directory; -1 when none.
struct FileHandle {
    intptr_t value = -1;
    bool open() const { return value != -1; }
};
void file_close(FileHandle& handle);
// A close that may report a late write error (some network file systems).
FileStatus file_close_checked(FileHandle& handle);

enum FileKind { KIND_MISSING, KIND_REGULAR, KIND_DIRECTORY, KIND_LINK, KIND_OTHER };
enum FileOwner { OWNED_BY_PLAYER, OWNED_BY_ROOT, OWNED_BY_OTHER };

struct FileInfo {
    FileKind kind = KIND_MISSING;
    FileOwner owner = OWNED_BY_OTHER;
    long long size = 0;
    unsigned names = 1;          // hard links
    bool group_writable = false; // by its group, the player's or not
    bool world_writable = false;
    bool player_in_group = false;  // its group is one of the player's
    uint64_t device = 0, file = 0; // which file it is, to tell two apart
    int64_t changed_ns = 0;        // when its contents last changed
    unsigned permissions = 0;      // to give a new file the old one's
    uint64_t group = 0;
};
bool same_file(const FileInfo& a, const FileInfo& b);

// A directory held open and a name in it, with the two from the root for
// messages.
struct FilePlace {
    FileHandle directory;
    std::string name;  // the last name, in `directory`
    std::string shown; // from the root
};
void file_release(FilePlace& place);

// Where `path` (relative to the current directory) leads, its links
// followed, but only those the player or root owns: a link another user
// made is refused (FILE_LINK_REFUSED), also one on the way. The last name
// may not exist yet. Each link is taken relative to its own directory, so no
// length limit of a whole path applies to a chain of them.
FileStatus file_find(const char* path, FilePlace& place);
// The place's name opened as a directory (not through a link), made when
// `make` is set and it is missing: `directory` the place of what is in it,
// its name empty.
FileStatus file_open_directory(const FilePlace& place, bool make, FilePlace& directory);
// The place of the same directory, under another last name.
FilePlace file_beside(const FilePlace& place, const std::string& name);

// What a name in the place is, not following a link.
FileStatus file_look(const FilePlace& place, FileInfo& info);
FileStatus file_look(const FileHandle& handle, FileInfo& info);
// The directory itself.
FileStatus file_look_directory(const FilePlace& place, FileInfo& info);
// Whether the system would let the player write it (a directory: make and
// remove names in it); FILE_READ_ONLY on a read-only file system.
FileStatus file_may_write(const FilePlace& place);
FileStatus file_may_write_directory(const FilePlace& place);

enum FileOpening {
    OPEN_READ,
    OPEN_READ_WRITE,
    OPEN_CREATE_NEW, // read and write, made now, or FILE_EXISTS
};
// Opens the name, never following a link and never waiting (a FIFO is
// answered FILE_NOT_PLAIN). Only a regular file is opened.
FileStatus file_open(const FilePlace& place, FileOpening how, FileHandle& handle);

// Asked between tries while a lock is waited for, with the time waited so
// far: the game shows a frame meanwhile. False gives up the wait.
using FileWait = bool (*)(long waited_ms, void* context);
// An exclusive lock on the open file, waited for up to `deadline_ms` (or
// until `wait` gives up); FILE_BUSY then, FILE_NO_LOCKS where the file
// system has none. It goes with the handle's close.
FileStatus file_lock(const FileHandle& handle, long deadline_ms, FileWait wait = nullptr,
                     void* context = nullptr);
// The lock taken only if it is free now.
FileStatus file_try_lock(const FileHandle& handle);

// Reads from `at` up to `size` bytes (fewer at the end); `got` says how many.
FileStatus file_read(const FileHandle& handle, long long at, unsigned char* into, size_t size,
                     size_t& got);
// Writes all `size` bytes at `at`, through the handle; a write that stops
// short answers the error of the write after it.
FileStatus file_write(const FileHandle& handle, long long at, const unsigned char* bytes,
                      size_t size);
FileStatus file_truncate(const FileHandle& handle, long long size);
FileStatus file_flush(const FileHandle& handle);
// While set, file_flush and file_sync_directory do nothing: for a way out
// that cannot wait for the disk. In a page an fsync sleeps the game until
// the browser's storage has every file (asyncify), and a page that is going
// gets no more turns: it stores the files itself then. POSIX builds only.
void file_skip_flushes(bool skip);
// The old file's permissions and group on a new one, where the player may.
FileStatus file_copy_permissions(const FileHandle& handle, const FileInfo& from,
                                 unsigned fallback_permissions);

// A new file of a name no other has, `prefix` and six characters, made for
// the player alone; `name` is its name in the place's directory.
FileStatus file_make_temporary(const FilePlace& place, const std::string& prefix,
                               FileHandle& handle, std::string& name);
// Gives the file `from` the place's name, in one step: a reader sees the
// old file or the new one.
FileStatus file_replace(const FilePlace& place, const std::string& from);
// Removes the name. With `only_players_file` only a regular file the player
// owns is removed (FILE_NO_PERMISSION otherwise), never a link or a
// directory.
FileStatus file_remove(const FilePlace& place, bool only_players_file = true);
// The names in the place's directory, "." and ".." left out.
FileStatus file_list(const FilePlace& place, std::vector<std::string>& names);
// Puts the directory's names on the disk: a name given by file_replace
// stays given after a crash.
FileStatus file_sync_directory(const FilePlace& place);

// A name as it may be printed: control bytes as \n, \t or \xNN.
std::string file_printable(const std::string& name);
