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

extern std::array<std::array<HiScore, HISCORE_ROWS>, 3> high_scores;
extern const char initials_alphabet[]; // "ABCDEFGHIJKLMNOPQRSTUVXYZ. ~<>"

void reset_high_scores(); // the built-in table
void load_high_scores();
void save_high_scores();
void enter_high_score();

// The game's final score beats row 4 of its mode.
bool score_qualifies(int final_score, int mode);

// A row's initials as text: at most three characters, never reading past
// the record's four bytes.
void initials_text(const HiScore& row, char out[4]);

// The initials entry is on screen (its new row is not saved yet).
bool high_score_entry_active();
