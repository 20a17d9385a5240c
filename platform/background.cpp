#include "platform/background.h"

#include "platform/frame_clock.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <pthread.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

constexpr int64_t PERIOD_NS = 10000000; // the library's own period
constexpr int MAX_FUNCS = 16;           // as many as the library keeps

// With only the display's input handling registered (no sound), nothing
// needs the clock: the thread sleeps until the connection has something to
// read, or a wake-up comes (a callback registered, the thread told to end),
// or QUIET_MS have passed, and never runs twice within MIN_GAP_NS (a
// connection that stays readable, a lost server, must not spin it).
constexpr int QUIET_MS = 100;
constexpr int64_t MIN_GAP_NS = 2000000;

// All of this is shared with the threads that call the library, and only
// touched with `lock` held. The thread holds it while it runs the
// callbacks, so a callback unregistered never runs once the call returns.
pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t enabled = PTHREAD_COND_INITIALIZER;
std::array<BackgroundCallback, MAX_FUNCS> funcs{};
int func_count = 0; // highest used slot + 1
// Interrupts, as the library calls them: while disabled, no callback runs.
int cli_count = 0;
BackgroundCallback watched = nullptr;
int watched_fd = -1;

pthread_t thread;
std::atomic<bool> alive{false};
int wake_fd = -1; // made before the thread, never closed

// Set on the thread while it runs the callbacks. A callback may call back
// into the manager (the library's shutdown, reached from the input handler,
// unregisters callbacks): the lock is then its own thread's already, and
// waiting for it would wait for ever.
thread_local bool in_callbacks = false;

struct Locked {
    Locked() {
        if (!in_callbacks) pthread_mutex_lock(&lock);
    }
    ~Locked() {
        if (!in_callbacks) pthread_mutex_unlock(&lock);
    }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
};

// The display's connection when its handler is all that is registered;
// -1 when the clock is needed.
int display_only() {
    Locked held;
    return watched && func_count == 1 && funcs[0] == watched ? watched_fd : -1;
}

void wake() {
    if (wake_fd < 0) return;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(wake_fd, &one, sizeof one);
}

void wait_for_the_display(int fd) {
    pollfd both[2] = {{fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
    poll(both, wake_fd >= 0 ? 2 : 1, QUIET_MS);
    if (both[1].revents & POLLIN) {
        uint64_t count;
        [[maybe_unused]] const ssize_t n = read(wake_fd, &count, sizeof count);
    }
}

void* run(void*) {
    // Signals are the game's thread's business.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);

    int64_t deadline = monotonic_now_ns();
    int64_t last_run = deadline;
    while (alive) {
        const int fd = display_only();
        if (fd >= 0) {
            wait_for_the_display(fd);
            sleep_until_ns(last_run + MIN_GAP_NS);
            // The clock's deadlines start again from here if sound comes.
            deadline = monotonic_now_ns();
        } else {
            deadline += PERIOD_NS;
            sleep_until_ns(deadline);
        }
        pthread_mutex_lock(&lock);
        while (cli_count > 0 && alive) pthread_cond_wait(&enabled, &lock);
        if (!alive) {
            pthread_mutex_unlock(&lock);
            break;
        }
        in_callbacks = true;
        for (int i = 0; i < func_count; ++i)
            if (funcs[i]) funcs[i](1);
        in_callbacks = false;
        pthread_mutex_unlock(&lock);
        last_run = monotonic_now_ns();
        // Behind by more than a period (a stall): one run, then on from
        // now, as the library's thread does, rather than a burst.
        if (last_run > deadline + PERIOD_NS) deadline = last_run;
    }
    return nullptr;
}

void disable_interrupts() {
    Locked held;
    ++cli_count;
}

void enable_interrupts() {
    Locked held;
    if (--cli_count == 0) pthread_cond_signal(&enabled);
}

int interrupts_disabled() {
    Locked held;
    return cli_count;
}

int init() {
    funcs.fill(nullptr);
    func_count = 0;
    cli_count = 0;
    watched = nullptr;
    watched_fd = -1;
    if (wake_fd < 0) wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    alive = true;
    if (pthread_create(&thread, nullptr, run, nullptr) != 0) {
        alive = false;
        return -1;
    }
    return 0;
}

void exit_thread() {
    {
        Locked held;
        if (!alive.exchange(false)) return;
        pthread_cond_signal(&enabled); // out of a wait for interrupts
    }
    wake(); // out of a quiet sleep
    // From a callback (a lost display's exit), the thread ends by itself
    // once its callbacks return.
    if (in_callbacks)
        pthread_detach(thread);
    else
        pthread_join(thread, nullptr);
}

int register_func(BackgroundCallback f) {
    {
        Locked held;
        int i = 0;
        while (i < MAX_FUNCS && funcs[i]) ++i;
        if (i == MAX_FUNCS) return -1;
        funcs[i] = f;
        if (i == func_count) ++func_count;
    }
    wake(); // a sound callback must not wait out a quiet sleep
    return 0;
}

int unregister_func(BackgroundCallback f) {
    Locked held;
    int i = 0;
    while (i < func_count && funcs[i] != f) ++i;
    if (i == func_count) return -1;
    funcs[i] = nullptr;
    while (func_count > 0 && !funcs[func_count - 1]) --func_count;
    return 0;
}

} // namespace

BackgroundManager background_manager() {
    return {init,
            exit_thread,
            register_func,
            unregister_func,
            enable_interrupts,
            disable_interrupts,
            interrupts_disabled};
}

void background_watch_display(int fd) {
    if (!alive) return;
    {
        Locked held;
        watched = func_count == 1 ? funcs[0] : nullptr;
        watched_fd = fd;
    }
    wake();
}

void background_wake() {
    if (alive) wake();
}
