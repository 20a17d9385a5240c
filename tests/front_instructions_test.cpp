// The instructions: the text and its scroll.
#include "front/instructions.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "platform/scancodes.h"
#include "present/frame.h"
#include "present/text.h"
#include "shell/resources.h"
#include "shell/settings.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Every line of the text must be accounted for by one of the checks below: `fixed` holds exact
// wording, `empty` the blank lines, and the credits (5 to 8 and 92 to 100) are checked only by
// shape. A line added or moved shifts all later numbers, so both tables have to be renumbered
// together.
TEST(InstructionsText, HasItsLinesAsWritten) {
    // The array has one entry more than INSTRUCTION_LINES, a null that ends it. The entries before
    // it must be non-null because the checks below read their characters directly.
    ASSERT_EQ(instructions_text[INSTRUCTION_LINES], nullptr);
    for (int i = 0; i < INSTRUCTION_LINES; ++i) ASSERT_NE(instructions_text[i], nullptr) << i;

    const std::map<int, std::string> fixed = {
        {0, "@_____________________________________"},
        {2, "@ZERURADA"},
        {3, "@Version 1.0"},
        {4, "@"},
        {10, "@_____________________________________"},
        {13, "@RULES FOR WIRE MODE"},
        {15, "Blocks (or columns) will descend the"},
        {16, "screen in the time honoured tradition,"},
        {17, "but with the slight twist of being made"},
        {18, "up of pieces of circuit board."},
        {20, "Rather than making complete horizontal"},
        {21, "lines you have to make connections"},
        {22, "between any of the connectors lining"},
        {23, "the sides and bottom of the pit."},
        {25, "A complete connection will cause the"},
        {26, "circuitry to burn up, making more room"},
        {27, "for the never ending supply from"},
        {28, "upstairs."},
        {30, "Likewise makeing a completely enclosed"},
        {31, "loop will induce a current that destroys"},
        {32, "those pieces of circuit."},
        {34, "Every so often a special block will fall"},
        {35, "that once layed in place will blow up"},
        {36, "all circuit pieces that match the ones"},
        {37, "surrounding it."},
        {39, "If the blocks (even a special) overflow"},
        {40, "the top of the pit, it's game over and"},
        {41, "back to the dole office."},
        {44, "@RULES FOR GRAVIX CLASSIC MODE"},
        {46, "Blocks drop down into a pit."},
        {48, "Complete horizontal line disappear,"},
        {49, "causing the lines above to move down."},
        {51, "The game is over once the pit overflows."},
        {53, "I'm sure you've heard of the idea..."},
        {57, "@KEYS ON TITLE SCREEN"},
        {59, "F1     Change game mode                "},
        {60, "F2     Change game level               "},
        {61, "F3     Alter pit width                 "},
        {62, "F4     Toggle motion sickness          "},
        {63, "F5     Toggle music                    "},
        {64, "I      View instructions               "},
        {65, "R      Redefine keys                   "},
        {66, "SPACE  Play game                       "},
        {67, "ESC    Quit back to DOS                "},
        {71, "@DEFAULT KEYS DURING GAME"},
        {73, "RIGHT  Move block right                "},
        {74, "LEFT   Move block left                 "},
        {75, "UP     Rotate block clockwise/up       "},
        {76, "DOWN   Rotate block anti-clockwise/down"},
        {77, "SPACE  Drop block                      "},
        {78, "P      Pause                           "},
        {79, "F9     I'm bored.  Next level please.  "},
        {80, "ESC    Give up                         "},
        {82, "Movement, Rotate, Drop and Pause keys"},
        {83, "can be redefined from the title page"},
        {86, "@HINTS"},
        {88, "THINK! HARD!!!"},
        {91, "@-------------------------------------"},
    };
    const std::set<int> empty = {1,  9,  11, 12, 14, 19, 24, 29, 33,  38,  42,
                                 43, 45, 47, 50, 52, 54, 55, 56, 58,  68,  69,
                                 70, 72, 81, 84, 85, 87, 89, 90, 101, 102, 103};
    // `line.second` is a std::string, so this compares characters and not pointers.
    for (const auto& line : fixed)
        EXPECT_EQ(instructions_text[line.first], line.second) << line.first;
    for (int i : empty) EXPECT_STREQ(instructions_text[i], "") << i;
    // The two key tables are padded with spaces to 39 characters, which keeps their columns in
    // step. The range also takes in blank lines and the heading at 71, and the condition leaves
    // those out.
    for (int i = 59; i <= 80; ++i) {
        if (!empty.count(i) && instructions_text[i][0] != '@') {
            EXPECT_EQ(std::strlen(instructions_text[i]), 39u) << i;
        }
    }
    // The credits keep their places: four headings (one empty), nine closing
    // lines of which three are empty, line 100 the last of them.
    int empty_headings = 0;
    // Only the leading "@" is required here, so the wording of a credit can change without
    // breaking the test, but the number of headings cannot.
    for (int i = 5; i <= 8; ++i) {
        EXPECT_EQ(instructions_text[i][0], '@') << i;
        empty_headings += std::strcmp(instructions_text[i], "@") == 0;
    }
    EXPECT_EQ(empty_headings, 1);
    int empty_closing = 0;
    for (int i = 92; i <= 100; ++i) empty_closing += instructions_text[i][0] == 0;
    EXPECT_EQ(empty_closing, 3);
    EXPECT_NE(instructions_text[100][0], 0);
}

