// The three fading score lines at the bottom right of the play screen.
#pragma once

#include <array>

struct ScoreMessage {
    char text[80];
    int value;
    int colour; // 254 when new, down to 201; 0 is blank
    int countdown;
};

extern std::array<ScoreMessage, 3> score_messages; // row 0 newest

int fade_period(); // 20 frames, 10 with slow_mode
void reset_score_messages();
void push_score_message(const char* text, int value);
void draw_score_messages();
