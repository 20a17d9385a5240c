// Any bytes as "patches.dat": the start-up's check answers, without crashing,
// hanging or taking more memory than the file's own size, whether the
// software synth may read it.
#include "fuzz/trial.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {
std::string trial_path;
void remove_trial_file() { unlink(trial_path.c_str()); }
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    trial_start(nullptr);
    trial_path = "/tmp/zerurada-fuzz-" + std::to_string(getpid()) + "-patches.dat";
    std::atexit(remove_trial_file);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try_patch_set(data, size, trial_path.c_str());
    return 0;
}