// The text between the bars (rows 9 to 190) of `later` is that of `earlier`
// moved up by `dy` pixels (down when negative).
bool moved_by(BITMAP* earlier, BITMAP* later, int dy) {
    for (int y = 9; y <= 190; ++y) {
        const int from = y + dy;
        // A row whose source lay outside the text area has nothing to be compared with. With dy =
        // 8 that leaves out rows 183 to 190, with dy = -8 rows 9 to 16, so a test that cares about
        // the text that has just come in must check those rows itself.
        if (from < 9 || from > 190) continue;
        if (std::memcmp(later->line[y], earlier->line[from], W) != 0) return false;
    }
    return true;
}

// Runs the instructions screen from a frame callback, since show_instructions() returns only once
// the screen is left. Bitmaps put in `kept` belong to the fixture: tests may compare them freely
// but must not destroy them.
class Instructions : public ::testing::Test {
protected:
    std::vector<BITMAP*> kept;
    void SetUp() override {
        start_headless_game();
        // The limit has to leave room for the longest scroll here, INSTRUCTION_LINES * 8 frames
        // with a few around it.
        headless_set_frame_limit(5000);
    }
    void TearDown() override {
        for (BITMAP* b : kept) destroy_bitmap(b);
    }

    // Holds `held` from after frame 1 for `frames` frames, then taps Space;
    // gives back the first frame and the one after the scroll.
    std::pair<BITMAP*, BITMAP*> scroll(const std::vector<int>& held, int frames) {
        BITMAP* first = nullptr;
        BITMAP* after = nullptr;
        // The frame count runs on between visits when the game is not restarted, so frames are
        // numbered from here. Without it a second scroll() in the same test would miss its frame
        // 1.
        const int base = headless_frames();
        headless_on_frame([&](int f) {
            f -= base;
            if (f == 1) {
                // The keys go down after frame 1 has been shown, so frame 2 is the first that can
                // move. Holding for 8 frames therefore ends with the copy taken at frame 9.
                first = copy_of(headless_last_frame());
                for (int k : held) headless_press(k);
            }
            if (f == frames + 1) {
                after = copy_of(headless_last_frame());
                headless_release_all();
                headless_tap(SCAN_SPACE);
            }
        });
        show_instructions();
        // The callback refers to locals of this method and must be removed before they go out of
        // scope.
        headless_on_frame(nullptr);
        kept.push_back(first);
        kept.push_back(after);
        return {first, after};
    }
};

TEST_F(Instructions, TheFirstFrameStartsWithLineZeroUnderTheTopBar) {
    auto frames = scroll({}, 1);
    BITMAP* first = frames.first;
    // The bars are solid in their outermost row 0 and in row 191, which no letter touches, so the
    // whole width can be compared with colour 2.
    for (int x = 0; x < W; ++x) {
        ASSERT_EQ(first->line[0][x], 2) << x;
        ASSERT_EQ(first->line[191][x], 2) << x;
    }
    EXPECT_TRUE(band_shows(first, 1, "CURSOR KEYS to MOVE", 0, 2));
    EXPECT_TRUE(band_shows(first, 192, "SPACE to return to title page", 0, 2));
    // Line k stands at y = 8 + 8 k: headings without "@" in colour 1, body in 12.
    EXPECT_TRUE(band_shows(first, 8 + 8 * 2, "ZERURADA", 1, 0));
    EXPECT_TRUE(band_shows(first, 8 + 8 * 4, "", 1, 0)) << "an \"@\" alone is an empty heading";
    EXPECT_TRUE(band_shows(first, 8 + 8 * 13, "RULES FOR WIRE MODE", 1, 0));
    EXPECT_TRUE(band_shows(first, 8 + 8 * 15, "Blocks (or columns) will descend the", 12, 0));
    EXPECT_TRUE(band_shows(first, 8 + 8 * 21, "lines you have to make connections", 12, 0));
}

