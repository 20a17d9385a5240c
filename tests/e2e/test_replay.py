"""Replays on the real binaries with real key presses: W on the title plays
back the best kept game of the mode F1 shows, with REPLAY in the panel; Esc
leaves it for the title; Space held runs it four times as fast; and
zerurada-replay plays a file in a window of its own, with its sounds."""

import os
import shutil
import struct
import tempfile
import time
import unittest
import zlib

import harness
from harness import (Game, capture_sound_env, lit, loudness, play_screen_shown, run_tests,
                     score_file, title_shown, kept_path)

GOLDEN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "golden")
BUILT_IN = [(500, 5, "X.Y"), (250, 4, "X.Y"), (200, 3, "X.Y"), (150, 2, "X.Y"), (100, 1, "X.Y")]


def golden(name):
    with open(os.path.join(GOLDEN, name), "rb") as f:
        return f.read()


def header(replay):
    """mode, start level, width, score, frames."""
    mode, level, width = replay[6], replay[7], replay[8]
    score, = struct.unpack_from("<i", replay, 138)
    frames, = struct.unpack_from("<I", replay, 146)
    return mode, level, width, score, frames


def kept_for_row(replay, initials):
    """The replay as the game keeps it for a high-score row: the row's
    initials in it, its checksum made again."""
    body = replay[:10] + initials.encode().ljust(4, b"\0") + replay[14:-4]
    return body + struct.pack("<I", zlib.crc32(body) & 0xffffffff)


def data_directory(replay):
    """A data directory whose table's best row of the replay's mode is the
    replay's game, kept as the game keeps it."""
    mode, level, _, score, _ = header(replay)
    rows = []
    for m in range(3):
        rows += ([(score, level, "BOT")] + BUILT_IN[1:]) if m == mode else BUILT_IN
    work = tempfile.mkdtemp(prefix="zerurada-e2e-")
    os.mkdir(os.path.join(work, "replays"))
    with open(os.path.join(work, "osscores"), "wb") as f:
        f.write(score_file(rows))
    with open(os.path.join(work, "replays", "row-0000000000000001-1.zrp"), "wb") as f:
        f.write(kept_for_row(replay, "BOT"))
    return work


def replay_mark(p):
    """REPLAY in the panel, at (200, 70)."""
    return lit(p, 200, 70, 248, 78) > 40


def varint(data, at):
    value, shift = 0, 0
    while True:
        byte = data[at]
        at += 1
        value |= (byte & 0x7f) << shift
        shift += 7
        if not byte & 0x80:
            return value, at


def put_varint(value):
    out = bytearray()
    while value >= 0x80:
        out.append((value & 0x7f) | 0x80)
        value >>= 7
    out.append(value)
    return bytes(out)


def with_endless_pauses(replay):
    """Every pause of the replay made 2^32 - 1 frames long: the game goes
    the same way, a watcher would sit through 700 days of each."""
    size, = struct.unpack_from("<I", replay, 166)
    commands, at, out = replay[174:174 + size], 0, bytearray()
    while at < len(commands):
        delta, at = varint(commands, at)
        kind = commands[at]
        at += 1
        out += put_varint(delta) + bytes([kind])
        if kind == 2:
            _, at = varint(commands, at)
            out += put_varint(0xffffffff)
    body = replay[:166] + struct.pack("<I", len(out)) + replay[170:174] + bytes(out) + \
        replay[174 + size:-4]
    return body + struct.pack("<I", zlib.crc32(body) & 0xffffffff)


class WatchOnTheTitle(unittest.TestCase):
    def watch(self, name, f1_presses, change=lambda r: r):
        replay = change(golden(name))
        work = data_directory(replay)
        game = Game(args=["-q"], workdir=work)
        self.addCleanup(shutil.rmtree, work, True)
        self.addCleanup(game.close)
        game.find_window()
        game.wait_for_picture(title_shown, what="the title screen")
        game.key(*(["F1"] * f1_presses))
        game.key("w")
        width = header(replay)[2]
        game.wait_for_picture(lambda p: play_screen_shown(p, width) and replay_mark(p),
                              timeout=30, what="the replay on the play screen")
        return game, replay

    def test_w_plays_the_best_game_of_the_mode_and_esc_leaves_it(self):
        game, _ = self.watch("columns-w10-l2.zrp", 1)
        game.screenshot(kept_path("replay.png"))
        time.sleep(2)
        # The game plays on by itself: the pit fills.
        self.assertTrue(play_screen_shown(game.picture(), 10))
        start = time.monotonic()
        game.key("Escape")
        game.wait_for_picture(title_shown, timeout=10, what="the title after Esc")
        self.assertLess(time.monotonic() - start, 3)
        # The title is as it was: Esc there still quits.
        game.key("Escape")
        self.assertEqual(game.wait_exit(), 0)

    def test_a_replay_of_endless_pauses_is_checked_at_once_and_answers_esc_and_signals(self):
        # Its first pause comes after about 5.6 s of play; each lasts for ever.
        for how in ("Esc", "SIGTERM", "the close button"):
            with self.subTest(how):
                game, _ = self.watch("columns-w10-l2.zrp", 1, with_endless_pauses)
                time.sleep(8)
                self.assertTrue(replay_mark(game.picture()), "watching, in the pause")
                if how == "Esc":
                    game.key("Escape")
                    game.wait_for_picture(title_shown, timeout=10, what="the title after Esc")
                    game.key("Escape")
                elif how == "SIGTERM":
                    game.process.terminate()
                else:
                    game.press_close_button()
                self.assertEqual(game.wait_exit(20), 0, game.output())

    def test_space_held_runs_it_four_times_as_fast(self):
        game, replay = self.watch("classic-w7-l5-slow.zrp", 2)
        start = time.monotonic()
        game.key_down("space")
        try:
            game.wait_for_picture(title_shown, timeout=120, what="the title after the replay")
        finally:
            game.key_up("space")
        took = time.monotonic() - start
        played = header(replay)[4] / 70.0  # its frames of play at their own speed
        self.assertLess(took, played / 3, "the replay took %.1f s of %.1f" % (took, played))
        self.assertGreater(took, played / 6, "the replay took %.1f s of %.1f" % (took, played))
        game.key("Escape")
        self.assertEqual(game.wait_exit(), 0)


class ReplayProgram(unittest.TestCase):
    def test_watch_plays_a_file_in_a_window_with_its_sounds(self):
        tool = os.path.join(os.path.dirname(os.path.abspath(harness.OPTIONS.game)),
                            "zerurada-replay")
        home = tempfile.mkdtemp(prefix="zerurada-e2e-home-")
        self.addCleanup(shutil.rmtree, home, True)
        env, raw = capture_sound_env(home)
        path = os.path.join(GOLDEN, "wire-w12-l1.zrp")
        game = Game(args=["watch", path], env=env, with_datafile=False, program=tool)
        self.addCleanup(game.close)
        game.find_window()
        game.wait_for_picture(lambda p: play_screen_shown(p, 12) and replay_mark(p),
                              what="the replay in its window")
        game.screenshot(kept_path("replay-program.png"))
        time.sleep(4)
        game.key("Escape")
        self.assertEqual(game.wait_exit(30), 0, game.output())
        self.assertGreater(loudness(raw), 1000, "the replay was silent")


if __name__ == "__main__":
    run_tests()
