// zerurada-replay: the game's replays, one file at a time.
//
//   zerurada-replay watch FILE      plays it in a window, as it was played
//   zerurada-replay watch --no-stars FILE   the same without the starfield
//   zerurada-replay verify FILE...  plays each unseen at full speed; one
//                                   line a file; status 0 only if all are ok
#include "game/replay.h"
#include "platform/places.h"
#include "platform/platform.h"
#include "present/frame.h"
#include "present/icon.h"
#include "shell/cycle.h"
#include "shell/replay_play.h"
#include "shell/resources.h"
#include "shell/settings.h"

#include <allegro.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

constexpr const char* TOOL_USAGE =
    "usage : zerurada-replay watch [--no-stars] FILE | verify FILE...";
constexpr int STATUS_DIFFERS = 1;
constexpr int STATUS_USAGE = 2;

// The game's own files: beside this program in a build, or where the
// install puts them relative to it.
std::string data_file(const char* name) {
    const std::string dir = platform_program_directory();
    if (!dir.empty()) {
        for (const std::string& place : {dir, dir + "/" + ZERU_BIN_TO_SHARE}) {
            const std::string path = place + "/" + name;
            // Opened as the start will open it: by its UTF-8 name, whatever
            // the folder is called.
            const int fd = platform_open_for_reading(path.c_str());
            if (fd >= 0) {
                close(fd);
                return path;
            }
        }
    }
    return name; // the current directory, where the game itself runs
}

int verify(int count, char** files) {
    if (platform_init_offscreen() != 0) fatal_error(platform_error());
    create_screen_bitmaps();
    int status = 0;
    for (int i = 0; i < count; ++i) {
        Replay replay;
        std::string why;
        if (!read_replay_file(files[i], replay, why)) {
            std::printf("%s: %s\n", files[i], why.c_str());
            status = STATUS_DIFFERS;
            continue;
        }
        const std::string differences = replay_differences(replay, check_replay(replay));
        std::printf("%s: %s\n", files[i], replay_summary(replay, differences).c_str());
        if (!differences.empty()) status = STATUS_DIFFERS;
    }
    return status;
}

// The window's close button and the signals end the watching at once.
[[noreturn]] void leave(QuitReason why) {
    if (why == QUIT_DISPLAY_LOST) {
        std::fprintf(stderr, "%s\n", platform_error());
        std::fflush(stderr);
        std::_Exit(STATUS_DIFFERS);
    }
    platform_shutdown();
    std::exit(0);
}

int watch(const char* file, bool stars) {
    Replay replay;
    std::string why;
    if (!read_replay_file(file, replay, why)) {
        std::fprintf(stderr, "%s: %s\n", file, why.c_str());
        return STATUS_DIFFERS;
    }
    platform_set_quit_handler(leave);
    if (platform_init() != 0) fatal_error(platform_error());
    create_screen_bitmaps();
    // One that no longer leads to its end is not shown at all.
    const std::string differences = replay_differences(replay, check_replay(replay, true));
    if (!differences.empty()) {
        platform_shutdown();
        std::fprintf(stderr, "%s: %s\n", file, replay_summary(replay, differences).c_str());
        return STATUS_DIFFERS;
    }
    load_resources(data_file(DATAFILE_NAME).c_str());
    const std::vector<unsigned> icon = game_icon(game_datafile);
    platform_set_icon(icon.data(), GAME_ICON_SIZE, GAME_ICON_SIZE);
    start_sound(data_file(PATCH_SET_NAME).c_str());
    if (platform_open_display() != 0) fatal_error(platform_error());
    clear_bitmap(back_buffer);
    platform_set_palette(game_palette);
    // The player's choice, as F4 on the title makes it.
    settings.motion_sickness = stars ? 1 : 0;
    watch_replay(replay);
    platform_shutdown();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "watch") == 0) return watch(argv[2], true);
    if (argc == 4 && std::strcmp(argv[1], "watch") == 0 && std::strcmp(argv[2], "--no-stars") == 0)
        return watch(argv[3], false);
    if (argc >= 3 && std::strcmp(argv[1], "verify") == 0) return verify(argc - 2, argv + 2);
    std::fprintf(stderr, "%s\n", TOOL_USAGE);
    return STATUS_USAGE;
}
