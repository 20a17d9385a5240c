// The background thread that stands in for the library's: its cadence, its
// sleep when the display's handler is all there is, its locking. The real
// platform/background.cpp runs here with callbacks of the test's own; no
// library, no display (a pipe plays the display's connection). The same
// file runs under ThreadSanitizer in a build of its own (tests/tsan/).
//
// Times are checked so that a loaded machine cannot fail them: the usual
// gap between runs (deadlines are absolute, so a late run is followed by an
// early one), upper bounds on counts and wake-ups, and latencies set up to
// be far from what a broken thread would give.
#include "platform/background.h"
#include "platform/frame_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr int64_t MS = 1000000;
// What the library's own thread gives its callbacks, and what its sound
// drivers were sized for.
constexpr int64_t PERIOD_NS = 10 * MS;
// The display's handler alone: run at least this often, and never twice
// within MIN_GAP_NS.
constexpr int64_t QUIET_NS = 100 * MS;
constexpr int64_t MIN_GAP_NS = 2 * MS;

const BackgroundManager manager = background_manager();

// When a test callback ran, and on which thread. Only the background thread
// writes it.
struct Calls {
    static constexpr int MAX = 4096;
    std::array<std::atomic<int64_t>, MAX> at{};
    std::atomic<int> count{0};
    std::atomic<long> thread_id{0};
};
std::array<Calls, 3> calls;

void note(Calls& c) {
    const int i = c.count;
    if (i < Calls::MAX) c.at[i] = monotonic_now_ns();
    c.thread_id = syscall(SYS_gettid);
    c.count = i + 1;
}

template <int N> void record(int) { note(calls[N]); }

void sleep_ns(int64_t ns) { sleep_until_ns(monotonic_now_ns() + ns); }

template <typename Done> bool wait_for(Done done, int64_t timeout_ns = 2000 * MS) {
    const int64_t end = monotonic_now_ns() + timeout_ns;
    while (!done()) {
        if (monotonic_now_ns() > end) return false;
        sleep_ns(MS / 2);
    }
    return true;
}

// Waits for the next run of callback `n`, and answers when it came.
int64_t next_run(int n) {
    const int seen = calls[n].count;
    if (!wait_for([&] { return calls[n].count > seen; })) return -1;
    return calls[n].at[seen];
}

std::vector<int64_t> runs_between(const Calls& c, int64_t from, int64_t to) {
    std::vector<int64_t> t;
    for (int i = 0; i < std::min<int>(c.count, Calls::MAX); ++i)
        if (c.at[i] >= from && c.at[i] < to) t.push_back(c.at[i]);
    return t;
}

int64_t median(std::vector<int64_t> v) {
    if (v.empty()) return -1;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

std::vector<int64_t> gaps(const std::vector<int64_t>& t) {
    std::vector<int64_t> g;
    for (size_t i = 1; i < t.size(); ++i) g.push_back(t[i] - t[i - 1]);
    return g;
}

// How many times the thread has gone to sleep and been woken: its voluntary
// context switches, which a busy machine does not add to.
long wakeups(long thread_id) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%ld/status", thread_id);
    FILE* f = std::fopen(path, "r");
    if (!f) return -1;
    char line[256];
    long n = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "voluntary_ctxt_switches: %ld", &n) == 1) break;
    std::fclose(f);
    return n;
}

// A second of the thread's life: the runs of each callback, and its wake-ups.
struct Watch {
    int64_t from = 0, to = 0;
    long woken = 0;
};

Watch watch_a_while(long thread_id, int64_t ns) {
    Watch w;
    const long before = wakeups(thread_id);
    w.from = monotonic_now_ns();
    sleep_ns(ns);
    w.to = monotonic_now_ns();
    w.woken = wakeups(thread_id) - before;
    if (before < 0) w.woken = -1;
    return w;
}

