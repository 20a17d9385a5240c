"""The game on a desktop, with real key events and real signals: held keys,
the signals of a logout or Ctrl+C, the X server going away, Ctrl+Alt+End,
files that are not what they should be, and the window's name and icon.

Slow mode (-s) draws the title without its melt, so its lines can be
compared pixel for pixel."""

import os
import signal
import struct
import subprocess
import tempfile
import time
import unittest

from harness import (Game, run_tests, title_shown, play_screen_shown, initials_shown,
                     lit, score_file, wait_until, everyone_qualifies, to_initials,
                     to_initials_with_an_a, new_row_saved)
import harness

SETTINGS_LINES = (70, 78, 86)  # mode, level and width, starfield and music
# A logout, Ctrl+C, kill, Ctrl+\: the same way out as Esc on the title.
QUIT_SIGNALS = (signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGQUIT)


def row_mask(p, top):
    """Which pixels of a text row are lit (the title's text alternates two colours)."""
    return [tuple(p[y][x] != (0, 0, 0) for x in range(320)) for y in range(top, top + 8)]


def paused(p):
    """The pause shows the game as one colour: the wire walls (at x 8 in a
    pit 12 wide) are many colours in play and one in the pause."""
    colours = {p[y][x] for y in range(40, 160) for x in range(8, 16)} - {(0, 0, 0)}
    return len(colours) == 1


def start_on_title(test, args=("-q", "-s"), **kw):
    game = Game(args=list(args), **kw)
    test.addCleanup(game.close)
    game.find_window()
    game.wait_for_picture(title_shown, what="the title screen")
    return game


class HeldKeys(unittest.TestCase):
    def test_a_held_title_key_steps_its_setting_once(self):
        game = start_on_title(self)
        level_line = lambda: row_mask(game.picture(), 78)
        first = level_line()
        game.key_down("F2")
        time.sleep(2.5)  # the server repeats the press some 45 times
        game.key_up("F2")
        time.sleep(0.3)
        held = level_line()
        self.assertNotEqual(held, first, "the level did not change at all")
        # Nine taps more make ten steps in all if the hold made one: level 1 again.
        game.key(*(["F2"] * 9), delay=0.08)
        wait_until(lambda: level_line() == first, timeout=10, what="the level back at 1")

    def test_a_held_pause_key_pauses_once(self):
        game = start_on_title(self)
        game.key("space")
        game.wait_for_picture(lambda p: play_screen_shown(p, 12), what="the play screen")
        game.key_down("p")
        game.wait_for_picture(paused, timeout=10, what="the pause")
        looks = []
        for _ in range(10):
            time.sleep(0.2)
            looks.append(paused(game.picture()))
        game.key_up("p")
        time.sleep(0.3)
        self.assertEqual(looks, [True] * 10, "the pause went off and on while the key was held")
        self.assertTrue(paused(game.picture()))
        game.key("p")
        game.wait_for_picture(lambda p: not paused(p), timeout=10, what="the game again")

    def test_space_held_through_the_end_of_a_game_chooses_no_initials(self):
        # Start level 10 in a pit 6 wide: held drop fills it in seconds. The
        # press that starts the game is held until the pit overflows and on
        # into the initials entry (the server repeats only the last key
        # pressed, so no other key may be touched meanwhile).
        game = start_on_title(self, files={"osscores": everyone_qualifies()})
        game.key(*(["F2"] * 9 + ["F3"] * 6), delay=0.05)
        game.key_down("space")
        game.wait_for_picture(initials_shown, timeout=180, what="the initials entry")
        time.sleep(2)
        entry = game.picture()
        game.key_up("space")
        self.assertTrue(initials_shown(entry), "the entry was left")
        # The new row (y 150) has no initials yet: "1" then blanks up to the level.
        self.assertEqual(lit(entry, 104, 150, 128, 158), 0, "initials were chosen")


