#include "front/score_file.h"

#include <algorithm>
#include <cstring>

namespace {

// "osscores.saving-" and six characters: a player's own file is unlikely to
// be called so, and one that is not ours is left alone.
constexpr const char* TEMP_MARK = ".saving-";
constexpr size_t TEMP_RANDOM = 6;
constexpr unsigned NEW_FILE_PERMISSIONS = 0600;
// No temporary file of ours is bigger than a whole table.
constexpr long long LARGEST_TEMP = 180;
// The file can be replaced between its opening and its lock, by the save
// this one waited for: each time the new one is locked in turn.
constexpr int LOCK_TRIES = 100;

// The journal: the mark, a table, and a hash of both, right after the table.
constexpr char JOURNAL_MARK[4] = {'Z', 'R', 'S', 'J'};
constexpr size_t JOURNAL_BYTES = 4 + SCORE_TABLE_BYTES + 8;
static_assert(SCORE_TABLE_BYTES + JOURNAL_BYTES == SCORE_READ_BYTES);

uint64_t fnv(const unsigned char* bytes, size_t size) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 0x100000001b3ull;
    return h;
}

std::vector<unsigned char> journal_of(const unsigned char* table) {
    std::vector<unsigned char> j(JOURNAL_MARK, JOURNAL_MARK + 4);
    j.insert(j.end(), table, table + SCORE_TABLE_BYTES);
    const uint64_t h = fnv(j.data(), j.size());
    for (int i = 0; i < 8; ++i) j.push_back((unsigned char)(h >> (8 * i)));
    return j;
}

std::string reason(const char* what, const FileStatus& status) {
    return std::string(what) + ": " + file_status_text(status);
}

void fail(ScoreSave& save, ScoreTrouble trouble, const FileStatus& status, std::string& why,
          std::string said) {
    save.trouble = trouble;
    save.status = status;
    why = std::move(said);
}

std::string directory_shown(const std::string& shown) {
    const size_t slash = shown.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : shown.substr(0, slash);
}

bool read_start(const FileHandle& handle, std::vector<unsigned char>& bytes, FileStatus& status) {
    bytes.assign(SCORE_READ_BYTES, 0);
    size_t got = 0;
    status = file_read(handle, 0, bytes.data(), bytes.size(), got);
    bytes.resize(got);
    return status.ok();
}

// Removes what saves killed part-way left: our own files, of our names and
// no bigger than a table, that no save holds locked. Called only under the
// table's lock, so no save of ours is between making its file and naming it.
void remove_leftovers(const FilePlace& table) {
    const std::string prefix = score_temp_prefix(table.name);
    std::vector<std::string> names;
    if (!file_list(table, names).ok()) return;
    for (const std::string& name : names) {
        if (name.size() != prefix.size() + TEMP_RANDOM || name.compare(0, prefix.size(), prefix))
            continue;
        FilePlace temp = file_beside(table, name);
        FileHandle h;
        FileInfo info;
        if (file_open(temp, OPEN_READ, h).ok() && file_look(h, info).ok() &&
            info.owner == OWNED_BY_PLAYER && info.size <= LARGEST_TEMP && file_try_lock(h).ok()) {
            FileInfo now;
            if (file_look(temp, now).ok() && same_file(now, info)) file_remove(temp);
        }
        file_close(h);
        file_release(temp);
    }
}

enum Replaced { REPLACED, NOT_REPLACED, NO_ROOM };

// A whole new file beside the old one, renamed over it. A full disk is told
// apart: then the old file can still be written over in place.
Replaced replace(ScoreSave& save, const unsigned char* bytes, size_t size, const FileInfo& old,
                 std::string& why) {
    FileHandle h;
    std::string temp;
    FileStatus s = file_make_temporary(save.place, score_temp_prefix(save.place.name), h, temp);
    if (!s.ok()) {
        fail(save, SCORE_FAILED, s, why, reason("cannot make a file beside it", s));
        return s.error == FILE_NO_ROOM ? NO_ROOM : NOT_REPLACED;
    }
    file_try_lock(h); // tells a cleaner in another game that this save is alive
    const char* failed = nullptr;
    if (!(s = file_write(h, 0, bytes, size)).ok())
        failed = "cannot write";
    else if (!(s = file_copy_permissions(h, save.made_for_lock ? FileInfo{} : old,
                                         NEW_FILE_PERMISSIONS))
                  .ok())
        failed = "cannot set its permissions";
    else if (!(s = file_flush(h)).ok())
        failed = "cannot write";
    const FileStatus closed = file_close_checked(h);
    if (!failed && !closed.ok()) failed = "cannot write", s = closed;
    FilePlace temp_place = file_beside(save.place, temp);
    if (!failed && !(s = file_replace(save.place, temp)).ok()) failed = "cannot replace it";
    if (failed) {
        file_remove(temp_place);
        file_release(temp_place);
        fail(save, SCORE_FAILED, s, why, reason(failed, s));
        return s.error == FILE_NO_ROOM ? NO_ROOM : NOT_REPLACED;
    }
    file_release(temp_place);
    return REPLACED;
}

