// Any bytes as "zerurada.dat": the start-up's check either stops the game
// with its one line or passes a datafile the game can draw and play with.
#include "fuzz/trial.h"

namespace {
const char* trial_path = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    trial_start(nullptr);
    trial_path = trial_file(".dat");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try_datafile(data, size, trial_path);
    return 0;
}
