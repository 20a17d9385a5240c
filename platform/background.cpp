#include "platform/background.h"

#include <allegro.h>
#include <allegro/platform/aintunix.h>

#include <array>
#include <atomic>
#include <cstring>
#include <pthread.h>
#include <signal.h>
#include <time.h>

namespace {

constexpr long PERIOD_NS = 10000000; // the library's own period
constexpr long NS = 1000000000;
constexpr int MAX_FUNCS = 16; // as many as the library keeps

std::array<bg_func, MAX_FUNCS> funcs{};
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

void* run(void*) {
    // Signals are the game's thread's business.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);

    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    while (alive) {
        add_ns(deadline, PERIOD_NS);
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) != 0) {}
        if (!alive) break;
        pthread_mutex_lock(&cli_mutex);
        while (cli_count > 0) pthread_cond_wait(&cli_cond, &cli_mutex);
        for (int i = 0; i < func_count; ++i)
            if (funcs[i]) funcs[i](1);
        pthread_mutex_unlock(&cli_mutex);
        // Behind by more than a period (a stall): one run, then on from
        // now, as the library's thread does, rather than a burst.
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        timespec late = deadline;
        add_ns(late, PERIOD_NS);
        if (later(now, late)) deadline = now;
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
    alive = true;
    if (pthread_create(&thread, nullptr, run, nullptr) != 0) {
        alive = false;
        return -1;
    }
    return 0;
}

void exit_thread() {
    if (!alive.exchange(false)) return;
    pthread_join(thread, nullptr);
}

int register_func(bg_func f) {
    disable_interrupts();
    int i = 0;
    while (i < MAX_FUNCS && funcs[i]) ++i;
    const int result = i == MAX_FUNCS ? -1 : 0;
    if (result == 0) {
        funcs[i] = f;
        if (i == func_count) ++func_count;
    }
    enable_interrupts();
    return result;
}

int remove_func(bg_func f) {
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
int unregister_func(bg_func f) {
    if (alive && pthread_equal(pthread_self(), thread)) return remove_func(f);
    disable_interrupts();
    const int result = remove_func(f);
    enable_interrupts();
    return result;
}

} // namespace

bool use_our_background_thread() {
    // The record's layout is that of this version of the library's header;
    // another version or a manager that is not the threaded one keeps its own.
    if (std::strncmp(allegro_id, "Allegro " ALLEGRO_VERSION_STR,
                     std::strlen("Allegro ") + std::strlen(ALLEGRO_VERSION_STR)) != 0)
        return false;
    bg_manager& m = _bg_man_pthreads;
    if (m.multi_threaded != 1 || !m.init || !m.exit || !m.register_func || !m.unregister_func ||
        !m.enable_interrupts || !m.disable_interrupts || !m.interrupts_disabled)
        return false;
    m.init = init;
    m.exit = exit_thread;
    m.register_func = register_func;
    m.unregister_func = unregister_func;
    m.enable_interrupts = enable_interrupts;
    m.disable_interrupts = disable_interrupts;
    m.interrupts_disabled = interrupts_disabled;
    in_use = true;
    return true;
}

bool our_background_thread_in_use() { return in_use; }
