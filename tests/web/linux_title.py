"""The Linux build's title screen, as the browser's is compared with it:
the real game in a virtual X server at scale 1, slow mode (no melt: the
fire is all that would differ from one run to the next) and no music,
pictured a number of times over a few seconds. Writes each logical
320 x 200 picture, 192,000 bytes of r, g, b, one after the other.

    linux_title.py GAME DATAFILE PATCHES OUT [COUNT]"""

import argparse
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import harness  # noqa: E402


def main():
    game, datafile, patches, out = sys.argv[1:5]
    count = int(sys.argv[5]) if len(sys.argv) > 5 else 48
    harness.OPTIONS = argparse.Namespace(game=game, datafile=datafile, patches=patches)
    g = harness.Game(args=["-s", "-m"], env={"ZERURADA_SCALE": "1"}, screen_size="640x480x24")
    try:
        g.find_window()
        g.wait_for_picture(lambda p: any(any(px != (0, 0, 0) for px in row) for row in p),
                           what="the title")
        with open(out, "wb") as f:
            for _ in range(count):
                f.write(bytes(c for row in g.picture() for px in row for c in px))
                time.sleep(0.05)
    finally:
        g.close()


if __name__ == "__main__":
    main()