class BackgroundThread : public ::testing::Test {
protected:
    void SetUp() override {
        for (Calls& c : calls) c.count = 0;
        ASSERT_EQ(manager.init(), 0);
    }
    // A thread stuck in a callback would never be joined: a failed test
    // leaves it.
    void TearDown() override {
        if (!HasFailure()) manager.exit();
    }
};

TEST_F(BackgroundThread, RunsEveryCallbackAtTheLibrarysPeriodAndSleepsInBetween) {
    ASSERT_EQ(manager.register_func(record<0>), 0);
    ASSERT_EQ(manager.register_func(record<1>), 0);
    ASSERT_GE(next_run(1), 0);
    sleep_ns(100 * MS);
    const Watch w = watch_a_while(calls[0].thread_id, 1000 * MS);
    const int64_t most = (w.to - w.from) / PERIOD_NS + 2;
    for (int n : {0, 1}) {
        SCOPED_TRACE(n);
        const std::vector<int64_t> t = runs_between(calls[n], w.from, w.to);
        EXPECT_NEAR(median(gaps(t)), PERIOD_NS, PERIOD_NS / 5);
        EXPECT_LE(int64_t(t.size()), most) << "ran more often than the period";
    }
    // About one wake-up a run, not a look at the clock every millisecond.
    ASSERT_GE(w.woken, 0);
    EXPECT_LE(w.woken, most * 3 / 2);
}

std::atomic<int> stall_on{-1};
void stall(int) {
    note(calls[0]);
    if (calls[0].count == stall_on) sleep_ns(10 * PERIOD_NS);
}

TEST_F(BackgroundThread, AStallIsFollowedByOneRunNotABurst) {
    stall_on = 20;
    ASSERT_EQ(manager.register_func(stall), 0);
    ASSERT_TRUE(wait_for([] { return calls[0].count >= 32; }));
    // Run 20 stalled for ten periods; the deadlines start again from its end.
    EXPECT_GE(calls[0].at[20] - calls[0].at[19], 10 * PERIOD_NS);
    int quick = 0;
    for (int i = 21; i < 31; ++i) quick += calls[0].at[i] - calls[0].at[i - 1] < PERIOD_NS / 4;
    EXPECT_LE(quick, 2) << "the missed periods were run in a burst";
}

TEST_F(BackgroundThread, DisabledInterruptsHoldEveryCallbackBack) {
    ASSERT_EQ(manager.register_func(record<0>), 0);
    ASSERT_GE(next_run(0), 0);
    manager.disable_interrupts();
    manager.disable_interrupts();
    EXPECT_EQ(manager.interrupts_disabled(), 2);
    // No callback runs from the moment the call returns.
    const int held = calls[0].count;
    sleep_ns(5 * PERIOD_NS);
    EXPECT_EQ(calls[0].count, held);
    manager.enable_interrupts();
    EXPECT_EQ(manager.interrupts_disabled(), 1);
    sleep_ns(3 * PERIOD_NS);
    EXPECT_EQ(calls[0].count, held) << "ran with interrupts still disabled once";
    manager.enable_interrupts();
    EXPECT_EQ(manager.interrupts_disabled(), 0);
    EXPECT_GE(next_run(0), 0);
}

std::atomic<bool> inside{false};
void slow(int) {
    inside = true;
    note(calls[0]);
    sleep_ns(2 * PERIOD_NS);
    inside = false;
}

TEST_F(BackgroundThread, AnUnregisteredCallbackNeverRunsAgain) {
    ASSERT_EQ(manager.register_func(slow), 0);
    ASSERT_TRUE(wait_for([] { return inside.load(); }));
    // The library frees what a callback uses once it is unregistered: the
    // call waits for a run under way.
    EXPECT_EQ(manager.unregister_func(slow), 0);
    EXPECT_FALSE(inside);
    const int last = calls[0].count;
    sleep_ns(5 * PERIOD_NS);
    EXPECT_EQ(calls[0].count, last);
    EXPECT_EQ(manager.unregister_func(slow), -1);
}

