// Any bytes as "patches.dat": the start-up's check answers, without crashing,
// hanging or taking more memory than the file's own size, whether the
// software synth may read it; what it lets through, the library's own synth
// then loads and sounds, and must come through unharmed.
#include "fuzz/trial.h"

#include <cstdlib>

namespace {
const char* trial_path = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    trial_start(nullptr);
    trial_path = trial_file("-patches.dat");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The synth's crash happened in a child: the input is what breaks.
    if (try_patch_set(data, size, trial_path) == SYNTH_FAILED) std::abort();
    return 0;
}
