"""The whole main cycle through the front end, with real key presses: change
the settings, visit the instructions and the key redefinition, play, give up,
skip the game-over effect, enter initials, see them on the title, quit, and
find "osscores" as expected byte for byte.

Slow mode (-s) draws the title without its melt, so its text can be compared
pixel for pixel."""

import struct
import time
import unittest

from harness import (Game, run_tests, title_shown, play_screen_shown, instructions_shown,
                     initials_shown, redefine_shown,
                     lit, score_file, wait_until)

ROW_TOPS = [134, 142, 150, 158, 166]  # the five score rows of the title


def row_mask(p, top):
    """Which pixels of a score row are lit (the text alternates two colours)."""
    return [tuple(p[y][x] != (0, 0, 0) for x in range(320)) for y in range(top, top + 8)]


class MainCycle(unittest.TestCase):
    def test_settings_screens_game_initials_and_the_file(self):
        old = [(0, 1, "ZZZ")] * 15
        game = Game(args=["-q", "-s"], files={"osscores": score_file(old)})
        try:
            game.find_window()
            game.wait_for_picture(title_shown, what="the title screen")

            # DOROROZ IVIR, start level 3, a pit 10 wide.
            game.key("F1", "F2", "F2", "F3", "F3")

            game.key("i")
            game.wait_for_picture(instructions_shown, what="the instructions")
            game.key("Escape")  # does not leave the instructions
            time.sleep(0.3)
            self.assertTrue(instructions_shown(game.picture()))
            game.key("space")
            before = game.wait_for_picture(title_shown, what="the title again")

            game.key("r")
            game.wait_for_picture(redefine_shown, what="the key redefinition")
            for name in ("Left", "Right", "Up", "Down", "space", "p"):
                game.key(name, delay=0.1)
            time.sleep(0.3)
            game.key("space")
            before = game.wait_for_picture(title_shown, what="the title after redefining")
            before_rows = [row_mask(before, top) for top in ROW_TOPS]

            # Play: hold drop until the first column has landed, then give up.
            game.key("space")
            start = game.wait_for_picture(lambda p: play_screen_shown(p, 10),
                                          what="the play screen")
            game.key_down("space")
            # The score's digits (at 250, 20) change when the first column locks.
            def score_digits(p):
                return [tuple(p[y][x] != (0, 0, 0) for x in range(250, 306)) for y in range(20, 28)]
            game.wait_for_picture(lambda p: score_digits(p) != score_digits(start),
                                  timeout=120, what="the first column to lock")
            game.key_up("space")
            game.key("Escape")
            time.sleep(0.2)
            # Skips what is left of the game-over effect, which is short in
            # slow mode: if the effect has already ended, the same press
            # chooses "A" in the initials entry instead.
            game.key("space")
            entry = game.wait_for_picture(initials_shown, what="the initials entry")
            time.sleep(0.3)
            entry = game.picture()
            a_chosen = lit(entry, 104, 150, 128, 158) > 0  # the new row's initials

            # "A", "B", "C", then ">" (the cursor jumps there by itself).
            keys = ["space", "Right", "space", "Right", "space", "space"]
            game.key(*(keys[1:] if a_chosen else keys), delay=0.1)

            # The title shows the new row first for mode 1 at some moment
            # (the best-scores block cycles through the modes).
            seen = []
            def new_row_shown(p):
                if not title_shown(p):
                    return False
                rows = [row_mask(p, top) for top in ROW_TOPS]
                seen.append([(sum(map(sum, rows[i])), sum(map(sum, before_rows[i]))) for i in range(5)])
                return rows[0] != before_rows[0] and rows[1:] == before_rows[1:]
            try:
                game.wait_for_picture(new_row_shown, timeout=60, what="the new row on the title")
            except AssertionError:
                import sys
                print("rows that differed from before, per look:", seen[-12:], file=sys.stderr)
                with open(game.workdir + "/osscores", "rb") as f:
                    print("osscores:", f.read().hex(), file=sys.stderr)
                raise

            game.key("Escape")
            self.assertEqual(game.wait_exit(), 0)

            with open(game.workdir + "/osscores", "rb") as f:
                data = f.read()
            self.assertEqual(len(data), 180)
            score, level = struct.unpack("<ii", data[5 * 12: 5 * 12 + 8])
            self.assertGreater(score, 0)
            self.assertEqual(score % 3, 0)  # 3 points for every column locked at level 3
            expected = old[:5] + [(score, 3, "ABC")] + old[5:9] + old[10:]
            self.assertEqual(data, score_file(expected))
        finally:
            game.close()


if __name__ == "__main__":
    run_tests()
