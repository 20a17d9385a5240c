#include "platform/places.h"

#include <fcntl.h>
#include <unistd.h>

#ifdef __EMSCRIPTEN__
// A page brings the datafile and patch set in its own folder (cmake/web.cmake
// preloads them there); the current directory is the browser's storage.
std::string platform_game_file(const char* name) { return std::string("/game/") + name; }
#else
std::string platform_game_file(const char* name) { return name; }
#endif

bool platform_enter_player_directory(std::string&) { return true; }

std::string platform_program_directory() {
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return "";
    exe[n] = '\0';
    std::string dir = exe;
    dir.erase(dir.rfind('/'));
    return dir;
}

int platform_open_for_reading(const char* path) {
    return open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

void platform_show_fatal(const char*) {}
