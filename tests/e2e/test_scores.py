"""The high scores as players meet them: two games at once on one data
directory, a save that fails and a file that cannot be read, seen on the
title. The disk's bad answers come from tests/support/file_faults.c,
preloaded into the game.

Slow mode (-s) draws the title without its melt, so its lines stand still."""

import fcntl
import os
import signal
import shutil
import struct
import tempfile
import time
import unittest

import harness
from harness import (Game, run_tests, title_shown, everyone_qualifies, to_initials,
                     to_initials_with_an_a, wait_until, kept_path)

NOTICE_TOP = 177  # the title's line under the five rows of the table


def notice_pixels(p):
    """Coral pixels (palette index 4) on the title's line under the table."""
    return sum(1 for y in range(NOTICE_TOP, NOTICE_TOP + 8) for x in range(320)
               if p[y][x][0] > 200 and p[y][x][1] < 160 and p[y][x][2] < 160)


def mode0_rows(workdir):
    with open(os.path.join(workdir, "osscores"), "rb") as f:
        data = f.read()
    rows = []
    for r in range(5):
        score, level = struct.unpack("<ii", data[12 * r: 12 * r + 8])
        rows.append((score, level, data[12 * r + 8: 12 * r + 12].split(b"\0")[0].decode()))
    return rows


def end_entry(game):
    """">" from the first letter's place: Left wraps round to it."""
    game.key("Left", "space")


def faulty(rules):
    return {"LD_PRELOAD": harness.OPTIONS.file_faults, "FILE_FAULTS": rules}


class TwoGames(unittest.TestCase):
    def test_two_games_on_one_directory_both_keep_their_rows(self):
        # Both games read the table at start; the first saves, then the
        # second, which used to write back the table it had read.
        for what, gap in (("0.6 s apart", 0.6), ("in the same second", 0.0), ("10 s apart", 10)):
            with self.subTest(what):
                workdir = tempfile.mkdtemp(prefix="zerurada-e2e-")
                self.addCleanup(shutil.rmtree, workdir, True)
                with open(os.path.join(workdir, "osscores"), "wb") as f:
                    f.write(everyone_qualifies())
                games = [Game(args=["-q", "-s"], workdir=workdir) for _ in range(2)]
                for game in games:
                    self.addCleanup(game.close)
                    game.find_window()
                    game.wait_for_picture(title_shown, what="the title screen")
                a, b = games
                to_initials_with_an_a(a)
                to_initials(b)
                b.key("Right", "space", "Left")  # "B", the cursor back on "A"
                end_entry(a)
                time.sleep(gap)
                end_entry(b)
                for game in games:
                    game.wait_for_picture(title_shown, what="the title after the entry")
                    game.key("Escape")
                    self.assertEqual(game.wait_exit(), 0, game.output())
                # Equal scores: the older row stands higher.
                self.assertEqual(mode0_rows(workdir)[:3], [(0, 1, "A"), (0, 1, "B"), (-1, 1, "LOW")])


WAITING_TOP = 120  # the entry screen's line while another game holds the file


def coral(p, top, height=8):
    return sum(1 for y in range(top, top + height) for x in range(320)
               if p[y][x][0] > 200 and p[y][x][1] < 160 and p[y][x][2] < 160)


