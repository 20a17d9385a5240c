"""Looks at and listens to the real game as a player would, under a virtual X
server, and prints what it measured.

  mix_report.py --game G --datafile D --patches P sound SESSION SECONDS [ARGS...]
      plays SESSION for SECONDS with the sound captured through ALSA into a
      file at real time:
        title     sits on the title (its tune alone)
        pause     starts a game and pauses it at once (the game tune alone)
        initials  gives a game up at once and sits in the initials entry
        game      plays games, drop held, moving at random (every screen of a
                  game: play, the game-over effect, the title between games)
        falls     the same with the drop never pressed: pieces fall by
                  themselves, one tick a row
      The tunes' own screens are measured over whole loops (as many as fit
      in SECONDS). Printed: the RMS level of both channels and the median,
      95th percentile and largest of the 50 ms peaks of the louder channel,
      in dBFS; the samples at full scale in the stretch and in the whole
      capture; for game and falls, each fall tick's first 100 ms against the
      music around it (below), and the same for each lock, burn and
      game-over sample. ARGS go to the game (-m: the samples alone).
      --objects DIR: the built tunes and samples (data/objects beside the
      datafile by default); --starts LIB: the tests' libsample_starts.so
      (beside the game's tests/ by default); --card LIB: the sound through
      tests/support/fake_card.c's card, which plays by the clock, instead
      of the pacer's pipe, and then also, per sample, how long after its
      call (in its frame) its first frame was heard, and the card's
      underruns. MIX_REPORT_KEEP=1 keeps the capture and the starts in
      their directory under /tmp.
  mix_report.py --game G --datafile D --patches P title FRAMES
      takes FRAMES frames of the title at 1x and prints, for the score rows
      and the settings lines, how many pixels outside the letters are at
      least half as bright as the letters, against the letters' count.

A tick against the music: the power of the 100 ms from the tick's first
frame (the tick and the music under it) over the power of the music in the
second before, leaving out every sample's own stretch (its length, at least
100 ms); a tick with less than 0.2 s of music left is not counted. Ticks
under 15 frames after the one before are the drop held. The preloaded
libsample_starts.so says where each sample starts in the capture.

The capture writes into a pipe that this script drains at the pace of a
sound card (44.1 kHz, 16-bit stereo): ALSA's file output with a null card
would otherwise run about twice as fast as real time. It shows no queue, so
when a sample is heard only the card tells."""

import array
import itertools
import math
import os
import random
import shutil
import struct
import sys
import tempfile
import time
import wave

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import harness  # noqa: E402
from harness import Game, lit, play_screen_shown, score_file, title_shown  # noqa: E402

RATE = 44100
BYTES_A_SECOND = RATE * 4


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


def db_power(p):
    return 10 * math.log10(max(p, 1e-12))


def tune_seconds(path):
    """How long a standard MIDI file plays before it loops: its last event."""
    with open(path, "rb") as f:
        data = f.read()
    division = struct.unpack(">H", data[12:14])[0]
    pos, ends, tempos = 14, [], []
    while pos < len(data):
        length = struct.unpack(">I", data[pos + 4:pos + 8])[0]
        body, pos = data[pos + 8:pos + 8 + length], pos + 8 + length
        i = tick = status = 0
        while i < len(body):
            delta = 0
            while True:
                delta = (delta << 7) | (body[i] & 0x7f)
                i += 1
                if not body[i - 1] & 0x80:
                    break
            tick += delta
            if body[i] & 0x80:
                status = body[i]
                i += 1
            if status == 0xff:
                kind = body[i]
                n = body[i + 1]
                if kind == 0x51:
                    tempos.append((tick, int.from_bytes(body[i + 2:i + 5], "big")))
                i += 2 + n
            elif status in (0xf0, 0xf7):
                n = body[i]
                i += 1 + n
            else:
                i += 1 if status & 0xf0 in (0xc0, 0xd0) else 2
        ends.append(tick)
    tempos.sort()
    seconds, last, us = 0.0, 0, 500000
    end = max(ends)
    for tick, value in tempos + [(end, None)]:
        seconds += (min(tick, end) - last) * us / division / 1e6
        last = min(tick, end)
        if value is not None:
            us = value
    return seconds


