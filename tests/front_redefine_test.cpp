// Key redefinition and the names of the keys.
#include "front/redefine.h"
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
#include <functional>
#include <string>
#include <vector>

namespace {

// The cases take the ends of the runs of named keys and codes on either side of them. A code
// without a name must come out as "Code " and its decimal number, as 85 and 86 do between "Prt
// Scr" and "F11".
TEST(KeyNames, EveryRangeOfTheTableAndTheCodesWithoutNames) {
    // clang-format off
    const std::pair<int, const char*> cases[] = {
        {0, "Code 0"},        {1, "Esc"},          {2, "1"},           {11, "0"},
        {13, "="},            {14, "Backspace"},   {15, "Tab"},        {16, "Q"},
        {19, "R"},            {25, "P"},           {27, "]"},          {28, "Enter"},
        {29, "Left Ctrl"},    {30, "A"},           {38, "L"},          {40, "'"},
        {41, "`"},            {42, "Left Shift"},  {43, "#"},          {44, "Z"},
        {53, "/"},            {54, "Right Shift"}, {55, "KP *"},       {56, "Alt"},
        {57, "Space"},        {58, "Caps Lock"},   {59, "F1"},         {68, "F10"},
        {69, "Num Lock"},     {70, "Scroll Lock"}, {71, "Home"},       {72, "Up"},
        {73, "Page Up"},      {74, "KP -"},        {75, "Left"},       {76, "KP 5"},
        {77, "Right"},        {78, "KP +"},        {79, "End"},        {80, "Down"},
        {81, "Page Down"},    {82, "Ins"},         {83, "Del"},        {84, "Prt Scr"},
        {85, "Code 85"},      {86, "Code 86"},     {87, "F11"},        {88, "F12"},
        {89, "Code 89"},      {90, "Code 90"},     {91, "Left Window"}, {92, "Right Window"},
        {93, "Menu"},         {94, "Code 94"},     {99, "Code 99"},    {100, "Pad"},
        {101, "Code 101"},    {119, "Code 119"},   {120, "Right Ctrl"}, {121, "Alt Gr"},
        {122, "KP /"},        {123, "Pause"},      {124, "Code 124"},  {127, "Code 127"},
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_STREQ(key_names(c.first), c.second) << c.first;
}

// The captions are padded to 23 characters. At eight pixels each from x = 10 that ends at 10 + 23
// * 8 = 194, the column where the tests below expect the key names.
TEST(KeyLabels, PromptOrderAsksUpBeforeDown) {
    const std::pair<const char*, int*> want[] = {
        {"Left                   ", &game_keys.key_left},
        {"Right                  ", &game_keys.key_right},
        {"Rotate clockwise/up    ", &game_keys.key_rotate_up},
        {"Rotate clockwise/down  ", &game_keys.key_rotate_down},
        {"Drop/fire              ", &game_keys.key_drop},
        {"Pause                  ", &game_keys.key_pause},
    };
    for (int i = 0; i < 6; ++i) {
        EXPECT_STREQ(key_labels[i].caption, want[i].first) << i;
        // The addresses are compared, not the values, so a prompt wired to the wrong binding fails
        // even when both hold the same key.
        EXPECT_EQ(key_labels[i].binding, want[i].second) << i;
    }
}

// The message line shows `text` in `colour` on black.
bool message_shows(BITMAP* frame, const char* text, int colour) {
    // Draws the wanted text into a strip of its own and compares all 8 rows over the full width,
    // so remains of a longer message beside the text count as a difference. The strip is cleared
    // first because a new bitmap has undefined contents.
    BITMAP* want = create_bitmap_ex(8, W, 8);
    clear(want);
    // The text mode is shared by all drawing, so the old one is put back before returning.
    const int old = text_mode(0);
    textout_centre(want, game_font, text, W / 2, 0, colour);
    text_mode(old);
    bool same = true;
    for (int r = 0; r < 8; ++r)
        same = same && std::memcmp(frame->line[192 + r], want->line[r], W) == 0;
    destroy_bitmap(want);
    return same;
}

// Answers the prompts from the frame callback, which is called with 0 when the screen sleeps
// waiting for a key and with a frame number when it shows a frame. Tests read `refused_shown` by
// key index: entry i is what stood on the screen just before key i was tapped.
class Redefine : public ::testing::Test {
protected:
    // Whether "KEY ALREADY USED!" stood on the screen each time a key was asked for.
    std::vector<bool> refused_shown;
    int frames_after_keys = 0;

    void SetUp() override {
        start_headless_game();
        headless_set_frame_limit(2000);
    }

    // Taps one key of `keys` each time the screen waits for one, then Space
    // until it returns.
    void run(const std::vector<int>& keys) {
        size_t next = 0;
        headless_on_frame([&](int f) {
            if (f == 0) {
                if (next >= keys.size()) return; // a release wait: nothing held here
                // The message is read before the next key is tapped, so a refusal of key i shows
                // up in entry i + 1.
                refused_shown.push_back(
                    message_shows(headless_last_frame(), "KEY ALREADY USED!", 3));
                headless_tap(keys[next++]);
            } else if (next == keys.size()) {
                ++frames_after_keys;
                headless_tap(SCAN_SPACE);
            }
        });
        redefine_keys();
        // The callback refers to `next` and `keys`, which end with this call, so it must not stay
        // installed.
        headless_on_frame(nullptr);
    }

    // Down comes before up here, while the prompts ask up first. Keys given in prompt order
    // therefore appear with the third and fourth swapped.
    std::vector<int> bindings() const {
        return {game_keys.key_left,      game_keys.key_right, game_keys.key_rotate_down,
                game_keys.key_rotate_up, game_keys.key_drop,  game_keys.key_pause};
    }

    // Outside the screen: the reserved keys and the six bindings, nothing else.
    void expect_blocked_matches_bindings() {
        // Rebuilds the blocked keys from the bindings as they now stand and expects what the
        // screen left behind to be the same. A refused or replaced key that stayed blocked would
        // show here.
        const auto now = blocked_keys;
        fill_blocked_keys();
        EXPECT_EQ(now, blocked_keys);
    }
};

TEST_F(Redefine, TheDefaultsPressedInTurnGiveTheDefaultsBack) {
    run({SCAN_LEFT, SCAN_RIGHT, SCAN_UP, SCAN_DOWN, SCAN_SPACE, SCAN_P});
    EXPECT_EQ(bindings(), (std::vector<int>{75, 77, 80, 72, 57, 25}));
    EXPECT_EQ(refused_shown, std::vector<bool>(6, false));
    expect_blocked_matches_bindings();
    EXPECT_EQ(platform_next_key(), -1) << "the closing Space is consumed and the buffer emptied";
}

TEST_F(Redefine, ReservedKeysAreRefusedAndThePromptAskedAgain) {
    const std::vector<int> reserved = {SCAN_ESC, SCAN_R,  SCAN_I,  SCAN_F1, SCAN_F2,
                                       SCAN_F3,  SCAN_F4, SCAN_F5, SCAN_F9};
    // The first, a middle and the last prompt. The nine reserved keys go in just before the answer
    // to that prompt.
    for (int prompt : {0, 3, 5}) {
        start_headless_game();
        // The fixture is used for all three rounds, so the record of the round before has to go.
        refused_shown.clear();
        std::vector<int> keys = {SCAN_A,     SCAN_A + 1, SCAN_A + 2,
                                 SCAN_A + 3, SCAN_A + 4, SCAN_A + 5};
        keys.insert(keys.begin() + prompt, reserved.begin(), reserved.end());
        run(keys);
        // The third key answers up and the fourth down, so 33 stands before 32.
        EXPECT_EQ(bindings(), (std::vector<int>{30, 31, 33, 32, 34, 35})) << "prompt " << prompt;
        std::vector<bool> want(keys.size(), false);
        // With prompt 3 the reserved keys are entries 3 to 11. The first of them is tapped with no
        // message up, so the message stands at entries 4 to 12, and entry 12 is the good key that
        // ends the refusals.
        for (size_t i = 0; i < reserved.size(); ++i) want[prompt + 1 + i] = true;
        EXPECT_EQ(refused_shown, want) << "prompt " << prompt;
        expect_blocked_matches_bindings();
    }
}

TEST_F(Redefine, AKeyChosenEarlierIsRefusedButAnOldBindingIsFree) {
    // Left and Right swapped; P chosen for drop, then refused for pause.
    run({SCAN_RIGHT, SCAN_RIGHT, SCAN_LEFT, SCAN_UP, SCAN_DOWN, SCAN_P, SCAN_P, SCAN_SPACE});
    // Right goes to left (77), its second tap is refused, Left goes to right (75), Up and Down
    // keep 72 and 80, P goes to drop (25) and is refused for pause, which takes Space (57). The
    // refusals show at entries 2 and 7, one after each refused tap.
    EXPECT_EQ(bindings(), (std::vector<int>{77, 75, 80, 72, 25, 57}));
    EXPECT_EQ(refused_shown,
              (std::vector<bool>{false, false, true, false, false, false, false, true}));
    expect_blocked_matches_bindings();
}

TEST_F(Redefine, SpaceMayBeBoundAndStillEndsTheScreen) {
    run({SCAN_SPACE, SCAN_RIGHT, SCAN_UP, SCAN_DOWN, SCAN_LEFT, SCAN_P});
    EXPECT_EQ(game_keys.key_left, SCAN_SPACE);
    EXPECT_EQ(game_keys.key_drop, SCAN_LEFT);
    // The sixth key must not end the screen by itself: further frames have to come before a Space
    // does.
    EXPECT_GE(frames_after_keys, 2);
    BITMAP* last = headless_last_frame();
    // The colour of this message is not pinned, so the pixels are only counted: some must be lit,
    // and none may have a colour above 16.
    int lit = 0, wrong = 0;
    for (int y = 192; y < 200; ++y)
        for (int x = 0; x < W; ++x) {
            const int c = last->line[y][x];
            if (c != 0) ++lit;
            if (c > 16) ++wrong;
        }
    EXPECT_GT(lit, 0) << "\"PRESS SPACE\" on the message line";
    EXPECT_EQ(wrong, 0);
}

TEST_F(Redefine, TheNameReplacesTheRefusedOneAfterTheCaption) {
    // Caps Lock for left; Caps Lock again for right is refused; then A.
    BITMAP* accepted = nullptr;
    std::vector<int> keys = {58, 58, SCAN_A, SCAN_UP, SCAN_DOWN, SCAN_SPACE, SCAN_P};
    size_t next = 0;
    // run() keeps no frames, so this test has its own callback to catch one in the middle.
    headless_on_frame([&](int f) {
        if (f == 0) {
            if (next < keys.size()) headless_tap(keys[next++]);
            return;
        }
        // `next` is 3 once A has been tapped, and `accepted` being set keeps later frames from
        // replacing the first one copied.
        if (next == 3 && !accepted) { // the frame that shows A accepted
            accepted = create_bitmap_ex(8, W, H);
            blit(headless_last_frame(), accepted, 0, 0, 0, 0, W, H);
        }
        if (next == keys.size()) headless_tap(SCAN_SPACE);
    });
    redefine_keys();
    headless_on_frame(nullptr);
    ASSERT_NE(accepted, nullptr);

    BITMAP* want = create_bitmap_ex(8, W, 9);
    clear(want);
    text_mode(0);
    textout(want, game_font, "Right                  ", 10, 0, 6);
    textout(want, game_font, "A", 194, 0, 1);
    // The full width is compared, so the end of the refused "Caps Lock" left behind the shorter
    // "A" would fail. The second prompt stands at row 66, sixteen below the first.
    for (int r = 0; r < 8; ++r)
        EXPECT_EQ(std::memcmp(accepted->line[66 + r], want->line[r], W), 0) << "row " << 66 + r;
    clear(want);
    textout(want, game_font, "Left                   ", 10, 0, 6);
    textout(want, game_font, "Caps Lock", 194, 0, 1);
    for (int r = 0; r < 8; ++r)
        EXPECT_EQ(std::memcmp(accepted->line[50 + r], want->line[r], W), 0) << "row " << 50 + r;
    EXPECT_TRUE(message_shows(accepted, "                 ", 0)) << "the message is blanked";
    destroy_bitmap(want);
    destroy_bitmap(accepted);
}

TEST_F(Redefine, AHeldKeyDoesNotAnswerTheNextPrompt) {
    // Left is pressed and held for the first prompt; while it is down another
    // key is buffered, which the screen must forget once Left is let go.
    int idles_while_held = 0;
    std::vector<int> rest = {SCAN_RIGHT, SCAN_UP, SCAN_DOWN, SCAN_SPACE, SCAN_P};
    size_t next = 0;
    bool pressed = false, released = false;
    headless_on_frame([&](int f) {
        if (f == 0) {
            if (!pressed) {
                headless_press(SCAN_LEFT);
                pressed = true;
            } else if (!released) {
                ++idles_while_held;
                // If this A stayed in the buffer it would answer the second prompt, and right
                // would be bound to 30 and not 77.
                if (idles_while_held == 1) headless_tap(SCAN_A);
                // The key is let go on the third sleep, which gives the screen two more chances to
                // take the buffered A too early.
                if (idles_while_held == 3) {
                    headless_release(SCAN_LEFT);
                    released = true;
                }
            } else if (next < rest.size()) {
                headless_tap(rest[next++]);
            }
        } else if (next == rest.size()) {
            headless_tap(SCAN_SPACE);
        }
    });
    redefine_keys();
    headless_on_frame(nullptr);
    EXPECT_EQ(idles_while_held, 3) << "the screen sleeps until the key is let go";
    EXPECT_EQ(bindings(), (std::vector<int>{75, 77, 80, 72, 57, 25}));
}

TEST_F(Redefine, TheCloseButtonWorksWhileWaitingForAKey) {
    // The statement runs in a child process, as closing ends the program. Exit code 3 is reached
    // only if redefine_keys() returns, which tells that case apart from the close with code 0.
    EXPECT_EXIT(
        {
            headless_on_frame([](int f) {
                if (f == 0) headless_request_close();
            });
            redefine_keys();
            std::exit(3);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
