// The filter on shared memory, in a child process of its own each time: it
// stays with the process that set it.
#include "platform/own_segments.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// What shmget answered in a child with the filter set: 0 made (and removed
// again), else its errno; 100 when the filter could not be set.
int made_in_a_filtered_child(int mode) {
    const pid_t child = fork();
    if (child == 0) {
        if (!refuse_open_segments()) _exit(100);
        const int id = shmget(IPC_PRIVATE, 4096, IPC_CREAT | mode);
        if (id < 0) _exit(errno);
        shmctl(id, IPC_RMID, nullptr);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(OwnSegments, OnlySegmentsOthersCannotAttachAreMade) {
    // Without the filter this machine makes segments at all.
    const int id = shmget(IPC_PRIVATE, 4096, IPC_CREAT | 0777);
    if (id < 0) GTEST_SKIP() << "no System V shared memory here";
    shmctl(id, IPC_RMID, nullptr);
    const struct {
        int mode;
        int answer;
    } cases[] = {
        {0777, EACCES}, // what SDL's window picture asks for
        {0640, EACCES}, {0604, EACCES},
        {0660, EACCES}, {0600, 0}, // the owner's alone, as ALSA's dmix makes its own
        {0400, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(made_in_a_filtered_child(c.mode), c.answer) << std::oct << c.mode;
}

} // namespace
