// A joystick device of the test's own. Linked into a test program, it takes
// the process's open, ioctl, read, close, stat and access for the kernel's joystick names
// (/dev/input/js0, /dev/js0) and answers them as the kernel's joystick
// driver does: the counts and names of the axes and buttons, a burst of
// every control's state at each opening, then an event per change, and
// ENODEV from every opening once the pad is gone. Every other file goes
// through to the system.
#pragma once

#include <vector>

struct FakePad {
    std::vector<int> axes;    // ABS_* code of each axis, in the kernel's order
    std::vector<int> buttons; // BTN_* code of each button
    bool names = true;        // false: the name maps are not answered
    const char* path = "/dev/input/js0";
};

// Plugs the pad in: its node is there and can be opened. Controls start at
// rest, or as set before (a control held while the pad is plugged in).
void fake_pad_plug(const FakePad& pad);
// Pulls it out: the node goes, every opening's reads fail with ENODEV.
void fake_pad_unplug();
// The node stays but the pad answers nothing: openings and reads fail with
// `error`, as a pad that has gone while its node lingers.
void fake_pad_fail(int error);
// The node is there and may not be read by this user.
void fake_pad_deny();
// Back to no pad at all, every control at rest.
void fake_pad_reset();

// A control moves: the kernel's axis value (-32767..32767) or button state,
// sent to every opening.
void fake_pad_axis(int axis, int value);
void fake_pad_button(int button, bool down);

// Openings of the pad not yet closed.
int fake_pad_openings();

// Called before the pad is opened or read, for whoever drives the fake from
// outside the program (tests/support/fake_pad_preload.cpp).
extern void (*fake_pad_before_use)();
