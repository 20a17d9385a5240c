#include "front/hiscores.h"
// placeholder until the front end lands
std::array<std::array<HiScore, HISCORE_ROWS>, 3> high_scores{};
void load_high_scores() {}
void save_high_scores() {}
void enter_high_score() {}
bool score_qualifies(int, int) { return false; }
bool high_score_entry_active() { return false; }
