"""The game on X servers that cannot share the window's picture with it: an
Xvfb started without MIT-SHM, and a game in an IPC namespace of its own
(`unshare --ipc`, as a container that shares only the X socket starts it),
whose segment the server cannot find or finds someone else's by its id. On
each: keys are handled as soon as they come, the start goes on without
sharing, frames send only what changed, and switching modes leaks nothing.
Then, where it is shared, a picture no one else can attach."""

import os
import shutil
import subprocess
import sys
import time
import unittest

import harness
from harness import (Game, SlowLink, VirtualScreen, assert_all_sent, held_up_key_latencies,
                     play_screen_shown, redefine_shown, run_tests, title_shown, wait_until)

FRAME_MS = 1000 / 70

# The two ways of being without shared memory: the server's and the game's.
NO_MIT_SHM = "an Xvfb without MIT-SHM"
OWN_IPC_NAMESPACE = "a game in an IPC namespace of its own"


def can_unshare():
    return shutil.which("unshare") and subprocess.run(
        ["unshare", "--ipc", "true"], capture_output=True).returncode == 0


def sandboxed_game(setup, args=("-q",), env=None, link=False, **kw):
    """The game, and the link it reaches its server through when `link`."""
    if setup == NO_MIT_SHM:
        screen, wrapper = VirtualScreen(args=("-extension", "MIT-SHM")), ()
    else:
        screen, wrapper = VirtualScreen(), ("unshare", "--ipc")
    env = dict(env or {})
    slow = None
    if link:
        slow = SlowLink(screen)
        env["DISPLAY"] = slow.display
    game = Game(args=list(args), env=env, screen=screen, wrapper=wrapper, **kw)
    return game, slow


def segments_of(pid):
    """The System V segments `pid` made: (id, mode) as /proc shows them."""
    with open("/proc/sysvipc/shm") as f:
        rows = [line.split() for line in f.readlines()[1:]]
    return [(int(r[1]), int(r[2], 8)) for r in rows if r[4] == str(pid)]


def mappings(pid):
    with open("/proc/%d/maps" % pid) as f:
        lines = f.readlines()
    return len(lines), sum(1 for line in lines if "/SYSV" in line)


def rss_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def written_bytes(pid):
    with open("/proc/%d/io" % pid) as f:
        for line in f:
            if line.startswith("wchar:"):
                return int(line.split()[1])
    return 0


def full_screen_window(game):
    return game.wait_for_full_screen()


def check_pictures_in_window_and_full_screen(test, game):
    """Every pixel drawn reaches the window and then the full screen, on the
    key redefinition (a few rows redrawn a key, then it waits). It ends with
    the keys bound again and the title in full screen."""
    game.find_window()
    game.wait_for_picture(title_shown, what="the title screen")
    game.key("r")
    game.wait_for_picture(redefine_shown, what="the key redefinition")
    game.key("Left")
    time.sleep(0.5)
    assert_all_sent(test, game, game.window)
    game.alt_enter()
    full = full_screen_window(game)
    game.key("Right")
    time.sleep(0.5)
    game.key("Up")
    time.sleep(0.5)
    assert_all_sent(test, game, full)
    game.window = full  # what the keys go to and the pictures come from now
    # Alt+Enter's Alt was taken for a key too: two more, and Space to leave.
    game.key("a", "s", "space")
    game.wait_for_picture(title_shown, what="the title screen again")


