// The file operations of platform/files.h on Windows. Names are UTF-8 to
// the game and UTF-16 to the system. Windows has no calls relative to an
// open directory, so a place keeps its directory open without sharing the
// right to delete it (nobody can rename or remove it while it is held) and
// names files by the directory's full path, as the system resolved it.
//
// Two traps: a lock (LockFileEx) is mandatory on Windows, so the one byte
// locked lies far past any file's end, where it keeps no reader out; and a
// file open in another game can be replaced only because every handle here
// shares the right to delete it.
#include <windows.h>

#include <aclapi.h>
// winnt.h names a volume's flag so; here it is one of our errors.
#undef FILE_READ_ONLY

#include "platform/files.h"
#include "platform/files_common.h"
#include "platform/windows_text.h"

#include <map>
#include <mutex>

namespace {

// The locked byte: 2^62, past the end of any file a disk can hold.
constexpr DWORD LOCK_AT_HIGH = 0x40000000;
constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Seconds from 1601 (the system's clock) to 1970, in its 100 ns steps.
constexpr long long EPOCH_DIFFERENCE = 116444736000000000LL;
// Not in mingw-w64's headers.
constexpr DWORD ERROR_DISK_QUOTA_EXCEEDED = 1295;

// The full path of every directory a place holds open, by its handle.
std::mutex directories_lock;
std::map<intptr_t, std::wstring> directories;

FileStatus status_of(DWORD code) {
    FileStatus s;
    s.system = int(code);
    switch (code) {
    case ERROR_SUCCESS: s.error = FILE_OK; break;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: s.error = FILE_NOT_FOUND; break;
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD: s.error = FILE_NO_PERMISSION; break;
    case ERROR_WRITE_PROTECT: s.error = FILE_READ_ONLY; break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_QUOTA_EXCEEDED: s.error = FILE_NO_ROOM; break;
    case ERROR_DIRECTORY: s.error = FILE_NOT_PLAIN; break;
    case ERROR_CANT_RESOLVE_FILENAME: s.error = FILE_TOO_MANY_LINKS; break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: s.error = FILE_EXISTS; break;
    case ERROR_LOCK_VIOLATION: s.error = FILE_BUSY; break;
    case ERROR_FILE_TOO_LARGE: s.error = FILE_TOO_BIG; break;
    default: s.error = FILE_IO; break;
    }
    return s;
}

FileStatus last_error() { return status_of(GetLastError()); }

FileStatus error(FileError e) {
    FileStatus s;
    s.error = e;
    return s;
}

HANDLE handle_of(const FileHandle& h) { return reinterpret_cast<HANDLE>(h.value); }

// A path as the player knows it: without the \\?\ the system puts before
// the paths it resolves.
std::wstring shown_form(const std::wstring& path) {
    if (path.compare(0, 8, L"\\\\?\\UNC\\") == 0) return L"\\\\" + path.substr(8);
    if (path.compare(0, 4, L"\\\\?\\") == 0) return path.substr(4);
    return path;
}

std::wstring child(const std::wstring& dir, const std::wstring& name) {
    if (name.empty()) return dir;
    return dir.back() == L'\\' ? dir + name : dir + L'\\' + name;
}

std::wstring directory_path(const FileHandle& h) {
    std::lock_guard<std::mutex> hold(directories_lock);
    const auto at = directories.find(h.value);
    return at == directories.end() ? std::wstring() : at->second;
}

// The full path of a name in the place; false when the name is no UTF-8.
bool path_in(const FilePlace& place, const std::string& name, std::wstring& path) {
    std::wstring wname;
    if (!utf16_of(name, wname)) return false;
    std::wstring dir = directory_path(place.directory);
    if (dir.empty()) {
        wchar_t here[MAX_PATH + 1];
        const DWORD n = GetCurrentDirectoryW(MAX_PATH + 1, here);
        dir = n > 0 && n <= MAX_PATH ? std::wstring(here, n) : L".";
    }
    path = child(dir, wname);
    return true;
}

const DWORD NOT_UTF8 = ERROR_INVALID_NAME;

// Opens a file or directory, a link itself rather than where it leads.
HANDLE open_itself(const std::wstring& path, DWORD access, DWORD share = SHARE_ALL) {
    return CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// Symbolic links and junctions; other reparse points (a cloud drive's
// placeholders) are the files and directories they stand for.
bool is_link(HANDLE h) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag)) return false;
    return (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
           (tag.ReparseTag == IO_REPARSE_TAG_SYMLINK ||
            tag.ReparseTag == IO_REPARSE_TAG_MOUNT_POINT);
}

struct Player {
    std::vector<unsigned char> user, owner; // the token's user, and who owns what it makes
};

std::vector<unsigned char> token_sid(HANDLE token, TOKEN_INFORMATION_CLASS what) {
    DWORD size = 0;
    GetTokenInformation(token, what, nullptr, 0, &size);
    std::vector<unsigned char> info(size);
    if (!size || !GetTokenInformation(token, what, info.data(), size, &size)) return {};
    PSID sid = what == TokenUser ? reinterpret_cast<TOKEN_USER*>(info.data())->User.Sid
                                 : reinterpret_cast<TOKEN_OWNER*>(info.data())->Owner;
    const unsigned char* from = static_cast<const unsigned char*>(sid);
    return std::vector<unsigned char>(from, from + GetLengthSid(sid));
}

const Player& player() {
    static const Player who = [] {
        Player p;
        HANDLE token = nullptr;
        if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
            p.user = token_sid(token, TokenUser);
            p.owner = token_sid(token, TokenOwner);
            CloseHandle(token);
        }
        return p;
    }();
    return who;
}

