#!/usr/bin/env python3
"""The sound as a player's card plays it. At real time: the game's output
taken by a sound card of the tests' own at the pace of a real one
(tests/e2e/pacer.py), at the rate the game opened the device at; a game
that falls behind the card gives it fewer bytes than it takes, and a player
hears the music stutter; one that gives it silence, a dropout. Through
tests/support/fake_card.c, a card for ALSA that plays by the clock, with a
buffer that empties as it plays and runs dry when the game is late:
tests/support/sample_starts.c, preloaded, says where each sample starts in
the sound and when the game played it, and the card's log says when that
part of the sound was heard. And through ALSA's file plugin, which shows no
queue at all."""

import fcntl
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import (LEVEL_DIGITS, Game, capture_sound_env, card_log,  # noqa: E402
                     card_sound_env, everyone_qualifies, heard_at, lit, loudness, new_row_saved,
                     paced_sound_env, play_screen_shown, run_tests, sample_starts, title_shown,
                     to_initials, to_initials_with_an_a, wait_until)

# Measured over several seconds once each screen is under way, so that a
# busy machine's slow start weighs nothing; the rate itself within 1%.
SETTLE = 2.0
WINDOW = 6.0
RATE_TOLERANCE = 0.01
# Once a tune has begun it is never silent (its strings hold through every
# rest and the loop): a run of silence this long is a dropout.
SILENCE = 0.01


class SoundAtRealTime(unittest.TestCase):
    def check(self, sound, what, window):
        due = sound.bytes_per_second_due()
        rate = sound.bytes_per_second(*window)
        self.assertLess(abs(rate - due) / due, RATE_TOLERANCE,
                        "%s: %.0f bytes a second where %d are due" % (what, rate, due))
        silence = sound.longest_silence(*window)
        self.assertLess(silence, SILENCE,
                        "%s: %.0f ms of silence inside the tune" % (what, 1000 * silence))
        # Where other programs play, whichever driver mixes (ours mixes at a
        # quarter and the limiter brings it back), and never over -1 dBFS.
        rms, peak = sound.levels(*window)
        self.assertTrue(-22.0 <= rms <= -16.0, "%s: RMS %.1f dBFS" % (what, rms))
        self.assertLessEqual(peak, -1.0, "%s: a peak of %.2f dBFS" % (what, peak))

    def test_the_title_and_a_game_keep_time_with_the_card(self):
        with tempfile.TemporaryDirectory() as home:
            env, sound = paced_sound_env(home)
            game = Game(env=env)
            windows = []
            try:
                game.find_window()
                game.wait_for_picture(title_shown, what="the title screen")
                time.sleep(SETTLE)
                start = time.monotonic()
                time.sleep(WINDOW)
                windows.append(("the title", (start, time.monotonic())))

                game.key("space")
                game.wait_for_picture(lambda p: play_screen_shown(p, 12), what="the play screen")
                time.sleep(SETTLE)
                # Moving and turning all along: the sound plays on while the
                # game draws, and the keys go through the same thread.
                rng = random.Random(24)
                start = time.monotonic()
                while time.monotonic() - start < WINDOW:
                    game.key(rng.choice(["Left", "Right", "Up", "Down"]), delay=0.05)
                windows.append(("a game", (start, time.monotonic())))
            finally:
                game.close()  # its end closes the card's pipe
            sound.finished()
            for what, window in windows:
                with self.subTest(screen=what):
                    self.check(sound, what, window)




# A frame is 14.3 ms. The game mixes at the end of the frame that started the
# sample, behind the 256 or 512 frames still waiting in the queue (5.8 or
# 11.6 ms); SDL's device thread holds the next 5.8 ms buffer while it waits
# for the card, which holds two more as a card's interrupt leaves it (5.8 to
# 11.6 ms): 17 to 29 ms. The library's own driver mixed 23 ms ahead and kept
# five more buffers in the card (107 to 138 ms).
HEARD_WITHIN = 0.030
# The tick's first frame over SILENT_WITHIN at the game's volume.
TICK_FRAMES, TICK_ONSET = 1985, 1
SILENT_WITHIN = 256


