// Where replays are kept: "replays/" beside the high scores, one file for
// the last game ("last.zrp") and one for every row of the table that has
// one ("row-*.zrp", each carrying its row: mode, score, start level and
// initials). A row's replay is found by its content, so the table's own
// file keeps its format.
//
// A save keeps the new row's replay crash-safe with the table: under a lock
// on the directory the replay is written and flushed to the disk first, the
// table is then committed, and only then are the replays no row refers to
// any longer removed. A save killed at any moment leaves the old table with
// its replays (and at most one replay no row has, removed by the next save)
// or the new table with all of its own.
//
// Nothing outside the player's own directory is removed, nor anything there
// but a regular file the player owns; a "replays" link another user made is
// not followed. Replays of another version are kept for the build that plays
// them; a damaged one is moved aside (".damaged" after its name) and said
// once.
#pragma once

#include "front/hiscores.h"
#include "game/replay.h"
#include "platform/files.h"

#include <string>

constexpr const char* REPLAY_DIRECTORY = "replays";
constexpr const char* LAST_REPLAY_NAME = "last.zrp";
constexpr const char* DAMAGED_SUFFIX = ".damaged";

// The directory and its lock (not held: `lock` closed). Saves hold it from
// before the row's replay is written until the replays no row has are gone.
struct ReplayLock {
    FilePlace directory;
    FileHandle lock;
    bool players = false; // the directory is the player's own: things may go from it
    bool held() const { return lock.open(); }
};
// Takes the lock, waiting up to `wait_ms` (0: only if it is free), making
// the directory when `make` is set. Answers a lock not held when the
// directory cannot be had; `why` then says why (empty when the directory is
// simply not there).
// `wait`, when given, shows a frame between tries.
ReplayLock lock_replays(bool make, long wait_ms, std::string& why, FileWait wait = nullptr);
void unlock_replays(ReplayLock& lock);

// After every game: its replay as the last game's, in place of the one
// before. False with `why` set when it cannot be kept.
bool keep_last_replay(const Replay& replay, std::string& why);

// The finished game's replay, waiting for the row the initials entry makes:
// the next save keeps it with that row.
void replay_waits_for_row(const Replay& replay);

// A save of the table. begin_replay_save locks the directory and, when a
// replay waits for the row the save placed at `row` of `mode` (HISCORE_ROWS:
// it has no place), writes it with that row's initials and flushes it.
// end_replay_save, after the table is committed, removes the replays no row
// of `table` refers to and lets the lock go. Problems are said on standard
// error in one line and on the title; the table's save goes on regardless.
ReplayLock begin_replay_save(const ScoreTable& table, int mode, int row, FileWait wait = nullptr);
void end_replay_save(ReplayLock& lock, const ScoreTable& table);

// Under the lock: removes our own dead temporary files and the row replays
// no row of `table` refers to (among rows alike, the oldest replays are
// kept), and moves damaged ones aside.
void prune_replays(ReplayLock& lock, const ScoreTable& table);

// The path of the replay of the best row of `mode` that has one, or empty.
std::string best_replay_path(const ScoreTable& table, int mode);
// Whether one is kept that still plays, answered from what was seen the
// last time the directory was read, and read again only when it has changed
// since.
bool best_replay_kept(const ScoreTable& table, int mode);
// The replay at `path` no longer leads to its end: the title stops offering it.
void replay_does_not_play(const std::string& path);

// One line for the title when a replay could not be kept or no longer
// plays; empty otherwise. It stays until the next game.
const char* replay_notice();
void set_replay_notice(const char* line);
