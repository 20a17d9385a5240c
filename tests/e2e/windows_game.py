#!/usr/bin/env python3
"""zerurada.exe from the zip, under wine on a virtual X server, beside the
Linux build: the title's pixels equal the Linux game's wherever neither
animates, keys reach it, Alt+Enter fills the screen, music comes out, and a
game given up and an entry typed leave a right "osscores" (and the row's
replay, which the Linux zerurada-replay verifies) in the prefix's
%APPDATA%\\zerurada, with nothing written beside the program.

Wine's environment (WINEPREFIX and the rest) comes from the caller,
scripts/test-windows.sh. Slow mode (-s) draws the title without its melt,
so all but the captions and the score table keeps still."""

import argparse
import glob
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import (Game, LOGICAL_H, LOGICAL_W, everyone_qualifies, initials_shown,  # noqa: E402
                     lit, play_screen_shown, score_file, title_shown, wait_until)
from test_scores import notice_pixels  # noqa: E402

ARGS = None
# Long enough for the score table to show all three modes (150 frames each).
REFERENCE_SECONDS = 7.0


def options():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zip-dir", required=True, help="the unzipped zerurada folder")
    parser.add_argument("--linux-game", required=True)
    parser.add_argument("--linux-datafile", required=True)
    parser.add_argument("--linux-patches", required=True)
    parser.add_argument("--linux-replay", required=True)
    parser.add_argument("--work", required=True, help="a scratch directory of the test's own")
    return parser.parse_known_args()


def app_data():
    """The prefix's %APPDATA% (the user's Roaming folder), whoever the user is."""
    found = [d for d in glob.glob(os.path.join(os.environ["WINEPREFIX"], "drive_c", "users", "*",
                                               "AppData", "Roaming"))
             if "/Public/" not in d]
    assert found, "the wine prefix has no user's AppData"
    return found[0]


def player_dir():
    return os.path.join(app_data(), "zerurada")


def table_everyone_qualifies_for():
    """A fresh player folder whose table any score enters; its path."""
    shutil.rmtree(player_dir(), ignore_errors=True)
    os.makedirs(player_dir())
    scores = os.path.join(player_dir(), "osscores")
    with open(scores, "wb") as f:
        f.write(everyone_qualifies())
    return scores


class WineGame(Game):
    """zerurada.exe started from a folder that is not its own, so it must
    find its files beside itself. Killing wine's own process leaves the
    Windows one running: the prefix's wineserver ends it."""

    def __init__(self, args=(), env=None):
        elsewhere = tempfile.mkdtemp(prefix="elsewhere-", dir=ARGS.work)
        exe = os.path.join(ARGS.zip_dir, "zerurada.exe")
        # SDL's own choice of Windows' outputs (the harness names ALSA, which
        # SDL for Windows has not); wine's reach ALSA and the .asoundrc.
        super().__init__(args=[exe] + list(args), program="wine", workdir=elsewhere,
                         with_datafile=False, env=dict(env or {}, SDL_AUDIODRIVER=""))

    def close(self):
        subprocess.run(["wineserver", "-k"], env=self.env, capture_output=True)
        super().close()


def windows_game(args=(), env=None):
    return WineGame(args, env)


def linux_game(args=()):
    return Game(args=list(args))


def samples(game, seconds, every=0.25):
    pictures = []
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        pictures.append(game.picture())
        time.sleep(every)
    return pictures


def still_mask(pictures):
    """The logical pixels that were the same in every picture."""
    first = pictures[0]
    return [[all(p[y][x] == first[y][x] for p in pictures) for x in range(LOGICAL_W)]
            for y in range(LOGICAL_H)]


def differences(a, b, mask):
    return [(x, y) for y in range(LOGICAL_H) for x in range(LOGICAL_W)
            if mask[y][x] and a[y][x] != b[y][x]]