def first_sound(raw):
    """The first frame of the card's capture (16-bit unsigned stereo) where a
    channel is more than SILENT_WITHIN from silence."""
    import array
    with open(raw, "rb") as f:
        data = array.array("H", f.read())
    for i, v in enumerate(data):
        if abs(v - 32768) > SILENT_WITHIN:
            return i // 2
    return None


def tail_loudness(raw, seconds):
    """loudness() of the capture's last `seconds`."""
    import array
    with open(raw, "rb") as f:
        f.seek(max(0, os.path.getsize(raw) - int(seconds * 44100) * 4))
        data = array.array("H", f.read())
    return max((abs(v - 32768) for v in data), default=0)


class CardGame:
    """The game playing through the card, its sample starts logged."""

    def __init__(self, home, **kwargs):
        env, self.raw = card_sound_env(home, harness.OPTIONS.card)
        self.starts = os.path.join(home, "starts")
        env.update({"LD_PRELOAD": harness.OPTIONS.sample_starts, "SAMPLE_STARTS": self.starts})
        self.game = Game(env=env, **kwargs)


class Sound(unittest.TestCase):
    def test_effects_are_heard_within_30_ms_of_the_frame_that_plays_them(self):
        # The card's timeline says when each frame it was given was heard,
        # and the sample log where each sample starts in what was mixed; the
        # device's thread gives the card silence of its own before the first
        # mix. Without music (-m) the card hears nothing but silence up to
        # the first tick: where its first loud frame lies ties the two.
        with tempfile.TemporaryDirectory() as home:
            played = CardGame(home, args=["-m"])
            game = played.game
            try:
                game.find_window()
                game.wait_for_picture(title_shown, what="the title screen")
                game.key("space")
                game.wait_for_picture(lambda p: play_screen_shown(p, 12), what="the play screen")
                game.key_down("space")  # a tick a row, a lock a piece
                time.sleep(3)
                game.key_up("space")
                game.key("Escape")  # the game-over sample
                game.wait_for_picture(title_shown, what="the title after the game")
                game.key("F5")  # the title's tune
                time.sleep(2)
                game.key("Escape")
                self.assertEqual(game.wait_exit(), 0, game.output())
            finally:
                game.close()
            start, underruns, silences = card_log(played.raw)
            starts = sample_starts(played.starts)
            self.assertGreater(len(starts), 10)
            first, length, _ = starts[0]
            self.assertEqual(length, TICK_FRAMES, "the first sample is no tick")
            heard = first_sound(played.raw)
            self.assertIsNotNone(heard, "the card heard nothing")
            written = heard - sum(n for after, n in silences if after <= heard)
            lead = written - TICK_ONSET - first  # the device's own silence first
            self.assertGreaterEqual(lead, 0)
            late = [(frame, round(1000 * (heard_at(frame + lead, start, silences) - called)))
                    for frame, _, called in starts]
            self.assertTrue(all(0 <= ms <= 1000 * HEARD_WITHIN for _, ms in late), late)
            # The tunes' player moves on with the sound mixed: the title's
            # tune was heard through the card.
            self.assertGreater(tail_loudness(played.raw, 1.5), 1000)

    def test_the_card_keeps_playing_while_the_game_waits(self):
        # The game's thread tops the card up at every frame. While it waits
        # (here for the scores file, which another game holds locked) the
        # sound output's own thread must: SDL's thread keeps two 5.8 ms
        # periods in the card.
        workdir = tempfile.mkdtemp(prefix="zerurada-e2e-")
        self.addCleanup(shutil.rmtree, workdir, True)
        with tempfile.TemporaryDirectory() as home:
            # -s: no starfield, which the initials entry's look leaves out.
            played = CardGame(home, args=["-s"], workdir=workdir,
                              files={"osscores": everyone_qualifies()})
            game = played.game
            try:
                game.find_window()
                game.wait_for_picture(title_shown, what="the title screen")
                to_initials(game)
                with open(os.path.join(workdir, "osscores"), "rb") as held:
                    fcntl.flock(held, fcntl.LOCK_EX)
                    waits = time.monotonic()
                    game.key("Left", "space")  # ">": the entry ends and the save waits
                    time.sleep(2)
                game.wait_for_picture(title_shown, what="the title after the save")
                time.sleep(0.5)
                waited = time.monotonic()
                game.key("Escape")
                self.assertEqual(game.wait_exit(), 0, game.output())
            finally:
                game.close()
            with open(played.raw + ".log") as f:
                log = f.read()
            dry = [int(l.split()[1]) / 1e9 for l in log.splitlines() if l.startswith("underrun")]
            self.assertEqual([round(t - waits, 3) for t in dry if waits <= t <= waited], [],
                             "underruns, in s after the save began to wait:\n" + log)

    def test_a_device_that_shows_no_queue_is_fed_at_the_cards_rate(self):
        # ALSA's file plugin over its null device takes whatever comes at
        # once and shows nothing waiting: the game paces it by the clock
        # (the library's own driver wrote 2.3 times faster than it plays).
        with tempfile.TemporaryDirectory() as home:
            env, raw = capture_sound_env(home)
            began = time.monotonic()
            game = Game(env=env)
            try:
                game.find_window()
                game.wait_for_picture(title_shown, what="the title screen")
                time.sleep(4)
                game.key("Escape")
                self.assertEqual(game.wait_exit(), 0, game.output())
            finally:
                game.close()
            ran = time.monotonic() - began
            # Frames in the file, against the whole run's time at 44.1 kHz,
            # with the 6,144 frames fed ahead and a chunk.
            frames = os.path.getsize(raw) // 4
            self.assertLess(frames, ran * 44100 + 6144 + 512)
            self.assertGreater(frames, 3 * 44100)  # the 4 s on the title, give or take



