"""The installed game started as a player starts it: the launcher found on a
Debian user's PATH, run in the player's data directory under HOME, up to the
title screen with its music, then left with Esc.

Usage: package_launch.py HOME (package_check.sh runs it once the package is
installed)."""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "e2e"))
import harness  # noqa: E402

# What /etc/profile gives a Debian user (root's PATH has no games in it).
USER_PATH = "/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games"
SHARE = "/usr/share/zerurada"


def main():
    home = sys.argv[1]
    env, raw = harness.capture_sound_env(home)
    env.update({"PATH": USER_PATH, "XDG_DATA_HOME": ""})
    # Popen looks the bare name up in the PATH of the environment it is given.
    game = harness.Game(env=env, workdir=home, with_datafile=False, program="zerurada")
    try:
        game.find_window()
        game.wait_for_picture(harness.title_shown, what="the title screen")
        time.sleep(3)
        game.key("Escape")
        status = game.wait_exit()
    finally:
        game.close()
    if status != 0:
        sys.exit("the installed game ended with status %d:\n%s" % (status, game.output()))
    data_dir = os.path.join(home, ".local/share/zerurada")
    for name in ("zerurada.dat", "patches.dat"):
        link = os.path.join(data_dir, name)
        if os.path.realpath(link) != os.path.join(SHARE, name):
            sys.exit("%s does not lead to the installed %s" % (link, name))
    # The title's music needs the installed patch set, reached through its link.
    if harness.loudness(raw) <= 1000:
        sys.exit("no music was heard on the title screen")
    print("the installed launcher showed the title screen with its music")


if __name__ == "__main__":
    main()
