// Another game stopped while it holds a file's lock (SIGSTOP, a debugger, a
// frozen network file system): a child process takes the lock and stops,
// and is killed when its holder goes. POSIX only.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

struct StoppedLockHolder;
void end_lock_holder(StoppedLockHolder& holder);

struct StoppedLockHolder {
    pid_t pid = -1;
    ~StoppedLockHolder() { end_lock_holder(*this); }
};

// Kills the holder, and so lets go of its lock; once is enough.
inline void end_lock_holder(StoppedLockHolder& holder) {
    if (holder.pid <= 0) return;
    kill(holder.pid, SIGKILL);
    waitpid(holder.pid, nullptr, 0);
    holder.pid = -1;
}

// Opens `path` with `open_flags` in a child that locks it and stops; true
// once the lock is held.
inline bool hold_lock_and_stop(const char* path, int open_flags, StoppedLockHolder& holder) {
    int ready[2];
    if (pipe(ready) != 0) return false;
    holder.pid = fork();
    if (holder.pid == 0) {
        const int fd = open(path, open_flags);
        flock(fd, LOCK_EX);
        (void)!write(ready[1], "x", 1);
        raise(SIGSTOP);
        _exit(0);
    }
    char c = 0;
    const bool held = holder.pid > 0 && read(ready[0], &c, 1) == 1;
    close(ready[0]);
    close(ready[1]);
    return held;
}