class DeviceThatGoesAway(unittest.TestCase):
    def test_a_device_pulled_out_is_said_once_and_opened_again_when_it_is_back(self):
        # The tests' card, pulled out (its writes fail with ENODEV and it
        # cannot be opened) while the title's tune plays, and put back.
        with tempfile.TemporaryDirectory() as home:
            env, raw = card_sound_env(home, harness.OPTIONS.card)
            game = Game(env=env)
            try:
                game.find_window()
                game.wait_for_picture(title_shown, what="the title screen")
                time.sleep(1.5)
                open(raw + ".gone", "w").close()
                time.sleep(3)  # several tries at opening it again
                before = os.path.getsize(raw)
                os.remove(raw + ".gone")
                wait_until(lambda: "the sound device is back" in game.output(), timeout=10,
                           what="the device opened again")
                time.sleep(1.5)
                game.key("Escape")
                self.assertEqual(game.wait_exit(), 0, game.output())
                lines = game.output().splitlines()
            finally:
                game.close()
            self.assertEqual([l for l in lines if "went away" in l],
                             ["the sound device went away; the game plays on silent until it is "
                              "back"], lines)
            with open(raw + ".log") as f:
                self.assertEqual(sum(1 for l in f if l.startswith("start")), 2)
            # The tune again through the card put back.
            self.assertGreater(tail_loudness(raw, 1.0), 1000)
            self.assertGreater(os.path.getsize(raw) - before, 44100 * 4)


def frames_a_second(game, seconds=2.0):
    """How many times a second new pixels reach the game's window (X DAMAGE):
    on the title every frame changes the picture."""
    from Xlib.ext import damage
    d = harness.xlib_display(game.screen.display)
    try:
        window = d.create_resource_object("window", int(game.window, 0))
        children = window.query_tree().children
        if children:  # the window manager's window around the one drawn in
            window = children[0]
        d.damage_query_version()
        did = window.damage_create(damage.DamageReportNonEmpty)
        d.sync()
        count, start = 0, time.monotonic()
        while time.monotonic() - start < seconds:
            while d.pending_events():
                if type(d.next_event()).__name__ == "DamageNotify":
                    count += 1
                    d.damage_subtract(did, 0, 0)
                    d.flush()
            time.sleep(0.0005)
        return count / seconds
    finally:
        d.close()