// The old file itself, written over through the locked descriptor: all a
// shared directory or a full disk allows. The new table goes first into the
// journal after the table's bytes and then over the table: a write that
// fails in the journal leaves the old table, one that fails over the table
// leaves the journal, which readers of ours take. A file shorter than a
// table is first filled out with what a reader sees under it, which changes
// nothing it holds.
ScoreSaveEnd write_in_place(ScoreSave& save, const unsigned char* bytes, size_t size,
                            std::string& why) {
    if (!save.writable) {
        fail(save, SCORE_FAILED, {FILE_NO_PERMISSION, 0}, why,
             reason("the player may not write it", {FILE_NO_PERMISSION, 0}));
        return SAVE_KEPT_OLD;
    }
    const FileHandle& h = save.lock;
    std::vector<unsigned char> table(bytes, bytes + std::min(size, SCORE_TABLE_BYTES));
    table.resize(SCORE_TABLE_BYTES, 0);
    FileStatus s;
    // A journal left by a save before: its table goes in place first, while
    // the journal still stands for it.
    if (save.journal) {
        if (!(s = file_write(h, 0, save.held.data(), save.held.size())).ok()) {
            fail(save, SCORE_FAILED, s, why, reason("cannot write", s));
            return SAVE_KEPT_OLD;
        }
        file_flush(h);
    }
    // What the file is cut back to when the new table cannot go in: its own
    // size, at most a table (nothing past that is read).
    const long long keep = std::min(save.held_size, (long long)SCORE_TABLE_BYTES);
    const auto undo = [&](const FileStatus& failed) {
        file_truncate(h, keep);
        file_flush(h);
        fail(save, SCORE_FAILED, failed, why, reason("cannot write", failed));
        return SAVE_KEPT_OLD;
    };
    if (keep < (long long)SCORE_TABLE_BYTES && save.under.size() >= SCORE_TABLE_BYTES) {
        const size_t from = size_t(keep);
        s = file_write(h, (long long)from, save.under.data() + from, SCORE_TABLE_BYTES - from);
        if (!s.ok()) return undo(s);
    }
    const std::vector<unsigned char> journal = journal_of(table.data());
    if (!(s = file_write(h, SCORE_TABLE_BYTES, journal.data(), journal.size())).ok())
        return undo(s);
    // A flush that fails leaves the journal where readers find it; whether
    // the table lasts is told at the end.
    FileStatus flushed = file_flush(h);
    if (!(s = file_write(h, 0, table.data(), table.size())).ok()) {
        fail(save, SCORE_FAILED, s, why, reason("cannot write", s));
        file_flush(h);
        return SAVE_IN_JOURNAL;
    }
    const FileStatus after_table = file_flush(h);
    if (flushed.ok()) flushed = after_table;
    // A cut that fails leaves the journal, which holds the same table.
    if (file_truncate(h, (long long)size).ok()) {
        const FileStatus after_cut = file_flush(h);
        if (flushed.ok()) flushed = after_cut;
    }
    if (!flushed.ok()) {
        fail(save, SCORE_FAILED, flushed, why, reason("the disk reported an error", flushed));
        return SAVE_NOT_FLUSHED;
    }
    return SAVE_DONE;
}

// The table a save starts from is ours only when followed by the rule for
// links; and a file's trouble by what is there.
bool open_failed(ScoreSave& save, const FileStatus& s, std::string& why) {
    FileInfo info;
    file_look(save.place, info);
    if (info.kind == KIND_LINK)
        fail(save, SCORE_FAILED, s, why, "it became a symbolic link");
    else if (s.error == FILE_IS_DIRECTORY || info.kind == KIND_DIRECTORY)
        fail(save, SCORE_DIRECTORY, s, why, "it is a directory");
    else if (s.error == FILE_NOT_PLAIN)
        fail(save, SCORE_NOT_REGULAR, s, why, "it is not a regular file");
    else
        fail(save, SCORE_UNREADABLE, s, why, reason("cannot read it", s));
    return false;
}

