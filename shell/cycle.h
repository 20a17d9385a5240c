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

// The title screen and then games until the player quits on the title.
void run_main_cycle();

// The window's close button: ends the program as Esc on the title does,
// first saving a high-score row that is being entered.
[[noreturn]] void close_program();

// Calls close_program when the close button has been pressed.
void check_close_button();
