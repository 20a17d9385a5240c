// ZERURADA in a web page. The page (web/page.js) has mounted the browser's
// storage as the current directory, where the high scores and replays live
// as on the desktop; the datafile and patch set come with the page, in its
// own folder (platform/places_posix.cpp names them there). A replay the
// player opened from disk waits in WEB_OPENED_REPLAY: it is watched first,
// then the game starts as usual. When the game ends (Esc on the title, or
// the page asking it to leave) the page starts it again.
#include "front/title.h"
#include "game/replay.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "present/text.h"
#include "shell/cycle.h"
#include "shell/random.h"
#include "shell/replay_play.h"
#include "shell/resources.h"
#include "shell/settings.h"

#include <emscripten.h>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

constexpr const char* WEB_OPENED_REPLAY = "opened.zrp";

// Every page load must deal other pieces: the process id the desktop
// seeds with is the same number in every page.
unsigned fresh_seed() {
    unsigned seed = 0;
    if (getentropy(&seed, sizeof seed) != 0) seed = unsigned(emscripten_get_now());
    return seed;
}

// The opened replay, once: it is removed before it is read, so a replay
// that cannot be played is never tried again at the next start.
void watch_opened_replay() {
    if (access(WEB_OPENED_REPLAY, F_OK) != 0) return;
    Replay replay;
    std::string why;
    const bool read = read_replay_file(WEB_OPENED_REPLAY, replay, why);
    unlink(WEB_OPENED_REPLAY);
    if (read) {
        const std::string differences = replay_differences(replay, check_replay(replay));
        if (differences.empty()) {
            watch_replay(replay);
            return;
        }
        why = replay_summary(replay, differences);
    }
    const std::string line = "the replay cannot be watched: " + why;
    std::fprintf(stderr, "%s\n", line.c_str());
    EM_ASM({ Module.zeruSay(UTF8ToString($0)); }, line.c_str());
}

} // namespace

int main(int argc, char** argv) {
    game_srand(fresh_seed());
    switch (scan_options(argc, argv, settings)) {
    case SCAN_VERSION: std::printf("version : %s\n", VERSION); return 0;
    case SCAN_USAGE: fatal_error(USAGE);
    case SCAN_RUN: break;
    }
    start_up();
    watch_opened_replay();
    run_main_cycle();
    platform_shutdown();
    return 0;
}

// The page is going (its tab closed, a reload, another address), and no
// frame of the game's will come: the row being typed is saved now, as a
// signal saves it on the desktop, without waiting for the storage (the
// page stores the files itself). The page then ends the game as its close
// button would, should the page come back.
extern "C" EMSCRIPTEN_KEEPALIVE void web_page_goes() {
    file_skip_flushes(true);
    save_entry_on_the_way_out();
    file_skip_flushes(false);
}

// The page's list of replays to download names each by what it holds: the
// mode, the row's initials when it is a row's, the score and start level.
extern "C" EMSCRIPTEN_KEEPALIVE const char* web_describe_replay(const char* path) {
    static std::string line;
    Replay replay;
    if (!read_replay_file(path, replay, line)) return line.c_str();
    const int mode = replay.setup.mode;
    char text[96];
    std::snprintf(text, sizeof text, "%s  %.3s  %d  (start level %d)",
                  mode >= 0 && mode < 3 ? mode_names[mode] : "?", replay.initials.data(),
                  replay.end.score, replay.setup.start_level);
    line = text;
    return line.c_str();
}
