#include "front/redefine.h"
// placeholder until the front end lands
void redefine_keys() {}