template <int N> void idle(int) {}
template <int... N>
constexpr std::array<BackgroundCallback, sizeof...(N)> idles(std::integer_sequence<int, N...>) {
    return {idle<N>...};
}

TEST_F(BackgroundThread, HoldsSixteenCallbacksAsTheLibraryDoes) {
    constexpr auto f = idles(std::make_integer_sequence<int, 17>());
    for (int i = 0; i < 16; ++i) EXPECT_EQ(manager.register_func(f[i]), 0) << i;
    EXPECT_EQ(manager.register_func(f[16]), -1);
    EXPECT_EQ(manager.unregister_func(f[3]), 0);
    EXPECT_EQ(manager.register_func(f[16]), 0);
    for (int i = 0; i <= 16; ++i) EXPECT_EQ(manager.unregister_func(f[i]), i == 3 ? -1 : 0) << i;
}

std::atomic<int> disabled_inside{-1};
void replace_itself(int) {
    note(calls[0]);
    if (calls[0].count != 3) return;
    // As the library's shutdown does from the input handler: the calls come
    // from the thread itself, in the middle of its callbacks.
    manager.unregister_func(replace_itself);
    manager.register_func(record<1>);
    disabled_inside = manager.interrupts_disabled();
}

TEST_F(BackgroundThread, ACallbackMayUnregisterItselfAndRegisterAnother) {
    ASSERT_EQ(manager.register_func(replace_itself), 0);
    ASSERT_TRUE(wait_for([] { return calls[1].count >= 3; })) << "the thread is stuck";
    EXPECT_EQ(calls[0].count, 3);
    EXPECT_EQ(disabled_inside, 0);
}

// The display's connection, played by a pipe; its handler reads what came
// (unless told not to: a connection that stays readable).
int connection[2] = {-1, -1};
std::atomic<bool> drain{true};
void display(int) {
    note(calls[0]);
    char buffer[64];
    while (drain && read(connection[0], buffer, sizeof buffer) > 0) {}
}

class BackgroundThreadWatching : public BackgroundThread {
protected:
    void SetUp() override {
        BackgroundThread::SetUp();
        ASSERT_EQ(pipe2(connection, O_NONBLOCK | O_CLOEXEC), 0);
        drain = true;
        ASSERT_EQ(manager.register_func(display), 0);
        background_watch_display(connection[0]);
        // Into the quiet sleep.
        ASSERT_GE(next_run(0), 0);
        sleep_ns(2 * QUIET_NS);
    }
    void TearDown() override {
        BackgroundThread::TearDown();
        close(connection[0]);
        close(connection[1]);
    }
    void send() { ASSERT_EQ(write(connection[1], "x", 1), 1); }
};

TEST_F(BackgroundThreadWatching, SleepsWhileTheDisplaySendsNothing) {
    const Watch w = watch_a_while(calls[0].thread_id, 1000 * MS);
    const int64_t most = (w.to - w.from) / QUIET_NS + 3;
    const size_t runs = runs_between(calls[0], w.from, w.to).size();
    EXPECT_LE(int64_t(runs), most);
    EXPECT_GE(runs, 5u) << "the quiet sleep does not end";
    ASSERT_GE(w.woken, 0);
    EXPECT_LE(w.woken, 2 * most);
}

TEST_F(BackgroundThreadWatching, WakesAtOnceWhenTheDisplaySendsSomething) {
    std::vector<int64_t> waited;
    for (int trial = 0; trial < 5; ++trial) {
        ASSERT_GE(next_run(0), 0);
        sleep_ns(2 * QUIET_NS / 10); // most of the quiet sleep to go
        const int64_t sent = monotonic_now_ns();
        send();
        const int64_t ran = next_run(0);
        ASSERT_GE(ran, 0);
        waited.push_back(ran - sent);
    }
    EXPECT_LT(median(waited), 4 * QUIET_NS / 10);
}

