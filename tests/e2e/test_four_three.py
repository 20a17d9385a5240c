"""The 4:3 picture (ZERURADA_ASPECT=4:3) in the real game: the window is
320s x 240s, full screen centres the largest 4:3 picture, Alt+Enter goes
both ways, and what the X server shows is the 4:3 picture of a frame: every
line of a row alone that row's colour, every line two rows share their blend
by how much of it each covers, every pixel as wide as the scale. The frame
itself is read back from the lines each row has alone."""

import subprocess
import time
import unittest

from harness import (Game, VirtualScreen, run_tests, title_shown, play_screen_shown, wait_until,
                     LOGICAL_W, LOGICAL_H, FOUR_THREE_H, four_three_lines, blend_fifths)

FOUR_THREE = {"ZERURADA_ASPECT": "4:3"}


def grab(game, window):
    """The window's pixels as bytes of r, g, b, with its size."""
    out = subprocess.run(["xwininfo", "-id", window], env=game.env, capture_output=True,
                         text=True).stdout
    w = int(out.split("Width:")[1].split()[0])
    h = int(out.split("Height:")[1].split()[0])
    raw = game.raw_picture(window)
    assert len(raw) == w * h * 3, "a screenshot of %d bytes for %dx%d" % (len(raw), w, h)
    return raw, w, h


def four_three_mismatch(raw, w, h, scale):
    """Where the screenshot is not the 4:3 picture at `scale` of the frame
    its rows' own lines show, centred on black (None when it is), and that
    frame's logical picture as rows of (r, g, b)."""
    pw, ph = LOGICAL_W * scale, FOUR_THREE_H * scale
    ox, oy = (w - pw) // 2, (h - ph) // 2
    if ox < 0 or oy < 0:
        return "a %dx%d window is too small for the picture at %dx" % (w, h, scale), None

    def line(j):
        start = ((oy + j) * w + ox) * 3
        return raw[start:start + pw * 3]

    lines = four_three_lines(scale)
    # Each row from its first line of its own: every row has one.
    own = {}
    for j, (row, below) in enumerate(lines):
        if not below and row not in own:
            own[row] = line(j)
    if len(own) != LOGICAL_H:
        return "rows without a line of their own at %dx" % scale, None
    frame = []
    for r in range(LOGICAL_H):
        pixels = [own[r][3 * x * scale:3 * x * scale + 3] for x in range(LOGICAL_W)]
        if b"".join(p * scale for p in pixels) != own[r]:
            return "row %d: a pixel not %d wide" % (r, scale), None
        frame.append(pixels)
    for j, (row, below) in enumerate(lines):
        if below:
            want = b"".join(blend_fifths(a, b, below) * scale
                            for a, b in zip(frame[row], frame[row + 1]))
        else:
            want = b"".join(p * scale for p in frame[row])
        got = line(j)
        if got != want:
            x = next(i for i in range(0, len(got), 3) if got[i:i + 3] != want[i:i + 3]) // 3
            return ("line %d (row %d, %d fifths of the next): at x %d %s where the blend gives %s"
                    % (j, row, below, x, tuple(got[3 * x:3 * x + 3]),
                       tuple(want[3 * x:3 * x + 3]))), None
    # Black around the picture.
    black_rows = list(range(oy)) + list(range(oy + ph, h))
    for y in black_rows:
        if any(raw[y * w * 3:(y + 1) * w * 3]):
            return "line %d of the screen outside the picture is not black" % y, None
    for y in range(oy, oy + ph):
        row = raw[y * w * 3:(y + 1) * w * 3]
        if any(row[:ox * 3]) or any(row[(ox + pw) * 3:]):
            return "line %d: not black beside the picture" % y, None
    rgb = [[tuple(p) for p in pixels] for pixels in frame]
    return None, rgb