bool sid_is(PSID sid, const std::vector<unsigned char>& other) {
    return !other.empty() && EqualSid(sid, PSID(other.data()));
}

// The player's own (what an elevated administrator makes belongs to the
// administrators, the token's owner), the system's, or someone else's.
FileOwner owner_of(HANDLE h) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (GetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                        nullptr, &sd) != ERROR_SUCCESS)
        return OWNED_BY_OTHER;
    FileOwner o = OWNED_BY_OTHER;
    if (sid_is(owner, player().user) || sid_is(owner, player().owner))
        o = OWNED_BY_PLAYER;
    else if (IsWellKnownSid(owner, WinLocalSystemSid) ||
             IsWellKnownSid(owner, WinBuiltinAdministratorsSid))
        o = OWNED_BY_ROOT;
    LocalFree(sd);
    return o;
}

FileStatus info_of(HANDLE h, FileInfo& info) {
    info = FileInfo{};
    BY_HANDLE_FILE_INFORMATION bh{};
    if (!GetFileInformationByHandle(h, &bh)) return last_error();
    if (is_link(h))
        info.kind = KIND_LINK;
    else if (bh.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        info.kind = KIND_DIRECTORY;
    else if (GetFileType(h) == FILE_TYPE_DISK)
        info.kind = KIND_REGULAR;
    else
        info.kind = KIND_OTHER;
    info.owner = owner_of(h);
    info.size = (long long)bh.nFileSizeHigh << 32 | bh.nFileSizeLow;
    info.names = unsigned(bh.nNumberOfLinks);
    info.device = bh.dwVolumeSerialNumber;
    info.file = uint64_t(bh.nFileIndexHigh) << 32 | bh.nFileIndexLow;
    const long long written =
        (long long)bh.ftLastWriteTime.dwHighDateTime << 32 | bh.ftLastWriteTime.dwLowDateTime;
    info.changed_ns = int64_t(written - EPOCH_DIFFERENCE) * 100;
    // No groups here: the player's alone, written unless marked read-only.
    info.permissions = bh.dwFileAttributes & FILE_ATTRIBUTE_READONLY ? 0400 : 0600;
    return {};
}

// A directory held open by its full path; nobody may delete or rename it
// meanwhile.
FileStatus hold_directory(const std::wstring& path, bool follow, FilePlace& place) {
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    const HANDLE h =
        CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) return last_error();
    BY_HANDLE_FILE_INFORMATION bh{};
    if (!GetFileInformationByHandle(h, &bh) || !(bh.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (!follow && is_link(h))) {
        CloseHandle(h);
        return error(FILE_NOT_PLAIN);
    }
    // Where it is, its links resolved.
    std::wstring full(MAX_PATH, L'\0');
    DWORD n = GetFinalPathNameByHandleW(h, &full[0], DWORD(full.size()), FILE_NAME_NORMALIZED);
    if (n >= full.size()) {
        full.resize(n + 1);
        n = GetFinalPathNameByHandleW(h, &full[0], DWORD(full.size()), FILE_NAME_NORMALIZED);
    }
    full.resize(n > 0 && n < full.size() ? n : 0);
    if (full.empty()) full = path;
    place.directory.value = reinterpret_cast<intptr_t>(h);
    std::lock_guard<std::mutex> hold(directories_lock);
    directories[place.directory.value] = full;
    return {};
}

std::string shown_in(const FileHandle& directory, const std::string& name) {
    const std::string dir = utf8_of(shown_form(directory_path(directory)));
    if (name.empty()) return dir;
    return dir.empty() || dir.back() == '\\' ? dir + name : dir + "\\" + name;
}

void split(const std::string& path, std::string& dir, std::string& base) {
    const size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos) {
        dir.clear();
        base = path;
    } else {
        dir = path.substr(0, slash + 1);
        base = path.substr(slash + 1);
    }
}

} // namespace