class WithoutSharedMemory(unittest.TestCase):
    def setups(self):
        yield NO_MIT_SHM
        if can_unshare():
            yield OWN_IPC_NAMESPACE
        else:
            print("no IPC namespaces here: only", NO_MIT_SHM)

    def test_the_start_goes_on_without_sharing_and_every_pixel_is_sent(self):
        for setup in self.setups():
            with self.subTest(setup):
                game, _ = sandboxed_game(setup, args=["-q", "-s"])
                self.addCleanup(game.close)
                check_pictures_in_window_and_full_screen(self, game)
                self.assertEqual(mappings(game.process.pid)[1], 0, "a shared segment mapped")
                game.key("Escape")
                self.assertEqual(game.wait_exit(), 0, game.output())

    def test_a_press_read_in_while_a_frame_is_written_waits_no_longer_than_the_frame(self):
        # The link holds the game's writes up while the press comes, so it
        # is read in by the thread writing the frame, not by the input
        # thread; it must be handled once the frame is out, within about a
        # frame, not at the input thread's next look at its own pace.
        for setup in self.setups():
            with self.subTest(setup):
                game, link = sandboxed_game(setup, env={"ZERURADA_SCALE": "3"}, link=True)
                self.addCleanup(link.close)
                self.addCleanup(game.close)
                game.find_window()
                game.wait_for_picture(title_shown, what="the title screen")
                late = [round(1000 * s) for s in held_up_key_latencies(game, link, 20)
                        if 1000 * s > 3 * FRAME_MS]
                self.assertLessEqual(len(late), 2, "presses later than 3 frames: %s ms" % late)

    def test_a_game_sends_what_changed_not_its_rows(self):
        # A thousand stars touch nearly every row of a game's frames: the
        # rows whole would be nearly the whole window every frame.
        for setup in self.setups():
            with self.subTest(setup):
                game, _ = sandboxed_game(setup, env={"ZERURADA_SCALE": "4"})
                self.addCleanup(game.close)
                game.find_window()
                game.wait_for_picture(title_shown, what="the title screen")
                game.key("space")
                game.wait_for_picture(lambda p: play_screen_shown(p, 12), what="the play screen")
                time.sleep(1)
                pid = game.process.pid
                before, start = written_bytes(pid), time.monotonic()
                time.sleep(3)
                rate = (written_bytes(pid) - before) / (time.monotonic() - start)
                w, h = game.window_size()
                self.assertLess(rate, 0.25 * w * h * 4 * 70,
                                "%.1f MB/s for a window of %.1f MB" % (rate / 1e6, w * h * 4 / 1e6))

    def test_twenty_switches_to_full_screen_and_back_leak_nothing(self):
        for setup in self.setups():
            with self.subTest(setup):
                game, _ = sandboxed_game(setup)
                self.addCleanup(game.close)
                check_switches_leak_nothing(self, game)


def check_switches_leak_nothing(test, game):
    game.find_window()
    game.wait_for_picture(title_shown, what="the title screen")
    pid = game.process.pid
    seen = []
    for i in range(20):
        want_full = i % 2 == 0
        switched = lambda: game.covers_the_screen() == want_full
        # Without a window manager the Enter's release can go to no window
        # when the full screen's closes: the game then takes the next
        # Enter for the same press still held, and a second try is needed.
        for _ in range(3):
            game.alt_enter()
            try:
                wait_until(switched, timeout=5, what="the switch")
                break
            except AssertionError:
                pass
        wait_until(switched, timeout=5, what="full screen" if want_full else "the window again")
        time.sleep(0.3)
        seen.append(mappings(pid) + (rss_kib(pid),))
    # After the first round trips everything is made that will be; the
    # window's figures after the second against those after the last.
    first, last = seen[3], seen[-1]
    test.assertLessEqual(last[1], 1, "shared segments mapped: %s" % seen)
    test.assertLessEqual(last[0], first[0] + 4, "mappings: %s" % seen)
    test.assertLess(last[2] - first[2], 4096, "resident KiB: %s" % seen)
    game.key("Escape")
    test.assertEqual(game.wait_exit(), 0, game.output())


