// The datafile's container, walked before the library loads it.
#pragma once

// True when every object of the datafile at `path` lies whole inside the
// file and holds the fields its type's loader reads, with sizes the data
// present can back. The library's load_datafile has no safe way to fail: at
// the end of a cut file it reads the type -1 and calls the empty loader slot
// of that type, and when an object's loader fails it frees the objects so far
// twice. Only a file that passes here may be handed to it.
bool datafile_is_whole(const char* path);
