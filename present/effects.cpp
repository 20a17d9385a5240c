#include "present/effects.h"
// placeholder until the presentation lands
void melt(int, int, int, int) {}
void pause_game() {}
void show_game_over() {}
