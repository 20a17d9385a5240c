#include "front/title.h"
#include "shell/settings.h"
// placeholder until the front end lands
void title_screen() { settings.quit_requested = 1; }
