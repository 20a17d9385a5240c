#!/usr/bin/env python3
"""How frames reach the display: watches the game's window with the X DAMAGE
extension for a while and prints how many times new pixels arrived (one
report each time the window is damaged after the last report was taken),
how many a presented frame (at 70 a second), and their spacing.

  damage_watch.py --game PATH --datafile F --patches F [--seconds 10] [--scale 3]

Run for a build of today's main and one of the change, the title screen
(every pixel changes every frame)."""

import argparse
import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import harness  # noqa: E402
from harness import Game, title_shown  # noqa: E402


def watch_until(display_name, window_id, done, times):
    """Appends to `times` the moment of each report of new pixels in the
    window, until `done()` says so."""
    from Xlib import display
    from Xlib.ext import damage
    d = display.Display(display_name)
    window = d.create_resource_object("window", int(window_id, 0))
    # The library draws into a window inside the one the window manager sees.
    children = window.query_tree().children
    if children:
        window = children[0]
    d.damage_query_version()
    # One report each time the window gets new damage after the last was
    # taken away: how many times a frame new pixels arrive, at little cost
    # to the server (a report a rectangle made Xvfb itself the bottleneck).
    did = window.damage_create(damage.DamageReportNonEmpty)
    while not done():
        while d.pending_events() and not done():
            e = d.next_event()
            if type(e).__name__ == "DamageNotify":
                times.append(time.monotonic())
                d.damage_subtract(did, 0, 0)
                d.flush()
        time.sleep(0.0005)
    d.close()
    return times


def watch(display_name, window_id, seconds):
    end = time.monotonic() + seconds
    return watch_until(display_name, window_id, lambda: time.monotonic() >= end, [])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--game", required=True)
    parser.add_argument("--datafile", required=True)
    parser.add_argument("--patches", required=True)
    parser.add_argument("--seconds", type=float, default=10)
    parser.add_argument("--scale", type=int, default=3)
    args = parser.parse_args()
    harness.OPTIONS = argparse.Namespace(game=args.game, datafile=args.datafile,
                                         patches=args.patches)
    game = Game(args=["-q"], env={"ZERURADA_SCALE": str(args.scale)})
    try:
        game.find_window()
        game.wait_for_picture(title_shown, what="the title screen")
        time.sleep(2)
        times = watch(game.screen.display, game.window, args.seconds)
    finally:
        game.close()
    gaps = [(b - a) * 1000 for a, b in zip(times, times[1:])]
    print("damage reports: %d in %.0f s, %.2f a frame; spacing median %.2f ms, "
          "5th-95th percentile %.2f-%.2f ms"
          % (len(times), args.seconds, len(times) / (70 * args.seconds), statistics.median(gaps),
             sorted(gaps)[len(gaps) // 20], sorted(gaps)[len(gaps) * 19 // 20]))


if __name__ == "__main__":
    main()
