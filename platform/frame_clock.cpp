#include "platform/frame_clock.h"

#include <cerrno>
#include <time.h>

#ifdef _WIN32
#include <windows.h>
#endif

int64_t frame_deadline(const FrameClock& clock, int64_t frame) {
    // Multiplying first matters: a period rounded to 14285714 ns would lose 20 ns every 70 frames.
    return clock.start_ns + frame * NS_PER_SECOND / FRAMES_PER_SECOND;
}

int64_t frame_clock_next(FrameClock& clock, int64_t now_ns) {
    if (!clock.started) {
        clock.started = true;
        clock.start_ns = now_ns;
        clock.frame = 0;
    }
    clock.frame += 1;
    int64_t deadline = frame_deadline(clock, clock.frame);
    int64_t late = now_ns - deadline;
    if (late > RESYNC_FRAMES * NS_PER_SECOND / FRAMES_PER_SECOND) {
        clock.start_ns = now_ns;
        clock.frame = 0;
        deadline = now_ns;
    }
    return deadline;
}

#ifdef _WIN32
// winpthreads' clock_nanosleep takes no monotonic clock (it answers EINVAL
// at once, and a game paced by it races): the performance counter and a
// waitable timer instead. The system's timers tick every 15.6 ms unless a
// program asks for 1 ms; a frame is 14.3 ms.

int64_t monotonic_now_ns() {
    static const int64_t hz = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return int64_t(f.QuadPart);
    }();
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    return count.QuadPart / hz * NS_PER_SECOND + count.QuadPart % hz * NS_PER_SECOND / hz;
}

void sleep_until_ns(int64_t deadline_ns) {
    // CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, where the system has it (Windows
    // 10 1803 on); elsewhere a plain timer at the 1 ms the period asks for.
    static const HANDLE timer = [] {
        timeBeginPeriod(1);
        HANDLE t = CreateWaitableTimerExW(nullptr, nullptr, 0x00000002, TIMER_ALL_ACCESS);
        return t ? t : CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    }();
    for (;;) {
        const int64_t left = deadline_ns - monotonic_now_ns();
        if (left <= 0) return;
        LARGE_INTEGER due;
        due.QuadPart = -((left + 99) / 100); // relative, in 100 ns steps
        if (!timer || !SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) {
            Sleep(DWORD(left / 1000000 + 1));
            continue;
        }
        WaitForSingleObject(timer, INFINITE);
    }
}
#else
int64_t monotonic_now_ns() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * NS_PER_SECOND + ts.tv_nsec;
}

void sleep_until_ns(int64_t deadline_ns) {
    timespec ts;
    ts.tv_sec = deadline_ns / NS_PER_SECOND;
    ts.tv_nsec = deadline_ns % NS_PER_SECOND;
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {}
}
#endif
