#!/usr/bin/env python3
"""The sound at real time: the game's output taken by a sound card of the
tests' own at the pace of a real one (tests/e2e/pacer.py), at the rate the
game opened the device at. A game that falls behind the card (a background
thread that mixes too seldom) gives it fewer bytes than it takes, and a
player hears the music stutter; one that gives it silence, a dropout."""

import os
import random
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Game, paced_sound_env, play_screen_shown, run_tests, title_shown  # noqa: E402

# Measured over several seconds once each screen is under way, so that a
# busy machine's slow start weighs nothing; the rate itself within 1%.
SETTLE = 2.0
WINDOW = 6.0
RATE_TOLERANCE = 0.01
# Once a tune has begun it is never silent (its strings hold through every
# rest and the loop): a run of silence this long is a dropout.
SILENCE = 0.01


class SoundAtRealTime(unittest.TestCase):
    def check(self, sound, what, window):
        due = sound.bytes_per_second_due()
        rate = sound.bytes_per_second(*window)
        self.assertLess(abs(rate - due) / due, RATE_TOLERANCE,
                        "%s: %.0f bytes a second where %d are due" % (what, rate, due))
        silence = sound.longest_silence(*window)
        self.assertLess(silence, SILENCE,
                        "%s: %.0f ms of silence inside the tune" % (what, 1000 * silence))

    def test_the_title_and_a_game_keep_time_with_the_card(self):
        with tempfile.TemporaryDirectory() as home:
            env, sound = paced_sound_env(home)
            game = Game(env=env)
            windows = []
            try:
                game.find_window()
                game.wait_for_picture(title_shown, what="the title screen")
                time.sleep(SETTLE)
                start = time.monotonic()
                time.sleep(WINDOW)
                windows.append(("the title", (start, time.monotonic())))

                game.key("space")
                game.wait_for_picture(lambda p: play_screen_shown(p, 12), what="the play screen")
                time.sleep(SETTLE)
                # Moving and turning all along: the sound plays on while the
                # game draws, and the keys go through the same thread.
                rng = random.Random(24)
                start = time.monotonic()
                while time.monotonic() - start < WINDOW:
                    game.key(rng.choice(["Left", "Right", "Up", "Down"]), delay=0.05)
                windows.append(("a game", (start, time.monotonic())))
            finally:
                game.close()  # its end closes the card's pipe
            sound.finished()
            for what, window in windows:
                with self.subTest(screen=what):
                    self.check(sound, what, window)


if __name__ == "__main__":
    run_tests()
