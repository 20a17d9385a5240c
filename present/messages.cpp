#include "present/messages.h"
// placeholder until the presentation lands
std::array<ScoreMessage, 3> score_messages{};
void reset_score_messages() {}
void push_score_message(const char*, int) {}
void draw_score_messages() {}