class StoppedGame(unittest.TestCase):
    def test_a_game_stopped_with_the_lock_stops_no_picture_and_loses_no_row(self):
        # Another game that took the file's lock and was stopped there.
        workdir = tempfile.mkdtemp(prefix="zerurada-e2e-")
        self.addCleanup(shutil.rmtree, workdir, True)
        with open(os.path.join(workdir, "osscores"), "wb") as f:
            f.write(everyone_qualifies())
        ready_r, ready_w = os.pipe()
        holder = os.fork()
        if holder == 0:
            fd = os.open(os.path.join(workdir, "osscores"), os.O_RDONLY)
            fcntl.flock(fd, fcntl.LOCK_EX)
            os.write(ready_w, b"x")
            os.kill(os.getpid(), signal.SIGSTOP)
            os._exit(0)
        def end_holder():
            try:
                os.kill(holder, signal.SIGKILL)
                os.waitpid(holder, 0)
            except (ProcessLookupError, ChildProcessError):
                pass
        self.addCleanup(end_holder)
        os.read(ready_r, 1)

        game = Game(args=["-q", "-s"], workdir=workdir)
        self.addCleanup(game.close)
        game.find_window()
        game.wait_for_picture(title_shown, what="the title screen")
        to_initials_with_an_a(game)
        end_entry(game)
        game.wait_for_picture(lambda p: coral(p, WAITING_TOP) > 100, timeout=5,
                              what="the line saying it waits, frames going on")
        game.screenshot(os.path.join(tempfile.gettempdir(), "zerurada-e2e-waiting.png"))
        shown = game.wait_for_picture(lambda p: title_shown(p) and notice_pixels(p) > 100,
                                      timeout=20, what="the title saying the row is kept aside")
        game.screenshot(os.path.join(tempfile.gettempdir(), "zerurada-e2e-kept-aside.png"))
        self.assertGreater(notice_pixels(shown), 100)
        game.key("Escape")
        self.assertEqual(game.wait_exit(), 0)
        pending = [n for n in os.listdir(workdir) if n.startswith("osscores.pending-")]
        self.assertEqual(len(pending), 1, os.listdir(workdir))
        self.assertIn("another game has kept it locked; the new rows are kept in", game.output())

        # The stopped game gone, the next game's save puts the row in.
        end_holder()
        second = Game(args=["-q", "-s"], workdir=workdir)
        self.addCleanup(second.close)
        second.find_window()
        second.wait_for_picture(title_shown, what="the title screen")
        to_initials(second)
        end_entry(second)
        second.wait_for_picture(title_shown, what="the title after the entry")
        second.key("Escape")
        self.assertEqual(second.wait_exit(), 0, second.output())
        rows = mode0_rows(workdir)
        self.assertEqual(rows[:2], [(0, 1, "A"), (0, 1, "")])
        self.assertFalse([n for n in os.listdir(workdir) if n.startswith("osscores.pending-")])


class FailedSaves(unittest.TestCase):
    def test_a_failed_save_is_said_on_the_title_and_on_one_line(self):
        # No room for a new file, so the old one is written in place; that
        # write is cut short by an I/O error, and the old table goes back.
        workdir = tempfile.mkdtemp(prefix="zerurada-e2e-")
        self.addCleanup(shutil.rmtree, workdir, True)
        game = Game(args=["-q", "-s"], workdir=workdir, files={"osscores": everyone_qualifies()},
                    env=faulty("create osscores.saving-* ENOSPC; write osscores EIO 30 1"))
        self.addCleanup(game.close)
        game.find_window()
        before = game.wait_for_picture(title_shown, what="the title screen")
        self.assertEqual(notice_pixels(before), 0)
        to_initials_with_an_a(game)
        end_entry(game)
        shown = game.wait_for_picture(lambda p: title_shown(p) and notice_pixels(p) > 100,
                                      what="the title saying the score was not saved")
        game.screenshot(kept_path("not-saved.png"))
        self.assertGreater(notice_pixels(shown), 100)
        game.key("Escape")
        self.assertEqual(game.wait_exit(), 0)
        pending = [n for n in os.listdir(workdir) if n.startswith("osscores.pending-")]
        self.assertEqual(len(pending), 1, os.listdir(workdir))
        self.assertEqual(game.output(),
                         "the high scores could not be saved to %s/osscores: cannot write: "
                         "Input/output error; the file keeps its old table; the new rows are "
                         "kept in %s/%s\n" % (workdir, workdir, pending[0]))
        with open(os.path.join(workdir, "osscores"), "rb") as f:
            self.assertEqual(f.read(), everyone_qualifies())

    def test_a_file_that_cannot_be_read_is_said_from_the_start(self):
        workdir = tempfile.mkdtemp(prefix="zerurada-e2e-")
        self.addCleanup(shutil.rmtree, workdir, True)
        game = Game(args=["-q", "-s"], workdir=workdir, files={"osscores": everyone_qualifies()},
                    env=faulty("read osscores EIO"))
        self.addCleanup(game.close)
        game.find_window()
        shown = game.wait_for_picture(lambda p: title_shown(p) and notice_pixels(p) > 100,
                                      what="the title saying the file cannot be read")
        game.screenshot(kept_path("unreadable.png"))
        game.key("Escape")
        self.assertEqual(game.wait_exit(), 0)
        self.assertEqual(game.output(),
                         "the high scores in %s/osscores cannot be read (Input/output error): the "
                         "built-in table is shown, and no save will replace the file\n" % workdir)


if __name__ == "__main__":
    run_tests()
