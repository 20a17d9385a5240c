#!/usr/bin/env python3
"""Reads 44.1 kHz 16-bit stereo sound from standard input at the pace a sound
card would take it, 10 ms at a time, and writes it to the file named on the
command line. ALSA's file plugin with a null slave takes sound faster than
real time; writing into this through a pipe (`file "| pacer.py OUT.raw"`)
paces the game as a player's card would.

With --late FILE, writes at exit how many 10 ms reads found less than 10 ms
waiting when they were due: the game fell behind the card (a dropout)."""

import os
import sys
import time

CHUNK = 1764  # 10 ms of 44.1 kHz, 16-bit, stereo
PERIOD = 0.01


def main():
    out = open(sys.argv[1], "wb")
    late_path = sys.argv[sys.argv.index("--late") + 1] if "--late" in sys.argv else None
    fd = sys.stdin.fileno()
    os.set_blocking(fd, False)
    due = None
    late = 0
    reads = 0
    pending = b""
    try:
        while True:
            now = time.monotonic()
            if due is not None and now < due:
                time.sleep(due - now)
            try:
                data = os.read(fd, CHUNK - len(pending))
            except BlockingIOError:
                data = None
            if data == b"":
                break  # the game closed the pipe
            if data:
                pending += data
            if due is None and len(pending) < CHUNK:
                time.sleep(0.001)  # the stream has not started
                continue
            if len(pending) < CHUNK:
                late += 1
                # wait for the rest rather than spin
                os.set_blocking(fd, True)
                more = os.read(fd, CHUNK - len(pending))
                os.set_blocking(fd, False)
                if more == b"":
                    break
                pending += more
            if len(pending) >= CHUNK:
                out.write(pending[:CHUNK])
                pending = pending[CHUNK:]
                reads += 1
                due = (due or time.monotonic()) + PERIOD
    finally:
        out.write(pending)
        out.close()
        if late_path:
            with open(late_path, "w") as f:
                f.write("%d %d\n" % (late, reads))


if __name__ == "__main__":
    main()
