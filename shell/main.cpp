// ZERURADA: falling circuit boards.
#include "shell/random.h"
#include "shell/cycle.h"
#include "shell/settings.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv) {
    // Standard error may be a pipe whose reader is gone (`zerurada 2>&1 |
    // head`): a line written there must fail with EPIPE, not end the game.
    // (Windows has no such signal: the write fails.)
#ifdef SIGPIPE
    std::signal(SIGPIPE, SIG_IGN);
#endif
    game_srand(unsigned(getpid()));
    switch (scan_options(argc, argv, settings)) {
    case SCAN_VERSION: std::printf("version : %s\n", VERSION); return 0;
    case SCAN_USAGE: fatal_error(USAGE);
    case SCAN_RUN: break;
    }
    start_up();
    run_main_cycle();
    return 0;
}
