#include "front/score_save.h"

#include "front/hiscores.h"
#include "front/replay_store.h"
#include "front/score_file.h"
#include "front/score_merge.h"
#include "present/frame.h"
#include "present/text.h"
#include "shell/resources.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int NOTICE_COLOUR = 4; // coral, as the title's notice
constexpr int WAITING_Y = H / 2 + 20;
// On the way out no frame is shown, and the rows go aside sooner.
constexpr long EXIT_WAIT_MS = 1000;

// Rows entered in this run that the file does not hold yet, oldest first:
// each save puts them all into what it reads. A save that fails also keeps
// them in a pending file of this game's, so that they outlive it; this game's
// own next save takes them from here, not from that file.
std::vector<PendingRow> unsaved;
std::string own_pending; // its name in the table's directory
int entry_mode = 0, entry_row = 0;
bool saving = false;
ScoreSave* current = nullptr; // the save under way, for a quit that comes while it waits

std::string notice;

std::string pending_prefix(const FilePlace& table) { return table.name + PENDING_MARK_NAME; }

// The pending files beside the table that are the player's: their rows in
// the order they were kept, and their names, to remove once the table
// holds them.
void read_pending(const FilePlace& table, std::vector<PendingRow>& rows,
                  std::vector<std::string>& names) {
    rows.clear();
    names.clear();
    std::vector<std::string> all;
    if (!file_list(table, all).ok()) return;
    std::sort(all.begin(), all.end()); // named by when they were kept
    const std::string prefix = pending_prefix(table);
    for (const std::string& name : all) {
        if (name.compare(0, prefix.size(), prefix) != 0 || name == own_pending) continue;
        FilePlace p = file_beside(table, name);
        FileHandle h;
        FileInfo info;
        std::vector<unsigned char> bytes(8 + 16 * PENDING_MAX_ROWS + 1);
        size_t got = 0;
        std::vector<PendingRow> these;
        if (file_open(p, OPEN_READ, h).ok() && file_look(h, info).ok() &&
            info.owner == OWNED_BY_PLAYER &&
            file_read(h, 0, bytes.data(), bytes.size(), got).ok()) {
            bytes.resize(got);
            if (decode_pending(bytes, these)) {
                rows.insert(rows.end(), these.begin(), these.end());
                names.push_back(name);
            }
        }
        file_close(h);
        file_release(p);
    }
}

void remove_pending(const FilePlace& table, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        FilePlace p = file_beside(table, name);
        file_remove(p);
        file_release(p);
    }
    if (!names.empty()) file_sync_directory(table);
}

// Keeps `rows` in a pending file of this game's own beside the table, in
// place of the one before; its name from the root, or empty when it could
// not be kept.
std::string keep_pending(const FilePlace& table, const std::vector<PendingRow>& rows) {
    if (!table.directory.open() || rows.empty()) return "";
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    char tail[64];
    std::snprintf(tail, sizeof tail, "%016llx-%ld",
                  (unsigned long long)now.tv_sec * 1000000000ull + (unsigned long long)now.tv_nsec,
                  long(getpid()));
    FilePlace p = file_beside(table, pending_prefix(table) + tail);
    const std::vector<unsigned char> bytes = encode_pending(rows);
    FileHandle h;
    bool kept = file_open(p, OPEN_CREATE_NEW, h).ok() &&
                file_write(h, 0, bytes.data(), bytes.size()).ok() && file_flush(h).ok();
    if (!file_close_checked(h).ok()) kept = false;
    if (kept) kept = file_sync_directory(p).ok();
    if (!kept) file_remove(p);
    const std::string shown = kept ? file_printable(p.shown) : "";
    if (kept) {
        if (!own_pending.empty()) remove_pending(table, {own_pending});
        own_pending = p.name;
    }
    file_release(p);
    return shown;
}

