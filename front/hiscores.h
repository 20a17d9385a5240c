// The five best scores of each mode, the "osscores" file and initials entry.
#pragma once

#include <array>
#include <cstdint>

struct HiScore {
    int32_t score;
    int32_t level; // the start level of the game
    char initials[4];
};

constexpr int HISCORE_ROWS = 5;
constexpr const char* HISCORE_FILE = "osscores";
constexpr int HISCORE_FILE_SIZE = 180; // 15 records of 12 bytes, mode 0 first

using ScoreTable = std::array<std::array<HiScore, HISCORE_ROWS>, 3>;
extern ScoreTable high_scores;
extern const char initials_alphabet[]; // "ABCDEFGHIJKLMNOPQRSTUVXYZ. ~<>"

void reset_high_scores(); // the built-in table, nothing waiting to be saved, no notice
void load_high_scores();
// Saves the rows entered since the last save that succeeded: under the
// file's lock it reads the table again, puts in the rows other games left
// pending and then these, and writes it. The table in memory becomes what
// the file holds (other games' rows too). While another game holds the lock
// the screen says so and frames go on; a row that cannot be saved is kept
// in a pending file beside the table, for the next save of any game.
void save_high_scores();
// The same on the way out (a signal, the close button, a lost display): no
// frames are shown, and a lock not free within a second sends the rows to
// the pending file.
void save_high_scores_at_exit();
// A save is under way (it may be waiting for the lock).
bool high_scores_saving();
void enter_high_score();

// One line for the title, in the game's font, when the file could not be
// read or a save failed; empty otherwise. It stays until the next game.
const char* high_score_notice();
void clear_high_score_notice();

// The game's final score beats row 4 of its mode.
bool score_qualifies(int final_score, int mode);

// A row's initials as text: at most three characters, never reading past
// the record's four bytes.
void initials_text(const HiScore& row, char out[4]);

// The initials entry is on screen (its new row is not saved yet).
bool high_score_entry_active();
