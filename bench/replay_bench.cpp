// What replays cost: checking a ten-minute game (bench/ten-minutes.zrp)
// unseen, as zerurada-replay verify does, and drawn, as in play; what
// recording adds to a frame of play; and keeping the last game's replay
// when a game ends.
#include "front/replay_store.h"
#include "game/controls.h"
#include "game/replay.h"
#include "platform/headless.h"
#include "present/frame.h"
#include "shell/replay_play.h"
#include "shell/resources.h"
#include "shell/settings.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

const Replay& ten_minutes() {
    static Replay r;
    static bool read = false;
    if (!read) {
        std::string why;
        if (!read_replay_file(ZERU_BENCH_DIR "/ten-minutes.zrp", r, why)) {
            std::fprintf(stderr, "bench/ten-minutes.zrp: %s\n", why.c_str());
            std::exit(1);
        }
        read = true;
    }
    return r;
}

void start() {
    headless_start();
    if (!game_datafile) {
        load_resources(ZERU_DATAFILE);
        create_screen_bitmaps();
    }
}

void BM_CheckTenMinutesUnseen(benchmark::State& state) {
    start();
    const Replay& r = ten_minutes();
    for (auto _ : state) {
        const ReplayOutcome out = check_replay(r);
        if (!replay_differences(r, out).empty())
            state.SkipWithError("it no longer leads to its end");
    }
    state.counters["frames"] = r.end.frames;
}
BENCHMARK(BM_CheckTenMinutesUnseen)->Unit(benchmark::kMillisecond);

void BM_CheckTenMinutesDrawn(benchmark::State& state) {
    start();
    const Replay& r = ten_minutes();
    for (auto _ : state) {
        headless_reset();
        const ReplayOutcome out = check_replay_drawn(r);
        if (!replay_differences(r, out).empty())
            state.SkipWithError("it no longer leads to its end");
    }
}
BENCHMARK(BM_CheckTenMinutesDrawn)->Unit(benchmark::kMillisecond);

// A frame's input as the play loop takes it, every control read in both
// halves, with the keys live or recorded.
void frame_of_input() {
    benchmark::DoNotOptimize(next_play_command());
    for (int c = 0; c < CONTROL_COUNT; ++c) benchmark::DoNotOptimize(control_held(Control(c)));
    for (int c = 0; c < CONTROL_COUNT; ++c)
        benchmark::DoNotOptimize(control_still_held(Control(c)));
}

void BM_FrameInputLive(benchmark::State& state) {
    start();
    controls_live();
    for (auto _ : state) frame_of_input();
}
BENCHMARK(BM_FrameInputLive);

void BM_FrameInputRecorded(benchmark::State& state) {
    start();
    Replay r;
    start_recording(r);
    int64_t frames = 0;
    for (auto _ : state) {
        frame_of_input();
        // A key changing now and then, as in play.
        if (++frames % 23 == 0) headless_press(game_keys.key_left);
        if (frames % 23 == 11) headless_release(game_keys.key_left);
    }
    finish_recording();
    state.counters["bytes_a_frame"] = double(r.holds.size() + r.commands.size()) / double(frames);
}
BENCHMARK(BM_FrameInputRecorded);

// Written and flushed to the disk, in a directory of its own.
void BM_KeepTheLastGame(benchmark::State& state) {
    char dir[] = "/tmp/zerurada-bench-XXXXXX";
    char cwd[4096];
    if (!mkdtemp(dir) || !getcwd(cwd, sizeof cwd) || chdir(dir) != 0) {
        state.SkipWithError("no directory");
        return;
    }
    const Replay& r = ten_minutes();
    std::string why;
    for (auto _ : state)
        if (!keep_last_replay(r, why)) state.SkipWithError(why.c_str());
    state.counters["bytes"] = double(encode_replay(r).size());
    if (chdir(cwd) != 0) std::abort();
    const std::string rm = std::string("rm -rf '") + dir + "'";
    if (std::system(rm.c_str()) != 0) std::fprintf(stderr, "cannot remove %s\n", dir);
}
BENCHMARK(BM_KeepTheLastGame)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
