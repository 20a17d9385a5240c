"""Start-up of the real binary: the window and its size, the errors that end
the program before it opens, the window's close button."""

import array
import os
import shutil
import tempfile
import time
import unittest
import wave

import harness

from harness import Game, run_tests, lit, wait_until, capture_sound_env, loudness, title_shown, play_screen_shown


def file_peak(path):
    """The loudest sample of a 16-bit WAV file, as a fraction of full scale."""
    with wave.open(path) as w:
        data = array.array("h", w.readframes(w.getnframes()))
    return max(abs(v) for v in data) / 32768


class Startup(unittest.TestCase):
    def test_window_is_the_largest_multiple_that_fits(self):
        game = Game(screen_size="1280x1024x24")
        try:
            game.find_window()
            # The library makes its window small at start-up and sizes it
            # when the mode is set.
            wait_until(lambda: game.window_size() == (960, 600), what="a 960 x 600 window")
            picture = game.wait_for_picture(lambda p: lit(p) > 200, what="the title screen")
            self.assertGreater(lit(picture), 200)
        finally:
            game.close()

    def test_scale_variable_sets_the_window(self):
        game = Game(env={"ZERURADA_SCALE": "2"})
        try:
            game.find_window()
            wait_until(lambda: game.window_size() == (640, 400), what="a 640 x 400 window")
        finally:
            game.close()

    def test_bad_scale_value_is_one_line_naming_the_variable(self):
        for value in ("0", "abc", "99"):
            game = Game(env={"ZERURADA_SCALE": value})
            try:
                self.assertEqual(game.wait_exit(), 1)
                out = game.output()
                self.assertEqual(out.count("\n"), 1, out)
                self.assertIn("ZERURADA_SCALE", out)
            finally:
                game.close()

    def test_missing_datafile(self):
        game = Game(with_datafile=False)
        try:
            self.assertEqual(game.wait_exit(), 1)
            self.assertEqual(game.output(), "Error reading datafile ZERURADA.DAT\n")
        finally:
            game.close()

    def test_close_button_ends_the_program(self):
        game = Game(args=["-q"])
        try:
            game.find_window()
            game.wait_for_picture(lambda p: lit(p) > 200, what="the title screen")
            game.press_close_button()
            self.assertEqual(game.wait_exit(), 0)
        finally:
            game.close()


    def test_a_killed_game_leaves_no_shared_memory_behind(self):
        # The window's picture is shared with the X server; after a kill
        # (so no clean-up runs) the server lets go of it, and it must be gone.
        def segments_of(pid):
            with open("/proc/sysvipc/shm") as f:
                rows = [line.split() for line in f.readlines()[1:]]
            return [r[1] for r in rows if r[4] == str(pid)]
        for fullscreen in ("0", "1"):
            game = Game(args=["-q"], env={"ZERURADA_FULLSCREEN": fullscreen})
            try:
                if fullscreen == "0":
                    game.find_window()
                    game.wait_for_picture(title_shown, what="the title screen")
                else:
                    wait_until(lambda: game.top_window(), what="a window")
                    time.sleep(1)
                if not segments_of(game.process.pid):
                    self.skipTest("no shared picture here (no MIT-SHM, or no System V segments)")
                game.process.kill()
                game.process.wait()
                wait_until(lambda: not segments_of(game.process.pid), timeout=10,
                           what="the shared picture to go")
            finally:
                game.close()

    def test_alt_enter_switches_to_full_screen_and_back(self):
        def lit_below_the_window():
            # The 960 x 600 window (centred: rows 212 to 811) leaves rows 812
            # and below black; the full screen picture (1280 x 800 centred on
            # 1280 x 1024, rows 112 to 911) covers them.
            rows, w, h = game.screen_picture()
            return sum(1 for row in rows[816 // 16: 912 // 16] for px in row if px != (0, 0, 0))
        game = Game(args=["-q"], screen_size="1280x1024x24")
        try:
            game.find_window()
            game.wait_for_picture(title_shown, what="the title screen")
            self.assertEqual(lit_below_the_window(), 0)
            game.alt_enter()
            wait_until(lambda: lit_below_the_window() > 100, what="the full-screen picture")
            game.alt_enter()
            wait_until(lambda: lit_below_the_window() == 0, what="the window again")
            self.assertEqual(game.window_size(), (960, 600))
            game.wait_for_picture(title_shown, what="the title in the window")
            game.key("Escape")
            self.assertEqual(game.wait_exit(), 0)
        finally:
            game.close()

    def test_full_screen_from_the_start(self):
        game = Game(args=["-q"], env={"ZERURADA_FULLSCREEN": "1"}, screen_size="1280x1024x24")
        try:
            wait_until(lambda: game.top_window(), what="a window")
            def shown():
                rows, w, h = game.screen_picture()
                top_bar = sum(1 for row in rows[:100 // 16] for px in row if px != (0, 0, 0))
                picture = sum(1 for row in rows[120 // 16: 900 // 16] for px in row if px != (0, 0, 0))
                return top_bar == 0 and picture > 300  # 4x, centred on black
            wait_until(shown, what="the full-screen title")
        finally:
            game.close()

    def test_nothing_is_written_beside_the_program(self):
        # An installed game's program lives in a system directory; the
        # library would save its settings there at exit if the game changed them.
        with tempfile.TemporaryDirectory() as bin_dir, tempfile.TemporaryDirectory() as home:
            program = os.path.join(bin_dir, "zerurada")
            shutil.copy(harness.OPTIONS.game, program)
            env, raw = capture_sound_env(home)
            game = Game(env=env, program=program)
            try:
                game.find_window()
                game.wait_for_picture(title_shown, what="the title screen")
                game.key("Escape")
                self.assertEqual(game.wait_exit(), 0)
            finally:
                game.close()
            self.assertEqual(os.listdir(bin_dir), ["zerurada"])

    def test_music_is_heard_on_the_title(self):
        with tempfile.TemporaryDirectory() as home:
            env, raw = capture_sound_env(home)
            game = Game(env=env)
            try:
                game.find_window()
                game.wait_for_picture(title_shown, what="the title screen")
                time.sleep(3)
                game.key("Escape")
                self.assertEqual(game.wait_exit(), 0)
            finally:
                game.close()
            self.assertGreater(loudness(raw), 1000)

    def test_music_is_heard_from_a_long_or_odd_data_directory(self):
        # The library opens the patch set through a path it cuts at about
        # 1,023 bytes and reads as UTF-8; the game runs in its data directory.
        def nested(base, total):
            path = base
            while len(os.fsencode(path)) < total:
                path = os.path.join(path, "d" * min(200, total - len(os.fsencode(path)) - 1))
            return path
        for what, tail in (("of 1,000 bytes", 1000), ("of 1,015 bytes", 1015),
                           ("of 1,200 bytes", 1200), ("with a Latin-1 byte", None)):
            with self.subTest(path=what), tempfile.TemporaryDirectory() as home, \
                    tempfile.TemporaryDirectory() as base:
                if tail is None:
                    workdir = os.path.join(base, os.fsdecode(b"caf\xe9"))
                else:
                    workdir = nested(base, tail)
                os.makedirs(workdir)
                env, raw = capture_sound_env(home)
                game = Game(env=env, workdir=workdir)
                try:
                    game.find_window()
                    game.wait_for_picture(title_shown, what="the title screen")
                    time.sleep(3)
                    game.key("Escape")
                    self.assertEqual(game.wait_exit(), 0)
                    said = [l for l in game.output().splitlines() if "music" in l]
                finally:
                    game.close()
                self.assertEqual(said, [])
                self.assertGreater(loudness(raw), 1000, "no music was heard")

    def test_samples_are_heard_without_music(self):
        # At the level the mix is made for: a centred sample at volume 200
        # at 200/255 of its file's level (the library halves every voice
        # unless told otherwise). A held drop plays ticks and a lock within
        # 3 s, Esc the game-over sample.
        objects = os.path.join(os.path.dirname(os.path.abspath(harness.OPTIONS.datafile)),
                               "data", "objects")
        files = [file_peak(os.path.join(objects, name))
                 for name in ("00_fall.wav", "08_lock.wav", "02_game_over.wav")]
        with tempfile.TemporaryDirectory() as home:
            env, raw = capture_sound_env(home)
            game = Game(args=["-m"], env=env)
            try:
                game.find_window()
                game.wait_for_picture(title_shown, what="the title screen")
                game.key("space")
                game.wait_for_picture(lambda p: play_screen_shown(p, 12), what="the play screen")
                game.key_down("space")  # every step down plays a tick
                time.sleep(3)
                game.key_up("space")
                game.key("Escape")
            finally:
                game.close()
            heard = loudness(raw) / 32768
        least, most = files[0] * 200 / 255, max(files) * 200 / 255  # a tick at the least
        self.assertGreater(heard, least * 10 ** (-0.5 / 20))
        self.assertLess(heard, most * 10 ** (0.5 / 20))

    def test_the_sound_systems_own_lines_only_when_asked(self):
        # A default device that cannot be opened: ALSA complains, whatever
        # sound card the machine has.
        asoundrc = 'pcm.!default { type plug; slave.pcm "zerurada_no_such_device" }\n'
        for verbose in (None, "0", "1"):
            with self.subTest(verbose=verbose), tempfile.TemporaryDirectory() as home:
                with open(os.path.join(home, ".asoundrc"), "w") as f:
                    f.write(asoundrc)
                env = {"HOME": home}
                if verbose is not None:
                    env["ZERURADA_VERBOSE"] = verbose
                game = Game(env=env)
                try:
                    game.find_window()
                    game.wait_for_picture(title_shown, what="the title screen")
                    game.key("Escape")
                    self.assertEqual(game.wait_exit(), 0)
                    lines = game.output().splitlines()
                finally:
                    game.close()
                alsa = [line for line in lines if line.startswith("ALSA lib")]
                if verbose == "1":
                    self.assertTrue(alsa, lines)
                else:
                    self.assertEqual(alsa, [])

    def test_a_bad_verbose_setting_is_one_line(self):
        game = Game(env={"ZERURADA_VERBOSE": "yes"})
        try:
            self.assertEqual(game.wait_exit(), 1)
            out = game.output()
        finally:
            game.close()
        self.assertEqual(out, 'ZERURADA_VERBOSE must be 0 (the game\'s own messages) or 1 (the sound '
                              'system\'s too), not "yes"\n')


if __name__ == "__main__":
    run_tests()
