#include "game/play.h"
// placeholder until the play loop lands
int drop_delay(int) { return MIN_DROP_DELAY; }
void play_game() {}
