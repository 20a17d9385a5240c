// What the presentation costs per frame: the title's melt, the overlays that
// end a frame of play, one frame of the game-over effect and of the pause.
// A frame lasts 1/70 s (14.3 ms).
#include "shell/random.h"
#include "game/modes.h"
#include "front/title.h"
#include "game/pit.h"
#include "platform/headless.h"
#include "platform/changed_areas.h"
#include "platform/scale.h"
#include "platform/scancodes.h"
#include "present/effects.h"
#include "present/frame.h"
#include "present/messages.h"
#include "present/particles.h"
#include "present/stars.h"
#include "present/text.h"
#include "shell/resources.h"
#include "shell/settings.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>

namespace {

void start() {
    headless_start();
    if (!game_datafile) {
        load_resources(ZERU_DATAFILE);
        create_screen_bitmaps();
    }
    settings = Settings{};
    game_keys = GameKeys{};
    game_srand(1);
}

// The title screen as it looks after `frames` frames: its own texts over the
// glow the melt has built up under them. After a few seconds the glow
// covers nine pixels in ten.
BITMAP* title_picture(int frames) {
    static std::map<int, BITMAP*> pictures;
    BITMAP*& picture = pictures[frames];
    if (picture) return picture;
    headless_reset();
    headless_on_frame([frames](int n) {
        if (n == frames) headless_tap(SCAN_ESC);
    });
    title_screen();
    picture = create_bitmap_ex(8, W, H);
    blit(headless_last_frame(), picture, 0, 0, 0, 0, W, H);
    headless_reset();
    return picture;
}

long bright_pixels(BITMAP* bmp) {
    long n = 0;
    for (int y = 0; y < bmp->h; ++y)
        for (int x = 0; x < bmp->w; ++x) n += bmp->line[y][x] > 200;
    return n;
}

void BM_MeltTitle(benchmark::State& state) {
    start();
    BITMAP* picture = title_picture(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        blit(picture, back_buffer, 0, 0, 0, 0, W, H);
        state.ResumeTiming();
        melt(0, 0, W - 1, H - 1);
    }
    state.counters["bright_pixels"] = double(bright_pixels(picture));
}
BENCHMARK(BM_MeltTitle)->Arg(30)->Arg(400)->Unit(benchmark::kMicrosecond);

// A game in progress: the play screen with a half-full pit.
void draw_busy_play_screen() {
    settings.game_mode = MODE_WIRE;
    settings.pit_width = 12;
    empty_pit();
    for (int r = 8; r < PIT_ROWS; ++r)
        for (int c = 0; c < 12; ++c)
            if ((r * 7 + c * 3) % 5) pit.cells[r][c] = WIRE_CROSS + (r + c) % 7;
    for (auto& row : next_piece.cells)
        for (CellCode& cell : row) cell = CELL_EMPTY;
    next_piece.cells[1][1] = next_piece.cells[1][2] = next_piece.cells[2][1] = WIRE_CROSS;
    text_mode(0);
    score = 123456;
    level = 4;
    draw_play_screen();
    draw_pit();
}

int particle_count() {
    int n = 0;
    for (Particle* p = particle_head; p; p = p->next) ++n;
    return n;
}

// Keeps about 500 sparks alive: 20 new ones a frame, each living 25 frames.
void spawn_sparks(int n) {
    for (int i = 0; i < n; ++i) {
        const int column = game_rand() % 12, row = 8 + game_rand() % 9;
        spawn_particle(cell_x(column, 12) + game_rand() % 8, cell_y(row) + game_rand() % 8,
                       game_rand() % 5 - 2, game_rand() % 5 - 2);
    }
}

void BM_ShowFrameOverlays(benchmark::State& state) {
    start();
    settings.motion_sickness = 1;
    draw_busy_play_screen();
    free_particles();
    reset_score_messages();
    init_starfield();
    for (int i = 0; i < 25; ++i) {
        spawn_sparks(20);
        draw_frame_overlays();
    }
    long frames = 0;
    int sparks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (frames % 300 == 0) {
            push_score_message("CIRCUIT", 120);
            push_score_message("LOOP", 48);
            push_score_message("SPECIAL", 960);
        }
        spawn_sparks(20);
        sparks = particle_count();
        state.ResumeTiming();
        draw_frame_overlays(); // show_frame less the presenting
        ++frames;
    }
    state.counters["particles"] = sparks;
    state.counters["stars"] = STAR_COUNT;
    free_particles();
}
BENCHMARK(BM_ShowFrameOverlays)->Unit(benchmark::kMicrosecond);

