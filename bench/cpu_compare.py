#!/usr/bin/env python3
"""Measures what the running game costs, per thread, beside the X server's
share, with sound off (-q) and on (the sound paced at real time through
tests/e2e/pacer.py), and compares builds side by side: each round runs every
build once, in turn, so a noisy machine weighs on all of them alike.

  cpu_compare.py --game NAME=PATH [--game NAME=PATH ...] --datafile F --patches F
                 [--rounds 8] [--seconds 20] [--scale 3] [--json OUT]
                 [--build-env NAME:VARIABLE=VALUE ...]

A build may be named twice with different paths or the same path, and
--build-env gives one name's runs a variable of their own (the same game
with ZERURADA_ASPECT=4:3 beside it without, say).

Prints, per build and screen (title, game) and sound setting, the medians of
the rounds: the game process's share of one core, its main thread's, the X
server's, their sum, the wake-ups a second of each thread (voluntary and
forced context switches), and the peak resident memory."""

import argparse
import json
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import harness  # noqa: E402
from harness import Game, play_screen_shown, title_shown, wait_until  # noqa: E402



def cpu(pid, tid=None):
    """Seconds on a processor, from the scheduler's own count in nanoseconds
    (utime and stime are sampled at the clock tick, which charges a thread
    that wakes briefly and often, as SDL's audio thread does, for whole
    ticks)."""
    tids = [tid] if tid is not None else [int(t) for t in os.listdir("/proc/%d/task" % pid)]
    total = 0
    for t in tids:
        try:
            with open("/proc/%d/task/%d/schedstat" % (pid, t)) as f:
                total += int(f.read().split()[0])
        except FileNotFoundError:
            pass
    return total / 1e9


def switches(pid, tid):
    out = {}
    with open("/proc/%d/task/%d/status" % (pid, tid)) as f:
        for line in f:
            if "ctxt_switches" in line:
                out[line.split(":")[0]] = int(line.split()[1])
    return out.get("voluntary_ctxt_switches", 0) + out.get("nonvoluntary_ctxt_switches", 0)


def thread_names(pid):
    """The game's threads in the order they were made. With sound off (-q)
    the main thread is the only one: it reads the keys from SDL, draws,
    and mixes the sound at the end of every frame. With sound on the sound
    output's keeper (it opens and watches the device), SDL's audio threads
    (with ALSA its hotplug watch and the device's thread, which drains what
    was mixed) and the output's watch (it mixes only when the main thread
    is late) follow it."""
    return sorted(int(t) for t in os.listdir("/proc/%d/task" % pid))


def peak_rss_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def window(game, seconds, during=None):
    pid, xpid = game.process.pid, game.screen.process.pid
    tids = thread_names(pid)
    start = time.monotonic()
    c0, x0 = cpu(pid), cpu(xpid)
    t0 = {t: (cpu(pid, t), switches(pid, t)) for t in tids}
    while time.monotonic() - start < seconds:
        if during:
            during()
        time.sleep(0.25)
    elapsed = time.monotonic() - start
    c1, x1 = cpu(pid), cpu(xpid)
    threads = []
    for i, t in enumerate(tids):
        try:
            cpu1, sw1 = cpu(pid, t), switches(pid, t)
        except FileNotFoundError:
            continue
        threads.append({"thread": i, "share": (cpu1 - t0[t][0]) / elapsed,
                        "wakeups": (sw1 - t0[t][1]) / elapsed})
    return {"game": (c1 - c0) / elapsed, "main": threads[0]["share"],
            "x": (x1 - x0) / elapsed, "threads": threads}


CARD = None  # tests/support/fake_card.c's plugin: a card that plays by the clock
CARD_CAPTURE = False  # the card keeps what it played (its writing then counted as the game's)


def sound_env(directory, on):
    if not on:
        return {}, None
    if CARD:
        return harness.card_sound_env(directory, CARD, CARD_CAPTURE)[0], None
    return harness.paced_sound_env(directory)


def one_run(path, scale, seconds, sound, keys=True, server_args=(), fullscreen=False,
            screen_size="1280x1024x24", extra_env=None):
    harness.OPTIONS.game = path
    with tempfile.TemporaryDirectory() as home:
        env = {"ZERURADA_SCALE": str(scale), "ZERURADA_FULLSCREEN": "1" if fullscreen else "0"}
        env.update(extra_env or {})
        sound_env_vars, card = sound_env(home, sound)
        env.update(sound_env_vars)
        game = Game(args=[] if sound else ["-q"], env=env,
                    screen=harness.VirtualScreen(screen_size, args=server_args))
        try:
            if fullscreen:
                # The full-screen window has no name: the largest one there is.
                wait_until(lambda: game.top_window(), what="a window")
                time.sleep(2)
                game.window = game.top_window()
            else:
                game.find_window()
            game.wait_for_picture(title_shown, what="the title screen")
            time.sleep(3)  # the glow builds up
            title = window(game, seconds)
            game.key("space")
            game.wait_for_picture(lambda p: play_screen_shown(p, 12), what="the play screen")
            rng = random.Random(5)
            # Keys cost the X server a client's connection each: without
            # them the server's share is the game's frames alone.
            play = window(game, seconds,
                          (lambda: game.key(rng.choice(["Left", "Right", "Up", "Down"]), delay=0.02))
                          if keys else None)
            rss = peak_rss_kib(game.process.pid)
            game.key("Escape")
        finally:
            game.close()
        ended = time.monotonic()
        late = None
        if sound and CARD:
            # The card's underruns, against its 10 ms reads' worth of time.
            raw = os.path.join(home, "sound.raw")
            if os.path.exists(raw + ".log"):
                # The card's time from its start to the game's end (its
                # capture, where it keeps one, is as long).
                start, underruns, _ = harness.card_log(raw)
                late = [underruns, int((ended - start) * 100)]
            else:
                print("%s: the card was never opened" % path, file=sys.stderr)
        elif card:
            try:
                card.finished(timeout=5)
                late = [card.opened["late"], card.opened["taken"]]
            except AssertionError:
                pass
    return {"title": title, "game": play, "rss": rss, "late": late}


