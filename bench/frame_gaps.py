#!/usr/bin/env python3
"""Whether any frame comes late: plays whole games of each build in turn
(GRAVIX CLASSIC at start level 10 in a pit 6 wide, the drop held, so the pit
fills in seconds) and watches the window with the X DAMAGE extension from
the first frame of play through the game-over effect to the title, where a
game's replay is kept. Every frame of these screens changes pixels, so the
spacing of the reports is the spacing of the frames. Prints, per build, the
frames seen, the longest gap and how many gaps passed 1.5 frame periods
(21.4 ms).

  frame_gaps.py --game NAME=PATH [--game NAME=PATH ...] --datafile F --patches F [--rounds 3]"""

import argparse
import os
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import damage_watch  # noqa: E402
import harness  # noqa: E402
from harness import Game, score_file, title_shown  # noqa: E402

PERIOD_MS = 1000 / 70


def one_game(path):
    harness.OPTIONS.game = path
    unbeatable = score_file([(2000000000, 1, "TOP")] * 15)
    game = Game(args=["-q"], files={"osscores": unbeatable})
    try:
        game.find_window()
        game.wait_for_picture(title_shown, what="the title screen")
        harness.start_a_game_that_fills_fast(game)
        times = []
        stop = threading.Event()
        watcher = threading.Thread(target=damage_watch.watch_until,
                                   args=(game.screen.display, game.window, stop.is_set, times))
        watcher.start()
        game.key_down("space")
        # The pit overflows, the effect runs its 150 frames, the title comes.
        game.wait_for_picture(title_shown, timeout=35, what="the title after the game")
        game.key_up("space")
        time.sleep(1)
        stop.set()
        watcher.join()
        kept = os.path.exists(os.path.join(game.workdir, "replays", "last.zrp"))
    finally:
        game.close()
    gaps = [(b - a) * 1000 for a, b in zip(times, times[1:])]
    return len(times), max(gaps), sum(1 for g in gaps if g > 1.5 * PERIOD_MS), kept


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--game", action="append", required=True)
    parser.add_argument("--datafile", required=True)
    parser.add_argument("--patches", required=True)
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    harness.OPTIONS = argparse.Namespace(game=None, datafile=args.datafile, patches=args.patches)
    builds = [g.split("=", 1) for g in args.game]
    results = {name: [] for name, _ in builds}
    for _ in range(args.rounds):
        for name, path in builds:
            results[name].append(one_game(path))
    for name, runs in results.items():
        print("%s: %s" % (name, "; ".join(
            "%d frames, longest gap %.1f ms, %d gaps over 21.4 ms%s"
            % (n, longest, late, ", last.zrp kept" if kept else "")
            for n, longest, late, kept in runs)))


if __name__ == "__main__":
    main()
