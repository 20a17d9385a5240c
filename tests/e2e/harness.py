"""Drives the real game in a virtual X server: start it, find its window,
send keys, take screenshots and read back the logical 320 x 200 picture.

Every wait polls what the screen shows (or the process) with a generous
time limit, so a loaded machine makes a test slower, never flaky."""

import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest

LOGICAL_W, LOGICAL_H = 320, 200
WINDOW_TITLE = "ZERURADA"


def options():
    parser = argparse.ArgumentParser()
    parser.add_argument("--game", required=True)
    parser.add_argument("--datafile", required=True)
    parser.add_argument("--patches", required=True)
    # tests/support/file_faults.c built for LD_PRELOAD: the disk's bad answers.
    parser.add_argument("--file-faults", default=None)
    # The fake joystick device, to be preloaded (tests/support/fake_pad_preload.cpp).
    parser.add_argument("--fake-pad")
    # A sound card that plays by the clock (tests/support/fake_card.c), and
    # the log of where each sample starts, preloaded (sample_starts.c).
    parser.add_argument("--card")
    parser.add_argument("--sample-starts")
    known, rest = parser.parse_known_args()
    return known, rest


OPTIONS = None


def run_tests():
    """unittest.main with the harness's own options taken off the command line."""
    global OPTIONS
    OPTIONS, rest = options()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


def wait_until(predicate, timeout=60.0, interval=0.1, what="condition"):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out after %.0f s waiting for %s" % (timeout, what))
        time.sleep(interval)


