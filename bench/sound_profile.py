#!/usr/bin/env python3
"""Where the running game's time goes, per thread and per routine: perf
samples the game on the title and in a game (a key every quarter second),
its sound through tests/support/fake_card.c's card that plays by the clock,
or with -q. Printed per screen: each thread's share of a core, and its
routines (the innermost frame, grouped by library) in milliseconds a
second, the largest first.

  sound_profile.py --game PATH --datafile F --patches F --card LIB
                   [--seconds 10] [--scale 3] [--quiet] [--top 12]

Needs perf and the right to sample one's own processes."""

import argparse
import collections
import os
import random
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import harness  # noqa: E402
from harness import Game, play_screen_shown, title_shown  # noqa: E402

FREQUENCY = 4999  # samples a second a thread on a processor


def profile(pid, seconds, during, out):
    """perf on `pid` for `seconds`; answers {tid: {routine: samples}}."""
    data = out + ".data"
    perf = subprocess.Popen(["perf", "record", "-q", "-F", str(FREQUENCY), "-p", str(pid),
                             "-o", data, "--", "sleep", str(seconds)],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    while perf.poll() is None:
        if during:
            during()
        time.sleep(0.25)
    script = subprocess.run(["perf", "script", "-i", data, "-F", "tid,ip,sym,dso"],
                            capture_output=True, text=True).stdout
    by_thread = collections.defaultdict(collections.Counter)
    for line in script.splitlines():
        words = line.split(None, 1)
        if len(words) < 2 or not words[0].isdigit():
            continue
        rest = words[1].strip().split(None, 1)  # the address, then the routine
        rest = rest[1] if len(rest) > 1 else "? (?)"
        sym, _, dso = rest.rpartition(" (")
        dso = os.path.basename(dso.rstrip(")"))
        by_thread[int(words[0])]["%s [%s]" % (sym.split("+")[0].strip() or "?", dso)] += 1
    return by_thread


def report(what, pid_threads, by_thread, seconds, top):
    print("## %s" % what)
    order = {t: i for i, t in enumerate(pid_threads)}
    for tid in sorted(by_thread, key=lambda t: order.get(t, 99)):
        routines = by_thread[tid]
        total = sum(routines.values())
        # The threads after the main one by the names they give themselves
        # (the output's "sound keeper" and "sound watch", SDL's audio thread
        # "SDLAudioP2"; a thread a library starts takes its starter's).
        name = ("main" if order.get(tid) == 0
                else "%s (tid %d)" % (pid_threads.get(tid, "?"), tid))
        print("%s thread: %.2f%% of a core" % (name, 100.0 * total / FREQUENCY / seconds))
        for routine, n in routines.most_common(top):
            print("  %7.3f ms/s  %s" % (1000.0 * n / FREQUENCY / seconds, routine))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--game", required=True)
    parser.add_argument("--datafile", required=True)
    parser.add_argument("--patches", required=True)
    parser.add_argument("--card", required=True)
    parser.add_argument("--seconds", type=float, default=10)
    parser.add_argument("--scale", type=int, default=3)
    parser.add_argument("--quiet", action="store_true", help="-q: no sound")
    parser.add_argument("--top", type=int, default=12)
    args = parser.parse_args()
    harness.OPTIONS = argparse.Namespace(game=os.path.abspath(args.game),
                                         datafile=os.path.abspath(args.datafile),
                                         patches=os.path.abspath(args.patches))
    with tempfile.TemporaryDirectory() as home:
        env = {"ZERURADA_SCALE": str(args.scale), "ZERURADA_FULLSCREEN": "0"}
        if not args.quiet:
            # No capture: the card's writing to a file is not the game's.
            env.update(harness.card_sound_env(home, os.path.abspath(args.card), False)[0])
        game = Game(args=["-q"] if args.quiet else [], env=env)
        try:
            game.find_window()
            game.wait_for_picture(title_shown, what="the title screen")
            time.sleep(3)
            pid = game.process.pid
            tids = {}
            for t in sorted(int(t) for t in os.listdir("/proc/%d/task" % pid)):
                with open("/proc/%d/task/%d/comm" % (pid, t)) as f:
                    tids[t] = f.read().strip()
            title = profile(pid, args.seconds, None, os.path.join(home, "title"))
            game.key("space")
            game.wait_for_picture(lambda p: play_screen_shown(p, 12), what="the play screen")
            rng = random.Random(5)
            play = profile(pid, args.seconds,
                           lambda: game.key(rng.choice(["Left", "Right", "Up", "Down"]),
                                            delay=0.02), os.path.join(home, "game"))
        finally:
            game.close()
        report("title", tids, title, args.seconds, args.top)
        report("game", tids, play, args.seconds, args.top)


if __name__ == "__main__":
    main()