TEST_F(Instructions, DownMovesTheTextUpOneLineInEightFramesOrTwoWhenSlow) {
    // Both modes cover the 8 pixels of a line, at 1 pixel a frame for 8 frames or at 4 pixels a
    // frame for 2 frames when slow.
    for (int slow : {0, 1}) {
        start_headless_game();
        settings.slow_mode = slow;
        const int frames = slow ? 2 : 8;
        auto one_line = scroll({SCAN_DOWN}, frames);
        EXPECT_TRUE(moved_by(one_line.first, one_line.second, 8)) << "slow " << slow;
        EXPECT_TRUE(band_shows(one_line.second, 8 + 8 * 12, "RULES FOR WIRE MODE", 1, 0));

        start_headless_game();
        settings.slow_mode = slow;
        // Half the frames must give half the way, 4 pixels, which shows that the text glides and
        // does not jump a whole line at the end.
        auto part = scroll({SCAN_DOWN}, frames / 2);
        EXPECT_TRUE(moved_by(part.first, part.second, 4)) << "slow " << slow;
    }
}

TEST_F(Instructions, UpFromTheStartBringsTheLastLineInUnderTheTopBar) {
    for (int slow : {0, 1}) {
        start_headless_game();
        settings.slow_mode = slow;
        auto frames = scroll({SCAN_UP}, slow ? 2 : 8);
        EXPECT_TRUE(moved_by(frames.first, frames.second, -8)) << "slow " << slow;
        // moved_by() leaves out the rows that came in, so they are checked here. The last line
        // stands at row 8, and its first row is under the bar, which leaves rows 9 to 15 to see.
        for (int y = 9; y < 16; ++y)
            for (int x = 0; x < W; ++x)
                ASSERT_EQ(frames.second->line[y][x], 0) << "line 103 is empty";
        EXPECT_TRUE(band_shows(frames.second, 16, "_____________________________________", 1, 0));
    }
}

TEST_F(Instructions, DownWinsOverUp) {
    // If the two keys cancelled out or Up won, the text would not stand exactly 8 pixels higher
    // after 8 frames.
    auto both = scroll({SCAN_DOWN, SCAN_UP}, 8);
    EXPECT_TRUE(moved_by(both.first, both.second, 8));
}

TEST_F(Instructions, TheTextWrapsBothWays) {
    for (int key : {SCAN_DOWN, SCAN_UP}) {
        start_headless_game();
        // At one pixel a frame this is one full round of the text, so the last frame must equal
        // the first in every row, bars included.
        auto round = scroll({key}, INSTRUCTION_LINES * 8);
        for (int y = 0; y < H; ++y)
            ASSERT_EQ(std::memcmp(round.first->line[y], round.second->line[y], W), 0)
                << "key " << key << " row " << y;
    }
}

TEST_F(Instructions, OnlySpaceLeavesAndOnlyTheArrowsScroll) {
    // These two keys are held down later on. If the screen read the game's bindings in place of
    // the arrow keys, the text would move and the frames would differ.
    game_keys.key_rotate_down = SCAN_A; // the game bindings play no part here
    game_keys.key_rotate_up = SCAN_A + 1;
    BITMAP* first = nullptr;
    BITMAP* last = nullptr;
    // Frames 2 to 7 read Esc, the three held keys (a press is buffered too),
    // F2 and Enter; none of them leaves or scrolls.
    headless_on_frame([&](int f) {
        if (f == 1) {
            first = copy_of(headless_last_frame());
            headless_tap(SCAN_ESC);
            headless_press(SCAN_A);
            headless_press(SCAN_A + 1);
            headless_press(SCAN_LEFT);
        }
        if (f == 2) headless_tap(SCAN_F2);
        if (f == 3) headless_tap(SCAN_ENTER);
        if (f == 10) {
            last = copy_of(headless_last_frame());
            headless_tap(SCAN_SPACE);
            // P is tapped behind the Space that leaves, so it is still waiting when the screen
            // ends, and the check on platform_next_key() has something to catch.
            headless_tap(SCAN_P);
        }
    });
    show_instructions();
    headless_on_frame(nullptr);
    kept.push_back(first);
    kept.push_back(last);
    // Space was tapped at frame 10, so a count of 10 shows both that no earlier key left the
    // screen and that no further frame came after Space.
    EXPECT_EQ(headless_frames(), 10);
    for (int y = 0; y < H; ++y) ASSERT_EQ(std::memcmp(first->line[y], last->line[y], W), 0) << y;
    EXPECT_EQ(platform_next_key(), -1) << "leaving empties the key buffer";
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            ASSERT_EQ(back_buffer->line[y][x], 0) << "the back buffer is cleared";
}

TEST_F(Instructions, EveryVisitStartsAtTheTop) {
    // There is no restart between the two visits, so a scroll position kept from the 20 frames of
    // the first would show in the second.
    BITMAP* before = scroll({SCAN_DOWN}, 20).first;
    BITMAP* again = scroll({}, 1).first;
    for (int y = 0; y < H; ++y) ASSERT_EQ(std::memcmp(before->line[y], again->line[y], W), 0) << y;
}

} // namespace