// The reason part of the title's line, short.
const char* reason_word(const ScoreSave& save) {
    switch (save.trouble) {
    case SCORE_UNREADABLE: return "FILE UNREADABLE";
    case SCORE_NOT_REGULAR: return "NOT A PLAIN FILE";
    case SCORE_DIRECTORY: return "A DIRECTORY IS THERE";
    case SCORE_LOCKED: return "FILE KEPT LOCKED";
    case SCORE_NOT_FOLLOWED:
        return save.status.error == FILE_LINK_REFUSED ? "LINK NOT OURS" : "ANOTHER USER'S FILE";
    case SCORE_FINE:
    case SCORE_FAILED: break;
    }
    switch (save.status.error) {
    case FILE_NO_ROOM: return "DISK FULL";
    case FILE_NO_PERMISSION: return "NO PERMISSION";
    case FILE_READ_ONLY: return "READ-ONLY DISK";
    case FILE_IS_DIRECTORY: return "A DIRECTORY IS THERE";
    case FILE_NOT_PLAIN: return "NOT A PLAIN FILE";
    default: return "WRITE ERROR";
    }
}

// Rows that could not go into the file: aside into a pending file, and one
// line for the terminal and one for the title either way.
void not_saved(const ScoreSave& save, const std::string& said) {
    // Not beside a link or file another user planted: not the player's place.
    const std::string kept =
        save.trouble == SCORE_NOT_FOLLOWED ? "" : keep_pending(save.place, unsaved);
    std::fprintf(stderr, "the high scores could not be saved to %s: %s%s%s\n",
                 save.shown_path.c_str(), said.c_str(),
                 kept.empty() ? "" : "; the new rows are kept in ",
                 kept.empty() ? "" : kept.c_str());
    notice =
        std::string(kept.empty() ? "SCORE NOT SAVED: " : "SCORE KEPT ASIDE: ") + reason_word(save);
}

// The wait for another game's save, a frame at a time: 5 s of frames.
constexpr int WAIT_FRAMES = 350;
int waited_frames = 0;

bool show_waiting(long, void*) {
    if (++waited_frames > WAIT_FRAMES) return false;
    const int kept = current_text_mode();
    text_mode(0);
    textout_centre(back_buffer, game_font, "WAITING FOR ANOTHER GAME'S SAVE", W / 2, WAITING_Y,
                   NOTICE_COLOUR);
    text_mode(kept);
    present_frame();
    return true;
}

void report(const ScoreSave& save, ScoreSaveEnd end, bool in_place, const std::string& why) {
    const char* path = save.shown_path.c_str();
    switch (end) {
    case SAVE_DONE: return;
    case SAVE_KEPT_OLD:
        not_saved(save,
                  why + (in_place && !save.made_for_lock ? "; the file keeps its old table" : ""));
        return;
    case SAVE_NOT_FLUSHED:
        std::fprintf(stderr,
                     "the high scores were written to %s, but %s: the new table may not last\n",
                     path, why.c_str());
        notice = "SCORE SAVED, BUT THE DISK HAD AN ERROR";
        return;
    case SAVE_IN_JOURNAL:
        std::fprintf(stderr,
                     "the high scores were written to %s only after its table (%s): this game "
                     "reads them there, and the next save puts them in place\n",
                     path, why.c_str());
        notice = "SCORE SAVED, BUT THE DISK HAD AN ERROR";
        return;
    }
}

