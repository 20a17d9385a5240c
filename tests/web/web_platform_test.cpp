// The page's platform, built for it: the key table it shares with the
// desktop's, and its reading of a pad.
#include "platform/scancodes.h"
#include "platform/keymap.h"
#include "platform/web_pad.h"

#include <SDL2/SDL_keyboard.h>
#include <gtest/gtest.h>

namespace {

// One SDL key and the PC scan code expected for it, 0 where the game has none.
struct KeyCase {
    SDL_Scancode sdl;
    int pc;
};

// The game's own keys, a keypad key sharing its grey twin's code, the
// extended keys with the codes the key names give them, and keys the game
// has no code for.
const KeyCase KEYS[] = {
    {SDL_SCANCODE_ESCAPE, SCAN_ESC},
    {SDL_SCANCODE_SPACE, SCAN_SPACE},
    {SDL_SCANCODE_LEFT, SCAN_LEFT},
    {SDL_SCANCODE_RIGHT, SCAN_RIGHT},
    {SDL_SCANCODE_UP, SCAN_UP},
    {SDL_SCANCODE_DOWN, SCAN_DOWN},
    {SDL_SCANCODE_P, SCAN_P},
    {SDL_SCANCODE_W, SCAN_W},
    {SDL_SCANCODE_R, SCAN_R},
    {SDL_SCANCODE_I, SCAN_I},
    {SDL_SCANCODE_F1, SCAN_F1},
    {SDL_SCANCODE_F5, SCAN_F5},
    {SDL_SCANCODE_F9, SCAN_F9},
    {SDL_SCANCODE_LALT, SCAN_ALT},
    {SDL_SCANCODE_RETURN, SCAN_ENTER},
    {SDL_SCANCODE_KP_ENTER, SCAN_ENTER},
    {SDL_SCANCODE_KP_4, SCAN_LEFT},
    {SDL_SCANCODE_KP_8, SCAN_UP},
    {SDL_SCANCODE_RCTRL, 120},
    {SDL_SCANCODE_RALT, 121},
    {SDL_SCANCODE_KP_DIVIDE, 122},
    {SDL_SCANCODE_PAUSE, 123},
    {SDL_SCANCODE_F13, 0},
    {SDL_SCANCODE_UNKNOWN, 0},
};

// EXPECT rather than ASSERT, so one wrong key does not hide the others; SDL's name for the key
// tells which row failed.
TEST(WebKeys, EachKeyHasItsPcScanCode) {
    for (const KeyCase& k : KEYS)
        EXPECT_EQ(pc_scan_of_sdl_scancode(k.sdl), k.pc) << SDL_GetScancodeName(k.sdl);
}

// The nearest values on either side of the valid range: SDL_NUM_SCANCODES is itself one past the
// last index.
TEST(WebKeys, CodesOutsideTheTableAreNoKey) {
    EXPECT_EQ(pc_scan_of_sdl_scancode(-1), 0);
    EXPECT_EQ(pc_scan_of_sdl_scancode(SDL_NUM_SCANCODES), 0);
}

// Sweeps the whole SDL range, including the scancodes KEYS leaves out; the 0 for no key counts as
// fitting.
TEST(WebKeys, EveryCodeFitsTheGamesKeys) {
    for (int s = 0; s < SDL_NUM_SCANCODES; ++s) {
        const int pc = pc_scan_of_sdl_scancode(s);
        EXPECT_TRUE(pc >= 0 && pc < SCAN_CODE_COUNT) << s;
    }
}

// A pad with four axes and every button present, at rest but for what is passed. `buttons` are
// indices into the pad's button array, so each must be below WEB_PAD_BUTTONS.
WebPad pad_with(std::initializer_list<int> buttons, int x = 0, int y = 0) {
    WebPad p;
    p.axis_count = 4;
    p.button_count = WEB_PAD_BUTTONS;
    p.axis[0] = x;
    p.axis[1] = y;
    for (int b : buttons) p.button[b] = true;
    return p;
}

struct PadCase {
    const char* what;
    WebPad pad;
    PadState want;
};

// The flags go by position, so two swapped ones still compile: left, right, up, down, then drop,
// turn, start, back.
PadState state(bool left, bool right, bool up, bool down, bool drop = false, bool turn = false,
               bool start = false, bool back = false) {
    PadState s;
    s.left = left, s.right = right, s.up = up, s.down = down;
    s.drop = drop, s.turn = turn, s.start = start, s.back = back;
    return s;
}

// Button numbers follow the W3C standard gamepad, where 12 to 15 are up, down, left and right.
// Negative y is up. The stick cases put the dead zone's edge between 16000 and 20000: -16000 gives
// nothing, -20000 gives left.
TEST(WebPad, TheStandardLayoutGivesTheControls) {
    const PadCase cases[] = {
        {"at rest", pad_with({}), state(false, false, false, false)},
        {"stick inside the dead zone", pad_with({}, -16000, 16000),
         state(false, false, false, false)},
        {"stick left and up", pad_with({}, -20000, -32768), state(true, false, true, false)},
        {"stick right and down", pad_with({}, 32767, 20000), state(false, true, false, true)},
        {"digital pad", pad_with({12, 14}), state(true, false, true, false)},
        {"digital pad the other way", pad_with({13, 15}), state(false, true, false, true)},
        {"A drops, B turns", pad_with({0, 1}), state(false, false, false, false, true, true)},
        {"Start and Back", pad_with({8, 9}),
         state(false, false, false, false, false, false, true, true)},
        {"shoulders and triggers are nothing", pad_with({4, 5, 6, 7}),
         state(false, false, false, false)},
    };
    // Compared field by field, so a failure names both the case and the control that differs.
    for (const PadCase& c : cases) {
        const PadState got = web_pad_state(c.pad);
        EXPECT_EQ(got.left, c.want.left) << c.what;
        EXPECT_EQ(got.right, c.want.right) << c.what;
        EXPECT_EQ(got.up, c.want.up) << c.what;
        EXPECT_EQ(got.down, c.want.down) << c.what;
        EXPECT_EQ(got.drop, c.want.drop) << c.what;
        EXPECT_EQ(got.turn, c.want.turn) << c.what;
        EXPECT_EQ(got.start, c.want.start) << c.what;
        EXPECT_EQ(got.back, c.want.back) << c.what;
    }
}

// The counts decide what exists, not the values stored in the arrays.
TEST(WebPad, AShortPadReadsNothingPastItsEnd) {
    WebPad p = pad_with({0, 9, 12});
    // Lowered after pad_with has set the buttons, so 9 (Start) and 12 (up) stay pressed in the
    // array but lie past the end.
    p.button_count = 1; // only A is there
    p.axis_count = 0;
    // Full left on an axis that the count of 0 says is absent, so `left` must stay false.
    p.axis[0] = -32768;
    const PadState s = web_pad_state(p);
    EXPECT_TRUE(s.drop);
    EXPECT_FALSE(s.start);
    EXPECT_FALSE(s.up);
    EXPECT_FALSE(s.left);
}

} // namespace
