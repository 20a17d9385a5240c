/*
 * Carries out the file steps that need no system call of their own. The lock wait is built on
 * file_try_lock, file_clock_ms and file_pause_ms, which each system's file supplies, and in turn
 * those files take their error words and temporary names from here.
 */
#include "platform/files_common.h"

#include <cstdio>

namespace {
constexpr long LOCK_POLL_MS = 10;
constexpr int TEMP_RANDOM = 6;
} // namespace

bool same_file(const FileInfo& a, const FileInfo& b) {
    // Two missing files both have device 0 and file 0, so without the test of the kind they would
    // count as the same.
    return a.kind != KIND_MISSING && a.device == b.device && a.file == b.file;
}

void file_release(FilePlace& place) {
    file_close(place.directory);
    place.name.clear();
}

const char* file_own_error_text(FileError error) {
    switch (error) {
    case FILE_OK: return "no error";
    case FILE_NOT_PLAIN: return "not a regular file";
    case FILE_LINK_REFUSED: return "a symbolic link another user owns";
    case FILE_TOO_MANY_LINKS: return "too many symbolic links";
    case FILE_BUSY: return "kept locked by another game";
    case FILE_NO_LOCKS: return "the file system has no locks";
    default: return nullptr;
    }
}

std::string file_printable_name(const std::string& name, bool double_backslash) {
    std::string out;
    for (unsigned char c : name) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\\' && double_backslash)
            out += "\\\\";
        else if (c < 32 || c == 127) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else
            out += char(c);
    }
    return out;
}

std::string file_temporary_name(const std::string& prefix, unsigned long long& seed) {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = prefix;
    for (int i = 0; i < TEMP_RANDOM; ++i) {
        // The seed is changed for the caller, so the next try gives another name. The low bits of
        // such a generator repeat soon, hence the shift. The 1 taken off drops the closing NUL,
        // leaving 62 characters.
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        name += letters[(seed >> 33) % (sizeof letters - 1)];
    }
    return name;
}

FileStatus file_lock(const FileHandle& handle, long deadline_ms, FileWait wait, void* context) {
    const long long start = file_clock_ms();
    for (;;) {
        // Tried before the deadline is looked at, so a deadline of 0 still makes one try. With
        // `wait` set there is no pause here: the callback has to pass the time.
        const FileStatus s = file_try_lock(handle);
        if (s.error != FILE_BUSY) return s;
        const long waited = long(file_clock_ms() - start);
        if (waited >= deadline_ms) return s;
        if (wait) {
            if (!wait(waited, context)) return s;
        } else {
            file_pause_ms(LOCK_POLL_MS);
        }
    }
}