std::string file_status_text(const FileStatus& status) {
    if (status.system) return windows_error_text(DWORD(status.system));
    if (const char* own = file_own_error_text(status.error)) return own;
    switch (status.error) {
    case FILE_NOT_FOUND: return "not found";
    case FILE_NO_PERMISSION: return "access is denied";
    case FILE_READ_ONLY: return "the disk is write-protected";
    case FILE_NO_ROOM: return "there is not enough space on the disk";
    case FILE_IS_DIRECTORY: return "it is a folder";
    case FILE_EXISTS: return "it already exists";
    case FILE_TOO_BIG: return "the file is too large";
    default: return "input/output error";
    }
}

void file_close(FileHandle& handle) {
    if (!handle.open()) return;
    bool directory;
    {
        std::lock_guard<std::mutex> hold(directories_lock);
        directory = directories.erase(handle.value) > 0;
    }
    const HANDLE h = handle_of(handle);
    // Closing lets a lock go too, but only "when the system has the time":
    // the next game should not wait for that.
    if (!directory) {
        OVERLAPPED at{};
        at.OffsetHigh = LOCK_AT_HIGH;
        UnlockFileEx(h, 0, 1, 0, &at);
    }
    CloseHandle(h);
    handle.value = -1;
}

FileStatus file_close_checked(FileHandle& handle) {
    if (!handle.open()) return {};
    const HANDLE h = handle_of(handle);
    OVERLAPPED at{};
    at.OffsetHigh = LOCK_AT_HIGH;
    UnlockFileEx(h, 0, 1, 0, &at);
    handle.value = -1;
    if (!CloseHandle(h)) return last_error();
    return {};
}

