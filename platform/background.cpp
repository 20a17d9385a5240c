#include "platform/background.h"

#include "platform/library_internals.h"

#include <array>
#include <atomic>
#include <cstring>
#include <pthread.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr long PERIOD_NS = 10000000; // the library's own period
constexpr long NS = 1000000000;
constexpr int MAX_FUNCS = 16; // as many as the library keeps

std::array<BackgroundCallback, MAX_FUNCS> funcs{};
int func_count = 0; // highest used slot + 1

pthread_t thread;
std::atomic<bool> alive{false};
bool in_use = false;
// Interrupts, as the library calls them: while disabled, no callback runs.
pthread_mutex_t cli_mutex = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t cli_cond = PTHREAD_COND_INITIALIZER;
int cli_count = 0;

void add_ns(timespec& t, long ns) {
    t.tv_nsec += ns;
    while (t.tv_nsec >= NS) {
        t.tv_nsec -= NS;
        ++t.tv_sec;
    }
}

bool later(const timespec& a, const timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// With only the display's input handling registered (no sound), nothing
// needs the clock: the thread sleeps until the connection has something to
// read, or a wake-up comes (a callback registered, the thread told to end),
// or QUIET_MS have passed, and never runs twice within MIN_GAP_NS (a
// connection that stays readable, a lost server, must not spin it).
constexpr int QUIET_MS = 100;
constexpr long MIN_GAP_NS = 2000000;
BackgroundCallback watched = nullptr;
int watched_fd = -1;
int wake_fd = -1;

bool display_only() {
    pthread_mutex_lock(&cli_mutex);
    const bool only = watched && func_count == 1 && funcs[0] == watched;
    pthread_mutex_unlock(&cli_mutex);
    return only;
}

void wake() {
    if (wake_fd < 0) return;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(wake_fd, &one, sizeof one);
}

void sleep_until(const timespec& t) {
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) != 0) {}
}

void wait_for_the_display() {
    pollfd both[2] = {{watched_fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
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

    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    timespec last_run = deadline;
    while (alive) {
        if (display_only()) {
            wait_for_the_display();
            timespec soonest = last_run;
            add_ns(soonest, MIN_GAP_NS);
            sleep_until(soonest);
            // The clock's deadlines start again from here if sound comes.
            clock_gettime(CLOCK_MONOTONIC, &deadline);
        } else {
            add_ns(deadline, PERIOD_NS);
            sleep_until(deadline);
        }
        if (!alive) break;
        pthread_mutex_lock(&cli_mutex);
        while (cli_count > 0) pthread_cond_wait(&cli_cond, &cli_mutex);
        for (int i = 0; i < func_count; ++i)
            if (funcs[i]) funcs[i](1);
        pthread_mutex_unlock(&cli_mutex);
        clock_gettime(CLOCK_MONOTONIC, &last_run);
        // Behind by more than a period (a stall): one run, then on from
        // now, as the library's thread does, rather than a burst.
        timespec late = deadline;
        add_ns(late, PERIOD_NS);
        if (later(last_run, late)) deadline = last_run;
    }
    return nullptr;
}

void disable_interrupts() {
    pthread_mutex_lock(&cli_mutex);
    ++cli_count;
    pthread_mutex_unlock(&cli_mutex);
}

void enable_interrupts() {
    pthread_mutex_lock(&cli_mutex);
    if (--cli_count == 0) pthread_cond_signal(&cli_cond);
    pthread_mutex_unlock(&cli_mutex);
}

int interrupts_disabled() { return cli_count; }

int init() {
    funcs.fill(nullptr);
    func_count = 0;
    cli_count = 0;
    watched = nullptr;
    if (wake_fd < 0) wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    alive = true;
    if (pthread_create(&thread, nullptr, run, nullptr) != 0) {
        alive = false;
        return -1;
    }
    return 0;
}

void exit_thread() {
    if (!alive.exchange(false)) return;
    wake();
    pthread_join(thread, nullptr);
}

int register_func(BackgroundCallback f) {
    disable_interrupts();
    int i = 0;
    while (i < MAX_FUNCS && funcs[i]) ++i;
    const int result = i == MAX_FUNCS ? -1 : 0;
    if (result == 0) {
        funcs[i] = f;
        if (i == func_count) ++func_count;
    }
    enable_interrupts();
    wake(); // a sound callback must not wait out a quiet sleep
    return result;
}

int remove_func(BackgroundCallback f) {
    int i = 0;
    while (i < func_count && funcs[i] != f) ++i;
    if (i == func_count) return -1;
    funcs[i] = nullptr;
    while (func_count > 0 && !funcs[func_count - 1]) --func_count;
    return 0;
}

// A callback may shut the library down (the input handler does on some
// events), which unregisters callbacks from this very thread while it holds
// the lock: then there is nothing to wait for.
int unregister_func(BackgroundCallback f) {
    if (alive && pthread_equal(pthread_self(), thread)) return remove_func(f);
    disable_interrupts();
    const int result = remove_func(f);
    enable_interrupts();
    return result;
}

} // namespace

bool use_our_background_thread() {
    const BackgroundManager ours{init,
                                 exit_thread,
                                 register_func,
                                 unregister_func,
                                 enable_interrupts,
                                 disable_interrupts,
                                 interrupts_disabled};
    in_use = library_take_background_manager(ours);
    return in_use;
}

bool our_background_thread_in_use() { return in_use; }

void background_watch_display(int fd) {
    if (!in_use) return;
    pthread_mutex_lock(&cli_mutex);
    watched = func_count == 1 ? funcs[0] : nullptr;
    watched_fd = fd;
    pthread_mutex_unlock(&cli_mutex);
    wake();
}

void background_wake() {
    if (in_use) wake();
}