void save(long wait_ms, FileWait wait) {
    // The row being typed, as far as it goes (a signal saves it too).
    if (high_score_entry_active()) row_typed();
    if (unsaved.empty()) return;

    ScoreSave file;
    std::string why;
    saving = true;
    current = &file;
    waited_frames = 0;
    if (!start_score_save(HISCORE_FILE, file, why, wait_ms, wait)) {
        not_saved(file, why);
        finish_score_save(file);
        saving = false;
        current = nullptr;
        return;
    }
    const ScoreImage under = encode_table(built_in_table());
    file.under.assign(under.begin(), under.end());
    ScoreTable table = built_in_table();
    lay_file_over(file.held, table);
    std::vector<PendingRow> rows;
    std::vector<std::string> pending;
    read_pending(file.place, rows, pending);
    rows.insert(rows.end(), unsaved.begin(), unsaved.end());
    const std::vector<int> places = merge_rows(table, rows);
    const ScoreImage image = encode_table(table);

    // Under the table's lock, the new row's replay reaches the disk before
    // the table that names it: the newest row, where the save placed it.
    const PendingRow& newest = rows.back();
    ReplayLock replays =
        begin_replay_save(table, newest.mode, unsaved.empty() ? HISCORE_ROWS : places.back(), wait);
    ScoreSaveEnd end = SAVE_DONE;
    bool in_place = false;
    if (file.made_for_lock || file.journal ||
        !std::equal(image.begin(), image.end(), file.held.begin(), file.held.end()))
        end = commit_score_save(file, image.data(), image.size(), in_place, why);
    const bool stands = end == SAVE_DONE || end == SAVE_NOT_FLUSHED || end == SAVE_IN_JOURNAL;
    // The replays no row has go only once the table without those rows
    // stands; otherwise they may still be the old table's.
    if (stands) {
        end_replay_save(replays, table);
        if (!own_pending.empty()) pending.push_back(own_pending);
        remove_pending(file.place, pending);
        own_pending.clear();
        unsaved.clear();
    } else {
        unlock_replays(replays);
    }
    // Before the lock goes: the rows kept aside, if they must be.
    if (!stands) report(file, end, in_place, why);
    const FileStatus closed = finish_score_save(file);
    if (stands && in_place && end == SAVE_DONE && !closed.ok()) {
        end = SAVE_NOT_FLUSHED;
        why = "the disk reported an error: " + file_status_text(closed);
    }
    if (stands) report(file, end, in_place, why);
    saving = false;
    current = nullptr;
    // What the file holds now, other games' rows and all; rows still unsaved
    // stand in it as they will once saved.
    high_scores = table;
}

} // namespace

void reset_high_scores() {
    high_scores = built_in_table();
    unsaved.clear();
    own_pending.clear();
    notice.clear();
}

const char* high_score_notice() { return notice.c_str(); }
void clear_high_score_notice() { notice.clear(); }

void row_entered(int mode, int row) {
    entry_mode = mode;
    entry_row = row;
    unsaved.push_back({mode, high_scores[mode][row]});
}

void row_typed() {
    if (!unsaved.empty()) unsaved.back().row = high_scores[entry_mode][entry_row];
}

bool high_scores_saving() { return saving; }

void load_high_scores() {
    // Read under the replays' lock, so no save is between its row's replay
    // and its table while the replays no row has are weeded out.
    std::string why;
    ReplayLock replays = lock_replays(false, 0, why);
    // Only a regular file is read, and nothing waits on a FIFO; anything
    // else leaves the built-in table, as a missing file does. A file that is
    // there and cannot be read is said, since no save will replace it.
    std::vector<unsigned char> from_file;
    ScoreTrouble trouble = SCORE_FINE;
    std::string shown;
    bool found = false;
    const FileStatus s = read_score_file(HISCORE_FILE, from_file, found, trouble, shown);
    if (trouble != SCORE_FINE) {
        std::string what = file_status_text(s);
        const char* line = "SCORE FILE UNREADABLE: BUILT-IN TABLE";
        if (trouble == SCORE_NOT_FOLLOWED) {
            what = "it is a symbolic link another user made, and is not followed";
            line = "SCORE LINK NOT OURS: BUILT-IN TABLE";
        } else if (trouble == SCORE_DIRECTORY) {
            what = "it is a directory";
            line = "SCORE FILE A DIRECTORY: BUILT-IN TABLE";
        } else if (trouble == SCORE_NOT_REGULAR) {
            what = "it is not a regular file";
            line = "SCORE FILE NOT PLAIN: BUILT-IN TABLE";
        }
        std::fprintf(stderr,
                     "the high scores in %s cannot be read (%s): the built-in table is shown, "
                     "and no save will replace the file\n",
                     shown.c_str(), what.c_str());
        notice = line;
    } else if (found) {
        lay_file_over(from_file, high_scores);
        // Only a table that was read says which replays have no row.
        prune_replays(replays, high_scores);
    }
    unlock_replays(replays);
}

void save_high_scores() {
    if (saving) {
        // A quit while this game's save waits: the rows go aside now.
        if (current && !unsaved.empty()) not_saved(*current, "the game ended while it waited");
        return;
    }
    save(SCORE_LOCK_WAIT_MS, show_waiting);
}

void save_high_scores_at_exit() {
    if (saving) {
        if (current && !unsaved.empty()) not_saved(*current, "the game ended while it waited");
        return;
    }
    save(EXIT_WAIT_MS, nullptr);
}