class VirtualScreen:
    """An Xvfb server on a display number it picks itself.

    -noreset: by default the server resets when its last client leaves, and
    drops anyone connecting meanwhile; every xdotool poll is such a client."""

    def __init__(self, size="1280x1024x24", args=(), prefix=()):
        read_fd, write_fd = os.pipe()
        self.process = subprocess.Popen(
            list(prefix) + ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", size, "-nolisten",
                            "tcp", "-br", "-noreset"] + list(args),
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        number = b""
        with os.fdopen(read_fd, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    raise RuntimeError("Xvfb did not start")
                number += chunk
        self.display = ":" + number.decode().strip()

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()


class Game:
    """The game running in its own scratch directory on a virtual screen."""

    def __init__(self, args=(), env=None, screen_size="1280x1024x24", workdir=None,
                 with_datafile=True, files=None, program=None, closed_output=False,
                 screen=None, wrapper=()):
        """closed_output: standard output and error are a pipe nobody reads,
        as in `zerurada 2>&1 | true` once true has ended. `screen`: a server
        of the caller's (stopped with the game), else an Xvfb of
        `screen_size`; `wrapper`: what the game is started under (it must
        exec the game in its own process, as `unshare --ipc` does)."""
        self.screen = screen or VirtualScreen(screen_size)
        self.own_workdir = workdir is None
        self.workdir = workdir or tempfile.mkdtemp(prefix="zerurada-e2e-")
        if with_datafile:
            shutil.copy(OPTIONS.datafile, os.path.join(self.workdir, "zerurada.dat"))
            shutil.copy(OPTIONS.patches, os.path.join(self.workdir, "patches.dat"))
        for name, content in (files or {}).items():
            with open(os.path.join(self.workdir, name), "wb") as f:
                f.write(content)
        full_env = dict(os.environ)
        full_env["DISPLAY"] = self.screen.display
        full_env.pop("ZERURADA_SCALE", None)
        full_env.pop("ZERURADA_FULLSCREEN", None)
        full_env.pop("ZERURADA_ASPECT", None)
        # SDL's sound through ALSA, which the tests' .asoundrc files steer,
        # whatever sound server the machine has.
        full_env["SDL_AUDIODRIVER"] = "alsa"
        full_env.update(env or {})
        self.env = full_env
        self.four_three = full_env.get("ZERURADA_ASPECT", "").strip() == "4:3"
        self.log_path = os.path.join(self.workdir, "game.log")
        if os.path.exists(self.log_path):  # another game in the same directory
            fd, self.log_path = tempfile.mkstemp(prefix="game-", suffix=".log", dir=self.workdir)
            os.close(fd)
        self.log = open(self.log_path, "wb")
        output = self.log
        if closed_output:
            reader, output = os.pipe()
            os.close(reader)
        self.process = subprocess.Popen(list(wrapper) + [program or OPTIONS.game] + list(args), cwd=self.workdir,
                                        env=full_env, stdout=output, stderr=subprocess.STDOUT)
        if closed_output:
            os.close(output)
        self.window = None

    # --- process

    def wait_exit(self, timeout=60.0):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("the game did not end within %.0f s" % timeout)

    def output(self):
        self.log.flush()
        with open(self.log_path, "rb") as f:
            return f.read().decode(errors="replace")

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.log.close()
        self.screen.stop()
        if self.own_workdir:
            shutil.rmtree(self.workdir, ignore_errors=True)

    # --- window

    def xdotool(self, *args, check=True):
        r = subprocess.run(["xdotool"] + [str(a) for a in args], env=self.env,
                           capture_output=True, text=True)
        if check and r.returncode != 0:
            raise AssertionError("xdotool %s failed: %s" % (" ".join(map(str, args)), r.stderr))
        return r.stdout

    def find_window(self, timeout=60.0):
        def search():
            if self.process.poll() is not None:
                raise AssertionError("the game ended before its window appeared:\n" + self.output())
            out = self.xdotool("search", "--name", "^%s$" % WINDOW_TITLE, check=False).split()
            return out[0] if out else None
        self.window = wait_until(search, timeout, what="the game's window")
        return self.window

    def window_size(self):
        out = subprocess.run(["xwininfo", "-id", self.window], env=self.env,
                             capture_output=True, text=True).stdout
        if "Width:" not in out:
            return (0, 0)  # gone, or being remade
        w = int(out.split("Width:")[1].split()[0])
        h = int(out.split("Height:")[1].split()[0])
        return w, h

    def press_close_button(self):
        """Sends what a window manager sends when its close button is pressed."""
        from Xlib import X, display, protocol
        d = display.Display(self.screen.display)
        window = d.create_resource_object("window", int(self.window))
        protocols = d.intern_atom("WM_PROTOCOLS")
        delete = d.intern_atom("WM_DELETE_WINDOW")
        event = protocol.event.ClientMessage(window=window, client_type=protocols,
                                             data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        window.send_event(event, event_mask=X.NoEventMask)
        d.sync()  # a flush alone may lose the request when the connection closes
        d.close()

    def scale(self):
        w, h = self.window_size()
        return w // LOGICAL_W

    # --- keys: take the focus again before each, since without a window
    # manager it can fall back to the root window.

    def focus(self):
        self.xdotool("windowfocus", "--sync", self.window, check=False)

    def key(self, *names, delay=0.05):
        for name in names:
            self.focus()
            self.xdotool("keydown", name)
            time.sleep(delay)
            self.focus()
            self.xdotool("keyup", name)
            time.sleep(delay)

    def top_window(self):
        """The topmost window on the screen (the full-screen one has no name)."""
        out = subprocess.run(["xwininfo", "-root", "-children"], env=self.env,
                             capture_output=True, text=True).stdout
        for line in out.splitlines():
            line = line.strip()
            if line.startswith("0x"):
                return line.split()[0]
        return None

    def covers_the_screen(self, window=None):
        """Whether the window (the game's by default) covers the whole screen."""
        out = subprocess.run(["xwininfo", "-root"], env=self.env, capture_output=True,
                             text=True).stdout
        if "Width:" not in out:
            return False
        screen = (int(out.split("Width:")[1].split()[0]), int(out.split("Height:")[1].split()[0]))
        w = subprocess.run(["xwininfo", "-id", window or self.window], env=self.env,
                           capture_output=True, text=True).stdout
        if "Width:" not in w or "Map State: IsViewable" not in w:
            return False
        size = (int(w.split("Width:")[1].split()[0]), int(w.split("Height:")[1].split()[0]))
        corner = (int(w.split("Absolute upper-left X:")[1].split()[0]),
                  int(w.split("Absolute upper-left Y:")[1].split()[0]))
        return size == screen and corner == (0, 0)

    def wait_for_full_screen(self, timeout=20):
        """The game's window in full screen; its id."""
        wait_until(lambda: self.covers_the_screen(), timeout=timeout, what="the full-screen window")
        return self.window

    def alt_enter(self):
        for step in (("keydown", "alt"), ("key", "Return"), ("keyup", "alt")):
            self.xdotool("windowfocus", "--sync", self.top_window() or self.window, check=False)
            self.xdotool(*step)
            time.sleep(0.1)

    def screen_picture(self):
        """The whole screen as rows of (r, g, b)."""
        out = subprocess.run(["xwininfo", "-root"], env=self.env, capture_output=True,
                             text=True).stdout
        w = int(out.split("Width:")[1].split()[0])
        h = int(out.split("Height:")[1].split()[0])
        raw = subprocess.run(["import", "-window", "root", "-depth", "8", "rgb:-"], env=self.env,
                             check=True, capture_output=True).stdout
        return [[tuple(raw[(y * w + x) * 3:(y * w + x) * 3 + 3]) for x in range(0, w, 16)]
                for y in range(0, h, 16)], w, h

    def key_down(self, name):
        self.focus()
        self.xdotool("keydown", name)

    def key_up(self, name):
        self.focus()
        self.xdotool("keyup", name)

    # --- pictures

    def screenshot(self, path, timeout=None):
        subprocess.run(["import", "-window", self.window, path], env=self.env, check=True,
                       capture_output=True, timeout=timeout)
        return path

    def raw_picture(self, window=None):
        """A window's pixels (the game's by default) as bytes of r, g, b."""
        return subprocess.run(["import", "-window", window or self.window, "-depth", "8",
                               "rgb:-"], env=self.env, check=True, capture_output=True).stdout

    def picture(self):
        """The logical 320 x 200 picture as rows of (r, g, b), one sample per
        logical pixel (its top-left screen pixel)."""
        raw = self.raw_picture()
        w, h = self.window_size()
        if len(raw) != w * h * 3:
            raise AssertionError("screenshot of %d bytes for a %dx%d window" % (len(raw), w, h))
        lines = FOUR_THREE_H if self.four_three else LOGICAL_H
        s = max(1, min(w // LOGICAL_W, h // lines))
        ox, oy = (w - LOGICAL_W * s) // 2, (h - lines * s) // 2
        row_line = (four_three_row_lines(s) if self.four_three
                    else [y * s for y in range(LOGICAL_H)])
        rows = []
        for y in range(LOGICAL_H):
            base = ((oy + row_line[y]) * w + ox) * 3
            rows.append([tuple(raw[base + x * s * 3: base + x * s * 3 + 3])
                         for x in range(LOGICAL_W)])
        return rows

    def wait_for_picture(self, predicate, timeout=60.0, what="picture"):
        def look():
            if self.process.poll() is not None:
                raise AssertionError("the game ended while waiting for %s:\n%s"
                                     % (what, self.output()))
            try:
                p = self.picture()
            except (subprocess.CalledProcessError, AssertionError):
                return None  # the window is not mapped yet, or is being remade
            return p if predicate(p) else None
        try:
            return wait_until(look, timeout, interval=0.2, what=what)
        except AssertionError:
            # Keep what the screen showed, for whoever reads the failure, in
            # a directory of its own (the game's own goes when it closes).
            shot = os.path.join(tempfile.mkdtemp(prefix="failed-", dir=kept_dir()), "screen.png")
            try:
                self.screenshot(shot, timeout=20)
                print("the screen at the failure: " + shot, file=sys.stderr)
            except (subprocess.CalledProcessError, subprocess.TimeoutExpired):
                pass
            raise


# --- The 4:3 picture: 240 lines a scale, each row 1.2 x scale lines tall.

FOUR_THREE_H = 240


def kept_dir():
    """Where a test keeps what it leaves for a person to look at (its
    screenshots): the directory it runs in, which ctest makes for each test
    file in the build, never a fixed name in the system's temporary one."""
    return os.getcwd()


def kept_path(name):
    return os.path.join(kept_dir(), name)


def four_three_lines(scale):
    """Per line of the 4:3 picture at `scale`: the row it starts in and the
    fifths of it that the row below covers (0: the line lies in one row).
    Counted in fifths of a line, row r spans 6 x scale x r to the next row.
    At 1x and 2x each line is the row under its middle, none blended."""
    span = 6 * scale
    if scale <= 2:
        return [(min(LOGICAL_H - 1, (10 * j + 5) // (2 * span)), 0)
                for j in range(FOUR_THREE_H * scale)]
    out = []
    for j in range(FOUR_THREE_H * scale):
        start = 5 * j
        row = start // span
        boundary = span * (row + 1)
        below = start + 5 - boundary if row + 1 < LOGICAL_H and boundary < start + 5 else 0
        out.append((row, below))
    return out


def four_three_row_lines(scale):
    """For each row, a line that shows it: one wholly its own where it has
    one (every row has at every scale), else the line it covers most of."""
    best = {}
    for j, (row, below) in enumerate(four_three_lines(scale)):
        for r, share in ((row, 5 - below), (row + 1, below)):
            if share and (r not in best or share > best[r][0]):
                best[r] = (share, j)
    return [best[r][1] for r in range(LOGICAL_H)]


def blend_fifths(a, b, below):
    """Colour `a` over 5 - below fifths of a line, `b` under the rest, each
    component rounded to the nearest."""
    return bytes((x * (5 - below) + y * below + 2) // 5 for x, y in zip(a, b))


def capture_sound_env(directory):
    """Environment that sends the game's ALSA output to a raw file in
    `directory` instead of a sound card (the game's HOME is moved there)."""
    out = os.path.join(directory, "sound.raw")
    with open(os.path.join(directory, ".asoundrc"), "w") as f:
        f.write('pcm.!default { type file; slave { pcm "null" }; file "%s"; format "raw" }\n' % out)
    return {"HOME": directory}, out


def card_sound_env(directory, card, keep=True):
    """Environment that plays the game's ALSA output through `card`
    (tests/support/fake_card.c's plugin) into a raw file in `directory`, on
    the card's timeline (none with `keep` false); the card's log beside it
    (card_log)."""
    out = os.path.join(directory, "sound.raw")
    with open(os.path.join(directory, ".asoundrc"), "w") as f:
        f.write('pcm_type.zerucard { lib "%s" }\npcm.!default { type zerucard; file "%s"; '
                'log "%s"; capture %s }\n' % (card, out, out + ".log", "yes" if keep else "no"))
    return {"HOME": directory}, out


def card_log(raw_path):
    """The card's first start (monotonic seconds), its underruns, and its
    silences as (frames written before, frames of silence)."""
    start, underruns, silences = None, 0, []
    with open(raw_path + ".log") as f:
        for line in f:
            words = line.split()
            if words[0] == "start" and start is None:
                start = int(words[1]) / 1e9
            elif words[0] == "underrun":
                underruns += 1
            elif words[0] == "silence":
                silences.append((int(words[3]), int(words[1])))
    return start, underruns, silences


def heard_at(frame, card_start, silences, rate=44100):
    """When the card played frame `frame` of what the game wrote."""
    return card_start + (frame + sum(n for after, n in silences if after <= frame)) / rate


def sample_starts(path):
    """What the preloaded sample_starts.c logged: per sample played, the
    frame of the sound it starts on, its length and the moment of the call
    (monotonic seconds)."""
    with open(path) as f:
        return [(int(a), int(n), int(t) / 1e9) for a, n, t in (l.split() for l in f if l.strip())]


class PacedSound:
    """What the game's sound card took, when it is tests/e2e/pacer.py taking
    the sound at the rate the game opened the device at. Read it once the
    game has ended (finished() waits for the card to say what it took)."""

    def __init__(self, directory):
        self.raw = os.path.join(directory, "sound.raw")
        self.log = os.path.join(directory, "sound.times")
        self.summary = os.path.join(directory, "sound.json")
        self.opened = None
        self.times = []

    def finished(self, timeout=20.0):
        """Waits for the card to end (the game's end closes its pipe)."""
        import json
        wait_until(lambda: os.path.exists(self.summary), timeout, what="the sound card's end")
        with open(self.summary) as f:
            self.opened = json.load(f)
        with open(self.log) as f:
            self.times = [float(line) for line in f]
        return self

    def bytes_per_second_due(self):
        o = self.opened
        return o["rate"] * o["channels"] * o["bits"] // 8

    def _taken_between(self, start, end):
        """The first and last 10 ms taken in the window, by index."""
        import bisect
        first = bisect.bisect_left(self.times, start)
        last = bisect.bisect_left(self.times, end) - 1
        if last - first < 2:
            raise AssertionError("the card took almost nothing between %.1f and %.1f s"
                                 % (start, end))
        return first, last

    def bytes_per_second(self, start, end):
        """What the card took a second between two moments (time.monotonic):
        a game that stops giving it sound for a while, at the end of the
        window too, takes that much off."""
        first, last = self._taken_between(start, end)
        return (last - first + 1) * self.opened["chunk"] / (end - start)

    def _samples(self, start, end):
        """The samples the card took in the window, centred on zero."""
        import array
        o = self.opened
        if o["format"] not in ("S16_LE", "U16_LE"):
            raise AssertionError("a sample format the tests do not read: " + o["format"])
        first, last = self._taken_between(start, end)
        with open(self.raw, "rb") as f:
            f.seek(first * o["chunk"])
            data = array.array("H" if o["format"] == "U16_LE" else "h",
                               f.read((last - first + 1) * o["chunk"]))
        zero = 32768 if o["format"] == "U16_LE" else 0
        return [v - zero for v in data]

    def levels(self, start, end):
        """The RMS and the peak of the window, both channels, in dBFS."""
        import math
        data = self._samples(start, end)
        rms = math.sqrt(sum(float(v) * v for v in data) / max(len(data), 1)) / 32768.0
        peak = max((abs(v) for v in data), default=0) / 32768.0
        return 20 * math.log10(max(rms, 1e-9)), 20 * math.log10(max(peak, 1e-9))

    def longest_silence(self, start, end):
        """The longest run of silence the card played in the window, in seconds:
        frames where every channel is within 2 of the format's zero."""
        o = self.opened
        data = self._samples(start, end)
        zero = 0
        channels = o["channels"]
        longest = run = 0
        for i in range(0, len(data) - channels + 1, channels):
            if all(abs(data[i + c] - zero) <= 2 for c in range(channels)):
                run += 1
                longest = max(longest, run)
            else:
                run = 0
        return longest / o["rate"]


def paced_sound_env(directory):
    """Environment that sends the game's ALSA output to a sound card of the
    tests' own (tests/e2e/pacer.py), which takes it at the pace of a real
    card at the rate the game opened the device at, and keeps it in
    `directory` (the game's HOME is moved there). Answers the environment
    and a PacedSound."""
    sound = PacedSound(directory)
    pacer = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pacer.py")
    with open(os.path.join(directory, ".asoundrc"), "w") as f:
        f.write('pcm.!default { type file; slave { pcm "null" }; format "raw"; '
                'file "| %s %s %s --rate %%r --channels %%c --bits %%b --format %%f '
                '--log %s --summary %s" }\n'
                % (sys.executable, pacer, sound.raw, sound.log, sound.summary))
    return {"HOME": directory}, sound


def loudness(raw_path):
    """Largest distance from silence of the captured 16-bit unsigned samples."""
    import array
    with open(raw_path, "rb") as f:
        data = array.array("H", f.read())
    return max((abs(v - 32768) for v in data), default=0)


def score_file(records):
    """An "osscores" file: 15 records of (score, level, initials), mode 0 first."""
    import struct
    assert len(records) == 15
    return b"".join(struct.pack("<ii", score, level) + initials.encode().ljust(4, b"\0")[:4]
                    for score, level, initials in records)


def lit(picture, x0=0, y0=0, x1=LOGICAL_W, y1=LOGICAL_H):
    """How many pixels of the rectangle are not black."""
    return sum(1 for y in range(y0, y1) for x in range(x0, x1) if picture[y][x] != (0, 0, 0))


# --- What the screens look like, from the positions the game draws at.

def title_shown(p):
    """The title screen: its full-width line at y = 198 and the name at y = 42."""
    line = sum(1 for x in range(LOGICAL_W) if p[198][x] != (0, 0, 0))
    return line == LOGICAL_W and lit(p, 120, 42, 200, 50) > 20


def wall_x(width):
    return 8 * -1 + 64 - 4 * width


def play_screen_shown(p, width):
    """The pit's walls and bottom for a pit `width` columns wide."""
    left = wall_x(width)
    right = 8 * width + 64 - 4 * width
    walls = lit(p, left, 40, left + 8, 160) + lit(p, right, 40, right + 8, 160)
    outside = lit(p, left - 8, 40, left, 160) if left >= 8 else 0
    return walls > 200 and outside < 40


def start_a_game_that_fills_fast(game):
    """From the title: GRAVIX CLASSIC, start level 10, a pit 6 wide (the pit
    fills in seconds with the drop held), then Space and the play screen."""
    game.key("F1", "F1")
    game.key(*(["F2"] * 9))
    game.key(*(["F3"] * 6))
    game.key("space")
    game.wait_for_picture(lambda p: play_screen_shown(p, 6), what="the play screen")


def instructions_shown(p):
    """Two bands of one colour across the top and bottom rows."""
    top = p[0][0]
    return top != (0, 0, 0) and all(p[y][x] == top for y in (0, 8, 191, 199) for x in (0, 100, 319))


def redefine_shown(p):
    """The key redefinition: its prompt across the top, on neither the title
    nor the instructions."""
    return lit(p, 100, 0, 220, 10) > 30 and not instructions_shown(p) and not title_shown(p)


def assert_all_sent(test, game, window):
    """What the server shows is what the game drew: unmapped and mapped again,
    the window is redrawn from the game's memory, and must look the same."""
    before = game.raw_picture(window)
    test.assertGreater(sum(1 for b in before if b), 1000, "nothing on the screen")
    game.xdotool("windowunmap", "--sync", window)
    game.xdotool("windowmap", "--sync", window)
    wait_until(lambda: game.raw_picture(window) == before, timeout=5,
               what="the window redrawn from the game's memory to match what was shown")


def initials_shown(p):
    """The initials entry: the alphabet across y = 20, "ENTER YOUR INITIALS" at
    y = 100, black between them (which no frame of the game-over zoom is)."""
    return (lit(p, 40, 20, 280, 28) > 150 and lit(p, 0, 34, 320, 98) == 0
            and lit(p, 84, 100, 236, 108) > 100)


# --- Getting to the initials entry and reading what it saved.

def everyone_qualifies():
    """Scores every game beats: any game ends in the initials entry."""
    return score_file([(-1, 1, "LOW")] * 15)


def to_initials(game):
    """From the title, a game given up at once, to the initials entry."""
    game.key("space")
    game.wait_for_picture(lambda p: play_screen_shown(p, 12), what="the play screen")
    game.key("Escape")
    return game.wait_for_picture(initials_shown, what="the initials entry")


def to_initials_with_an_a(game):
    """To the initials entry, and "A" chosen and shown in the new row."""
    to_initials(game)
    game.key("space")
    wait_until(lambda: lit(game.picture(), 104, 150, 112, 158) > 0, timeout=10,
               what="the A in the new row")


def new_row_saved(workdir, initials):
    with open(os.path.join(workdir, "osscores"), "rb") as f:
        data = f.read()
    score, level = struct.unpack("<ii", data[:8])
    # Bytes after the initials' zero carry no meaning.
    return score == 0 and level == 1 and data[8:12].split(b"\0")[0] == initials.encode()


def xlib_display(name):
    """A python-xlib connection to `name`. Its table of extension events is
    shared by every connection of the process, and one to a server with
    other extensions (no MIT-SHM shifts the rest) leaves it unusable for the
    next: each connection gets a fresh one."""
    from Xlib import display
    from Xlib.protocol import display as protocol_display, event
    protocol_display.Display.event_classes = event.event_class.copy()
    return display.Display(name)


def letters(raw):
    """Which pixels of a 32-bit screen grab are the title's white letters
    (the fire behind them changes every frame, and is never that bright).
    The title draws its letters white every other frame: None in between."""
    mask = bytes(1 if min(raw[i], raw[i + 1], raw[i + 2]) > 0xc0 else 0
                 for i in range(0, len(raw), 4))
    return mask if any(mask) else None


def wait_for_letters(look):
    return wait_until(look, timeout=5, interval=0.001, what="the title's letters lit")


# The title's start level (both digits), which F2 steps: "LEVEL - %-2d" on a
# centred line.
LEVEL_DIGITS = (124, 78, 148, 86)


def key_latencies(game, presses, key="F2", region=LEVEL_DIGITS, link=None):
    """Presses `key` `presses` times (XTest, as a keyboard would) and answers
    for each the seconds from the press to the change it makes in `region`
    of the logical picture (by default the title's start level, which F2
    steps) reaching the X server. The window must be showing the title, on a
    server of 24 or 32 bits. With a SlowLink `link`, each press comes while
    the link holds the game's writes up (it is in the middle of sending a
    frame), and is timed from the moment the link lets them through again."""
    import random
    from Xlib import X, XK
    from Xlib.ext import xtest
    d = xlib_display(game.screen.display)
    try:
        outer = d.create_resource_object("window", int(game.window))
        w, h = game.window_size()
        s = max(1, min(w // LOGICAL_W, h // LOGICAL_H))
        ox, oy = (w - LOGICAL_W * s) // 2, (h - LOGICAL_H * s) // 2
        x0, y0, x1, y1 = region
        code = d.keysym_to_keycode(XK.string_to_keysym(key))
        rng = random.Random(19)

        def look():
            return letters(outer.get_image(ox + x0 * s, oy + y0 * s, (x1 - x0) * s,
                                           (y1 - y0) * s, X.ZPixmap, 0xffffffff).data)

        result = []
        for _ in range(presses):
            d.set_input_focus(outer, X.RevertToParent, X.CurrentTime)
            if link is None:
                time.sleep(0.02 + rng.random() * 0.1)  # at a random moment of the frame
                before = wait_for_letters(look)
                start = time.monotonic()
                xtest.fake_input(d, X.KeyPress, code)
                d.sync()
            else:
                d.sync()
                time.sleep(0.1 + rng.random() * 0.1)
                before = wait_for_letters(look)
                link.hold()
                time.sleep(0.015)  # the game's next frame is stuck on its way
                xtest.fake_input(d, X.KeyPress, code)
                d.sync()
                time.sleep(0.015)
                start = time.monotonic()
                link.release()
            while look() in (None, before):
                if time.monotonic() - start > 2:
                    raise AssertionError("a press of %s never showed" % key)
                time.sleep(0.0005)
            result.append(time.monotonic() - start)
            xtest.fake_input(d, X.KeyRelease, code)
            d.sync()
        return result
    finally:
        d.close()


def latency_summary(seconds):
    """Median, 99th percentile and largest, in milliseconds."""
    ms = sorted(1000 * v for v in seconds)
    pick = lambda q: ms[min(len(ms) - 1, int(q * len(ms)))]
    return {"median": pick(0.5), "p99": pick(0.99), "max": ms[-1]}


class SlowLink:
    """A display of its own that passes everything on to `screen`'s, and can
    hold up what the game sends, as a busy network link does: the game's
    writes then wait, and it reads what the server sends meanwhile."""

    def __init__(self, screen):
        import socket
        import threading
        number = 300
        while os.path.exists("/tmp/.X11-unix/X%d" % number) or os.path.exists("/tmp/.X%d-lock" % number):
            number += 1
        self.path = "/tmp/.X11-unix/X%d" % number
        self.display = ":%d" % number
        self.target = "/tmp/.X11-unix/X" + screen.display.lstrip(":")
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind(self.path)
        self.listener.listen(4)
        self.flowing = threading.Event()
        self.flowing.set()
        self.closed = False
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        import socket
        import threading
        while not self.closed:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            server.connect(self.target)
            threading.Thread(target=self._pump, args=(client, server, True), daemon=True).start()
            threading.Thread(target=self._pump, args=(server, client, False), daemon=True).start()

    def _pump(self, source, sink, held):
        try:
            while True:
                if held:
                    self.flowing.wait()
                data = source.recv(65536)
                if not data:
                    break
                sink.sendall(data)
        except OSError:
            pass
        for s in (source, sink):
            try:
                s.shutdown(2)
            except OSError:
                pass

    def hold(self):
        self.flowing.clear()

    def release(self):
        self.flowing.set()

    def close(self):
        self.closed = True
        self.flowing.set()
        self.listener.close()
        try:
            os.unlink(self.path)
        except FileNotFoundError:
            pass


def held_up_key_latencies(game, link, presses, key="F2", region=LEVEL_DIGITS):
    """key_latencies with each press made while `link` holds the game up."""
    return key_latencies(game, presses, key, region, link=link)
