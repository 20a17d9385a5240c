// Any bytes as "zerurada.dat": the start-up's check either stops the game
// with its one line or passes a datafile the game can draw and play with.
#include "fuzz/trial.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {
std::string trial_path;
void remove_trial_file() { unlink(trial_path.c_str()); }
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    trial_start(nullptr);
    // Its own name, so runs side by side do not share the file.
    trial_path = "/tmp/zerurada-fuzz-" + std::to_string(getpid()) + ".dat";
    std::atexit(remove_trial_file);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try_datafile(data, size, trial_path.c_str());
    return 0;
}
