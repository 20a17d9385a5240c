"""Frames reach the display whole: every pixel the game has drawn into the
window's memory has been sent. The check: let the screen rest after a frame
that changed only some rows, grab what the X server shows, then unmap and map
the window so that it is redrawn from the game's memory, and grab again;
anything drawn but never sent shows as a difference. In a window and in full
screen; a window smaller than the picture shows its middle; taps 5 ms
apart all reach the game."""

import time
import unittest

from harness import Game, assert_all_sent, redefine_shown, run_tests, title_shown, wait_until

import harness


class Presenting(unittest.TestCase):
    def test_every_drawn_pixel_reaches_the_window_and_the_full_screen(self):
        game = Game(args=["-q", "-s"])
        self.addCleanup(game.close)
        game.find_window()
        game.wait_for_picture(title_shown, what="the title screen")
        game.key("r")
        game.wait_for_picture(redefine_shown, what="the key redefinition")
        # Each accepted key redraws a few rows (its name, the message line,
        # the next prompt) and the screen then waits for the next key.
        game.key("Left")
        time.sleep(0.5)
        assert_all_sent(self, game, game.window)

        game.alt_enter()
        game.wait_for_full_screen()
        full = game.window
        game.key("Right")  # the first frame in full screen is drawn whole
        time.sleep(0.5)
        game.key("Up")     # this one only in part
        time.sleep(0.5)
        assert_all_sent(self, game, full)

    def test_a_window_made_smaller_than_the_picture_shows_its_middle(self):
        # A tiling window manager may give the window any size: 200 x 120,
        # less than the picture at 1x, shows the middle of the title at 1x
        # (its score table), and the game goes on.
        game = Game(args=["-q", "-s"], env={"ZERURADA_SCALE": "1"})
        self.addCleanup(game.close)
        game.find_window()
        game.wait_for_picture(title_shown, what="the title screen")
        game.xdotool("windowsize", "--sync", game.window, 200, 120)
        wait_until(lambda: game.window_size() == (200, 120), what="the smaller window")
        time.sleep(0.5)
        self.assertIsNone(game.process.poll(), game.output())
        raw = game.raw_picture()
        self.assertEqual(len(raw), 200 * 120 * 3)
        self.assertGreater(sum(1 for b in raw if b), 3000, "nothing shown")
        game.key("Escape")
        self.assertEqual(game.wait_exit(), 0, game.output())

    def test_taps_five_ms_apart_all_reach_the_game(self):
        # 100 F2 (the start level cycles by tens) and 100 F3 (the width by
        # sevens) in turn: one lost tap shows in one of the two lines.
        game = Game(args=["-q", "-s"])
        self.addCleanup(game.close)
        game.find_window()
        first = game.wait_for_picture(title_shown, what="the title screen")
        game.focus()
        game.xdotool("key", "--delay", "5", *(["F2", "F3"] * 100))
        # 200 taps, and the game takes one a frame: three seconds' worth.
        time.sleep(4)
        rows = lambda p: [tuple(p[y][x] != (0, 0, 0) for x in range(320)) for y in range(78, 86)]
        game.key(*(["F3"] * 5), delay=0.08)  # width 10 back to 12
        wait_until(lambda: rows(game.picture()) == rows(first), timeout=10,
                   what="level 1 and width 12 again: no tap lost")


if __name__ == "__main__":
    run_tests()
