// The gamepad: which controls a pad's axes and buttons are, and how they
// drive every screen through the double, scripted frame by frame, as the
// keys they stand for.
#include "front/hiscores.h"
#include "front/instructions.h"
#include "front/redefine.h"
#include "front/title.h"
#include "game/pit.h"
#include "game/play.h"
#include "platform/headless.h"
#include "platform/pad.h"
#include "platform/pad_kernel.h"
#include "platform/scancodes.h"
#include "present/frame.h"
#include "shell/cycle.h"
#include "shell/resources.h"
#include "shell/settings.h"
#include "tests/play_fixture.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

namespace {

// The kernel's codes, as <linux/input.h> has them (its key names clash with
// the library's, so not included here).
constexpr int ABS_X = 0x00, ABS_Y = 0x01, ABS_Z = 0x02, ABS_RX = 0x03, ABS_RY = 0x04, ABS_RZ = 0x05,
              ABS_HAT0X = 0x10, ABS_HAT0Y = 0x11;
// generic() counts up from BTN_TRIGGER, so its twelve-button pad runs from 0x120 to 0x12b and
// meets none of the gamepad codes that follow.
constexpr int BTN_TRIGGER = 0x120, BTN_SOUTH = 0x130, BTN_EAST = 0x131, BTN_NORTH = 0x133,
              BTN_WEST = 0x134, BTN_TL = 0x136, BTN_TR = 0x137, BTN_SELECT = 0x13a,
              BTN_START = 0x13b, BTN_MODE = 0x13c, BTN_DPAD_UP = 0x220, BTN_DPAD_DOWN = 0x221,
              BTN_DPAD_LEFT = 0x222, BTN_DPAD_RIGHT = 0x223;

// A usual pad: two sticks, two triggers (at rest at -128) and a digital pad.
RawPad xbox_like() {
    // A control's place in these lists is the index the cases use: axis 7 is ABS_HAT0Y, button 6
    // BTN_SELECT, 7 BTN_START and 8 BTN_MODE.
    RawPad p;
    const int axes[] = {ABS_X, ABS_Y, ABS_Z, ABS_RX, ABS_RY, ABS_RZ, ABS_HAT0X, ABS_HAT0Y};
    const int buttons[] = {BTN_SOUTH, BTN_EAST,   BTN_NORTH, BTN_WEST, BTN_TL,
                           BTN_TR,    BTN_SELECT, BTN_START, BTN_MODE};
    p.axis_count = 8;
    for (int a = 0; a < 8; ++a) p.axis_code[a] = axes[a];
    // Axes 2 and 5 are the triggers. Resting at the far end rather than at 0, they would read as a
    // held direction if they were taken for a stick.
    p.axis_pos[2] = p.axis_pos[5] = -128;
    p.button_count = 9;
    for (int b = 0; b < 9; ++b) p.button_code[b] = buttons[b];
    return p;
}

// A current driver's pad: no hat, the digital pad as four buttons.
RawPad dpad_as_buttons() {
    RawPad p;
    const int axes[] = {ABS_X, ABS_Y, ABS_Z, ABS_RX, ABS_RY, ABS_RZ};
    // Here the indices differ from xbox_like(): select and start are 2 and 3, and the digital pad
    // is 4 to 7 as up, down, left, right.
    const int buttons[] = {BTN_SOUTH,   BTN_EAST,      BTN_SELECT,    BTN_START,
                           BTN_DPAD_UP, BTN_DPAD_DOWN, BTN_DPAD_LEFT, BTN_DPAD_RIGHT};
    p.axis_count = 6;
    for (int a = 0; a < 6; ++a) p.axis_code[a] = axes[a];
    p.axis_pos[2] = p.axis_pos[5] = -128;
    p.button_count = 8;
    for (int b = 0; b < 8; ++b) p.button_code[b] = buttons[b];
    return p;
}

// A cheap pad the kernel names as a joystick: generic buttons.
RawPad generic(int buttons, bool named) {
    // With names, the axes are ABS_X and ABS_Y and the buttons count up from BTN_TRIGGER. Without
    // them every code is -1, and only the position in the list is left to tell the controls apart.
    RawPad p;
    p.axis_count = 2;
    p.axis_code.fill(-1);
    if (named) {
        p.axis_code[0] = ABS_X;
        p.axis_code[1] = ABS_Y;
    }
    p.button_count = buttons;
    p.button_code.fill(-1);
    for (int b = 0; b < buttons; ++b) p.button_code[b] = named ? BTN_TRIGGER + b : -1;
    return p;
}

// Filled by position in the cases, so the order of the fields must not change: {true, false,
// false, true, ...} is left and down. An empty {} wants nothing held.
struct Want {
    bool left, right, up, down, drop, turn, start, back;
};

bool same(const PadState& s, const Want& w) {
    return s.left == w.left && s.right == w.right && s.up == w.up && s.down == w.down &&
           s.drop == w.drop && s.turn == w.turn && s.start == w.start && s.back == w.back;
}

// Each case starts from a pad at rest, moves some controls and compares the whole state, so a
// control that comes on needlessly fails as well as one that stays off.
TEST(PadControls, AxesAndButtonsByTheKernelsNames) {
    struct Case {
        const char* name;
        RawPad pad;
        std::function<void(RawPad&)> set;
        Want want;
    };
    // The edge cases use PAD_DEAD_ZONE itself: a position equal to it is still nothing and one
    // step further counts, on either side of both axes.
    const Case cases[] = {
        {"at rest, triggers down at -128", xbox_like(), [](RawPad&) {}, {}},
        {"left stick left",
         xbox_like(),
         [](RawPad& p) { p.axis_pos[0] = -100; },
         {true, false, false, false, false, false, false, false}},
        {"left stick at the dead zone's edge, left and down",
         xbox_like(),
         [](RawPad& p) { p.axis_pos[0] = -PAD_DEAD_ZONE, p.axis_pos[1] = PAD_DEAD_ZONE; },
         {}},
        {"left stick at the dead zone's edge, right and up",
         xbox_like(),
         [](RawPad& p) { p.axis_pos[0] = PAD_DEAD_ZONE, p.axis_pos[1] = -PAD_DEAD_ZONE; },
         {}},
        {"left stick just past the edge, left and down",
         xbox_like(),
         [](RawPad& p) { p.axis_pos[0] = -PAD_DEAD_ZONE - 1, p.axis_pos[1] = PAD_DEAD_ZONE + 1; },
         {true, false, false, true, false, false, false, false}},
        {"left stick just past the edge, right and up",
         xbox_like(),
         [](RawPad& p) { p.axis_pos[0] = PAD_DEAD_ZONE + 1, p.axis_pos[1] = -PAD_DEAD_ZONE - 1; },
         {false, true, true, false, false, false, false, false}},
        {"left stick down and right",
         xbox_like(),
         [](RawPad& p) { p.axis_pos[0] = 90, p.axis_pos[1] = 127; },
         {false, true, false, true, false, false, false, false}},
        {"digital pad up",
         xbox_like(),
         [](RawPad& p) { p.axis_pos[7] = -128; },
         {false, false, true, false, false, false, false, false}},
        {"digital pad as buttons: left and up",
         dpad_as_buttons(),
         [](RawPad& p) { p.button_down[6] = p.button_down[4] = true; },
         {true, false, true, false, false, false, false, false}},
        {"digital pad as buttons: right and down",
         dpad_as_buttons(),
         [](RawPad& p) { p.button_down[7] = p.button_down[5] = true; },
         {false, true, false, true, false, false, false, false}},
        {"digital pad as buttons: south, east, start, back as ever",
         dpad_as_buttons(),
         [](RawPad& p) { p.button_down[0] = p.button_down[1] = p.button_down[2] = true; },
         {false, false, false, false, true, true, false, true}},
        {"right stick and triggers are no directions",
         xbox_like(),
         [](RawPad& p) {
             // Both axes of the right stick and both triggers go to an end of their range at once,
             // so any one of them taken for a direction shows.
             p.axis_pos[3] = -128, p.axis_pos[4] = 127, p.axis_pos[2] = p.axis_pos[5] = 127;
         },
         {}},
        {"south drops, east turns",
         xbox_like(),
         [](RawPad& p) { p.button_down[0] = p.button_down[1] = true; },
         {false, false, false, false, true, true, false, false}},
        {"start and back",
         xbox_like(),
         [](RawPad& p) { p.button_down[6] = p.button_down[7] = true; },
         {false, false, false, false, false, false, true, true}},
        {"the other buttons do nothing",
         xbox_like(),
         [](RawPad& p) { p.button_down[2] = p.button_down[3] = p.button_down[8] = true; },
         {}},
        {"generic pad: its first two buttons",
         generic(4, true),
         [](RawPad& p) { p.button_down[0] = p.button_down[1] = p.button_down[3] = true; },
         {false, false, false, false, true, true, false, false}},
        {"generic pad of twelve: the ninth and tenth are back and start",
         generic(12, true),
         [](RawPad& p) { p.button_down[8] = p.button_down[9] = true; },
         {false, false, false, false, false, false, true, true}},
        {"generic pad of exactly ten: the tenth is start",
         generic(10, true),
         [](RawPad& p) { p.button_down[9] = true; },
         {false, false, false, false, false, false, true, false}},
        {"generic pad of exactly ten: the ninth is back",
         generic(10, true),
         [](RawPad& p) { p.button_down[8] = true; },
         {false, false, false, false, false, false, false, true}},
        {"generic pad of nine: no start or back",
         generic(9, true),
         [](RawPad& p) { p.button_down[7] = p.button_down[8] = true; },
         {}},
        {"no names: the first two axes are the stick",
         generic(2, false),
         [](RawPad& p) { p.axis_pos[0] = 127, p.axis_pos[1] = -127; },
         {false, true, true, false, false, false, false, false}},
    };
    for (const Case& c : cases) {
        // The change is made to a copy, as the table is const.
        RawPad p = c.pad;
        c.set(p);
        EXPECT_TRUE(same(pad_state_of(p), c.want)) << c.name;
    }
}

// Builds a state in one expression, so that the states below can be constants; what the function
// leaves alone stays as PadState starts it.
PadState pad_with(std::function<void(PadState&)> set) {
    PadState s;
    set(s);
    return s;
}

// Runs a whole screen's loop with the pad scripted from the headless frame callback. The screen's
// function returns only when the script leads it out, so each script ends with something that
// leaves the screen.
class Pad : public ::testing::Test {
protected:
    ScratchDir dir;
    void SetUp() override {
        start_headless_game();
        reset_high_scores();
        hand_keys_to_pad();
        draw_play_screen();
        headless_set_frame_limit(20000);
    }
    // Pad states taken at the frames given, the last held on.
    void script(std::map<int, PadState> states, std::map<int, int> taps,
                const std::function<void()>& body, const std::function<void(int)>& watch = {}) {
        // The callback refers to this call's own parameters, so it must be taken off again before
        // script returns. Calls with frame 0 are skipped here; the key redefinition test uses them
        // as its idle calls.
        headless_on_frame([&](int f) {
            if (f == 0) return;
            // The watcher runs before this frame's pad state and tap are set, so what it sees at
            // frame f comes from the entries before f.
            if (watch) watch(f);
            auto s = states.find(f);
            // A frame without an entry changes nothing: {{1, LEFT}, {26, NOTHING}} holds Left from
            // frame 1 until frame 26.
            if (s != states.end()) headless_set_pad(s->second);
            auto t = taps.find(f);
            if (t != taps.end()) headless_tap(t->second);
        });
        body();
        headless_on_frame(nullptr);
    }
};

const PadState NOTHING{};
const PadState LEFT = pad_with([](PadState& s) { s.left = true; });
const PadState START = pad_with([](PadState& s) { s.start = true; });
const PadState BACK = pad_with([](PadState& s) { s.back = true; });
const PadState DROP = pad_with([](PadState& s) { s.drop = true; });
const PadState RIGHT = pad_with([](PadState& s) { s.right = true; });
const PadState DOWN = pad_with([](PadState& s) { s.down = true; });
const PadState UP = pad_with([](PadState& s) { s.up = true; });

TEST_F(Pad, HeldLeftMovesAsTheHeldKeyDoes) {
    place_piece(one_cell(), 6, 3);
    std::vector<int> cols;
    // Frame 26 comes after the move at 22 and before the next one due at 32, so exactly three
    // moves fit. Esc at 60 then ends the game.
    script({{1, LEFT}, {26, NOTHING}}, {{60, SCAN_ESC}}, play_game, [&](int f) {
        if (f <= 40) cols.push_back(piece_col);
    });
    // A move at once, then one every 10 frames while held: frames 2, 12, 22.
    EXPECT_EQ(cols[1], 5);
    // The list starts at frame 1, so cols[10] is frame 11, the last before the repeat, and
    // cols[11] is frame 12.
    EXPECT_EQ(cols[10], 5);
    EXPECT_EQ(cols[11], 4);
    EXPECT_EQ(cols.back(), 3);
}

TEST_F(Pad, StartPausesAndResumesBackGivesUp) {
    // Paused from frame 2 to the second Start: the silhouette paints the wall 254.
    int paused_frames = 0;
    // Start is let go at frame 2, so that the one at 40 is a new press and resumes the game.
    script({{1, START}, {2, NOTHING}, {40, START}, {41, NOTHING}, {60, BACK}, {61, NOTHING}}, {},
           play_game, [&](int) {
               if (getpixel(headless_last_frame(), 10, 100) == 254) ++paused_frames;
           });
    // The pause lasts about 38 frames, and the limits leave some room on both sides. Had the
    // second Start not resumed, the wall would stay painted until Back at 60 and the count would
    // pass 45.
    EXPECT_GT(paused_frames, 30);
    EXPECT_LT(paused_frames, 45);
}

// Either button makes title_screen return, so quit_requested is what tells starting a game from
// quitting.
TEST_F(Pad, StartOnTheTitleStartsAGameAndBackQuits) {
    script({{3, START}, {4, NOTHING}}, {}, title_screen);
    EXPECT_EQ(settings.quit_requested, 0);
    // The second half begins from a fresh game, with the pad given its keys again as in SetUp.
    start_headless_game();
    hand_keys_to_pad();
    script({{3, BACK}, {4, NOTHING}}, {}, title_screen);
    EXPECT_EQ(settings.quit_requested, 1);
}

TEST_F(Pad, TheInitialsAreTypedOnThePadAndAHeldButtonChoosesOnce) {
    // Set before the screen runs, as this is the score that enter_high_score puts at the top of
    // the table checked below.
    score = 1000;
    // Right twice ("C"), drop held for three seconds; then Left three times,
    // from "C" round to ">", and drop.
    script({{2, RIGHT},
            {3, NOTHING},
            {4, RIGHT},
            {5, NOTHING},
            {8, DROP},
            {220, NOTHING},
            {222, LEFT},
            {223, NOTHING},
            {224, LEFT},
            {225, NOTHING},
            {226, LEFT},
            {227, NOTHING},
            {229, DROP},
            {230, NOTHING}},
           {}, enter_high_score);
    // A held drop that repeated would have typed more than one letter in its 212 frames. Left
    // three times goes from C by B and A to the end mark, where drop finishes the entry.
    EXPECT_STREQ(high_scores[0][0].initials, "C");
    EXPECT_FALSE(high_score_entry_active());
}

TEST_F(Pad, TheInstructionsScrollWithThePadWhateverTheTurnsAreBoundTo) {
    // Scan codes of the two letter keys, for the row in which the turns are not on the arrows.
    constexpr int SCAN_W = 17, SCAN_S = 31;
    struct Case {
        const char* name;
        int rotate_up, rotate_down;
    };
    for (const Case& c :
         {Case{"the arrows", SCAN_UP, SCAN_DOWN}, Case{"W and S", SCAN_W, SCAN_S}}) {
        SCOPED_TRACE(c.name);
        start_headless_game();
        // The turns are bound before the keys are handed to the pad, so that it starts out with
        // this row's keys.
        game_keys.key_rotate_up = c.rotate_up;
        game_keys.key_rotate_down = c.rotate_down;
        hand_keys_to_pad();
        BITMAP* down = nullptr;
        BITMAP* up = nullptr;
        // Down is held for the eight frames from 1 to 9 and Up for the sixteen from 20 to 36;
        // Start at 50 leaves the screen.
        script({{1, DOWN}, {9, NOTHING}, {20, UP}, {36, NOTHING}, {50, START}, {51, NOTHING}}, {},
               show_instructions, [&](int f) {
                   // Both pictures are taken some frames after the direction was let go, when the
                   // text is at rest. They are copies, since the last frame changes as the screen
                   // runs on, and the test destroys them itself.
                   if (f == 15) down = copy_of(headless_last_frame());
                   if (f == 45) up = copy_of(headless_last_frame());
               });
        ASSERT_NE(down, nullptr);
        ASSERT_NE(up, nullptr);
        // Eight frames of Down move the text one line up: "ZERURADA", line
        // 2, from y 24 to y 16; sixteen of Up two lines down, to y 32.
        EXPECT_TRUE(band_shows(down, 16, "ZERURADA", 1));
        EXPECT_TRUE(band_shows(up, 32, "ZERURADA", 1));
        destroy_bitmap(down);
        destroy_bitmap(up);
        // Back on the title the pad's Down is the bound key again.
        headless_set_pad(DOWN);
        EXPECT_TRUE(platform_key_held(c.rotate_down));
        // The arrow key counts as held only in the row that binds the turn to it; with W and S,
        // Down on the pad holds S and leaves the arrow alone.
        EXPECT_EQ(platform_key_held(SCAN_DOWN), c.rotate_down == SCAN_DOWN);
        // Let go, so the next row does not begin with Down held.
        headless_set_pad(NOTHING);
    }
}

TEST_F(Pad, TheKeyRedefinitionIsKeyboardOnlyAndThePadFollowsTheNewKeys) {
    // Pad buttons pressed while the screen asks for keys are no answers.
    const int keys[] = {SCAN_A, SCAN_RIGHT, SCAN_UP, SCAN_DOWN, SCAN_SPACE, SCAN_P};
    // Index of the next key to answer with; at 6 all the keys have been given.
    size_t next = 0;
    int idles = 0;
    headless_on_frame([&](int f) {
        if (f != 0) {
            // Once the six answers are in, a tap on a numbered frame lets the screen finish.
            if (next == 6) headless_tap(SCAN_SPACE);
            return;
        }
        ++idles;
        // The pad changes at every idle call, Start on odd ones and Back on even ones, while a key
        // comes only at every third. The first key is thus tapped at idle 3 and the sixth at idle
        // 18, with pad presses before each.
        headless_set_pad(idles % 2 ? START : BACK);
        if (idles % 3 == 0 && next < 6) headless_tap(keys[next++]);
    });
    redefine_keys();
    headless_on_frame(nullptr);
    // The last Start or Back is still held when the screen returns and would otherwise carry over
    // into the checks.
    headless_set_pad(NOTHING);
    // The first and the last answer are checked: had a pad button been taken for an answer, the
    // keys after it would have landed on the wrong controls.
    EXPECT_EQ(game_keys.key_left, SCAN_A);
    EXPECT_EQ(game_keys.key_pause, SCAN_P);
    // The pad's Left is now the A key.
    EXPECT_FALSE(platform_key_held(SCAN_A));
    // Left on the pad now holds the new key and no longer the arrow it stood for before.
    headless_set_pad(LEFT);
    EXPECT_TRUE(platform_key_held(SCAN_A));
    EXPECT_FALSE(platform_key_held(SCAN_LEFT));
    headless_set_pad(NOTHING);
}

} // namespace
