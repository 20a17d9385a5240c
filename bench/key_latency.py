#!/usr/bin/env python3
"""How soon a key press shows: presses F2 on the title screen (it steps the
start level) and times each press to the frame that shows it reaching the
X server, on an Xvfb with and without MIT-SHM, sound off or on.

  key_latency.py --game PATH --datafile F --patches F [--presses 150]
                 [--scale 3] [--server shm|noshm|both] [--sound] [--slow]

Prints, per server, the median, 99th percentile and largest latency, and
how many presses took longer than one and two frames (14.3, 28.6 ms)."""

import argparse
import os
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import harness  # noqa: E402
from harness import Game, VirtualScreen, key_latencies, latency_summary, title_shown  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--game", required=True)
    parser.add_argument("--datafile", required=True)
    parser.add_argument("--patches", required=True)
    parser.add_argument("--presses", type=int, default=150)
    parser.add_argument("--scale", type=int, default=3)
    parser.add_argument("--screen", default="1280x1024x24")
    parser.add_argument("--server", choices=["shm", "noshm", "both"], default="both")
    parser.add_argument("--sound", action="store_true", help="sound on (output to a file)")
    parser.add_argument("--slow", action="store_true", help="-s: the title without its melt")
    parser.add_argument("--tcp", action="store_true", help="reach the server over TCP")
    parser.add_argument("--held", action="store_true",
                        help="each press comes while a link holds the game's writes up (timed "
                             "from when it lets them through), as on a busy network link")
    args = parser.parse_args()
    harness.OPTIONS = argparse.Namespace(game=args.game, datafile=args.datafile,
                                         patches=args.patches)
    servers = {"shm": [()], "noshm": [("-extension", "MIT-SHM")],
               "both": [(), ("-extension", "MIT-SHM")]}[args.server]
    for server_args in servers:
        with tempfile.TemporaryDirectory() as home:
            env = {"ZERURADA_SCALE": str(args.scale)}
            game_args = [] if args.sound else ["-q"]
            if args.sound:
                sound_env, _ = harness.capture_sound_env(home)
                env.update(sound_env)
            if args.slow:
                game_args.append("-s")
            screen = VirtualScreen(args.screen, args=tuple(server_args) +
                                   (("-listen", "tcp") if args.tcp else ()))
            link = harness.SlowLink(screen) if args.held else None
            if args.tcp:
                env["DISPLAY"] = "127.0.0.1" + screen.display
            elif link:
                env["DISPLAY"] = link.display
            game = Game(args=game_args, env=env, screen=screen)
            try:
                game.find_window()
                game.wait_for_picture(title_shown, what="the title screen")
                if link:
                    seconds = harness.held_up_key_latencies(game, link, args.presses)
                else:
                    seconds = key_latencies(game, args.presses)
            finally:
                game.close()
                if link:
                    link.close()
        s = latency_summary(seconds)
        over = lambda ms: sum(1 for v in seconds if v * 1000 > ms)
        print("%s: %d presses, median %.1f ms, p99 %.1f ms, max %.1f ms; over 14.3 ms: %d, "
              "over 28.6 ms: %d" % (("without MIT-SHM" if server_args else "with MIT-SHM") + (" over TCP" if args.tcp else "")
   + (", each press while the link holds the game's writes up" if args.held else ""),
                                    len(seconds), s["median"], s["p99"], s["max"], over(14.3),
                                    over(28.6)))


if __name__ == "__main__":
    main()
