// What the game makes of a damaged datafile or score file, one call each:
// the fuzz targets and their replay test share these.
#pragma once

#include <cstddef>
#include <cstdint>

// A file of this process's own for a target's trials (runs side by side do
// not share one), removed at exit.
const char* trial_file(const char* suffix);

// Starts the headless library and the two screen bitmaps; with a path, also
// loads that datafile as the game's own (the score file's screens draw with
// it). Once per process.
void trial_start(const char* datafile_path);

// Writes the bytes to `path` and loads and checks them as the game's start-up
// does. Answers the one line the game would stop with, or null when it would
// run; then the datafile has been used as the game uses it: every sprite and
// the font drawn, the pause picture turned, and a short game played.
const char* try_datafile(const uint8_t* data, size_t size, const char* path);

// Writes the bytes as "osscores" in the current directory and loads them as
// the game does; shows the table as the title screen and the initials entry
// draw it, enters a row in every mode where one can qualify, saves, and loads
// again. False when the reloaded table is not the one saved.
bool try_score_file(const uint8_t* data, size_t size);

// Writes the bytes to `path` and checks them as the start-up checks a patch
// set. Answers why music would be off, or null when the synth may read it;
// then the library's synth has loaded it and sounded every instrument, and
// if that went wrong the answer is SYNTH_FAILED.
const char* try_patch_set(const uint8_t* data, size_t size, const char* path);
extern const char SYNTH_FAILED[];

// Reads the bytes as a replay file, as zerurada-replay and W on the title
// read one. A replay it takes is encoded again, which must give the same
// bytes, and played back unseen when its frames and pauses are few enough
// for a trial. Answers the one line a file it refuses gets, or null; `same`
// is false when a replay it took did not come back byte for byte.
const char* try_replay(const uint8_t* data, size_t size, bool& same);