TEST_F(BackgroundThreadWatching, NeverRunsTwiceWithin2msWhileTheConnectionStaysReadable) {
    drain = false;
    send();
    ASSERT_GE(next_run(0), 0);
    const int64_t from = monotonic_now_ns();
    sleep_ns(3 * QUIET_NS);
    const std::vector<int64_t> t = runs_between(calls[0], from, monotonic_now_ns());
    drain = true;
    for (int64_t gap : gaps(t)) EXPECT_GE(gap, MIN_GAP_NS);
    // And it does not wait out the quiet sleep either.
    EXPECT_GE(t.size(), 20u);
}

TEST_F(BackgroundThreadWatching, ARegistrationWakesItAndBringsTheClockBack) {
    ASSERT_GE(next_run(0), 0);
    sleep_ns(2 * QUIET_NS / 10);
    const int64_t registered = monotonic_now_ns();
    ASSERT_EQ(manager.register_func(record<1>), 0);
    const int64_t first = next_run(1);
    ASSERT_GE(first, 0);
    EXPECT_LT(first - registered, 4 * QUIET_NS / 10);

    sleep_ns(10 * PERIOD_NS);
    const Watch both = watch_a_while(calls[0].thread_id, 500 * MS);
    for (int n : {0, 1}) {
        SCOPED_TRACE(n);
        const std::vector<int64_t> t = runs_between(calls[n], both.from, both.to);
        EXPECT_NEAR(median(gaps(t)), PERIOD_NS, PERIOD_NS / 5);
    }

    ASSERT_EQ(manager.unregister_func(record<1>), 0);
    sleep_ns(2 * QUIET_NS);
    const Watch alone = watch_a_while(calls[0].thread_id, 1000 * MS);
    EXPECT_LE(int64_t(runs_between(calls[0], alone.from, alone.to).size()),
              (alone.to - alone.from) / QUIET_NS + 3);
}

TEST_F(BackgroundThreadWatching, EndsAtOnceWhenToldWhileAsleep) {
    ASSERT_GE(next_run(0), 0);
    sleep_ns(QUIET_NS / 10);
    const int64_t told = monotonic_now_ns();
    manager.exit();
    EXPECT_LT(monotonic_now_ns() - told, QUIET_NS / 2);
}

// Every call the library makes, from several threads at once, while the
// thread itself looks at its callbacks every 2 ms (the connection stays
// readable). Under ThreadSanitizer this is the harness that finds a slot
// or a count touched without the lock; elsewhere it shows nothing sticks.
using BackgroundThreadRaces = BackgroundThreadWatching;

TEST_F(BackgroundThreadRaces, EveryCallFromManyThreadsAtOnce) {
    drain = false;
    send();
    const int64_t end = monotonic_now_ns() + 300 * MS;
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    for (BackgroundCallback f : {record<1>, record<2>})
        threads.emplace_back([f, end, &failed] {
            while (monotonic_now_ns() < end)
                if (manager.register_func(f) != 0 || manager.unregister_func(f) != 0) ++failed;
        });
    threads.emplace_back([end, &failed] {
        while (monotonic_now_ns() < end) {
            manager.disable_interrupts();
            if (manager.interrupts_disabled() < 1) ++failed;
            manager.enable_interrupts();
        }
    });
    threads.emplace_back([end] {
        while (monotonic_now_ns() < end) manager.interrupts_disabled();
    });
    threads.emplace_back([end] {
        while (monotonic_now_ns() < end) {
            background_watch_display(connection[0]);
            background_wake();
        }
    });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(manager.interrupts_disabled(), 0);
    EXPECT_EQ(manager.unregister_func(record<1>), -1);
    EXPECT_EQ(manager.unregister_func(record<2>), -1);
    // The display's handler alone again, and still run.
    drain = true;
    background_watch_display(connection[0]);
    ASSERT_GE(next_run(0), 0);
    ASSERT_GE(next_run(0), 0);
}

} // namespace
