// Writing the high-score file the way the player's file system allows.
//
// A save replaces the file whole (a temporary file beside it, then a rename)
// so a crash leaves the old table or the new one, never a cut file. It
// respects what an in-place write would: a file the player may not write is
// never replaced; a symbolic link stays a link and its target gets the new
// table; a file in a directory the player may not write (a shared scores
// directory), or one that is not the player's own, is written in place, the
// only way it can be. A name that is not a regular file is refused without
// waiting on it.
#pragma once

#include <cstddef>
#include <string>

// Writes `size` bytes as the file `name` stands for. False with `why` set to
// a few words when it cannot be saved.
bool write_score_file(const char* name, const unsigned char* bytes, size_t size, std::string& why);

// Removes what saves killed part-way left beside the file `name` stands
// for: our own temporary files only, none of a save still running.
void remove_score_leftovers(const char* name);

// The name a save's temporary file starts with, for the file at `path`.
std::string score_temp_prefix(const std::string& path);
