"""A whole game on the real binary with real key presses: move, turn and drop
until the pit overflows, then the game-over effect and the title again."""

import os
import random
import time
import unittest

from harness import (Game, run_tests, title_shown, play_screen_shown, score_file,
                     start_a_game_that_fills_fast)


class WholeGame(unittest.TestCase):
    def test_play_until_the_pit_overflows(self):
        # Scores no game here can beat, so the title follows the game.
        unbeatable = score_file([(2000000000, 1, "TOP")] * 15)
        game = Game(args=["-q"], files={"osscores": unbeatable})
        try:
            game.find_window()
            game.wait_for_picture(title_shown, what="the title screen")
            start_a_game_that_fills_fast(game)
            game.screenshot(os.path.join(game.workdir, "game.png"))

            # Hold drop; now and then move or turn. Stop once the play screen
            # is gone: the game-over effect zooms it away.
            rng = random.Random(7)
            game.key_down("space")
            deadline = time.monotonic() + 240
            ended = False
            while time.monotonic() < deadline:
                game.key(rng.choice(["Left", "Right", "Up", "Down"]), delay=0.02)
                p = game.picture()
                if not play_screen_shown(p, 6):
                    ended = True
                    break
                time.sleep(0.2)
            game.key_up("space")
            self.assertTrue(ended, "the pit never overflowed")

            # The effect runs (the picture keeps changing), then the title.
            first = game.picture()
            time.sleep(0.5)
            self.assertNotEqual(first, game.picture())
            game.wait_for_picture(title_shown, timeout=90, what="the title after the game")
            game.key("Escape")
            self.assertEqual(game.wait_exit(), 0)
        finally:
            game.close()


if __name__ == "__main__":
    run_tests()
