// The pad's device handling against a fake joystick device: found at the
// start or later, its controls read as the kernel sends them, pulled out
// and plugged in again, reads failing while the node stays, and a pad the
// player may not read.
#include "platform/pad.h"
#include "platform/pad_kernel.h"
#include "tests/support/fake_pad.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <linux/input.h>
#include <string>

namespace {

// Frames between looks for a pad, as the platform has it, and one more.
constexpr int WITHIN_A_LOOK = 141;

// A usual pad: two sticks, two triggers, the digital pad as a hat.
FakePad xbox_like() {
    return {{ABS_X, ABS_Y, ABS_Z, ABS_RX, ABS_RY, ABS_RZ, ABS_HAT0X, ABS_HAT0Y},
            {BTN_SOUTH, BTN_EAST, BTN_NORTH, BTN_WEST, BTN_TL, BTN_TR, BTN_SELECT, BTN_START,
             BTN_MODE, BTN_THUMBL, BTN_THUMBR}};
}

// Twelve axes, the hat the last two: past the ten the library pairs.
FakePad hat_after_ten_axes() {
    return {{ABS_X, ABS_Y, ABS_Z, ABS_RX, ABS_RY, ABS_RZ, ABS_THROTTLE, ABS_RUDDER, ABS_WHEEL,
             ABS_GAS, ABS_HAT0X, ABS_HAT0Y},
            {BTN_SOUTH, BTN_EAST, BTN_SELECT, BTN_START}};
}

// A current driver's pad: the digital pad as four buttons, no hat.
FakePad dpad_buttons() {
    return {{ABS_X, ABS_Y, ABS_Z, ABS_RX, ABS_RY, ABS_RZ},
            {BTN_SOUTH, BTN_EAST, BTN_NORTH, BTN_WEST, BTN_TL, BTN_TR, BTN_SELECT, BTN_START,
             BTN_MODE, BTN_THUMBL, BTN_THUMBR, BTN_DPAD_UP, BTN_DPAD_DOWN, BTN_DPAD_LEFT,
             BTN_DPAD_RIGHT}};
}

// A cheap pad on a kernel that gives no names: ten buttons, two axes.
FakePad unnamed_ten_buttons() {
    FakePad p{{0, 0}, std::vector<int>(10, 0)};
    p.names = false;
    return p;
}

FakePad at(FakePad p, const char* path) {
    p.path = path;
    return p;
}

std::string held(const PadState& s) {
    std::string out;
    const std::pair<bool, const char*> controls[] = {
        {s.left, "left "}, {s.right, "right "}, {s.up, "up "},       {s.down, "down "},
        {s.drop, "drop "}, {s.turn, "turn "},   {s.start, "start "}, {s.back, "back "}};
    for (const auto& [on, name] : controls)
        if (on) out += name;
    return out;
}

class PadDevice : public ::testing::Test {
protected:
    void SetUp() override {
        fake_pad_reset();
        pad_stop();
    }
    void TearDown() override {
        pad_stop();
        fake_pad_reset();
    }
    // Reads `n` frames; what the last one held.
    static std::string frames(int n) {
        PadState s;
        for (int i = 0; i < n; ++i) s = pad_read();
        return held(s);
    }
    // Frames until the pad holds `want`, or -1 within `limit`.
    static int frames_until(const std::string& want, int limit) {
        for (int f = 1; f <= limit; ++f)
            if (held(pad_read()) == want) return f;
        return -1;
    }
};

TEST_F(PadDevice, EachControlAsTheKernelSendsIt) {
    enum Kind { AXIS, BUTTON };
    struct Case {
        const char* name;
        FakePad pad;
        Kind kind;
        int index, value;
        const char* want;
    };
    const Case cases[] = {
        {"stick left", xbox_like(), AXIS, 0, -32767, "left "},
        {"stick down", xbox_like(), AXIS, 1, 32767, "down "},
        {"stick at the dead zone's edge, to the left", xbox_like(), AXIS, 0, -16639, ""},
        {"stick just past it, to the left", xbox_like(), AXIS, 0, -16640, "left "},
        {"stick at the dead zone's edge, to the right", xbox_like(), AXIS, 0, 16639, ""},
        {"stick just past it, to the right", xbox_like(), AXIS, 0, 16640, "right "},
        {"hat up", xbox_like(), AXIS, 7, -32767, "up "},
        {"right stick", xbox_like(), AXIS, 3, -32767, ""},
        {"south", xbox_like(), BUTTON, 0, 1, "drop "},
        {"start", xbox_like(), BUTTON, 7, 1, "start "},
        {"hat past the tenth axis, left", hat_after_ten_axes(), AXIS, 10, -32767, "left "},
        {"hat past the tenth axis, down", hat_after_ten_axes(), AXIS, 11, 32767, "down "},
        {"the axis before it is no direction", hat_after_ten_axes(), AXIS, 9, 32767, ""},
        {"d-pad button up", dpad_buttons(), BUTTON, 11, 1, "up "},
        {"d-pad button down", dpad_buttons(), BUTTON, 12, 1, "down "},
        {"d-pad button left", dpad_buttons(), BUTTON, 13, 1, "left "},
        {"d-pad button right", dpad_buttons(), BUTTON, 14, 1, "right "},
        {"no names: the first two axes are the stick", unnamed_ten_buttons(), AXIS, 1, -32767,
         "up "},
        {"no names: the tenth button is start", unnamed_ten_buttons(), BUTTON, 9, 1, "start "},
        {"under its old name", at(xbox_like(), "/dev/js0"), BUTTON, 1, 1, "turn "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake_pad_reset();
        pad_stop();
        fake_pad_plug(c.pad);
        pad_start();
        EXPECT_EQ(frames(1), "");
        if (c.kind == AXIS)
            fake_pad_axis(c.index, c.value);
        else
            fake_pad_button(c.index, c.value);
        EXPECT_EQ(frames(1), c.want);
        if (c.kind == AXIS)
            fake_pad_axis(c.index, 0);
        else
            fake_pad_button(c.index, false);
        EXPECT_EQ(frames(1), "");
        EXPECT_EQ(fake_pad_openings(), 1);
    }
}

TEST_F(PadDevice, AControlHeldWhenThePadIsFoundIsHeld) {
    fake_pad_button(0, true);
    fake_pad_axis(0, 32767);
    fake_pad_plug(xbox_like());
    pad_start();
    EXPECT_EQ(frames(1), "right drop ");
}

TEST_F(PadDevice, APadPluggedInLaterIsFoundWithinTwoSeconds) {
    pad_start();
    EXPECT_EQ(frames(10), "");
    fake_pad_axis(0, -32767);
    fake_pad_plug(xbox_like());
    EXPECT_NE(frames_until("left ", WITHIN_A_LOOK), -1);
}

TEST_F(PadDevice, PulledOutItLetsGoAndPluggedInAgainItIsBack) {
    fake_pad_plug(xbox_like());
    pad_start();
    fake_pad_axis(0, -32767);
    fake_pad_button(7, true);
    EXPECT_EQ(frames(1), "left start ");
    fake_pad_unplug();
    EXPECT_EQ(frames(1), "");
    EXPECT_EQ(fake_pad_openings(), 0);
    EXPECT_EQ(frames(300), "");
    // Back, with the stick still held: the kernel says so at the opening.
    fake_pad_button(7, false);
    fake_pad_plug(xbox_like());
    EXPECT_NE(frames_until("left ", WITHIN_A_LOOK), -1);
    EXPECT_EQ(fake_pad_openings(), 1);
    fake_pad_axis(0, 0);
    EXPECT_EQ(frames(1), "");
}

TEST_F(PadDevice, ReadsFailingWhileTheNodeStaysLetGo) {
    for (int error : {ENODEV, EIO}) {
        SCOPED_TRACE(error);
        fake_pad_reset();
        pad_stop();
        fake_pad_plug(xbox_like());
        pad_start();
        fake_pad_axis(0, -32767);
        EXPECT_EQ(frames(1), "left ");
        fake_pad_fail(error);
        EXPECT_EQ(frames(1), "");
        EXPECT_EQ(fake_pad_openings(), 0);
        // Looked for again and again while it fails, and never held.
        EXPECT_EQ(frames(3 * WITHIN_A_LOOK), "");
        EXPECT_EQ(fake_pad_openings(), 0);
        // Answering again, it is found and read afresh.
        fake_pad_axis(0, 0);
        fake_pad_plug(xbox_like());
        fake_pad_button(0, true);
        EXPECT_NE(frames_until("drop ", WITHIN_A_LOOK), -1);
    }
}

TEST_F(PadDevice, APadThePlayerMayNotReadIsNamedOnceAndTheKeyboardPlays) {
    fake_pad_deny();
    testing::internal::CaptureStderr();
    pad_start();
    const std::string during = frames(3 * WITHIN_A_LOOK);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(during, "");
    EXPECT_EQ(said, "the gamepad /dev/input/js0 cannot be read (Permission denied): playing on the "
                    "keyboard\n");
    // Once the player may read it, it plays.
    fake_pad_plug(xbox_like());
    fake_pad_button(1, true);
    EXPECT_NE(frames_until("turn ", WITHIN_A_LOOK), -1);
}

} // namespace
