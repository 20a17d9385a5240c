// Shared test set-up: the game on the headless platform with the real datafile.
#pragma once

#include "front/hiscores.h"
#include "game/replay.h"
#include "platform/headless.h"

#include <ostream>
#include <string>
#include <vector>

struct BITMAP;

// Starts the headless library once, loads the datafile once, creates the
// screen bitmaps, and puts Settings, game keys, the pit, the score and the
// random generator (seed 1) back to their starting state. Call in SetUp.
void start_headless_game();

// Makes a fresh empty directory and enters it; leaving restores the old one.
struct ScratchDir {
    std::string path;
    std::string previous;
    ScratchDir();
    ~ScratchDir();
};

// Builds the pit from rows of text, bottom row last; each character is one
// cell through `legend` (pairs like "|22-23+21"), '.' is empty. Rows above
// the picture are empty. Every piece cell gets owner id `owner`.
void pit_from_picture(const char* const* rows, int row_count, const char* legend, int owner = 0);

// The whole file, or nothing when it cannot be read.
std::vector<unsigned char> read_file(const char* name);

// "osscores" holding `table`, as the game writes it; its bytes.
using HiScoreFileTable = decltype(high_scores);
std::vector<unsigned char> score_file_bytes(const HiScoreFileTable& table);
void write_score_table(const HiScoreFileTable& table);

// What the main cycle does for a qualifying game: the initials entry of a
// game of `mode` from `start_level` that scored `points`, typing `initials`
// (letters of the entry's alphabet; three or fewer), then the save.
void enter_and_save_row(int mode, int32_t points, int start_level, const char* initials);

// A replay of a game of `mode` that ended on `points` from `start_level`:
// the streams of one frame, enough to be kept with a row.
Replay replay_of_a_game(int mode, int32_t points, int start_level);

// How many times the double has played datafile sample `id` since its reset.
int samples_played(int id);

// A new 8-bit bitmap holding a copy of `frame`.
BITMAP* copy_of(BITMAP* frame);

// Whether the two bitmaps of one size hold the same pixels.
bool same_pixels(BITMAP* a, BITMAP* b);

// Whether rows y..y+7 of `frame` show `text` centred across the width, in
// `colour` on an opaque `background`.
bool band_shows(BITMAP* frame, int y, const char* text, int colour, int background = 0);

// The double's log, compared whole. A sample as the game plays every one
// (volume 200, centre, its own rate, once), a tune started looping, a stop.
bool operator==(const HeadlessEvent& a, const HeadlessEvent& b);
void PrintTo(const HeadlessEvent& e, std::ostream* out);
HeadlessEvent sample_event(int id);
HeadlessEvent tune_event(int id);
HeadlessEvent stop_event();
HeadlessEvent frame_event(int frame);
// The log without its frames and idles: what was heard, in order.
std::vector<HeadlessEvent> sound_events();
