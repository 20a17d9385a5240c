// ZERURADA: falling circuit boards.
#include "shell/random.h"
#include "shell/cycle.h"
#include "shell/settings.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv) {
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
