"""Looks at and listens to the real game as a player would, under a virtual X
server, and prints what it measured.

  mix_report.py --game G --datafile D --patches P sound SESSION SECONDS [ARGS...]
      plays SESSION (title: sit on the title; game: play games, drop held,
      moving at random; initials: play one game and sit in the initials
      entry) for SECONDS with the sound captured through ALSA into a file at
      real time, and prints the levels of the stretch SESSION names: the
      median, 95th percentile and largest of the 50 ms peaks of the louder
      channel, in dBFS, and the number of samples at full scale. ARGS go to
      the game (-m: the samples alone).
  mix_report.py --game G --datafile D --patches P title FRAMES
      takes FRAMES frames of the title at 1x and prints, for the score rows
      and the settings lines, how many pixels outside the letters are at
      least half as bright as the letters, against the letters' count.

The capture writes into a pipe that this script drains at the pace of a
sound card (44.1 kHz, 16-bit stereo): ALSA's file output with a null card
would otherwise run about twice as fast as real time."""

import array
import math
import os
import random
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import harness  # noqa: E402
from harness import Game, lit, play_screen_shown, score_file, title_shown  # noqa: E402

BYTES_A_SECOND = 44100 * 4


def pace(out_path):
    """Copies standard input to out_path at a sound card's rate; writes the
    moment the first sound arrived to out_path.start."""
    stdin = sys.stdin.buffer
    chunk = BYTES_A_SECOND // 100
    with open(out_path, "wb", buffering=0) as out:
        data = stdin.read(chunk)
        start = time.monotonic()
        with open(out_path + ".start", "w") as f:
            f.write("%.6f\n" % start)
        done = 0
        while data:
            out.write(data)
            done += len(data)
            due = start + done / BYTES_A_SECOND
            now = time.monotonic()
            if due > now:
                time.sleep(due - now)
            data = stdin.read(chunk)


def db(v):
    return 20 * math.log10(max(v, 1) / 32768.0)


def levels(samples):
    """The capture is 16-bit unsigned stereo."""
    window = 2205 * 2
    peaks = []
    for i in range(0, len(samples) - window + 1, window):
        w = samples[i:i + window]
        peaks.append(max(max(w) - 32768, 32768 - min(w)))
    peaks.sort()
    clipped = samples.count(0) + samples.count(65535)
    return (len(samples) / 2 / 44100, db(peaks[len(peaks) // 2]), db(peaks[len(peaks) * 95 // 100]),
            db(peaks[-1]), clipped)


def initials_shown(p):
    return lit(p, 40, 20, 280, 28) > 150 and lit(p, 84, 100, 236, 108) > 100


def sound(session, seconds, extra):
    home = tempfile.mkdtemp(prefix="zerurada-mix-")
    raw = os.path.join(home, "sound.raw")
    with open(os.path.join(home, ".asoundrc"), "w") as f:
        f.write('pcm.!default { type file; slave { pcm "null" }; file "| %s %s --pace %s"; '
                'format "raw" }\n' % (sys.executable, os.path.abspath(__file__), raw))
    scores = score_file([(0 if session == "initials" else 2000000000, 1, "ZZZ")] * 15)
    game = Game(args=extra, env={"HOME": home, "ZERURADA_SCALE": "1"}, files={"osscores": scores})
    stretches = []  # (start, end) in monotonic seconds of what is measured
    rng = random.Random(11)
    try:
        game.find_window()
        game.wait_for_picture(title_shown, what="the title screen")
        if session == "title":
            begin = time.monotonic()
            time.sleep(seconds)
            stretches.append((begin, time.monotonic()))
            game.key("Escape")
            game.wait_exit()
            return report(raw, stretches, session)
        width = 12
        if session == "initials":
            width = 6
            game.key(*(["F2"] * 9))  # level 10 and a narrow pit: a short game
            game.key(*(["F3"] * 6))
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            game.key("space")
            game.wait_for_picture(lambda p: play_screen_shown(p, width), what="the play screen")
            begin = time.monotonic()
            if session == "game":
                game.key_down("space")
                while time.monotonic() < end and play_screen_shown(game.picture(), width):
                    for _ in range(3):
                        game.key(rng.choice(["Left", "Left", "Right", "Right", "Up", "Down"]),
                                 delay=0.03)
                        time.sleep(0.12)
                stretches.append((begin, time.monotonic()))
                game.key_up("space")
                game.wait_for_picture(title_shown, timeout=60, what="the title after the game")
            else:
                # One drop a tap: a held key would race through the entry.
                while play_screen_shown(game.picture(), width):
                    game.key("space")
                game.wait_for_picture(initials_shown, timeout=60, what="the initials entry")
                time.sleep(3)  # the keys' own sounds die away
                begin = time.monotonic()
                time.sleep(seconds)
                stretches.append((begin, time.monotonic()))
                break
    finally:
        game.close()
    return report(raw, stretches, session)


def report(raw, stretches, session):
    time.sleep(0.5)
    with open(raw + ".start") as f:
        start = float(f.read())
    with open(raw, "rb") as f:
        data = f.read()
    samples = array.array("H")
    for t0, t1 in stretches:
        b0 = int((t0 - start + 0.5) * 44100) * 4
        b1 = int((t1 - start) * 44100) * 4
        if b1 > b0:
            samples.frombytes(data[b0:b1])
    length, median, p95, peak, clipped = levels(samples)
    print("%s: %.1f s, median %.1f, p95 %.1f, peak %.1f dBFS, %d samples at full scale"
          % (session, length, median, p95, peak, clipped))


def luma(p):
    return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]


def title(frames):
    game = Game(args=["-q"], env={"ZERURADA_SCALE": "1"})
    bands = {"score rows": (134, 174), "settings lines": (70, 94)}
    shares = {k: [] for k in bands}
    try:
        game.find_window()
        game.wait_for_picture(title_shown, what="the title")
        time.sleep(3)  # the fire builds up
        for _ in range(frames):
            p = game.picture()
            # The letters alternate between palette colours 1 and 255 from
            # frame to frame; the name's band tells which this one has.
            def near(a, b):
                return max(abs(a[i] - b[i]) for i in range(3)) <= 2
            colours = [(255, 238, 178), (255, 255, 242)]
            count = [sum(1 for y in range(42, 50) for x in range(128, 192) if near(p[y][x], c))
                     for c in colours]
            letter = colours[count.index(max(count))]
            text = luma(letter)
            for name, (y0, y1) in bands.items():
                letters = bright = 0
                for y in range(y0, y1):
                    for px in p[y]:
                        if near(px, letter):
                            letters += 1
                        elif luma(px) >= text / 2:
                            bright += 1
                shares[name].append(bright / max(letters, 1))
            time.sleep(0.3)
    finally:
        game.close()
    for name, v in shares.items():
        v.sort()
        print("%s: pixels at least half as bright as the letters, per letter pixel, over %d "
              "frames: mean %.3f, largest %.3f" % (name, len(v), sum(v) / len(v), v[-1]))


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--pace":
        return pace(sys.argv[2])
    harness.OPTIONS, rest = harness.options()
    if rest[0] == "sound":
        sound(rest[1], float(rest[2]), rest[3:])
    elif rest[0] == "title":
        title(int(rest[1]))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