FileStatus file_find(const char* path, FilePlace& place) {
    file_release(place);
    std::string dir, base;
    split(path, dir, base);
    std::wstring wdir;
    if (!utf16_of(dir.empty() ? "." : dir, wdir)) return status_of(NOT_UTF8);
    wchar_t full[MAX_PATH + 1];
    std::wstring whole;
    const DWORD n = GetFullPathNameW(wdir.c_str(), MAX_PATH + 1, full, nullptr);
    whole = n > 0 && n <= MAX_PATH ? std::wstring(full, n) : wdir;
    place.shown = utf8_of(child(whole, L"")) + (base.empty() ? "" : "\\" + base);
    const FileStatus held = hold_directory(whole, true, place);
    if (!held.ok()) return held;
    place.name = base;
    place.shown = shown_in(place.directory, base);
    std::wstring file;
    if (!path_in(place, base, file)) return status_of(NOT_UTF8);
    HANDLE h = open_itself(file, FILE_READ_ATTRIBUTES | READ_CONTROL);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        return e == ERROR_FILE_NOT_FOUND ? FileStatus{} : status_of(e);
    }
    const bool link = is_link(h);
    const FileOwner owner = link ? owner_of(h) : OWNED_BY_PLAYER;
    CloseHandle(h);
    if (!link) return {};
    // Only the player's own links, or the system's, are followed: one that
    // another user planted would lead the player's writes elsewhere.
    if (owner == OWNED_BY_OTHER) return error(FILE_LINK_REFUSED);
    h = CreateFileW(file.c_str(), FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // A link to nothing cannot be followed here: the system tells where a
    // link leads only by opening what it leads to.
    if (h == INVALID_HANDLE_VALUE) return last_error();
    std::wstring target(MAX_PATH, L'\0');
    DWORD got = GetFinalPathNameByHandleW(h, &target[0], DWORD(target.size()), 0);
    if (got >= target.size()) {
        target.resize(got + 1);
        got = GetFinalPathNameByHandleW(h, &target[0], DWORD(target.size()), 0);
    }
    CloseHandle(h);
    if (got == 0 || got >= target.size()) return last_error();
    target.resize(got);
    const size_t slash = target.rfind(L'\\');
    FilePlace there;
    const FileStatus at = hold_directory(target.substr(0, slash + 1), true, there);
    if (!at.ok()) return at;
    file_close(place.directory);
    place.directory = there.directory;
    place.name = utf8_of(target.substr(slash + 1));
    place.shown = shown_in(place.directory, place.name);
    return {};
}

FileStatus file_open_directory(const FilePlace& place, bool make, FilePlace& directory) {
    file_release(directory);
    directory.shown = place.shown;
    std::wstring path;
    if (!path_in(place, place.name, path)) return status_of(NOT_UTF8);
    if (make && !CreateDirectoryW(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        return last_error();
    return hold_directory(path, false, directory);
}

FilePlace file_beside(const FilePlace& place, const std::string& name) {
    FilePlace beside;
    const std::wstring dir = directory_path(place.directory);
    HANDLE copy = nullptr;
    if (!dir.empty() &&
        DuplicateHandle(GetCurrentProcess(), handle_of(place.directory), GetCurrentProcess(), &copy,
                        0, FALSE, DUPLICATE_SAME_ACCESS)) {
        beside.directory.value = reinterpret_cast<intptr_t>(copy);
        std::lock_guard<std::mutex> hold(directories_lock);
        directories[beside.directory.value] = dir;
    }
    beside.name = name;
    beside.shown = shown_in(beside.directory, name);
    return beside;
}

FileStatus file_look(const FilePlace& place, FileInfo& info) {
    info = FileInfo{};
    std::wstring path;
    if (!path_in(place, place.name, path)) return status_of(NOT_UTF8);
    const HANDLE h = open_itself(path, FILE_READ_ATTRIBUTES | READ_CONTROL);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        return e == ERROR_FILE_NOT_FOUND ? FileStatus{} : status_of(e);
    }
    const FileStatus s = info_of(h, info);
    CloseHandle(h);
    return s;
}

FileStatus file_look(const FileHandle& handle, FileInfo& info) {
    return info_of(handle_of(handle), info);
}

FileStatus file_look_directory(const FilePlace& place, FileInfo& info) {
    info = FileInfo{};
    const std::wstring dir = directory_path(place.directory);
    if (dir.empty()) return error(FILE_NOT_FOUND);
    const HANDLE h = open_itself(dir, FILE_READ_ATTRIBUTES | READ_CONTROL);
    if (h == INVALID_HANDLE_VALUE) return last_error();
    const FileStatus s = info_of(h, info);
    CloseHandle(h);
    return s;
}

// Asking for the right is asking the system: it alone knows the file's
// permissions, and a sharing violation only says someone has it open.
FileStatus file_may_write(const FilePlace& place) {
    std::wstring path;
    if (!path_in(place, place.name, path)) return status_of(NOT_UTF8);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return last_error();
    if (attributes & FILE_ATTRIBUTE_READONLY) return status_of(ERROR_ACCESS_DENIED);
    const HANDLE h = open_itself(path, FILE_WRITE_DATA);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        return e == ERROR_SHARING_VIOLATION ? FileStatus{} : status_of(e);
    }
    CloseHandle(h);
    return {};
}

