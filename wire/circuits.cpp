#include "wire/circuits.h"
// placeholder until the rules land
void settle_wire() {}
