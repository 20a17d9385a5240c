"""A gamepad end to end: the real game with a fake joystick device preloaded
in place of the kernel's, driven through a file. After the turns are bound to
other keys, the instructions scroll with a hat past the tenth axis and with a
digital pad given as buttons; a pad whose reads fail while its node stays
lets go of what it held; answering again, it is found and its Start leaves."""

import os
import shutil
import tempfile
import time
import unittest

from harness import Game, run_tests, title_shown, instructions_shown, lit, wait_until

import harness

ABS_X, ABS_Y, ABS_HAT0X, ABS_HAT0Y = 0x00, 0x01, 0x10, 0x11
# Ten axes before the hat: X, Y, Z, RX, RY, RZ, throttle, rudder, wheel, gas.
AXES = [0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, ABS_HAT0X, ABS_HAT0Y]
HAT_Y = 11
BTN_SOUTH, BTN_EAST, BTN_SELECT, BTN_START = 0x130, 0x131, 0x13A, 0x13B
BTN_DPAD_UP, BTN_DPAD_DOWN, BTN_DPAD_LEFT, BTN_DPAD_RIGHT = 0x220, 0x221, 0x222, 0x223
BUTTONS = [BTN_SOUTH, BTN_EAST, BTN_SELECT, BTN_START,
           BTN_DPAD_UP, BTN_DPAD_DOWN, BTN_DPAD_LEFT, BTN_DPAD_RIGHT]
START, DPAD_DOWN = 3, 5

ENODEV = 19


class FakePad:
    """The file the preloaded fake device reads before every use."""

    def __init__(self, directory):
        self.path = os.path.join(directory, "pad")

    def set(self, pad="present", axes=None, buttons=None):
        lines = ["pad " + pad,
                 "axes " + " ".join(map(str, AXES)),
                 "buttons " + " ".join(map(str, BUTTONS))]
        lines += ["axis %d %d" % item for item in (axes or {}).items()]
        lines += ["button %d %d" % item for item in (buttons or {}).items()]
        new = self.path + ".new"
        with open(new, "w") as f:
            f.write("\n".join(lines) + "\n")
        os.replace(new, self.path)


def text_rows(p):
    """The scrolling text between the bars."""
    return [tuple(row) for row in p[9:191]]


class Pad(unittest.TestCase):
    def test_scrolls_lets_go_when_reads_fail_and_comes_back(self):
        control = tempfile.mkdtemp(prefix="zerurada-e2e-pad-")
        self.addCleanup(shutil.rmtree, control, True)
        pad = FakePad(control)
        pad.set()
        game = Game(args=["-q", "-s"],
                    env={"LD_PRELOAD": harness.OPTIONS.fake_pad, "ZERU_FAKE_PAD": pad.path})
        self.addCleanup(game.close)
        game.find_window()
        game.wait_for_picture(title_shown, what="the title screen")

        # The turns on W and S: the pad's Up and Down stand for them in a game.
        game.key("r")
        game.wait_for_picture(lambda p: not title_shown(p) and lit(p, 100, 0, 220, 10) > 30,
                              what="the key redefinition")
        for name in ("a", "d", "w", "s", "space", "p"):
            game.key(name, delay=0.1)
        time.sleep(0.3)
        game.key("space")
        game.wait_for_picture(title_shown, what="the title after redefining")

        game.key("i")
        still = game.wait_for_picture(instructions_shown, what="the instructions")
        # The keyboard's new turn keys do not scroll: the screen's keys are fixed.
        game.key("s", delay=0.3)
        time.sleep(0.3)
        self.assertEqual(text_rows(game.picture()), text_rows(still))

        # The hat past the tenth axis, held down: the text moves.
        pad.set(axes={HAT_Y: 32767})
        game.wait_for_picture(lambda p: text_rows(p) != text_rows(still),
                              what="the instructions scrolled by the hat")
        pad.set()
        rest = self.settled(game)

        # The digital pad as a button.
        pad.set(buttons={DPAD_DOWN: 1})
        game.wait_for_picture(lambda p: text_rows(p) != text_rows(rest),
                              what="the instructions scrolled by the d-pad button")

        # Reads fail, the node stays: the held button is let go of.
        pad.set(pad="failing %d" % ENODEV, buttons={DPAD_DOWN: 1})
        stopped = self.settled(game)
        time.sleep(1.0)
        self.assertEqual(text_rows(game.picture()), text_rows(stopped),
                         "the text went on scrolling after the pad's reads failed")

        # Answering again, it is found (within the next look, about two
        # seconds) and its Start leaves the instructions.
        pad.set()
        time.sleep(3.0)
        pad.set(buttons={START: 1})
        game.wait_for_picture(title_shown, timeout=20, what="the title after the pad's Start")
        pad.set()

    def settled(self, game, timeout=10.0):
        """The picture once two looks 0.3 s apart show the same text."""
        last = [None]

        def same_twice():
            p = game.picture()
            rows = text_rows(p)
            if rows == last[0]:
                return p
            last[0] = rows
            time.sleep(0.3)
            return None
        return wait_until(same_twice, timeout, what="the instructions to stand still")


if __name__ == "__main__":
    run_tests()
