#include "game/burnout.h"
// placeholder until the rules land
void burn_out(const CellList&, bool) {}