class WindowsGame(unittest.TestCase):
    def setUp(self):
        # Nothing left of another test, not even its wineserver: the next
        # game's services start afresh, in the next game's environment.
        subprocess.run(["wineserver", "-k"], capture_output=True)
        subprocess.run(["wineserver", "-w"], capture_output=True)
        shutil.rmtree(player_dir(), ignore_errors=True)

    def assert_nothing_beside_the_program(self):
        self.assertEqual(sorted(os.listdir(ARGS.zip_dir)),
                         sorted(["README.txt", "patches.dat", "zerurada-replay.exe",
                                 "zerurada.dat", "zerurada.exe"]))

    def test_the_title_is_the_linux_games_and_keys_change_it(self):
        linux = linux_game(["-s", "-q"])
        try:
            linux.find_window()
            linux.wait_for_picture(title_shown, what="the Linux title")
            reference = samples(linux, REFERENCE_SECONDS)
            mask = still_mask(reference)
            still = sum(map(sum, mask))
            # The captions and the table move; the name, the settings, the
            # lines and the black between them stay.
            self.assertGreater(still, LOGICAL_W * LOGICAL_H * 3 // 4)
            self.assertGreater(lit(reference[0]), 1000)
            linux.key("F1")
            time.sleep(0.5)
            linux_after = linux.picture()
        finally:
            linux.close()

        game = windows_game(["-s", "-q"])
        try:
            game.find_window()
            game.wait_for_picture(title_shown, what="the Windows title")
            for picture in samples(game, 2.0):
                wrong = differences(picture, reference[0], mask)
                self.assertEqual(wrong[:10], [], "%d still pixels differ from the Linux title"
                                 % len(wrong))
            # F1: the next mode, as on Linux.
            game.key("F1")
            wait_until(lambda: not differences(game.picture(), linux_after, mask), timeout=10,
                       what="the title of the next mode, as the Linux game shows it")
            # Alt+Enter: the whole screen, the picture centred on it.
            w, h = game.window_size()
            self.assertEqual((w, h), (3 * LOGICAL_W, 3 * LOGICAL_H))
            game.alt_enter()
            wait_until(lambda: game.window_size() == (1280, 1024), timeout=20,
                       what="the window to fill the screen")
            game.wait_for_picture(title_shown, what="the title in full screen")
            game.alt_enter()
            wait_until(lambda: game.window_size() == (w, h), timeout=20,
                       what="the window back at its size")
            game.key("Escape")
            self.assertEqual(game.wait_exit(), 0)
        finally:
            game.close()
        self.assert_nothing_beside_the_program()

    def test_a_given_up_game_and_an_entry_leave_osscores_in_app_data(self):
        table_everyone_qualifies_for()
        # No starfield (-s): the entry is told by its black middle.
        game = windows_game(["-s", "-q"])
        try:
            self.play_to_the_entry(game)
            # "A", "B", "C", then ">" (the cursor jumps there by itself).
            game.key("space", "Right", "space", "Right", "space", "space", delay=0.1)
            game.wait_for_picture(title_shown, what="the title after the entry")
            game.key("Escape")
            self.assertEqual(game.wait_exit(), 0)
        finally:
            game.close()
        with open(os.path.join(player_dir(), "osscores"), "rb") as f:
            data = f.read()
        # Whatever the game scored before it was given up, in the first row.
        score = struct.unpack("<i", data[:4])[0]
        self.assertGreaterEqual(score, 0)
        self.assertEqual(data, score_file([(score, 1, "ABC")] + [(-1, 1, "LOW")] * 14))
        # The row's replay, recorded on Windows, verified by the Linux build.
        replays = glob.glob(os.path.join(player_dir(), "replays", "row-*.zrp"))
        self.assertEqual(len(replays), 1, os.listdir(os.path.join(player_dir(), "replays")))
        verified = subprocess.run([ARGS.linux_replay, "verify", replays[0]], capture_output=True,
                                  text=True)
        self.assertEqual(verified.returncode, 0, verified.stdout + verified.stderr)
        self.assertRegex(verified.stdout,
                         r": GRAVIX WIRE, \"ABC\", start level 1, score %d, level reached 1, \d+ frames: ok\n$"
                         % score)
        self.assert_nothing_beside_the_program()

    def play_to_the_entry(self, game):
        game.find_window()
        game.wait_for_picture(title_shown, what="the title")
        game.key("space")
        game.wait_for_picture(lambda p: play_screen_shown(p, 12), what="the play screen")
        game.key("Escape")
        game.wait_for_picture(initials_shown, timeout=90, what="the initials entry")
        time.sleep(0.3)

    def test_the_close_button_or_a_session_ending_during_the_entry_saves_the_row(self):
        def close_button(game):
            game.press_close_button()

        def session_ends(game):
            # What a log-off sends every window: WM_QUERYENDSESSION, then
            # WM_ENDSESSION; the process ends once that is answered.
            subprocess.run(["wineboot", "--end-session"], env=game.env, capture_output=True,
                           timeout=60)

        for way_out in (close_button, session_ends):
            with self.subTest(way_out.__name__):
                table_everyone_qualifies_for()
                game = windows_game(["-s", "-q"])
                try:
                    self.play_to_the_entry(game)
                    game.key("space", delay=0.1)  # "A"
                    wait_until(lambda: lit(game.picture(), 104, 150, 112, 158) > 0, timeout=10,
                               what="the A in the new row")
                    way_out(game)
                    game.wait_exit()
                finally:
                    game.close()
                with open(os.path.join(player_dir(), "osscores"), "rb") as f:
                    data = f.read()
                score, level = struct.unpack("<ii", data[:8])
                # Past the initials' zero nothing counts.
                self.assertEqual((level, data[8:12].split(b"\0")[0]), (1, b"A"))
                self.assertGreaterEqual(score, 0)
                self.assertEqual(data[12:], score_file([(-1, 1, "LOW")] * 15)[12:])

    def test_a_read_only_table_is_not_written_and_the_title_says_so(self):
        scores = table_everyone_qualifies_for()
        os.chmod(scores, 0o444)  # wine's read-only attribute
        game = windows_game(["-s", "-q"])
        try:
            self.play_to_the_entry(game)
            game.key("Left", "space", delay=0.1)  # ">" at once
            game.wait_for_picture(lambda p: title_shown(p) and notice_pixels(p) > 100,
                                  what="the title saying the score was not saved")
            game.key("Escape")
            self.assertEqual(game.wait_exit(), 0)
            said = game.output().replace("\r", "")
        finally:
            game.close()
        self.assertRegex(said, r"^the high scores could not be saved to C:\\users\\[^\\]+"
                         r"\\AppData\\Roaming\\zerurada\\osscores: .*\n$")
        with open(scores, "rb") as f:
            self.assertEqual(f.read(), everyone_qualifies())

    def test_a_fatal_error_is_said_on_standard_error_or_in_a_box_from_the_desktop(self):
        folder = tempfile.mkdtemp(prefix="no-datafile-", dir=ARGS.work)
        for name in os.listdir(ARGS.zip_dir):
            if name != "zerurada.dat":
                shutil.copy(os.path.join(ARGS.zip_dir, name), folder)
        exe = os.path.join(folder, "zerurada.exe")
        # From a terminal: the line, status 1, no window.
        ran = subprocess.run(["wine", exe], capture_output=True, text=True, timeout=60)
        self.assertEqual(ran.returncode, 1)
        self.assertEqual(ran.stderr.replace("\r", ""), "Error reading datafile ZERURADA.DAT\n")
        # Started as the desktop starts it, with no standard error: a box.
        screen = harness.VirtualScreen()
        try:
            env = dict(os.environ, DISPLAY=screen.display)
            starter = subprocess.Popen(["wine", "cmd", "/c", "start", "/unix", exe], env=env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            def box():
                found = subprocess.run(["xdotool", "search", "--name", "^ZERURADA$"], env=env,
                                       capture_output=True, text=True).stdout.split()
                return found[0] if found else None
            window = wait_until(box, timeout=60, what="the message box")
            shot = subprocess.run(["import", "-window", window, "-depth", "8", "rgb:-"], env=env,
                                  capture_output=True, check=True).stdout
            self.assertGreater(len(set(shot[i:i + 3] for i in range(0, len(shot), 3))), 2,
                               "the box shows nothing")
            starter.wait(30)
        finally:
            subprocess.run(["wineserver", "-k"], capture_output=True)
            screen.stop()

    def test_the_music_plays(self):
        """Wine's sound goes to ALSA, whose default device here is a WAV file;
        its header gives the rate and channels, but calls wine's 32-bit float
        samples integers, so sox is told what they are."""
        sound_dir = tempfile.mkdtemp(prefix="sound-", dir=ARGS.work)
        wav = os.path.join(sound_dir, "sound.wav")
        with open(os.path.join(sound_dir, ".asoundrc"), "w") as f:
            f.write('pcm.!default { type file; slave { pcm "null" }; file "%s"; format "wav" }\n'
                    % wav)
        game = windows_game(env={"HOME": sound_dir})
        try:
            game.find_window()
            game.wait_for_picture(title_shown, what="the title")
            # The title's tune, a few seconds of it.
            try:
                wait_until(lambda: os.path.exists(wav) and os.path.getsize(wav) > 4 * 176400,
                           timeout=60, what="four seconds of sound")
            except AssertionError:
                print("the game said:\n" + game.output(), file=sys.stderr)
                raise
            self.assertNotIn("music is off", game.output())
            game.key("Escape")
            self.assertEqual(game.wait_exit(), 0)
        finally:
            game.close()
        info = subprocess.run(["soxi", wav], capture_output=True, text=True, check=True).stdout
        field = lambda name: info.split(name)[1].split(":")[1].split()[0]  # noqa: E731
        self.assertEqual(field("Precision"), "32-bit", info)
        with open(wav, "rb") as f:
            samples = f.read()[44:]
        floats = os.path.join(sound_dir, "sound.f32")
        with open(floats, "wb") as f:
            f.write(samples[:len(samples) // 4 * 4])
        stat = subprocess.run(["sox", "-t", "raw", "-e", "floating-point", "-b", "32", "-c",
                               field("Channels"), "-r", field("Sample Rate"), floats, "-n",
                               "stat"], capture_output=True, text=True).stderr
        rms = float(stat.split("RMS     amplitude:")[1].split()[0])
        peak = float(stat.split("Maximum amplitude:")[1].split()[0])
        self.assertLessEqual(peak, 1.0, stat)
        # The tunes sit near -20 dBFS; silence, or a stray click, far below.
        self.assertGreater(rms, 0.03, stat)
        self.assertLess(rms, 0.3, stat)


def main():
    global ARGS
    ARGS, rest = options()
    os.makedirs(ARGS.work, exist_ok=True)
    harness.OPTIONS = argparse.Namespace(game=ARGS.linux_game, datafile=ARGS.linux_datafile,
                                         patches=ARGS.linux_patches)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
