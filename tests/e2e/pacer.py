#!/usr/bin/env python3
"""A sound card of the tests' own: reads sound from standard input at the
pace a card would take it, 10 ms at a time, and writes it to the file named
on the command line. ALSA's file plugin with a null slave takes sound faster
than real time; writing into this through a pipe paces the game as a
player's card would:

  pcm.!default { type file; slave { pcm "null" }; format "raw";
                 file "| pacer.py OUT.raw --rate %r --channels %c --bits %b --format %f" }

ALSA puts the rate, channels, sample bits and sample format the device was
opened at in place of %r, %c, %b and %f (44.1 kHz, 16-bit stereo when not
given).

When the next 10 ms are not there when due, the card has run dry: it waits
for them, and the time it waited is lost, as a real card's is (a card that
caught up afterwards would hide the game falling behind). Its own lateness,
a wake-up the machine was slow to give, it makes up, as a card's clock does.

With --log FILE, writes at exit one line for each 10 ms taken: when the
card took it by its own clock, in seconds of the monotonic clock (Python's
time.monotonic). With --summary FILE, a JSON record of the format it was
opened with, how many 10 ms it took and how many of them were late (less
than 10 ms waiting when due), written after the log."""

import argparse
import json
import os
import signal
import sys
import time

def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--rate", type=int, default=44100)
    parser.add_argument("--channels", type=int, default=2)
    parser.add_argument("--bits", type=int, default=16)
    parser.add_argument("--format", default="S16_LE")
    parser.add_argument("--log")
    parser.add_argument("--summary")
    args = parser.parse_args()
    # A Ctrl+C in the terminal is the game's to act on; the card ends when
    # the game closes the pipe.
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    frames = args.rate // 100  # 10 ms, in whole frames
    chunk = frames * args.channels * args.bits // 8
    period = frames / args.rate

    out = open(args.out, "wb")
    fd = sys.stdin.fileno()
    due = None
    late = 0
    taken = []
    pending = b""
    try:
        while True:
            if due is not None:
                now = time.monotonic()
                if now < due:
                    time.sleep(due - now)
            os.set_blocking(fd, False)
            try:
                data = os.read(fd, chunk - len(pending))
            except BlockingIOError:
                data = None
            os.set_blocking(fd, True)
            if data == b"":
                break  # the game closed the pipe
            if data:
                pending += data
            if len(pending) < chunk:
                if due is not None:
                    late += 1
                # Wait for the rest rather than spin; the stream starts, or
                # starts again after running dry, once it is there.
                while len(pending) < chunk:
                    more = os.read(fd, chunk - len(pending))
                    if more == b"":
                        return
                    pending += more
                due = time.monotonic()
            elif due is None:
                due = time.monotonic()
            out.write(pending)
            pending = b""
            taken.append(due)
            due += period
    finally:
        out.write(pending)
        out.close()
        if args.log:
            with open(args.log, "w") as f:
                f.writelines("%.6f\n" % t for t in taken)
        if args.summary:
            # Whole or not at all: the tests wait for it to appear.
            with open(args.summary + ".part", "w") as f:
                json.dump({"rate": args.rate, "channels": args.channels, "bits": args.bits,
                           "format": args.format, "chunk": chunk, "period": period,
                           "taken": len(taken),
                           "late": late}, f)
            os.rename(args.summary + ".part", args.summary)


if __name__ == "__main__":
    main()