TUNE_FILES = {"title": "38_title.mid", "pause": "01_game.mid", "initials": "09_hiscore.mid"}
SAMPLE_FILES = {"tick": "00_fall.wav", "game over": "02_game_over.wav", "burn": "06_burn.wav",
                "lock": "08_lock.wav"}


def sample_lengths(objects):
    """Each sample's length in its own frames, and in frames of the capture."""
    out = {}
    for name, file in SAMPLE_FILES.items():
        with wave.open(os.path.join(objects, file)) as w:
            out[w.getnframes()] = (name, w.getnframes() * RATE // w.getframerate())
    return out


def peaks(stereo):
    """The 50 ms peaks of the louder channel, sorted; samples are signed."""
    window = 2205 * 2
    out = []
    for i in range(0, len(stereo) - window + 1, window):
        w = stereo[i:i + window]
        out.append(max(max(w), -min(w)))
    out.sort()
    return out


def initials_seen(p):
    """The alphabet and "ENTER YOUR INITIALS", stars or none between them."""
    return lit(p, 40, 20, 280, 28) > 150 and lit(p, 84, 100, 236, 108) > 100


def signed(raw_bytes):
    """The capture is 16-bit unsigned stereo."""
    u = array.array("H")
    u.frombytes(raw_bytes)
    return array.array("i", (v - 32768 for v in u))


def device_lead(stereo, starts, lengths, most=1200):
    """Frames the card was given before the first one mixed: SDL's device
    thread gives it silence of its own until the first mix reaches it
    (under 30 ms, less than ticks a held drop apart). Where the first ticks'
    fronts (each a frame in, the music under them) line up best."""
    ticks = [at for at, n in starts if lengths.get(n, ("",))[0] == "tick"][:8]
    frames = len(stereo) // 2

    def level(i):
        return max(abs(stereo[2 * i]), abs(stereo[2 * i + 1])) if 0 <= i < frames else 0

    def front(i):
        return level(i) + level(i + 1) - level(i - 1) - level(i - 2)

    if not ticks:
        return 0
    return max(range(most), key=lambda lead: sum(front(at + lead + 1) for at in ticks))


def full_scale(stereo):
    return sum(1 for v in stereo if v <= -32768 or v >= 32767)


def tick_figures(stereo, starts, lengths, kind="tick"):
    """Per sample of `kind` (a tick by default): the 100 ms window's power
    over the music's in the second before, in dB; split into those under 15
    frames after the one before (the drop held, for ticks) and the others."""
    energy = array.array("d", itertools.accumulate(
        (float(stereo[2 * i]) ** 2 + float(stereo[2 * i + 1]) ** 2
         for i in range(len(stereo) // 2)), initial=0.0))
    frames = len(energy) - 1
    windows = RATE // 10
    busy = sorted((at, at + max(lengths.get(n, ("", 0))[1], windows)) for at, n in starts)

    def power(a, b):
        return (energy[b] - energy[a]) / (2.0 * (b - a) * 32768.0 ** 2)

    held, plain = [], []
    ticks = [at for at, n in starts if lengths.get(n, ("",))[0] == kind]
    previous = None
    for at in ticks:
        if at - RATE < 0 or at + windows > frames:
            previous = at
            continue
        # The music alone: the second before, less every sample's stretch.
        free, e = [(at - RATE, at)], 0.0
        for b0, b1 in busy:
            if b1 <= at - RATE or b0 >= at:
                continue
            cut = []
            for f0, f1 in free:
                if b1 <= f0 or b0 >= f1:
                    cut.append((f0, f1))
                    continue
                if f0 < b0:
                    cut.append((f0, b0))
                if b1 < f1:
                    cut.append((b1, f1))
            free = cut
        music = sum(f1 - f0 for f0, f1 in free)
        if music >= RATE // 5:
            e = sum(power(f0, f1) * (f1 - f0) for f0, f1 in free) / music
            ratio = db_power(power(at, at + windows) / max(e, 1e-12))
            (held if previous is not None and at - previous < 15 * RATE // 70 else plain).append(ratio)
        previous = at
    return held, plain


def describe(values):
    if not values:
        return "none"
    v = sorted(values)
    return "%d, median %.1f, 10th pct. %.1f, least %.1f dB" % (
        len(v), v[len(v) // 2], v[len(v) // 10], v[0])


def sound(session, seconds, extra):
    home = tempfile.mkdtemp(prefix="zerurada-mix-")
    try:
        capture(home, session, seconds, extra)
    finally:
        if not os.environ.get("MIX_REPORT_KEEP"):  # the capture, for a closer look
            shutil.rmtree(home, ignore_errors=True)


def capture(home, session, seconds, extra):
    objects = OBJECTS or os.path.join(os.path.dirname(os.path.abspath(harness.OPTIONS.datafile)),
                                      "data", "objects")
    raw = os.path.join(home, "sound.raw")
    starts_log = os.path.join(home, "starts")
    if CARD:
        harness.card_sound_env(home, CARD)
    else:
        with open(os.path.join(home, ".asoundrc"), "w") as f:
            f.write('pcm.!default { type file; slave { pcm "null" }; file "| %s %s --pace %s"; '
                    'format "raw" }\n' % (sys.executable, os.path.abspath(__file__), raw))
    env = {"HOME": home, "ZERURADA_SCALE": "1"}
    if STARTS:
        env.update({"LD_PRELOAD": STARTS, "SAMPLE_STARTS": starts_log})
    initials = session == "initials"
    scores = score_file([(-1 if initials else 2000000000, 1, "ZZZ")] * 15)
    game = Game(args=extra, env=env, files={"osscores": scores})
    stretches = []  # (start, end) in monotonic seconds of what is measured
    loop = tune_seconds(os.path.join(objects, TUNE_FILES[session])) if session in TUNE_FILES else 0
    if loop:
        whole = math.floor(seconds / loop)
        if whole < 1:
            game.close()
            sys.exit("%s: %.0f s is less than one loop of its tune (%.1f s)" % (session, seconds, loop))
        seconds = whole * loop
    rng = random.Random(11)

    def sit():
        time.sleep(1)  # what came before has gone through the pipe
        begin = time.monotonic()
        time.sleep(seconds)
        stretches.append((begin, begin + seconds))

    try:
        game.find_window()
        game.wait_for_picture(title_shown, what="the title screen")
        if session == "title":
            sit()
        elif session == "pause":
            game.key("space")
            game.wait_for_picture(lambda p: play_screen_shown(p, 12), what="the play screen")
            game.key("p")
            sit()
        elif initials:
            game.key("space")
            game.wait_for_picture(lambda p: play_screen_shown(p, 12), what="the play screen")
            game.key("Escape")
            game.wait_for_picture(initials_seen, what="the initials entry")
            time.sleep(3)  # the game-over sample dies away
            sit()
        else:
            end = time.monotonic() + seconds
            while time.monotonic() < end:
                game.key("space")
                game.wait_for_picture(lambda p: play_screen_shown(p, 12), what="the play screen")
                begin = time.monotonic()
                if session == "game":
                    game.key_down("space")
                while time.monotonic() < end and play_screen_shown(game.picture(), 12):
                    for _ in range(3):
                        game.key(rng.choice(["Left", "Left", "Right", "Right", "Up", "Down"]),
                                 delay=0.03)
                        time.sleep(0.12)
                stretches.append((begin, time.monotonic()))
                if session == "game":
                    game.key_up("space")
                if time.monotonic() >= end and play_screen_shown(game.picture(), 12):
                    game.key("Escape")  # time is up
                game.wait_for_picture(title_shown, timeout=60, what="the title after the game")
    finally:
        game.close()
    report(raw, starts_log, stretches, session, objects)


def heard_delays(starts_log, card_start, silences, lengths, lead):
    """Per sample kind, the delays in ms from the call that played it (in
    its frame) to its first frame's moment on the card."""
    out = {}
    for at, n, called in harness.sample_starts(starts_log):
        name = lengths.get(n, ("other",))[0]
        out.setdefault(name, []).append(
            (harness.heard_at(at + lead, card_start, silences) - called) * 1000)
    return out


def report(raw, starts_log, stretches, session, objects):
    time.sleep(0.5)
    if CARD:
        # The card's own timeline: frame N played at its start + N / RATE.
        start, underruns, silences = harness.card_log(raw)
        lead = 0.0
    else:
        with open(raw + ".start") as f:
            start = float(f.read())
        # The pipe and ALSA hold about half a second ahead of the pacer.
        lead = 0.5
    with open(raw, "rb") as f:
        data = f.read()
    whole = signed(data)
    measured = array.array("i")
    for t0, t1 in stretches:
        b0 = int((t0 - start + lead) * RATE) * 2
        b1 = b0 + int((t1 - t0) * RATE) * 2
        measured.extend(whole[b0:min(b1, len(whole))])
    p = peaks(measured)
    rms = math.sqrt(sum(float(v) * v for v in measured) / max(len(measured), 1))
    print("%s: %.1f s, RMS %.1f dBFS; 50 ms peaks: median %.1f, p95 %.1f, largest %.1f dBFS; "
          "at full scale: %d samples measured, %d in the whole %.0f s"
          % (session, len(measured) / 2 / RATE, db(rms), db(p[len(p) // 2]), db(p[len(p) * 95 // 100]),
             db(p[-1]), full_scale(measured), full_scale(whole), len(whole) / 2 / RATE))
    if session in ("game", "falls") and os.path.exists(starts_log):
        with open(starts_log) as f:
            starts = [tuple(int(x) for x in line.split()[:2]) for line in f if line.strip()]
        lengths = sample_lengths(objects)
        if CARD:
            frames_ahead = device_lead(whole, starts, lengths)
            starts = [(at + frames_ahead, n) for at, n in starts]
        held, plain = tick_figures(whole, starts, lengths)
        print("  ticks over the music around them: drop held %s; the others %s"
              % (describe(held), describe(plain)))
        # How much the rewards and the end raise the level over the music
        # before them (what follows within 100 ms, a tick after a lock, is in).
        for kind in ("lock", "burn", "game over"):
            print("  %s over the music before it: %s"
                  % (kind, describe(sum(tick_figures(whole, starts, lengths, kind), []))))
        counts = {}
        for _, n in starts:
            name = lengths.get(n, ("other",))[0]
            counts[name] = counts.get(name, 0) + 1
        print("  samples played: " + ", ".join("%s %d" % kv for kv in sorted(counts.items())))
    if CARD:
        print("  the card: %d underruns, %.2f s of silence for them"
              % (underruns, sum(n for _, n in silences) / RATE))
        if os.path.exists(starts_log):
            lengths = sample_lengths(objects)
            with open(starts_log) as f:
                logged = [tuple(int(x) for x in line.split()[:2]) for line in f if line.strip()]
            frames_ahead = device_lead(whole, logged, lengths)
            print("  the card was given %d frames before the first one mixed" % frames_ahead)
            for name, delays in sorted(heard_delays(starts_log, start, silences, lengths,
                                                    frames_ahead).items()):
                d = sorted(delays)
                print("  %s heard after its call: %d, median %.1f, p95 %.1f, least %.1f, most %.1f ms"
                      % (name, len(d), d[len(d) // 2], d[len(d) * 95 // 100], d[0], d[-1]))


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


OBJECTS = None
STARTS = None
CARD = None


def take_option(rest, name):
    if name in rest:
        i = rest.index(name)
        value = rest[i + 1]
        del rest[i:i + 2]
        return value
    return None


def main():
    global OBJECTS, STARTS, CARD
    if len(sys.argv) == 3 and sys.argv[1] == "--pace":
        return pace(sys.argv[2])
    harness.OPTIONS, rest = harness.options()
    OBJECTS = take_option(rest, "--objects")
    STARTS = take_option(rest, "--starts")
    # The harness knows --card too (the end-to-end tests' card) and takes it.
    CARD = take_option(rest, "--card") or getattr(harness.OPTIONS, "card", None)
    if STARTS is None:
        near = os.path.join(os.path.dirname(os.path.abspath(harness.OPTIONS.game)), "tests",
                            "libsample_starts.so")
        STARTS = near if os.path.exists(near) else None
    if rest[0] == "sound":
        sound(rest[1], float(rest[2]), rest[3:])
    elif rest[0] == "title":
        title(int(rest[1]))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
