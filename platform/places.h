// Where the game's own files are read from and the player's are kept.
//
// On Linux the launcher starts the game in the player's data directory,
// where the datafile and patch set are too: every name is the current
// directory's, and nothing here moves. On Windows the datafile and patch set
// lie beside the program, wherever its folder was unzipped, and the player's
// files go to %APPDATA%\zerurada, which the start makes the current
// directory: the scores and replays keep their plain names.
#pragma once

#include <string>

// The name to open one of the game's own files by (the datafile, the patch set).
std::string platform_game_file(const char* name);

// Makes the player's data directory the current one, first making it where
// it is missing. False with `why` set when it cannot be.
bool platform_enter_player_directory(std::string& why);

// The directory the running program lies in, "" when the system does not say.
std::string platform_program_directory();

// A descriptor (open()'s) to read a file by its name in UTF-8: in binary,
// without waiting on a FIFO, never made the controlling terminal; -1 with
// errno set when it cannot be opened (EISDIR for a folder, where the system
// opens none as a file).
int platform_open_for_reading(const char* path);

// A fatal message, after its line on standard error, where that goes
// nowhere: a Windows program started from the desktop has none, and the
// player would only see the game vanish. There it is shown in the system's
// message box; elsewhere nothing more happens.
void platform_show_fatal(const char* message);
