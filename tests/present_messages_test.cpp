// Score lines: what they show, where, and how they fade.
#include "present/frame.h"
#include "present/messages.h"
#include "present/text.h"
#include "shell/resources.h"
#include "shell/settings.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

namespace {

// Pushes score lines, draws them frame by frame, and reads back both the score_messages array and
// the pixels of back_buffer. Drawing is also what advances the fade, so the number of draws since
// a push decides the colour a test expects. Index 0 is the newest line and sits on the bottom
// edge; each older row lies 8 pixels higher, so with H at 200 rows 0, 1 and 2 start at y 192, 184
// and 176.
int row_y(int row) { return H - 8 - 8 * row; }

// The colours other than black in a row's strip of the screen.
std::set<int> strip_colours(int row, int width = 13 * 8) {
    std::set<int> out;
    for (int y = row_y(row); y < row_y(row) + 8; ++y)
        for (int x = 200; x < 200 + width; ++x) {
            const int c = getpixel(back_buffer, x, y);
            // Black is left out, so an empty set means the strip is wholly black, while leftover
            // background such as 9 still shows up.
            if (c != 0) out.insert(c);
        }
    return out;
}

// The strip shows `line` as the font draws it, in some colour on black.
bool strip_reads(int row, const char* line) {
    const int w = text_length(game_font, line);
    BITMAP* want = create_bitmap_ex(8, w, 8);
    clear(want);
    textout_ex(want, game_font, line, 0, 0, 1, 0);
    // Only lit against unlit is compared, so a line matches at any stage of its fade short of
    // black. Pixels to the right of the text are not looked at.
    bool same = true;
    for (int j = 0; j < 8 && same; ++j)
        for (int i = 0; i < w && same; ++i)
            same = (getpixel(want, i, j) != 0) ==
                   (getpixel(back_buffer, 200 + i, row_y(row) + j) != 0);
    destroy_bitmap(want);
    return same;
}

class Messages : public ::testing::Test {
protected:
    void SetUp() override {
        start_headless_game();
        reset_score_messages();
    }
    void draw(int frames) {
        for (int i = 0; i < frames; ++i) draw_score_messages();
    }
};

TEST_F(Messages, FadeFrom254To201ThenBlank) {
    struct Case {
        int slow_mode;
        int frames; // draws after the push
        int colour; // the colour the next draw uses
    };
    // A colour lasts 20 draws, or 10 in slow mode. From 254 down to 201 is 54 colours, so a line
    // lives 54 * 20 = 1080 draws, or 540 when slow, and then drops straight from 201 to 0.
    const Case cases[] = {
        {0, 0, 254},    {0, 19, 254},  {0, 20, 253}, {0, 21, 253}, {0, 40, 252},
        {0, 1079, 201}, {0, 1080, 0},  {0, 1081, 0}, {0, 3000, 0}, {1, 9, 254},
        {1, 10, 253},   {1, 539, 201}, {1, 540, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "slow " << c.slow_mode << ", " << c.frames << " frames");
        settings.slow_mode = c.slow_mode;
        reset_score_messages();
        push_score_message("CIRCUIT", 77);
        draw(c.frames);
        EXPECT_EQ(score_messages[0].colour, c.colour);
        // The fill makes a strip that was not painted show 9 instead of passing as blank.
        clear_to_color(back_buffer, 9);
        draw_score_messages();
        if (c.colour == 0) {
            EXPECT_TRUE(strip_colours(0).empty()) << "a blank line paints its strip black";
        } else {
            EXPECT_EQ(strip_colours(0), std::set<int>{c.colour});
        }
    }
}

TEST_F(Messages, TheFadePeriodIsReadWhenAPeriodStarts) {
    push_score_message("LOOP", 5);
    draw(5);
    settings.slow_mode = 1; // the running period keeps its 20 frames
    draw(15);
    EXPECT_EQ(score_messages[0].colour, 253);
    // The period that began on the 20th draw read slow mode, so 253 lasts ten draws: still there
    // after nine, 252 after the tenth.
    draw(9);
    EXPECT_EQ(score_messages[0].colour, 253);
    draw(1);
    EXPECT_EQ(score_messages[0].colour, 252);
}

TEST_F(Messages, FourPushesKeepTheLastThreeNewestAtTheBottom) {
    push_score_message("Single", 1);
    push_score_message("Double", 12345);
    push_score_message("Triple", 7);
    push_score_message("GRAVIX!", 123456);
    EXPECT_STREQ(score_messages[0].text, "GRAVIX!");
    EXPECT_STREQ(score_messages[1].text, "Triple");
    EXPECT_STREQ(score_messages[2].text, "Double");
    draw_score_messages();
    EXPECT_TRUE(strip_reads(0, "GRAVIX! 123456")); // six digits make the line longer
    EXPECT_TRUE(strip_reads(1, "Triple      7"));
    EXPECT_TRUE(strip_reads(2, "Double  12345"));
    // Fourteen cells take in the sixth digit of the bottom line.
    for (int row = 0; row < 3; ++row) EXPECT_EQ(strip_colours(row, 14 * 8), std::set<int>{254});
}

TEST_F(Messages, APushMovesOlderLinesWithTheirFade) {
    push_score_message("SPECIAL", 30);
    // Two full periods of 20 take 254 to 252, and the 5 draws left over leave 20 - 5 = 15 on the
    // countdown.
    draw(45); // colour 252, 15 frames left
    push_score_message("CIRCUIT", 8);
    EXPECT_EQ(score_messages[1].colour, 252);
    EXPECT_EQ(score_messages[1].countdown, 15);
    EXPECT_STREQ(score_messages[1].text, "SPECIAL");
    EXPECT_EQ(score_messages[1].value, 30);
    EXPECT_EQ(score_messages[0].colour, 254);
    EXPECT_EQ(score_messages[0].countdown, 20);
    clear(back_buffer);
    draw(1);
    EXPECT_EQ(strip_colours(0), std::set<int>{254});
    EXPECT_EQ(strip_colours(1), std::set<int>{252});
    EXPECT_TRUE(strip_colours(2).empty());
}

TEST_F(Messages, BlankRowsStayBlankAndWipeTheirStrips) {
    clear_to_color(back_buffer, 9);
    draw(300);
    for (const ScoreMessage& m : score_messages) {
        // A blank row still holds a text and a value; colour 0 hides them and must not count down
        // any further.
        EXPECT_EQ(m.colour, 0);
        EXPECT_STREQ(m.text, "X");
        EXPECT_EQ(m.value, 0);
    }
    // Thirteen character cells of each row are black; the rest is untouched.
    for (int row = 0; row < 3; ++row) {
        EXPECT_TRUE(strip_colours(row).empty()) << row;
        EXPECT_EQ(getpixel(back_buffer, 200 + 13 * 8, row_y(row)), 9);
        EXPECT_EQ(getpixel(back_buffer, 199, row_y(row)), 9);
    }
    EXPECT_EQ(getpixel(back_buffer, 200, row_y(2) - 1), 9);
}

TEST_F(Messages, TheTextIsCopiedAndCutToFit) {
    char text[200];
    std::memset(text, 'A', sizeof text - 1);
    text[sizeof text - 1] = '\0';
    push_score_message(text, 1);
    EXPECT_EQ(std::strlen(score_messages[0].text), sizeof(ScoreMessage::text) - 1);
    std::strcpy(text, "LOOP");
    push_score_message(text, 2);
    std::strcpy(text, "CHANGED");
    // The caller's buffer has been overwritten since the push, so a row that kept only the pointer
    // would read CHANGED here.
    EXPECT_STREQ(score_messages[0].text, "LOOP");

    // The long line, now in row 1, runs off the right edge: the screen shows
    // its first fifteen characters there and nothing anywhere else.
    clear_to_color(back_buffer, 9);
    draw_score_messages();
    BITMAP* want = create_bitmap_ex(8, W, H);
    clear_to_color(want, 9);
    // The name is padded to seven cells, then come a space and the value right-aligned in five:
    // thirteen cells in all.
    textout_ex(want, game_font, "LOOP        2", 200, row_y(0), 254, 0);
    textout_ex(want, game_font, std::string(15, 'A').c_str(), 200, row_y(1), 254, 0);
    rectfill(want, 200, row_y(2), 200 + 13 * 8 - 1, row_y(2) + 7, 0); // the blank row
    // Comparing the whole screen also catches an overlong line that wraps round to the left edge.
    EXPECT_TRUE(same_pixels(back_buffer, want));
    destroy_bitmap(want);
}

} // namespace
