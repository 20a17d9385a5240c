// Writing the high-score file the way the player's file system allows, and
// so that games sharing it never lose each other's rows.
//
// A save is one turn under an exclusive lock on the file itself: lock, read
// what the file holds now, put the new rows in, write, let go. A second game
// waits for the first and reads what it wrote.
//
// The table is replaced whole (a temporary file beside it, then a rename) so
// a crash leaves the old table or the new one, never a cut file. When no new
// file can be made (a full disk) the old one is written over in place, and a
// write that fails part-way puts the old table back. A save respects what an
// in-place write would: a file the player may not write is never replaced; a
// symbolic link stays a link and its target gets the new table; a file in a
// directory the player may not write (a shared scores directory), or one that
// is not the player's own, is written in place, the only way it can be. A
// name that is not a regular file is refused without waiting on it, and a
// file that cannot be read is never written over.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// What went wrong, for what the player is shown.
enum ScoreTrouble {
    SCORE_FINE,
    SCORE_UNREADABLE,  // the file is there and cannot be read
    SCORE_NOT_REGULAR, // a directory, FIFO or device of that name
    SCORE_LOCKED,      // another game kept it locked too long
    SCORE_FAILED,      // a call failed: `error` says which way
};

// One save from its lock to its release.
struct ScoreSave {
    std::string path;       // the file the name stands for, links followed
    std::string shown_path; // the same from the root, for messages
    int lock_fd = -1;
    bool made_for_lock = false;      // there was no file: an empty one holds the lock
    std::vector<unsigned char> held; // what it held, at most a table's worth
    long long held_size = 0;         // its size then
    ScoreTrouble trouble = SCORE_FINE;
    int error = 0; // errno of the failed call
};

// Locks the file `name` stands for (making an empty one when there is none)
// and reads what it holds. False with `why` set when the save cannot go on:
// then nothing may be written, and finish_score_save still has to be called.
bool start_score_save(const char* name, ScoreSave& save, std::string& why);

// How the write ended.
enum ScoreSaveEnd {
    SAVE_DONE,        // the new table is in the file and on the disk
    SAVE_KEPT_OLD,    // nothing changed: the file holds what it held
    SAVE_NOT_FLUSHED, // the new table is in the file; the disk reported an error
    SAVE_DAMAGED,     // a write failed part-way and the old bytes could not be put back
};
// Writes `size` bytes as the file's new contents, under the lock. `why` is
// set for every end but SAVE_DONE, and `in_place` tells whether the file was
// written over rather than replaced.
ScoreSaveEnd commit_score_save(ScoreSave& save, const unsigned char* bytes, size_t size,
                               bool& in_place, std::string& why);

// Lets the lock go; an empty file made only to hold it goes too when nothing
// was written into it.
void finish_score_save(ScoreSave& save);

// A whole save of `size` bytes, the file's old contents ignored. False with
// `why` set when the bytes are not in the file.
bool write_score_file(const char* name, const unsigned char* bytes, size_t size, std::string& why);

// The file `name` stands for, from the root, for messages.
std::string score_file_shown_path(const char* name);

// Removes what saves killed part-way left beside the file `name` stands
// for: our own temporary files only, none of a save still running.
void remove_score_leftovers(const char* name);

// The name a save's temporary file starts with, for the file at `path`.
std::string score_temp_prefix(const std::string& path);
