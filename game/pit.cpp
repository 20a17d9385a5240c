#include "game/pit.h"
// placeholder until the rules land
Pit pit;
Piece current_piece;
Piece next_piece;
int piece_col = 0, piece_row = 0, piece_rotation = 0;
int score = 0, level = 1;
bool piece_fits(int, int) { return false; }
int lock_piece(int) { return 1; }
void empty_pit() {}
void add_score(long long) {}
void raise_level() {}
