// Full-screen effects: the title's melt, the pause screen, game over.
#pragma once

void melt(int x0, int y0, int x1, int y1);
void pause_game();
void show_game_over();