class Signals(unittest.TestCase):
    def test_each_signal_ends_the_program_cleanly(self):
        for sig in QUIT_SIGNALS:
            with self.subTest(signal=sig.name):
                game = start_on_title(self)
                game.process.send_signal(sig)
                self.assertEqual(game.wait_exit(20), 0)
                self.assertEqual(game.output(), "")

    def test_a_signal_during_the_initials_entry_saves_the_row(self):
        for sig in QUIT_SIGNALS:
            with self.subTest(signal=sig.name):
                game = start_on_title(self, files={"osscores": everyone_qualifies()})
                to_initials_with_an_a(game)
                game.process.send_signal(sig)
                self.assertEqual(game.wait_exit(20), 0)
                self.assertEqual(game.output(), "")
                self.assertTrue(new_row_saved(game.workdir, "A"))

    def test_sigpipe_is_ignored_during_the_initials_entry(self):
        game = start_on_title(self, files={"osscores": everyone_qualifies()})
        to_initials_with_an_a(game)
        game.process.send_signal(signal.SIGPIPE)
        time.sleep(1)
        self.assertIsNone(game.process.poll(), "the game ended")
        self.assertTrue(initials_shown(game.picture()), "the entry was left")
        game.key("Left", "space")  # ">" from "A"'s place: the entry ends
        game.wait_for_picture(title_shown, what="the title again")
        game.key("Escape")
        self.assertEqual(game.wait_exit(), 0)
        self.assertTrue(new_row_saved(game.workdir, "A"))

    def test_the_user_signals_keep_their_default(self):
        for sig in (signal.SIGUSR1, signal.SIGUSR2):
            with self.subTest(signal=sig.name):
                game = start_on_title(self)
                game.process.send_signal(sig)
                self.assertEqual(game.wait_exit(20), -sig)

    def test_standard_error_into_a_pipe_nobody_reads(self):
        # With sound on and no sound card the sound library complains on
        # standard error at start; `zerurada 2>&1 | true` made that fatal.
        with tempfile.TemporaryDirectory() as home:  # no .asoundrc: the machine's own sound
            game = start_on_title(self, args=["-s"], env={"HOME": home}, closed_output=True)
            game.key("F2")
            time.sleep(0.5)
            self.assertIsNone(game.process.poll(), "the game ended")
            game.key("Escape")
            self.assertEqual(game.wait_exit(), 0)

    def test_signals_at_any_moment_never_abort(self):
        # The library's own handler aborted now and then when its input
        # thread held the display: try many moments.
        for i in range(12):
            game = Game(args=["-q"])
            try:
                time.sleep(0.3 + 0.15 * i)
                game.process.send_signal(signal.SIGTERM)
                status = game.wait_exit(20)
                self.assertEqual(status, 0, "run %d: %s" % (i, game.output()))
            finally:
                game.close()

    def test_losing_the_display_is_one_line_and_saves_the_row(self):
        game = start_on_title(self, files={"osscores": everyone_qualifies()})
        to_initials_with_an_a(game)
        game.screen.process.kill()
        self.assertEqual(game.wait_exit(20), 1)
        out = game.output()
        self.assertEqual(out, 'lost the connection to the X display "%s"\n' % game.screen.display)
        self.assertTrue(new_row_saved(game.workdir, "A"))

    def test_ctrl_alt_end_does_not_kill_the_game(self):
        game = start_on_title(self)
        game.focus()
        game.xdotool("key", "ctrl+alt+End")
        time.sleep(1)
        self.assertIsNone(game.process.poll(), "the game ended")
        game.key("Escape")
        self.assertEqual(game.wait_exit(), 0)


class Files(unittest.TestCase):
    def test_a_fifo_for_the_datafile_ends_the_start_at_once(self):
        workdir = tempfile.mkdtemp(prefix="zerurada-e2e-")
        self.addCleanup(harness.shutil.rmtree, workdir, True)
        os.mkfifo(os.path.join(workdir, "zerurada.dat"))
        game = Game(args=["-q"], workdir=workdir, with_datafile=False)
        self.addCleanup(game.close)
        self.assertEqual(game.wait_exit(20), 1)
        self.assertEqual(game.output(), "Error reading datafile ZERURADA.DAT\n")

    def test_a_fifo_for_the_scores_leaves_the_built_in_table(self):
        workdir = tempfile.mkdtemp(prefix="zerurada-e2e-")
        self.addCleanup(harness.shutil.rmtree, workdir, True)
        os.mkfifo(os.path.join(workdir, "osscores"))
        harness.shutil.copy(harness.OPTIONS.datafile, os.path.join(workdir, "zerurada.dat"))
        game = Game(args=["-q", "-s"], workdir=workdir, with_datafile=False)
        self.addCleanup(game.close)
        game.find_window()
        game.wait_for_picture(title_shown, timeout=20, what="the title screen")
        game.key("Escape")
        self.assertEqual(game.wait_exit(), 0)

    def test_a_damaged_patch_set_means_no_music_and_f5_leaves_it_so(self):
        with open(harness.OPTIONS.patches, "rb") as f:
            patches = bytearray(f.read())
        # The header stays; what follows is spoilt, as a bad copy would be.
        for at in range(64, len(patches), 997):
            patches[at] ^= 0x5a
        with tempfile.TemporaryDirectory() as home:
            env, _ = harness.capture_sound_env(home)
            game = Game(args=["-s"], env=env, files={"patches.dat": bytes(patches)})
            self.addCleanup(game.close)
            game.find_window()
            shown = game.wait_for_picture(title_shown, what="the title screen")
            music_line = row_mask(shown, 86)
            game.key("F5")
            time.sleep(0.5)
            self.assertEqual(row_mask(game.picture(), 86), music_line, "F5 changed the music word")
            game.key("Escape")
            self.assertEqual(game.wait_exit(), 0)
            music_lines = [l for l in game.output().splitlines() if l.startswith("music is off")]
            self.assertEqual(music_lines, ["music is off: patches.dat is damaged"])


class WindowIdentity(unittest.TestCase):
    def test_the_window_has_the_games_class_and_icon(self):
        game = start_on_title(self)
        out = subprocess.run(["xprop", "-id", game.window, "WM_CLASS"], env=game.env,
                             capture_output=True, text=True).stdout
        self.assertEqual(out.strip(), 'WM_CLASS(STRING) = "zerurada", "Zerurada"')

        from Xlib import X, display
        d = display.Display(game.screen.display)
        window = d.create_resource_object("window", int(game.window, 0))
        prop = window.get_full_property(d.intern_atom("_NET_WM_ICON"), X.AnyPropertyType)
        d.close()
        self.assertIsNotNone(prop, "no icon")
        w, h = prop.value[0], prop.value[1]
        icon_png = os.path.join(os.path.dirname(harness.OPTIONS.datafile), "zerurada.png")
        rgba = subprocess.run(["convert", icon_png, "rgba:-"], check=True,
                              capture_output=True).stdout
        self.assertEqual(len(rgba), w * h * 4, "the icon's size differs from the installed one")
        for i in range(w * h):
            argb = prop.value[2 + i]
            r, g, b, a = rgba[4 * i: 4 * i + 4]
            self.assertEqual(argb >> 24, a, "pixel %d" % i)
            if a:
                self.assertEqual(argb & 0xffffff, (r << 16) | (g << 8) | b, "pixel %d" % i)


if __name__ == "__main__":
    run_tests()