def median(values):
    return statistics.median(values) if values else float("nan")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--game", action="append", required=True)
    parser.add_argument("--datafile", required=True)
    parser.add_argument("--patches", required=True)
    parser.add_argument("--rounds", type=int, default=8)
    parser.add_argument("--seconds", type=float, default=20)
    parser.add_argument("--scale", type=int, default=3)
    parser.add_argument("--sound", choices=["off", "on", "both"], default="both")
    parser.add_argument("--no-shm", action="store_true",
                        help="a server without MIT-SHM (as a display over TCP or ssh)")
    parser.add_argument("--fullscreen", action="store_true")
    parser.add_argument("--screen", default="1280x1024x24", help="the server's screen")
    parser.add_argument("--card", help="tests/support/fake_card.c's ALSA plugin: the sound through a "
                        "card that plays by the clock instead of the pacer's pipe")
    parser.add_argument("--card-capture", action="store_true",
                        help="the card writes what it played to a file, as the tests' card does")
    parser.add_argument("--json")
    parser.add_argument("--no-keys", action="store_true",
                        help="let the game play on by itself (no key every quarter second)")
    parser.add_argument("--build-env", action="append", default=[],
                        help="NAME:VARIABLE=VALUE, set for that build's runs only")
    args = parser.parse_args()
    global CARD
    CARD = os.path.abspath(args.card) if args.card else None
    global CARD_CAPTURE
    CARD_CAPTURE = args.card_capture
    builds = [g.split("=", 1) for g in args.game]
    build_env = {}
    for item in args.build_env:
        name, assignment = item.split(":", 1)
        variable, value = assignment.split("=", 1)
        build_env.setdefault(name, {})[variable] = value
    harness.OPTIONS = argparse.Namespace(game=None, datafile=args.datafile, patches=args.patches)
    sounds = {"off": [False], "on": [True], "both": [False, True]}[args.sound]
    runs = {(name, s): [] for name, _ in builds for s in sounds}
    for r in range(args.rounds):
        for sound in sounds:
            for name, path in builds:
                runs[(name, sound)].append(
                    one_run(path, args.scale, args.seconds, sound, not args.no_keys,
                            ("-extension", "MIT-SHM") if args.no_shm else (), args.fullscreen,
                            args.screen, build_env.get(name)))
                print("round %d sound %s %s done" % (r + 1, sound, name), file=sys.stderr)
    result = {}
    for (name, sound), rs in runs.items():
        entry = {}
        for screen in ("title", "game"):
            ws = [r[screen] for r in rs]
            nthreads = max(len(w["threads"]) for w in ws)
            entry[screen] = {
                "game": median([w["game"] for w in ws]),
                "main": median([w["main"] for w in ws]),
                "x": median([w["x"] for w in ws]),
                "sum": median([w["game"] + w["x"] for w in ws]),
                "wakeups": [median([w["threads"][i]["wakeups"] for w in ws
                                    if i < len(w["threads"])]) for i in range(nthreads)],
                "thread_share": [median([w["threads"][i]["share"] for w in ws
                                         if i < len(w["threads"])]) for i in range(nthreads)],
            }
        entry["rss_kib"] = median([r["rss"] for r in rs])
        lates = [r["late"] for r in rs if r["late"]]
        entry["late_reads"] = sum(l[0] for l in lates) if lates else None
        entry["reads"] = sum(l[1] for l in lates) if lates else None
        result["%s/sound %s" % (name, "on" if sound else "off")] = entry
    if args.json:
        open(args.json, "w").write(json.dumps(result, indent=1))
    print("| build | screen | game process | main thread | X server | together | "
          "wake-ups a second (each thread, main first) | peak memory |")
    print("|---|---|---|---|---|---|---|---|")
    for key, entry in result.items():
        for screen in ("title", "game"):
            e = entry[screen]
            print("| %s | %s | %.2f%% | %.2f%% | %.2f%% | %.2f%% | %s | %.1f MiB |"
                  % (key, screen, 100 * e["game"], 100 * e["main"], 100 * e["x"], 100 * e["sum"],
                     ", ".join("%.0f" % w for w in e["wakeups"]), entry["rss_kib"] / 1024))
    for key, entry in result.items():
        if entry["late_reads"] is not None:
            print("%s: %d of %d sound reads found the game behind" %
                  (key, entry["late_reads"], entry["reads"]) if not CARD else
                  "%s: %d underruns in %d reads' worth (10 ms) of sound" %
                  (key, entry["late_reads"], entry["reads"]))


if __name__ == "__main__":
    main()
