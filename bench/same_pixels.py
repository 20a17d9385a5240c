#!/usr/bin/env python3
"""Compares the window's pixels of builds, byte for byte, on the servers a
player may have: the key redefinition screen (it waits for a key once
drawn, so every build shows the same picture) at 1x, 2x and 3x, square and
4:3, on 24-, 16- and 8-bit servers, without MIT-SHM, over TCP and in an IPC
namespace of the game's own.

  same_pixels.py --game NAME=PATH [--game NAME=PATH ...] --datafile F --patches F

Each picture is held against the first build's on a 24-bit server with
MIT-SHM at the same scale and shape (on a 16-bit server as far as five and
six bits tell). Prints a line a setup and build: the pixels that differ, or
what the game said if it did not start."""

import argparse
import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import harness  # noqa: E402
from harness import Game, VirtualScreen, redefine_shown, title_shown  # noqa: E402


def five_six_five(raw):
    return bytes(v >> (2 if i % 3 == 1 else 3) for i, v in enumerate(raw))


def grab(program, scale, four_three, depth=24, server_args=(), tcp=False, unshare=False):
    env = {"ZERURADA_SCALE": str(scale)}
    if four_three:
        env["ZERURADA_ASPECT"] = "4:3"
    args = list(server_args) + (["-listen", "tcp"] if tcp else [])
    screen = VirtualScreen(size="1280x1024x%d" % depth, args=args)
    if tcp:
        env["DISPLAY"] = "localhost" + screen.display
    game = Game(args=["-q", "-s"], env=env, screen=screen, program=program,
                wrapper=("unshare", "--ipc") if unshare else ())
    try:
        game.find_window()
        game.wait_for_picture(title_shown, timeout=20, what="the title")
        game.key("r")
        game.wait_for_picture(redefine_shown, timeout=20, what="the key redefinition")
        time.sleep(0.5)
        return game.raw_picture(), None
    except AssertionError as e:
        return None, game.output().strip() or str(e)
    finally:
        game.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--game", action="append", required=True)
    parser.add_argument("--datafile", required=True)
    parser.add_argument("--patches", required=True)
    a = parser.parse_args()
    harness.OPTIONS = argparse.Namespace(datafile=a.datafile, patches=a.patches, game=None)
    builds = [g.split("=", 1) for g in a.game]
    setups = []
    for four_three in (False, True):
        for scale in (1, 2, 3):
            setups.append(("%dx %s" % (scale, "4:3" if four_three else "square"),
                           dict(scale=scale, four_three=four_three)))
    setups += [
        ("3x, 16-bit server", dict(scale=3, four_three=False, depth=16)),
        ("3x, 8-bit server", dict(scale=3, four_three=False, depth=8)),
        ("3x, no MIT-SHM", dict(scale=3, four_three=False, server_args=("-extension", "MIT-SHM"))),
        ("3x, over TCP", dict(scale=3, four_three=False, tcp=True)),
    ]
    if shutil.which("unshare") and subprocess.run(["unshare", "--ipc", "true"]).returncode == 0:
        setups.append(("3x, unshare --ipc", dict(scale=3, four_three=False, unshare=True)))
    references = {}
    for what, kw in setups:
        key = (kw["scale"], kw["four_three"])
        for name, program in builds:
            shown, said = grab(program, **kw)
            if key not in references and shown is not None:
                references[key] = shown
            reference = references.get(key)
            if shown is None:
                print("%-22s %-10s did not start: %s" % (what, name, said.splitlines()[-1]))
                continue
            if kw.get("depth") == 16:
                shown, reference = five_six_five(shown), five_six_five(reference)
            differ = sum(1 for x, y in zip(shown, reference) if x != y)
            if len(shown) != len(reference):
                print("%-22s %-10s %d bytes, not %d" % (what, name, len(shown), len(reference)))
            else:
                print("%-22s %-10s %d components differ" % (what, name, differ))
            sys.stdout.flush()


if __name__ == "__main__":
    main()
