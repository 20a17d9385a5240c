#include "wire/connectors.h"
// placeholder until the rules land
int wire_step(int, Direction) { return -1; }
int rotate_wire_clockwise(int) { return -1; }
int rotate_wire_anticlockwise(int) { return -1; }
