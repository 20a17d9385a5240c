#include "game/lines.h"
// placeholder until the rules land
void settle_classic() {}
