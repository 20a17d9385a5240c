"""Measures the real game under a virtual X server for the performance
report: CPU share of one core on the title screen and in a game at 1x and 3x,
the time from start to the first presented frame, and peak resident memory.
Prints one "key value" line per figure."""

import os
import random
import re
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
import harness  # noqa: E402
from harness import Game, play_screen_shown, title_shown  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid, tid=None):
    path = "/proc/%d/stat" % pid if tid is None else "/proc/%d/task/%d/stat" % (pid, tid)
    with open(path) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS  # utime + stime


def peak_rss_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        return int(re.search(r"VmHWM:\s+(\d+)", f.read()).group(1))


def share(pid, seconds, during=None):
    """The whole process's share of one core, and that of its main thread,
    which does all of the game's work: with -q, as here, it is the only
    thread (with sound the output's keeper and watch and SDL's audio
    threads join it)."""
    start_cpu, start_main, start = cpu_seconds(pid), cpu_seconds(pid, pid), time.monotonic()
    while time.monotonic() - start < seconds:
        if during:
            during()
        time.sleep(0.25)
    elapsed = time.monotonic() - start
    return ((cpu_seconds(pid) - start_cpu) / elapsed,
            (cpu_seconds(pid, pid) - start_main) / elapsed)


def main():
    harness.OPTIONS, _ = harness.options()
    for scale in (1, 3):
        before = time.monotonic_ns()
        game = Game(args=["-q"], env={"ZERURADA_SCALE": str(scale),
                                      "ZERURADA_REPORT_FIRST_FRAME": "1"})
        try:
            game.find_window()
            game.wait_for_picture(title_shown, what="the title screen")
            first = int(re.search(r"first frame at (\d+) ns", game.output()).group(1))
            print("startup_ms_%dx %.1f" % (scale, (first - before) / 1e6))
            time.sleep(3)  # the glow builds up
            whole, main = share(game.process.pid, 10)
            print("title_share_%dx %.4f" % (scale, whole))
            print("title_main_share_%dx %.4f" % (scale, main))
            game.key("space")
            game.wait_for_picture(lambda p: play_screen_shown(p, 12), what="the play screen")
            rng = random.Random(5)

            def play():
                game.key(rng.choice(["Left", "Right", "Up", "Down"]), delay=0.02)
            whole, main = share(game.process.pid, 10, play)
            print("game_share_%dx %.4f" % (scale, whole))
            print("game_main_share_%dx %.4f" % (scale, main))
            print("peak_rss_kib_%dx %d" % (scale, peak_rss_kib(game.process.pid)))
            game.key("Escape")
        finally:
            game.close()


if __name__ == "__main__":
    main()
