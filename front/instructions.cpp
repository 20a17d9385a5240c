#include "front/instructions.h"
// placeholder until the front end lands
void show_instructions() {}