FileStatus file_may_write_directory(const FilePlace& place) {
    std::wstring dir = directory_path(place.directory);
    if (dir.empty() && !path_in(place, "", dir)) return status_of(NOT_UTF8);
    const HANDLE h = open_itself(dir, FILE_ADD_FILE | FILE_DELETE_CHILD);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        return e == ERROR_SHARING_VIOLATION ? FileStatus{} : status_of(e);
    }
    CloseHandle(h);
    return {};
}

FileStatus file_open(const FilePlace& place, FileOpening how, FileHandle& handle) {
    file_close(handle);
    std::wstring path;
    if (!path_in(place, place.name, path)) return status_of(NOT_UTF8);
    const DWORD access = how == OPEN_READ ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    const HANDLE h = CreateFileW(path.c_str(), access, SHARE_ALL, nullptr,
                                 how == OPEN_CREATE_NEW ? CREATE_NEW : OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        // A folder cannot be opened as a file at all.
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (e == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & FILE_ATTRIBUTE_DIRECTORY))
            return error(FILE_IS_DIRECTORY);
        return status_of(e);
    }
    FileInfo info;
    const FileStatus s = info_of(h, info);
    if (!s.ok() || info.kind != KIND_REGULAR) {
        CloseHandle(h);
        if (!s.ok()) return s;
        return error(info.kind == KIND_DIRECTORY ? FILE_IS_DIRECTORY : FILE_NOT_PLAIN);
    }
    handle.value = reinterpret_cast<intptr_t>(h);
    return {};
}

FileStatus file_try_lock(const FileHandle& handle) {
    OVERLAPPED at{};
    at.OffsetHigh = LOCK_AT_HIGH;
    if (LockFileEx(handle_of(handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                   &at))
        return {};
    const DWORD e = GetLastError();
    if (e == ERROR_LOCK_VIOLATION || e == ERROR_IO_PENDING) {
        FileStatus s;
        s.error = FILE_BUSY;
        s.system = int(ERROR_LOCK_VIOLATION);
        return s;
    }
    FileStatus s = status_of(e);
    s.error = FILE_NO_LOCKS;
    return s;
}

long long file_clock_ms() { return (long long)GetTickCount64(); }

void file_pause_ms(long ms) { Sleep(DWORD(ms)); }

FileStatus file_read(const FileHandle& handle, long long at, unsigned char* into, size_t size,
                     size_t& got) {
    got = 0;
    while (got < size) {
        OVERLAPPED where{};
        const unsigned long long from = (unsigned long long)at + got;
        where.Offset = DWORD(from);
        where.OffsetHigh = DWORD(from >> 32);
        const DWORD ask = DWORD(size - got > 1u << 30 ? 1u << 30 : size - got);
        DWORD n = 0;
        if (!ReadFile(handle_of(handle), into + got, ask, &n, &where)) {
            if (GetLastError() == ERROR_HANDLE_EOF) break;
            return last_error();
        }
        if (n == 0) break;
        got += n;
    }
    return {};
}

FileStatus file_write(const FileHandle& handle, long long at, const unsigned char* bytes,
                      size_t size) {
    size_t put = 0;
    while (put < size) {
        OVERLAPPED where{};
        const unsigned long long to = (unsigned long long)at + put;
        where.Offset = DWORD(to);
        where.OffsetHigh = DWORD(to >> 32);
        const DWORD give = DWORD(size - put > 1u << 30 ? 1u << 30 : size - put);
        DWORD n = 0;
        if (!WriteFile(handle_of(handle), bytes + put, give, &n, &where)) return last_error();
        if (n == 0) return status_of(ERROR_DISK_FULL);
        put += n;
    }
    return {};
}

FileStatus file_truncate(const FileHandle& handle, long long size) {
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = size;
    if (!SetFileInformationByHandle(handle_of(handle), FileEndOfFileInfo, &end, sizeof end))
        return last_error();
    return {};
}

FileStatus file_flush(const FileHandle& handle) {
    if (!FlushFileBuffers(handle_of(handle))) return last_error();
    return {};
}

FileStatus file_copy_permissions(const FileHandle&, const FileInfo&, unsigned) {
    // The new file has the folder's permissions, as the old one had; what
    // an old file was given besides, ReplaceFileW carries over itself.
    return {};
}

FileStatus file_make_temporary(const FilePlace& place, const std::string& prefix,
                               FileHandle& handle, std::string& name) {
    file_close(handle);
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    unsigned long long seed =
        (unsigned long long)now.QuadPart * 6364136223846793005ull ^ GetCurrentProcessId();
    for (int tries = 0; tries < FILE_TEMPORARY_TRIES; ++tries) {
        name = file_temporary_name(prefix, seed);
        std::wstring path;
        if (!path_in(place, name, path)) return status_of(NOT_UTF8);
        const HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, SHARE_ALL, nullptr,
                                     CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            handle.value = reinterpret_cast<intptr_t>(h);
            return {};
        }
        if (GetLastError() != ERROR_FILE_EXISTS) return last_error();
    }
    return status_of(ERROR_FILE_EXISTS);
}

