// Writing the high-score file the way the player's file system allows, and
// so that games sharing it never lose each other's rows.
//
// A save is one turn under an exclusive lock on the file itself: lock, read
// what the file holds now, put the new rows in, write through the locked
// descriptor, let go. A second game waits for the first and reads what it
// wrote; the wait shows frames (the caller's), and a game that holds the
// lock too long is given up on.
//
// The table is replaced whole (a temporary file beside it, then a rename) so
// a crash leaves the old table or the new one. When no new file can be made
// (a full disk) the old one is written over in place, the new table first
// in the bytes past the 180 no reader takes (a journal), so that a write
// that fails part-way leaves one table or the other as a reader of ours
// sees it. A file the player may not write is never replaced; a symbolic
// link the player or root owns stays a link and its target gets the table,
// one another user owns is never followed; a file in a directory the player
// may not write, or one with other names, is written in place, and one that
// belongs to another user only when it is a shared scores file: writable by
// its group, which is one of the player's, and not by everyone.
#pragma once

#include "platform/files.h"

#include <cstddef>
#include <string>
#include <vector>

// What went wrong, for what the player is shown.
enum ScoreTrouble {
    SCORE_FINE,
    SCORE_UNREADABLE,   // the file is there and cannot be read
    SCORE_NOT_REGULAR,  // a FIFO or device of that name
    SCORE_DIRECTORY,    // a directory of that name
    SCORE_LOCKED,       // another game kept it locked too long
    SCORE_NOT_FOLLOWED, // a link, or a file, of another user's
    SCORE_FAILED,       // a call failed: `status` says which way
};

// Bytes a reader takes from the file: the table, and a journal after it.
constexpr size_t SCORE_TABLE_BYTES = 180;
constexpr size_t SCORE_READ_BYTES = SCORE_TABLE_BYTES + 192;

// Another game's save takes milliseconds; one that holds the lock longer is
// stopped or stuck.
constexpr long SCORE_LOCK_WAIT_MS = 5000;

// One save from its lock to its release.
struct ScoreSave {
    FilePlace place;                 // the file the name stands for, links followed
    std::string shown_path;          // the same from the root, printable
    FileHandle lock;                 // the file itself, locked; in-place writes go through it
    bool writable = false;           // `lock` was opened for writing
    bool made_for_lock = false;      // there was no file: an empty one holds the lock
    bool journal = false;            // the file's table came from its journal
    std::vector<unsigned char> held; // its table as a reader takes it, at most 180 bytes
    long long held_size = 0;         // its size then
    // What a reader sees under a file shorter than a table.
    std::vector<unsigned char> under;
    ScoreTrouble trouble = SCORE_FINE;
    FileStatus status;
};

// Locks the file `name` stands for (making an empty one when there is none),
// removes what killed saves left beside it, and reads what it holds. While
// another game holds the lock, `wait` is called about every 10 ms, for up
// to `wait_ms`. False with `why` set when the save cannot go on: then
// nothing may be written, and finish_score_save still has to be called.
bool start_score_save(const char* name, ScoreSave& save, std::string& why,
                      long wait_ms = SCORE_LOCK_WAIT_MS, FileWait wait = nullptr,
                      void* context = nullptr);

// How the write ended.
enum ScoreSaveEnd {
    SAVE_DONE,        // the new table is in the file and on the disk
    SAVE_KEPT_OLD,    // nothing changed: the file holds what it held
    SAVE_NOT_FLUSHED, // the new table is in the file; the disk reported an error
    SAVE_IN_JOURNAL,  // only the journal holds the new table: readers of ours take it
};
// Writes `size` bytes as the file's new contents, under the lock. `why` is
// set for every end but SAVE_DONE, and `in_place` tells whether the file was
// written over rather than replaced.
ScoreSaveEnd commit_score_save(ScoreSave& save, const unsigned char* bytes, size_t size,
                               bool& in_place, std::string& why);

// Lets the lock go; an empty file made only to hold it goes too when nothing
// was written into it. A close that reports an error is answered.
FileStatus finish_score_save(ScoreSave& save);

// A whole save of `size` bytes, the file's old contents ignored. False with
// `why` set when the bytes are not in the file.
bool write_score_file(const char* name, const unsigned char* bytes, size_t size, std::string& why);

// What a reader takes from the file's first bytes: the table, or the
// journal's when one stands complete after it.
std::vector<unsigned char> score_table_of(const std::vector<unsigned char>& bytes, bool& journal);

// Reads the table at the start: links followed by the same rule as a save,
// our own dead temporary files removed if no save is running. `found` is
// clear when there is no file.
FileStatus read_score_file(const char* name, std::vector<unsigned char>& bytes, bool& found,
                           ScoreTrouble& trouble, std::string& shown_path);

// The name a save's temporary files start with, for the file `name`.
std::string score_temp_prefix(const std::string& name);