class FourThree(unittest.TestCase):
    def assert_four_three(self, game, window, size, scale, shown, what):
        """Waits for `window` to be `size` and show, as a 4:3 picture at
        `scale`, a frame that `shown` accepts."""
        last = ["nothing grabbed"]

        def look():
            try:
                raw, w, h = grab(game, window)
            except (subprocess.CalledProcessError, AssertionError, IndexError) as e:
                last[0] = str(e)  # being remade
                return False
            if (w, h) != size:
                last[0] = "a %dx%d window" % (w, h)
                return False
            mismatch, frame = four_three_mismatch(raw, w, h, scale)
            if mismatch:
                last[0] = mismatch
                return False
            if not shown(frame):
                last[0] = "a 4:3 picture, not yet of " + what
                return False
            return True
        try:
            wait_until(look, timeout=30, interval=0.3, what=what)
        except AssertionError as e:
            raise AssertionError("%s; last seen: %s" % (e, last[0]))

    def assert_a_game(self, game, window, size, scale, where):
        """A game's frames, twice: the stars move, so only the pixels that
        changed are drawn and sent, the lines rows share blended again."""
        for when in ("", " a second later"):
            self.assert_four_three(game, window, size, scale, lambda p: play_screen_shown(p, 12),
                                   "a game at %dx %s%s" % (scale, where, when))
            time.sleep(1)

    def test_a_window_and_full_screen_both_ways(self):
        game = Game(env=FOUR_THREE, screen_size="1280x1024x24")
        self.addCleanup(game.close)
        game.find_window()
        # The title melts every frame: rows redone whole.
        self.assert_four_three(game, game.window, (960, 720), 3, title_shown,
                               "the title at 3x in a 960 x 720 window")
        game.key("space")
        self.assert_a_game(game, game.window, (960, 720), 3, "in a window")

        game.alt_enter()
        game.wait_for_full_screen()
        # 1280 x 960 centred on 1280 x 1024.
        self.assert_a_game(game, game.window, (1280, 1024), 4, "in full screen")

        game.alt_enter()
        wait_until(lambda: game.window_size() == (960, 720), timeout=20, what="the window again")
        self.assert_a_game(game, game.window, (960, 720), 3, "in the window again")

    def test_without_shared_memory(self):
        # Each frame's changes then travel as rectangles of their own, which
        # must take in the lines the changed rows share.
        screen = VirtualScreen("1280x1024x24", args=("-extension", "MIT-SHM"))
        game = Game(env=dict(FOUR_THREE, ZERURADA_SCALE="4"), screen=screen)
        self.addCleanup(game.close)
        game.find_window()
        self.assert_four_three(game, game.window, (1280, 960), 4, title_shown, "the title at 4x")
        game.key("space")
        self.assert_a_game(game, game.window, (1280, 960), 4, "without shared memory")

    def test_full_screen_from_the_start_and_the_scale_variable(self):
        # 1920 x 1080: square pixels would take 5x; in 4:3, 4x (1280 x 960).
        game = Game(args=["-q"], env=dict(FOUR_THREE, ZERURADA_FULLSCREEN="1"),
                    screen_size="1920x1080x24")
        self.addCleanup(game.close)
        wait_until(lambda: game.top_window(), what="a window")
        self.assert_four_three(game, game.top_window(), (1920, 1080), 4, title_shown,
                               "the title at 4x in full screen")
        game.close()

        game = Game(args=["-q"], env=dict(FOUR_THREE, ZERURADA_SCALE="2"))
        self.addCleanup(game.close)
        game.find_window()
        self.assert_four_three(game, game.window, (640, 480), 2, title_shown,
                               "the title at 2x in a 640 x 480 window")
        game.close()

        # 1x: every row its own line or two, the nearest.
        game = Game(args=["-q"], env=dict(FOUR_THREE, ZERURADA_SCALE="1"))
        self.addCleanup(game.close)
        game.find_window()
        self.assert_four_three(game, game.window, (320, 240), 1, title_shown,
                               "the title at 1x in a 320 x 240 window")

    def test_a_window_too_tall_for_the_screen_falls_back_saying_so(self):
        # 5x in 4:3 is 1600 x 1200, more lines than 1080: 4x, and one line.
        game = Game(args=["-q"], env=dict(FOUR_THREE, ZERURADA_SCALE="5"),
                    screen_size="1920x1080x24")
        self.addCleanup(game.close)
        game.find_window()
        self.assert_four_three(game, game.window, (1280, 960), 4, title_shown,
                               "the title at 4x in a 1280 x 960 window")
        game.key("Escape")
        self.assertEqual(game.wait_exit(), 0, game.output())
        said = [l for l in game.output().splitlines() if "ZERURADA_SCALE" in l]
        self.assertEqual(len(said), 1, game.output())
        self.assertIn("the window is 4x", said[0])

    def test_a_full_screen_smaller_than_the_picture_gets_a_window(self):
        # 320 x 200 has no room for 240 lines even at 1x.
        game = Game(args=["-q"], env=dict(FOUR_THREE, ZERURADA_FULLSCREEN="1"),
                    screen_size="320x200x24")
        self.addCleanup(game.close)
        game.find_window()
        wait_until(lambda: game.window_size() == (320, 240), what="a 320 x 240 window")
        time.sleep(2)
        self.assertIsNone(game.process.poll(), game.output())
        game.key("Escape")
        self.assertEqual(game.wait_exit(), 0, game.output())

    def test_a_bad_value_is_one_line_naming_the_variable(self):
        for value in ("4/3", "yes", "43"):
            game = Game(env={"ZERURADA_ASPECT": value})
            try:
                self.assertEqual(game.wait_exit(), 1)
                out = game.output()
                self.assertEqual(out.count("\n"), 1, out)
                self.assertIn("ZERURADA_ASPECT", out)
            finally:
                game.close()


if __name__ == "__main__":
    run_tests()
