// Any bytes as "osscores": loaded, shown on the title and in the initials
// entry, saved and loaded again to the same table.
#include "fuzz/trial.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {
std::string directory;
std::string home;
void remove_directory() {
    const std::string command = "rm -rf '" + directory + "'";
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "cannot remove %s\n", directory.c_str());
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    trial_start(ZERU_DATAFILE);
    char name[] = "/tmp/zerurada-fuzz-scores-XXXXXX";
    char cwd[4096];
    if (!mkdtemp(name) || !getcwd(cwd, sizeof cwd)) std::abort();
    directory = name;
    home = cwd;
    std::atexit(remove_directory);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The score file lives in the current directory: our own, for the trial
    // only, so the fuzzer's relative corpus paths still hold.
    if (chdir(directory.c_str()) != 0) std::abort();
    const bool same = try_score_file(data, size);
    if (chdir(home.c_str()) != 0) std::abort();
    if (!same) std::abort(); // the table did not survive its own save
    return 0;
}