def fifo_sound_env(directory):
    """Environment that sends the game's sound through ALSA's file plugin
    into a FIFO: the plugin's writes wait in write() while nobody reads it,
    and its opening waits while nobody has it open for reading."""
    fifo = os.path.join(directory, "sound.fifo")
    os.mkfifo(fifo)
    with open(os.path.join(directory, ".asoundrc"), "w") as f:
        f.write('pcm.!default { type file; slave { pcm "null" }; file "%s"; format "raw" }\n'
                % fifo)
    return {"HOME": directory}, fifo


# Every way out, and how to take it: the entry typed so far is saved.
WAYS_OUT = [
    ("the close button", lambda game: game.press_close_button()),
    ("SIGTERM", lambda game: game.process.send_signal(signal.SIGTERM)),
    ("SIGINT", lambda game: game.process.send_signal(signal.SIGINT)),
    ("SIGHUP", lambda game: game.process.send_signal(signal.SIGHUP)),
    ("SIGQUIT", lambda game: game.process.send_signal(signal.SIGQUIT)),
]
OUT_WITHIN = 1.0


class BlockingDevice(unittest.TestCase):
    """A device that blocks: the game plays on at its pace, takes keys, and
    every way out ends it within a second, saving the entry."""

    def blocked_game(self, home, reader_stops, **kwargs):
        env, fifo = fifo_sound_env(home)
        reader = None
        if reader_stops:
            reader = subprocess.Popen(["cat", fifo], stdout=subprocess.DEVNULL)
            self.addCleanup(reader.wait)
            self.addCleanup(reader.kill)
            self.addCleanup(reader.send_signal, signal.SIGCONT)
        game = Game(env=env, **kwargs)
        try:
            game.find_window()
            game.wait_for_picture(title_shown, what="the title screen")
            if reader:
                time.sleep(1)  # the sound flows
                reader.send_signal(signal.SIGSTOP)
                time.sleep(1)  # the pipe fills, and the device's write waits
        except BaseException:
            game.close()
            raise
        return game

    def check_blocked(self, reader_stops):
        for way, take in [("Esc", None)] + WAYS_OUT:
            with self.subTest(way=way), tempfile.TemporaryDirectory() as home:
                # -s: no starfield, which the initials entry's look leaves out.
                game = self.blocked_game(home, reader_stops, args=["-s"],
                                         files={"osscores": everyone_qualifies()})
                try:
                    if take is None:
                        rate = frames_a_second(game)
                        self.assertGreater(rate, 65, "%.1f frames a second" % rate)
                        before = lit(game.picture(), *LEVEL_DIGITS)
                        game.key("F2")
                        wait_until(lambda: lit(game.picture(), *LEVEL_DIGITS) != before,
                                   timeout=5, what="F2 changing the start level")
                        began = time.monotonic()
                        game.key("Escape", delay=0)
                    else:
                        to_initials_with_an_a(game)
                        began = time.monotonic()
                        take(game)
                    status = game.wait_exit(10)
                    took = time.monotonic() - began
                    self.assertEqual(status, 0, game.output())
                    self.assertLess(took, OUT_WITHIN, "%.2f s to end" % took)
                    if take is not None:
                        self.assertTrue(new_row_saved(game.workdir, "A"))
                finally:
                    game.close()

    def test_a_device_whose_reader_stops_never_stops_the_game(self):
        self.check_blocked(reader_stops=True)

    def test_a_device_that_cannot_even_be_opened_never_stops_the_game(self):
        self.check_blocked(reader_stops=False)


if __name__ == "__main__":
    run_tests()