bool find_failed(ScoreSave& save, const FileStatus& s, std::string& why) {
    if (s.error == FILE_LINK_REFUSED)
        fail(save, SCORE_NOT_FOLLOWED, s, why,
             "it is a symbolic link another user made, and is not followed");
    else if (s.error == FILE_TOO_MANY_LINKS)
        fail(save, SCORE_FAILED, s, why, "too many symbolic links");
    else
        fail(save, SCORE_FAILED, s, why, reason("cannot look at it", s));
    return false;
}

} // namespace

std::string score_temp_prefix(const std::string& name) { return name + TEMP_MARK; }

std::vector<unsigned char> score_table_of(const std::vector<unsigned char>& bytes, bool& journal) {
    journal = false;
    if (bytes.size() >= SCORE_READ_BYTES &&
        std::memcmp(bytes.data() + SCORE_TABLE_BYTES, JOURNAL_MARK, 4) == 0) {
        const unsigned char* j = bytes.data() + SCORE_TABLE_BYTES;
        uint64_t h = 0;
        for (int i = 0; i < 8; ++i) h |= uint64_t(j[4 + SCORE_TABLE_BYTES + i]) << (8 * i);
        if (h == fnv(j, 4 + SCORE_TABLE_BYTES)) {
            journal = true;
            return std::vector<unsigned char>(j + 4, j + 4 + SCORE_TABLE_BYTES);
        }
    }
    return std::vector<unsigned char>(bytes.begin(),
                                      bytes.begin() + std::min(bytes.size(), SCORE_TABLE_BYTES));
}

FileStatus read_score_file(const char* name, std::vector<unsigned char>& bytes, bool& found,
                           ScoreTrouble& trouble, std::string& shown_path) {
    bytes.clear();
    found = false;
    trouble = SCORE_FINE;
    FilePlace place;
    FileStatus s = file_find(name, place);
    shown_path = file_printable(place.shown);
    if (!s.ok()) {
        trouble = s.error == FILE_LINK_REFUSED ? SCORE_NOT_FOLLOWED : SCORE_UNREADABLE;
        file_release(place);
        return s;
    }
    FileHandle h;
    s = file_open(place, OPEN_READ, h);
    if (s.error == FILE_NOT_FOUND) {
        file_release(place);
        return {};
    }
    if (!s.ok()) {
        trouble = s.error == FILE_IS_DIRECTORY ? SCORE_DIRECTORY
                  : s.error == FILE_NOT_PLAIN  ? SCORE_NOT_REGULAR
                                               : SCORE_UNREADABLE;
        file_release(place);
        return s;
    }
    found = true;
    // A save killed part-way may have left its temporary file; only when no
    // save is running can it be told dead.
    if (file_try_lock(h).ok()) remove_leftovers(place);
    std::vector<unsigned char> raw;
    if (!read_start(h, raw, s)) trouble = SCORE_UNREADABLE;
    bool journal = false;
    bytes = score_table_of(raw, journal);
    file_close(h);
    file_release(place);
    return s;
}

bool start_score_save(const char* name, ScoreSave& save, std::string& why, long wait_ms,
                      FileWait wait, void* context) {
    file_close(save.lock);
    file_release(save.place);
    save = ScoreSave{};
    const FileStatus found = file_find(name, save.place);
    save.shown_path = file_printable(save.place.shown);
    if (!found.ok()) return find_failed(save, found, why);

    for (int tries = 0; !save.lock.open(); ++tries) {
        if (tries == LOCK_TRIES) {
            fail(save, SCORE_LOCKED, {FILE_BUSY, 0}, why, "other games keep replacing it");
            return false;
        }
        save.writable = file_may_write(save.place).ok();
        FileStatus s =
            file_open(save.place, save.writable ? OPEN_READ_WRITE : OPEN_READ, save.lock);
        save.made_for_lock = false;
        if (s.error == FILE_NOT_FOUND) {
            s = file_open(save.place, OPEN_CREATE_NEW, save.lock);
            if (s.error == FILE_EXISTS) continue; // made meanwhile by another game
            if (!s.ok()) {
                fail(
                    save, SCORE_FAILED, s, why,
                    reason(("cannot create it in " + directory_shown(save.shown_path)).c_str(), s));
                return false;
            }
            save.made_for_lock = save.writable = true;
        } else if (!s.ok()) {
            return open_failed(save, s, why);
        }
        s = file_lock(save.lock, wait_ms, wait, context);
        if (s.error == FILE_BUSY) {
            file_close(save.lock);
            fail(save, SCORE_LOCKED, s, why, "another game has kept it locked");
            return false;
        }
        // The save waited for may have replaced it: lock the new one instead.
        FileInfo held, now;
        if (!file_look(save.lock, held).ok() || !file_look(save.place, now).ok() ||
            !same_file(held, now))
            file_close(save.lock);
    }
    remove_leftovers(save.place);
    FileInfo info;
    std::vector<unsigned char> raw;
    FileStatus s;
    if (!file_look(save.lock, info).ok() || !read_start(save.lock, raw, s)) {
        fail(save, SCORE_UNREADABLE, s, why, reason("cannot read it", s));
        return false;
    }
    save.held = score_table_of(raw, save.journal);
    save.held_size = info.size;
    return true;
}

