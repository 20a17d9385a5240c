"""Takes the README's screenshots from the real game: the title screen and a
game in each mode. Run: screenshots.py --game G --datafile D --patches P OUTDIR"""

import os
import random
import sys
import time

import harness
from harness import Game, play_screen_shown, title_shown


def main():
    harness.OPTIONS, rest = harness.options()
    out = rest[0] if rest else "docs"
    os.makedirs(out, exist_ok=True)
    game = Game(args=["-q"], env={"ZERURADA_SCALE": "2"})
    try:
        game.find_window()
        game.wait_for_picture(title_shown, what="the title screen")
        time.sleep(2.5)
        game.screenshot(os.path.join(out, "title.png"))
        rng = random.Random(3)
        for mode, name in enumerate(["wire", "columns", "classic"]):
            game.key("space")
            game.wait_for_picture(lambda p: play_screen_shown(p, 12), what="the play screen")
            # Let pieces stack up a little: drop held, moving about.
            game.key_down("space")
            end = time.monotonic() + 14
            while time.monotonic() < end:
                game.key(rng.choice(["Left", "Left", "Right", "Right", "Up"]), delay=0.03)
                time.sleep(0.15)
            game.key_up("space")
            game.screenshot(os.path.join(out, "game-%s.png" % name))
            game.key("Escape")
            time.sleep(0.3)
            game.key("space")  # skip the game-over effect
            game.wait_for_picture(title_shown, timeout=60, what="the title again")
            game.key("F1")
        game.key("Escape")
        game.wait_exit()
    finally:
        game.close()


if __name__ == "__main__":
    main()
