// What the POSIX and the Windows file operations share: whether two are
// the same file, letting go of a place, the words for the errors that are
// the game's own, names made printable, the temporary names and the wait
// for a lock. Each system's file gives the two clock calls the wait needs.
#pragma once

#include "platform/files.h"

#include <string>

// The words for an error that is the game's own (a link refused, a lock
// kept), or null for one the system has words of its own for.
const char* file_own_error_text(FileError error);

// A name as it may be printed: control bytes as \n, \t or \xNN, and a
// backslash doubled where `double_backslash`.
std::string file_printable_name(const std::string& name, bool double_backslash);

// Names tried for a temporary file before giving up.
constexpr int FILE_TEMPORARY_TRIES = 100;
// `prefix` and six letters and digits, the seed taken on a step.
std::string file_temporary_name(const std::string& prefix, unsigned long long& seed);

// A clock for the lock's wait, in milliseconds from anywhere, and a pause.
long long file_clock_ms();
void file_pause_ms(long ms);
