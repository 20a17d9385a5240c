// The filters on shared memory, each tried in a child process of its own:
// a filter stays with the process that set it.
#include "platform/own_segments.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

enum Filters { PRIVATE, PRIVATE_THEN_REFUSED };
constexpr int NO_FILTER = 1 << 20;

// What shmget gave in a child with the filters set: the permission bits
// of the segment made (and removed again), or minus its errno.
int made_in_a_child(Filters filters, int mode) {
    int answer[2];
    if (pipe(answer) != 0) return NO_FILTER;
    const pid_t child = fork();
    if (child == 0) {
        int got = NO_FILTER;
        if (keep_segments_private() && (filters == PRIVATE || refuse_segments())) {
            const int id = shmget(IPC_PRIVATE, 4096, IPC_CREAT | mode);
            shmid_ds about{};
            got = id < 0                              ? -errno
                  : shmctl(id, IPC_STAT, &about) == 0 ? about.shm_perm.mode & 0777
                                                      : NO_FILTER;
            if (id >= 0) shmctl(id, IPC_RMID, nullptr);
        }
        (void)!write(answer[1], &got, sizeof got);
        _exit(0);
    }
    close(answer[1]);
    int got = NO_FILTER;
    if (read(answer[0], &got, sizeof got) != sizeof got) got = NO_FILTER;
    close(answer[0]);
    waitpid(child, nullptr, 0);
    return got;
}

TEST(OwnSegments, EverySegmentIsMadeForItsOwnerAloneOrNotAtAll) {
    const int id = shmget(IPC_PRIVATE, 4096, IPC_CREAT | 0777);
    if (id < 0) GTEST_SKIP() << "no System V shared memory here";
    shmctl(id, IPC_RMID, nullptr);
    // An emulator (qemu-user runs the arm64 build) takes no filter at all.
    if (made_in_a_child(PRIVATE, 0600) == NO_FILTER) GTEST_SKIP() << "no seccomp filters here";
    const struct {
        Filters filters;
        int mode, answer;
    } cases[] = {
        {PRIVATE, 0777, 0700}, // what SDL's window picture asks for
        {PRIVATE, 0666, 0600},
        {PRIVATE, 0604, 0600},
        {PRIVATE, 0640, 0600},
        {PRIVATE, 0600, 0600}, // as ALSA's dmix makes its own
        {PRIVATE, 0400, 0400},
        {PRIVATE_THEN_REFUSED, 0777, -EACCES},
        {PRIVATE_THEN_REFUSED, 0600, -EACCES},
    };
    for (const auto& c : cases)
        EXPECT_EQ(made_in_a_child(c.filters, c.mode), c.answer) << std::oct << c.mode;
}

} // namespace
