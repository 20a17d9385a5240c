// The datafile's container, walked before the library loads it.
#pragma once

#include <vector>

// True when every object of the datafile at `path` lies whole inside the
// file and holds the fields its type's loader reads, with sizes the data
// present can back, and every palette's colours are 0 to 63. The library's load_datafile has no
// safe way to fail: at the end of a cut file it reads the type -1 and calls the empty loader slot
// of that type, and when an object's loader fails it frees the objects so far
// twice. Only a file that passes here may be handed to it.
bool datafile_is_whole(const char* path);

// Null when the patch set at `path` may be handed to the library's software
// synth, which reads it without any checks of its own (a damaged one crashes
// it or takes gigabytes); else why not, in a few words.
const char* patch_set_problem(const char* path);

// Reads a whole regular file, without blocking on a FIFO or touching a
// device; at most `limit` bytes are taken. After FILE_UNREADABLE errno
// says why.
enum FileRead { FILE_READ, FILE_MISSING, FILE_NOT_REGULAR, FILE_UNREADABLE, FILE_TOO_LARGE };
FileRead read_regular_file(const char* path, std::vector<unsigned char>& bytes, long limit);