class SomeoneElsesSegment(unittest.TestCase):
    def test_a_server_that_finds_another_segment_by_the_games_id_is_not_shown_it(self):
        # The server in an IPC namespace of its own, where segment 0 is a
        # stranger's picture; the game in another one, where its own
        # picture's segment is 0 as well.
        if not can_unshare():
            self.skipTest("no IPC namespaces here")
        screen = VirtualScreen(prefix=("unshare", "--ipc"))
        stranger = subprocess.Popen(
            ["nsenter", "--ipc=/proc/%d/ns/ipc" % screen.process.pid, sys.executable, "-c",
             "import ctypes, sys, time\n"
             "libc = ctypes.CDLL(None, use_errno=True)\n"
             "libc.shmat.restype = ctypes.c_void_p\n"
             "i = libc.shmget(0, 16 << 20, 0o1777)\n"
             "p = libc.shmat(i, None, 0)\n"
             "ctypes.memset(p, 0x77, 16 << 20)\n"
             "print(i, flush=True)\n"
             "time.sleep(600)\n"], stdout=subprocess.PIPE, text=True)
        self.addCleanup(stranger.kill)
        self.assertEqual(stranger.stdout.readline().strip(), "0")
        game = Game(args=["-q", "-s"], screen=screen, wrapper=("unshare", "--ipc"))
        self.addCleanup(game.close)
        check_pictures_in_window_and_full_screen(self, game)
        grey = bytes([0x77, 0x77, 0x77])
        shown = game.raw_picture(game.window)
        self.assertLess(shown.count(grey * 64), 10, "the stranger's picture is on the screen")


def five_six_five(raw):
    """The pixels as a 16-bit server holds them: red and blue to five bits,
    green to six (a screenshot widens them again, each its own way)."""
    return bytes(v >> (2 if i % 3 == 1 else 3) for i, v in enumerate(raw))


class OtherDepths(unittest.TestCase):
    def test_16_and_8_bit_servers_show_the_same_colours_in_their_own_pixels(self):
        # The key redefinition waits for a key once drawn: the same picture
        # on a 24-bit, a 16-bit and an 8-bit server, every pixel the same
        # colour as far as five and six bits tell on 16, exactly on 8 (the
        # palette is the window's colour map).
        shown = {}
        for depth in (24, 16, 8):
            game = Game(args=["-q", "-s"], env={"ZERURADA_SCALE": "1"},
                        screen_size="1280x1024x%d" % depth)
            self.addCleanup(game.close)
            game.find_window()
            game.wait_for_picture(title_shown, what="the title screen")
            game.key("r")
            game.wait_for_picture(redefine_shown, what="the key redefinition")
            time.sleep(0.5)
            shown[depth] = game.raw_picture()
            game.close()
        for depth in (16, 8):
            self.assertEqual(len(shown[depth]), 320 * 200 * 3, depth)
        differ = sum(1 for a, b in zip(five_six_five(shown[16]), five_six_five(shown[24]))
                     if a != b)
        self.assertEqual(differ, 0, "components of another colour on the 16-bit server")
        differ = sum(1 for a, b in zip(shown[8], shown[24]) if a != b)
        self.assertEqual(differ, 0, "components of another colour on the 8-bit server")


class SharedPicture(unittest.TestCase):
    def test_the_picture_is_the_players_alone_and_goes_with_the_game(self):
        # On a server with MIT-SHM the window's picture is a segment SDL
        # asks to be open to all: it is the player's alone, in a window and
        # in full screen, marked to go with its last user, and every pixel
        # still reaches the screen.
        game = Game(args=["-q", "-s"])
        self.addCleanup(game.close)
        check_pictures_in_window_and_full_screen(self, game)
        segments = segments_of(game.process.pid)
        self.assertTrue(segments, "no shared picture on a server with MIT-SHM")
        for shmid, mode_bits in segments:
            self.assertEqual(mode_bits & 0o077, 0, oct(mode_bits))
            self.assertTrue(mode_bits & 0o1000, "not marked to go with its last user")
            if os.getuid() == 0:
                self.assertEqual(attach_as_nobody(shmid), "refused")
        game.key("Escape")
        self.assertEqual(game.wait_exit(), 0, game.output())


def attach_as_nobody(shmid):
    """What another local user gets when attaching segment `shmid`."""
    code = ("import ctypes, os\n"
            "os.setgid(65534); os.setuid(65534)\n"
            "libc = ctypes.CDLL(None, use_errno=True)\n"
            "libc.shmat.restype = ctypes.c_void_p\n"
            "p = libc.shmat(%d, None, 0)\n"
            "print('refused' if p in (None, 2**64 - 1) else 'attached')\n" % shmid)
    return subprocess.run([sys.executable, "-c", code], capture_output=True,
                          text=True).stdout.strip()


if __name__ == "__main__":
    run_tests()
