// Any bytes as a replay file: refused with one line, or taken, encoded again
// to the same bytes and played back to its end without harm.
#include "fuzz/trial.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    trial_start(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    bool same = true;
    const char* line = try_replay(data, size, same);
    if (line && (!*line || std::strchr(line, '\n'))) std::abort(); // one line, never none
    if (!same) std::abort();                                       // taken, but not kept whole
    return 0;
}
