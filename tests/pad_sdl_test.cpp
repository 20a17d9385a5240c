// The pad through SDL's game controllers (platform/pad_sdl.cpp), against a
// virtual controller of SDL's own: its buttons and axes are set by the test
// and read back as the game's controls.
#include "platform/pad.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

// Pad reads the tests allow between two looks for a controller. The loops below run a frame or two
// past it, so that one look surely falls inside them; a platform that waited longer would fail the
// tests.
constexpr int LOOK_AGAIN_FRAMES = 140;

// One row of the table: either button or axis names the control to move and the other is -1, which
// the loop skips. The value counts for axes only.
struct Control {
    const char* what;
    int button;   // SDL_CONTROLLER_BUTTON_*, or -1
    int axis;     // SDL_CONTROLLER_AXIS_*, or -1
    Sint16 value; // the axis's position
    PadState want;
};

// The control is picked by a pointer to member. The rest stay as PadState starts them, and the
// comparisons need that to be off.
PadState with(bool PadState::*control) {
    PadState s;
    s.*control = true;
    return s;
}

// Compares field by field, so a control added to PadState has to be added here too, or a
// difference in it goes unseen.
bool same(const PadState& a, const PadState& b) {
    return a.left == b.left && a.right == b.right && a.up == b.up && a.down == b.down &&
           a.drop == b.drop && a.turn == b.turn && a.start == b.start && a.back == b.back;
}

// Holds the one virtual controller of a test. The device and index are set together by plug_in and
// cleared together by unplug; null and -1 mean nothing is plugged in.
class SdlPad : public ::testing::Test {
protected:
    SDL_Joystick* device = nullptr;
    int index = -1;

    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    }
    void TearDown() override {
        // The order matters: the pad code stops while the device still exists, and the device goes
        // before the subsystem that owns it is shut down.
        pad_stop();
        unplug();
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }
    // A controller with every button and axis SDL names, in SDL's order.
    void plug_in() {
        // Zeroed first, so that the fields not set below, the callbacks among them, are null.
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = "the test's pad";
        index = SDL_JoystickAttachVirtualEx(&desc);
        // A failed ASSERT here returns from plug_in only, not from the test that called it.
        ASSERT_GE(index, 0) << SDL_GetError();
        device = SDL_JoystickOpen(index);
        ASSERT_NE(device, nullptr) << SDL_GetError();
    }
    void unplug() {
        // The handle is closed before the device is detached. Clearing both members lets TearDown
        // call this again after a test has already unplugged.
        if (device) SDL_JoystickClose(device);
        device = nullptr;
        if (index >= 0) SDL_JoystickDetachVirtual(index);
        index = -1;
    }
    // What a frame reads: the events pumped (the game's event loop does it),
    // then the pad.
    PadState frame() {
        // Values set on a virtual joystick take effect only at the next update, so this has to
        // come before the read.
        SDL_JoystickUpdate();
        return pad_read();
    }
    PadState first_read_with_a_pad() {
        PadState s = frame();
        // With the read above this makes 142 frames, and the state of the last one is returned.
        for (int i = 0; i < LOOK_AGAIN_FRAMES + 1; ++i) s = frame();
        return s;
    }
};

TEST_F(SdlPad, EveryControlStandsForItsOwnAndTheDeadZoneIsNothing) {
    plug_in();
    pad_start();
    // A pad not yet found would read the same as one at rest; that it was found shows only in the
    // rows that expect a control.
    ASSERT_TRUE(same(first_read_with_a_pad(), PadState{}));
    // Positions of 20000 lie past the dead zone and 12000 within it, so these rows bracket the
    // zone's edge without fixing it.
    const Control controls[] = {
        {"d-pad left", SDL_CONTROLLER_BUTTON_DPAD_LEFT, -1, 0, with(&PadState::left)},
        {"d-pad right", SDL_CONTROLLER_BUTTON_DPAD_RIGHT, -1, 0, with(&PadState::right)},
        {"d-pad up", SDL_CONTROLLER_BUTTON_DPAD_UP, -1, 0, with(&PadState::up)},
        {"d-pad down", SDL_CONTROLLER_BUTTON_DPAD_DOWN, -1, 0, with(&PadState::down)},
        {"A", SDL_CONTROLLER_BUTTON_A, -1, 0, with(&PadState::drop)},
        {"B", SDL_CONTROLLER_BUTTON_B, -1, 0, with(&PadState::turn)},
        {"Start", SDL_CONTROLLER_BUTTON_START, -1, 0, with(&PadState::start)},
        {"Back", SDL_CONTROLLER_BUTTON_BACK, -1, 0, with(&PadState::back)},
        {"X", SDL_CONTROLLER_BUTTON_X, -1, 0, PadState{}},
        {"a shoulder", SDL_CONTROLLER_BUTTON_LEFTSHOULDER, -1, 0, PadState{}},
        {"stick left", -1, SDL_CONTROLLER_AXIS_LEFTX, -20000, with(&PadState::left)},
        {"stick right", -1, SDL_CONTROLLER_AXIS_LEFTX, 20000, with(&PadState::right)},
        {"stick up", -1, SDL_CONTROLLER_AXIS_LEFTY, -20000, with(&PadState::up)},
        {"stick down", -1, SDL_CONTROLLER_AXIS_LEFTY, 20000, with(&PadState::down)},
        {"stick a little left", -1, SDL_CONTROLLER_AXIS_LEFTX, -12000, PadState{}},
        {"stick a little down", -1, SDL_CONTROLLER_AXIS_LEFTY, 12000, PadState{}},
        {"right stick", -1, SDL_CONTROLLER_AXIS_RIGHTX, -32768, PadState{}},
        {"a trigger", -1, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767, PadState{}},
    };
    for (const Control& c : controls) {
        if (c.button >= 0) SDL_JoystickSetVirtualButton(device, c.button, 1);
        if (c.axis >= 0) SDL_JoystickSetVirtualAxis(device, c.axis, c.value);
        EXPECT_TRUE(same(frame(), c.want)) << c.what;
        if (c.button >= 0) SDL_JoystickSetVirtualButton(device, c.button, 0);
        if (c.axis >= 0) SDL_JoystickSetVirtualAxis(device, c.axis, 0);
        // Each control is let go and checked before the next, so a state that sticks is blamed on
        // its own row.
        EXPECT_TRUE(same(frame(), PadState{})) << c.what << " let go";
    }
}

TEST_F(SdlPad, APadPluggedInLaterIsFoundAndOnePulledOutLetsGoAtOnceTillItIsBack) {
    pad_start();
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(same(frame(), PadState{}));
    plug_in();
    SDL_JoystickSetVirtualButton(device, SDL_CONTROLLER_BUTTON_A, 1);
    // Looked for again within a couple of seconds of frames.
    std::vector<bool> dropping;
    // The pad may be found at any frame of these, so only the last one is checked.
    for (int i = 0; i < LOOK_AGAIN_FRAMES + 2; ++i) dropping.push_back(frame().drop);
    EXPECT_TRUE(dropping.back());
    unplug();
    EXPECT_TRUE(same(frame(), PadState{})) << "a pulled-out pad holds nothing";
    // Plugged in again: found again.
    plug_in();
    // B this time, not A, so a state left over from the first pad cannot pass for the new one.
    SDL_JoystickSetVirtualButton(device, SDL_CONTROLLER_BUTTON_B, 1);
    bool turned = false;
    for (int i = 0; i < LOOK_AGAIN_FRAMES + 2; ++i) turned = frame().turn;
    EXPECT_TRUE(turned);
}

} // namespace
