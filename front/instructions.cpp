/*
 * Shows a table of text lines as a page that scrolls by pixels and wraps around, until Space is
 * pressed. show_instructions keeps the position as a pair, the index of the topmost line and that
 * line's y offset, and hands both to draw_instructions, which redraws the whole back buffer for
 * each frame. The arrow keys move the offset, and a full line of it is traded for a step in the
 * index. The pad's keys are replaced on entry, so the way out goes through hand_keys_to_pad.
 */
#include "front/instructions.h"

#include "platform/platform.h"
#include "platform/scancodes.h"
#include "present/frame.h"
#include "present/text.h"
#include "shell/resources.h"
#include "shell/settings.h"

// "@" starts a heading (drawn without it); "@" alone is an empty heading.
const std::array<const char*, INSTRUCTION_LINES + 1> instructions_text = {
    "@_____________________________________", // 0
    "",
    "@ZERURADA",
    "@Version 1.0",
    "@",
    "@Written and drawn by its one developer", // 5
    "@Built with a C++ compiler and make",
    "@",
    "@Allegro library by its many authors",
    "",
    "@_____________________________________", // 10
    "",
    "",
    "@RULES FOR WIRE MODE",
    "",
    "Blocks (or columns) will descend the", // 15
    "screen in the time honoured tradition,",
    "but with the slight twist of being made",
    "up of pieces of circuit board.",
    "",
    "Rather than making complete horizontal", // 20
    "lines you have to make connections",
    "between any of the connectors lining",
    "the sides and bottom of the pit.",
    "",
    "A complete connection will cause the", // 25
    "circuitry to burn up, making more room",
    "for the never ending supply from",
    "upstairs.",
    "",
    "Likewise makeing a completely enclosed", // 30
    "loop will induce a current that destroys",
    "those pieces of circuit.",
    "",
    "Every so often a special block will fall",
    "that once layed in place will blow up", // 35
    "all circuit pieces that match the ones",
    "surrounding it.",
    "",
    "If the blocks (even a special) overflow",
    "the top of the pit, it's game over and", // 40
    "back to the dole office.",
    "",
    "",
    "@RULES FOR GRAVIX CLASSIC MODE",
    "", // 45
    "Blocks drop down into a pit.",
    "",
    "Complete horizontal line disappear,",
    "causing the lines above to move down.",
    "", // 50
    "The game is over once the pit overflows.",
    "",
    "I'm sure you've heard of the idea...",
    "",
    "", // 55
    "",
    "@KEYS ON TITLE SCREEN",
    "",
    "F1     Change game mode                ",
    "F2     Change game level               ", // 60
    "F3     Alter pit width                 ",
    "F4     Toggle motion sickness          ",
    "F5     Toggle music                    ",
    "I      View instructions               ",
    "R      Redefine keys                   ", // 65
    "SPACE  Play game                       ",
    "ESC    Quit back to DOS                ",
    "",
    "",
    "", // 70
    "@DEFAULT KEYS DURING GAME",
    "",
    "RIGHT  Move block right                ",
    "LEFT   Move block left                 ",
    "UP     Rotate block clockwise/up       ", // 75
    "DOWN   Rotate block anti-clockwise/down",
    "SPACE  Drop block                      ",
    "P      Pause                           ",
    "F9     I'm bored.  Next level please.  ",
    "ESC    Give up                         ", // 80
    "",
    "Movement, Rotate, Drop and Pause keys",
    "can be redefined from the title page",
    "",
    "", // 85
    "@HINTS",
    "",
    "THINK! HARD!!!",
    "",
    "", // 90
    "@-------------------------------------",
    "Thank you for playing ZERURADA.",
    "",
    "Found a fault or have an idea?",
    "Tell whoever gave you your copy;", // 95
    "it will find its way back to me.",
    "",
    "Sparks, wires and puzzles forever.",
    "",
    "Now go and burn some circuits!", // 100
    "",
    "",
    "",
    nullptr,
};

namespace {

constexpr int START_LINE = 102; // line 0 is the first under the top bar
// The resting offset hides row 0 above the screen at y -8 and row 1 under the top bar at 0; row 2,
// which is line (102 + 2) % 104 = 0, lands at 8.
constexpr int START_OFFSET = -8;
constexpr int LINE_HEIGHT = 8;

// Expects first in 0 to 103. The caller keeps offset between -15 and -1, so no gap opens at the
// top.
void draw_instructions(int first, int offset) {
    clear(back_buffer);
    text_mode(0);
    for (int k = 0;; ++k) {
        const int y = offset + LINE_HEIGHT * k;
        if (y >= H + 8) break;
        // The modulo joins the last line to the first and keeps the closing nullptr, at index 104,
        // out of reach.
        const char* line = instructions_text[(first + k) % INSTRUCTION_LINES];
        if (line[0] == '@')
            textout_centre(back_buffer, game_font, line + 1, W / 2, y, 1);
        else
            textout_centre(back_buffer, game_font, line, W / 2, y, 12);
    }
    // The bars go on after the text, to cover lines that are partly scrolled under them.
    rectfill(back_buffer, 0, 0, W - 1, 8, 2);
    rectfill(back_buffer, 0, H - 9, W - 1, H - 1, 2);
    // This mode is still set when the function ends, so each frame has to go back to text_mode(0)
    // before the lines.
    text_mode(2);
    textout_centre(back_buffer, game_font, "CURSOR KEYS to MOVE", W / 2, 1, 0);
    textout_centre(back_buffer, game_font, "SPACE to return to title page", W / 2, H - 8, 0);
}

} // namespace

void show_instructions() {
    int first = START_LINE;
    int offset = START_OFFSET;
    // Both steps divide the 8 pixels of a line, so the offset lands exactly on -16 or 0; a step of
    // 3 would overshoot and make the page jump.
    const int step = settings.slow_mode ? 4 : 1;
    // The screen's keys are fixed, whatever the bindings: here the pad's
    // directions and buttons stand for the arrows and Space.
    platform_set_pad_keys(PadKeys{});

    for (;;) {
        // One key press is taken per frame and dropped unless it is Space; scrolling looks at held
        // keys instead.
        if (platform_next_key() == SCAN_SPACE) {
            clear(back_buffer);
            platform_clear_keys();
            hand_keys_to_pad();
            return;
        }
        draw_instructions(first, offset);
        present_frame();

        // Down wins when both are held.
        if (platform_key_held(SCAN_DOWN)) {
            offset -= step;
            if (offset <= -16) {
                offset = START_OFFSET;
                first = (first + 1) % INSTRUCTION_LINES;
            }
        } else if (platform_key_held(SCAN_UP)) {
            offset += step;
            if (offset >= 0) {
                offset = START_OFFSET;
                first = (first + INSTRUCTION_LINES - 1) % INSTRUCTION_LINES;
            }
        }
    }
}
