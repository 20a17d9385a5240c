// The three score lines: newest at the bottom, each fading from 254 to 201
// and then blanked. A blank line is still drawn, in colour 0 on the opaque
// text background, which is what wipes it off the screen.
#include "present/messages.h"

#include "present/frame.h"
#include "present/text.h"
#include "shell/resources.h"
#include "shell/settings.h"

#include <cstdio>
#include <cstring>

std::array<ScoreMessage, 3> score_messages{};

namespace {

constexpr int COLOUR_NEW = 254;
constexpr int COLOUR_GONE = 200; // stepping down to this blanks the line

void set_text(ScoreMessage& m, const char* text) {
    // Longer texts are cut to fit the buffer.
    std::snprintf(m.text, sizeof m.text, "%s", text ? text : "");
}

} // namespace

// Read whenever a period starts, so a change of slow_mode takes effect at the next step.
int fade_period() { return settings.slow_mode ? 10 : 20; }

void reset_score_messages() {
    for (ScoreMessage& m : score_messages) {
        set_text(m, "X");
        m.value = 0;
        m.colour = 0;
        m.countdown = 0;
    }
}

void push_score_message(const char* text, int value) {
    // Whole rows move, so older lines go on fading where they were.
    score_messages[2] = score_messages[1];
    score_messages[1] = score_messages[0];
    ScoreMessage& m = score_messages[0];
    set_text(m, text);
    m.value = value;
    m.colour = COLOUR_NEW;
    m.countdown = fade_period();
}

void draw_score_messages() {
    // 79 characters, a blank and up to 11 for the value.
    char line[sizeof(ScoreMessage::text) + 16];
    for (int i = 0; i < 3; ++i) {
        ScoreMessage& m = score_messages[i];
        std::snprintf(line, sizeof line, "%-7s %5d", m.text, m.value);
        textout(back_buffer, game_font, line, 200, H - 8 - 8 * i, m.colour);
        if (m.colour == 0) continue;
        if (--m.countdown <= 0) {
            m.countdown = fade_period();
            if (--m.colour == COLOUR_GONE) m.colour = 0;
        }
    }
}
