/*
 * Lists the golden replay files and tells what one replay's game holds. content_of() plays the
 * replay back with a frame callback that counts each score message by its text, then reads the
 * pauses, F9s and ending from the replay itself; describe() puts the counts into one line.
 */
#include "tests/golden/golden.h"

#include "platform/headless.h"
#include "present/messages.h"
#include "shell/replay_play.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>

std::vector<std::string> golden_replays() {
    std::vector<std::string> out;
    DIR* d = opendir(ZERU_GOLDEN_DIR);
    if (!d) return out;
    while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        // The length is tested before the last four characters are compared, so size() - 4 cannot
        // wrap round, and a bare suffix is left out.
        if (name.size() > 4 && name.compare(name.size() - 4, 4, REPLAY_SUFFIX) == 0)
            out.push_back(std::string(ZERU_GOLDEN_DIR) + "/" + name);
    }
    closedir(d);
    // readdir() promises no order.
    std::sort(out.begin(), out.end());
    return out;
}

ReplayContent content_of(const Replay& replay) {
    ReplayContent c;
    // Every find pushes its message and then shows frames of its burn: the
    // first of them shows the message new, one fade step begun.
    headless_on_frame([&c](int frame) {
        if (frame == 0) return;
        const ScoreMessage& m = score_messages[0];
        if (m.colour != 254 || m.countdown != fade_period() - 1) return;
        if (std::strcmp(m.text, "CIRCUIT") == 0)
            ++c.circuits;
        else if (std::strcmp(m.text, "LOOP") == 0)
            ++c.loops;
        else if (std::strcmp(m.text, "SPECIAL") == 0)
            ++c.specials;
        else
            ++c.lines;
    });
    check_replay_drawn(replay);
    // The callback writes to the local `c`, so it comes off before the return.
    headless_on_frame(nullptr);
    c.pauses = replay_commands(replay, COMMAND_PAUSE);
    c.next_levels = replay_commands(replay, COMMAND_NEXT_LEVEL);
    c.overflow = !replay_given_up(replay);
    return c;
}

std::string describe(const ReplayContent& c) {
    return std::to_string(c.circuits) + " circuits, " + std::to_string(c.loops) + " loops, " +
           std::to_string(c.specials) + " specials, " + std::to_string(c.lines) + " line clears, " +
           std::to_string(c.pauses) + " pauses, " + std::to_string(c.next_levels) + " F9s, " +
           (c.overflow ? "overflow" : "given up");
}