ScoreSaveEnd commit_score_save(ScoreSave& save, const unsigned char* bytes, size_t size,
                               bool& in_place, std::string& why) {
    in_place = false;
    // What was locked and read decides, not what the name leads to now.
    FileInfo info, named;
    FileStatus s = file_look(save.lock, info);
    if (!s.ok()) {
        fail(save, SCORE_FAILED, s, why, reason("cannot look at it", s));
        return SAVE_KEPT_OLD;
    }
    if (!save.writable) {
        // The system's own reason: a read-only file system is no lack of the
        // player's.
        FileStatus may = file_may_write(save.place);
        if (may.ok()) may = {FILE_NO_PERMISSION, 0};
        fail(save, SCORE_FAILED, may, why,
             may.error == FILE_READ_ONLY ? reason("cannot write", may)
                                         : reason("the player may not write it", may));
        return SAVE_KEPT_OLD;
    }
    // Another user's file is written only when it is a shared scores file:
    // writable by a group of the player's and not by everyone, as the one
    // who made it meant it to be shared.
    if (info.owner != OWNED_BY_PLAYER &&
        !(info.group_writable && !info.world_writable && info.player_in_group)) {
        fail(save, SCORE_NOT_FOLLOWED, {FILE_NO_PERMISSION, 0}, why,
             "it belongs to another user and is no shared scores file (writable by a group of "
             "the player's, not by everyone)");
        return SAVE_KEPT_OLD;
    }
    // Only the player's own file, with no other names, still under its
    // name, is replaced whole: a rename would give someone else's file to
    // the player, part a hard link from its other names, or replace what
    // was swapped in for it.
    const bool still_named = file_look(save.place, named).ok() && same_file(named, info);
    if (still_named && file_may_write_directory(save.place).ok() && info.owner == OWNED_BY_PLAYER &&
        info.names == 1) {
        switch (replace(save, bytes, size, info, why)) {
        case REPLACED: {
            const FileStatus synced = file_sync_directory(save.place);
            if (!synced.ok()) {
                fail(save, SCORE_FAILED, synced, why,
                     reason("its directory could not be flushed", synced));
                return SAVE_NOT_FLUSHED;
            }
            return SAVE_DONE;
        }
        case NOT_REPLACED: return SAVE_KEPT_OLD;
        case NO_ROOM: break; // the old file's own blocks still take a table
        }
    }
    in_place = true;
    save.trouble = SCORE_FINE;
    save.status = {};
    return write_in_place(save, bytes, size, why);
}

FileStatus finish_score_save(ScoreSave& save) {
    FileStatus closed;
    if (save.lock.open()) {
        // Still empty and still ours: nothing was saved into it.
        FileInfo held, now;
        if (save.made_for_lock && file_look(save.lock, held).ok() && held.size == 0 &&
            file_look(save.place, now).ok() && same_file(held, now))
            file_remove(save.place);
        closed = file_close_checked(save.lock); // lets the lock go
    }
    file_release(save.place);
    return closed;
}

bool write_score_file(const char* name, const unsigned char* bytes, size_t size, std::string& why) {
    ScoreSave save;
    bool in_place = false;
    const bool saved = start_score_save(name, save, why) &&
                       commit_score_save(save, bytes, size, in_place, why) == SAVE_DONE;
    const FileStatus closed = finish_score_save(save);
    if (saved && in_place && !closed.ok()) {
        why = reason("the disk reported an error", closed);
        return false;
    }
    return saved;
}