FileStatus file_replace(const FilePlace& place, const std::string& from) {
    std::wstring target, source;
    if (!path_in(place, place.name, target) || !path_in(place, from, source))
        return status_of(NOT_UTF8);
    // ReplaceFileW keeps what the old file was given (its permissions,
    // attributes, streams) and replaces a file another game holds open.
    if (ReplaceFileW(target.c_str(), source.c_str(), nullptr,
                     REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr,
                     nullptr))
        return {};
    // No old file, or one it could not set aside: the new one is moved over
    // whatever has the name, through to the disk.
    if (MoveFileExW(source.c_str(), target.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return {};
    return last_error();
}

FileStatus file_remove(const FilePlace& place, bool only_players_file) {
    std::wstring path;
    if (!path_in(place, place.name, path)) return status_of(NOT_UTF8);
    if (only_players_file) {
        FileInfo info;
        const FileStatus s = file_look(place, info);
        if (!s.ok()) return s;
        if (info.kind == KIND_MISSING) return status_of(ERROR_FILE_NOT_FOUND);
        if (info.kind != KIND_REGULAR || info.owner != OWNED_BY_PLAYER)
            return error(FILE_NO_PERMISSION);
    }
    if (!DeleteFileW(path.c_str())) return last_error();
    return {};
}

FileStatus file_list(const FilePlace& place, std::vector<std::string>& names) {
    names.clear();
    std::wstring pattern;
    if (!path_in(place, "*", pattern)) return status_of(NOT_UTF8);
    WIN32_FIND_DATAW found;
    const HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                         FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        return e == ERROR_FILE_NOT_FOUND ? FileStatus{} : status_of(e);
    }
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(utf8_of(name));
    } while (FindNextFileW(find, &found));
    const DWORD e = GetLastError();
    FindClose(find);
    return e == ERROR_NO_MORE_FILES ? FileStatus{} : status_of(e);
}

FileStatus file_sync_directory(const FilePlace& place) {
    std::wstring dir = directory_path(place.directory);
    if (dir.empty() && !path_in(place, "", dir)) return {};
    const HANDLE h = CreateFileW(dir.c_str(), GENERIC_READ | GENERIC_WRITE, SHARE_ALL, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // Only some file systems flush a folder, and only for an administrator;
    // the replace itself went through to the disk where it could.
    if (h == INVALID_HANDLE_VALUE) return {};
    FileStatus s;
    if (!FlushFileBuffers(h)) {
        const DWORD e = GetLastError();
        if (e != ERROR_ACCESS_DENIED && e != ERROR_INVALID_FUNCTION && e != ERROR_INVALID_HANDLE &&
            e != ERROR_NOT_SUPPORTED)
            s = status_of(e);
    }
    CloseHandle(h);
    return s;
}

// Unlike on POSIX systems a backslash stays one: it parts a path's names.
std::string file_printable(const std::string& name) { return file_printable_name(name, false); }
