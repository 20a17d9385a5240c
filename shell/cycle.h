// Start-up and the main cycle: title, game, game over, initials, title...
#pragma once

// The start-up steps after the command line: library, datafile, sound,
// blocked keys, display, bitmaps, palette, high scores. Fatal on failure.
void start_up();

// Steps 1 to 4 of a game: score and level, the empty pit, two new pieces,
// the play screen.
void prepare_game();

// One whole game: prepare, play, game over, initials if the score qualifies.
void run_one_game();

// The title screen and what it asks for short of a game (W's watching),
// until a game is to start or the player quits.
void run_title();

// The title screen and then games until the player quits on the title.
void run_main_cycle();

#include "platform/platform.h"
#include "shell/resources.h"

// The one way out besides Esc on the title, handed to the platform at
// start-up: the close button, a signal (a logout, Ctrl+C) and a lost
// display all come here. A high-score row being entered is saved first;
// then the display is released and the program exits with 0, or with one
// line on standard error and 1 when the display is gone.
[[noreturn]] void end_program(QuitReason why);

// What every way out does first: the high-score row being typed (or one
// whose save waits for the file's lock) is saved as it stands, showing no
// frames.
void save_entry_on_the_way_out();

// Installs sound when it is on: the samples, and the synth when the patch
// set passes its check. When no tune can play, music stays off and one line
// on standard error says why.
void start_sound(const char* patch_set = PATCH_SET_NAME);