void BM_GameOverFrame(benchmark::State& state) {
    start();
    settings.motion_sickness = 1;
    draw_busy_play_screen();
    init_starfield();
    for (int i = 0; i < 20; ++i) move_stars();
    BITMAP* final_frame = create_bitmap_ex(8, W, H);
    blit(back_buffer, final_frame, 0, 0, 0, 0, W, H);
    long frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        headless_reset();
        blit(final_frame, back_buffer, 0, 0, 0, 0, W, H);
        state.ResumeTiming();
        show_game_over(); // 150 frames, each through the headless double's copy
        frames += headless_frames();
    }
    state.counters["per_frame"] = benchmark::Counter(
        double(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    destroy_bitmap(final_frame);
}
BENCHMARK(BM_GameOverFrame)->Unit(benchmark::kMillisecond);

void BM_PauseFrame(benchmark::State& state) {
    start();
    draw_busy_play_screen();
    text_mode(0);
    constexpr int PAUSE_FRAMES = 256; // a full turn, every scale
    long frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        headless_reset();
        headless_on_frame([](int n) {
            if (n == PAUSE_FRAMES) headless_tap(game_keys.key_pause);
        });
        state.ResumeTiming();
        pause_game();
        frames += headless_frames();
    }
    state.counters["per_frame"] = benchmark::Counter(
        double(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PauseFrame)->Unit(benchmark::kMillisecond);

// Scaling frames into a 32-bit picture as the window's memory is written
// (only what changed since the frame before), with square pixels or in the
// 4:3 shape: the title, whose every row changes, and a game, where the
// stars and little else do.
void BM_ScaleFrame(benchmark::State& state) {
    start();
    const int scale = int(state.range(0));
    const bool four_three = state.range(1) != 0, title = state.range(2) == 0;
    ScaleTable table;
    scale_table_build(table, default_palette, 32);
    LineMap map;
    line_map_build(map, H, scale, four_three);
    BITMAP* picture = create_bitmap_ex(32, W * scale, int(map.lines.size()));
    BITMAP* shown = create_bitmap_ex(8, W, H);
    BITMAP* titles[2] = {title_picture(400), title_picture(401)};
    if (!title) {
        settings.motion_sickness = 1;
        draw_busy_play_screen();
        init_starfield();
    }
    BITMAP* frame = title ? titles[0] : back_buffer;
    scale_frame(frame, picture, map, 0, 0, table, DIRECT_LINES);
    blit(frame, shown, 0, 0, 0, 0, W, H);
    long frames = 0;
    std::vector<ChangedRun> runs;
    std::vector<ChangedArea> areas;
    long area_count = 0;
    for (auto _ : state) {
        if (title) {
            frame = titles[++frames % 2];
        } else {
            state.PauseTiming();
            erase_stars();
            move_stars();
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(
            scale_frame_changes(frame, shown, picture, map, 0, 0, table, DIRECT_LINES, &runs));
        // What the frame sends: the runs grouped into rectangles.
        state.PauseTiming();
        group_changed_runs(runs, 64, areas);
        area_count += long(areas.size());
        state.ResumeTiming();
    }
    state.counters["areas"] =
        benchmark::Counter(double(area_count), benchmark::Counter::kAvgIterations);
    destroy_bitmap(picture);
    destroy_bitmap(shown);
}
BENCHMARK(BM_ScaleFrame)
    ->ArgNames({"scale", "four_three", "game"})
    ->ArgsProduct({{2, 3, 4}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
