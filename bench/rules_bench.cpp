// The wire searches at their worst: a full pit in which every trace runs
// but nothing is found, and a special match that lists more than 800 cells.
#include "game/pit.h"
#include "shell/settings.h"
#include "wire/circuits.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

// Crosses and corners only, arranged so that no edge entry makes a circuit
// and no candidate closes a loop, while the traces are as long as could be
// arranged (5575 steps in all for one settle).
const char* const busy_pit[PIT_ROWS] = {
    "++rTrTr++++T", "Tr+++JLTLTr+", "L++JLTr+TL+J", "rJLT+L+J+r+T", "++JL++JTL+rJ", "L+TTrTr++++T",
    "r++T+L+++JLJ", "+rJL+TLTJrT+", "+LTrJL+++JLT", "+++LT+TLTr+J", "+++TLT+r+JrT", "+rJJr++J+rJ+",
    "L+Tr+JLTLJr+", "r+JL+Tr+r++J", "+LT++++++rT+", "++LTL++++++T", "L++L+J++LJL+",
};

CellCode code_of(char ch) {
    switch (ch) {
    case '+': return WIRE_CROSS;
    case 'T': return WIRE_LEFT_DOWN;
    case 'r': return WIRE_RIGHT_DOWN;
    case 'L': return WIRE_RIGHT_UP;
    case 'J': return WIRE_LEFT_UP;
    default: return CELL_EMPTY;
    }
}

void BM_SettleWireFindsNothing(benchmark::State& state) {
    settings = Settings{};
    empty_pit();
    for (int r = 0; r < PIT_ROWS; ++r)
        for (int c = 0; c < PIT_MAX_WIDTH; ++c) pit.cells[r][c] = code_of(busy_pit[r][c]);
    current_piece.special = 0;
    level = 1;
    Pit before = pit;
    for (auto _ : state) {
        score = 0;
        settle_wire();
        benchmark::DoNotOptimize(score);
    }
    if (score != 1 || std::memcmp(&before, &pit, sizeof pit) != 0)
        state.SkipWithError("the busy pit held a find");
}
BENCHMARK(BM_SettleWireFindsNothing);

void BM_CollectSpecialOfMoreThan800(benchmark::State& state) {
    settings = Settings{};
    empty_pit();
    for (int r = 0; r < PIT_ROWS; ++r)
        for (int c = 0; c < PIT_MAX_WIDTH; ++c) pit.cells[r][c] = WIRE_CROSS;
    piece_col = 5;
    piece_row = 8;
    pit.cells[8][5] = CELL_EMPTY; // where the special came to rest
    CellList list;
    for (auto _ : state) {
        collect_special(list);
        benchmark::DoNotOptimize(list.entries.data());
    }
    if (list.count() != 4 * 203) state.SkipWithError("wrong number of entries");
    state.counters["entries"] = list.count();
}
BENCHMARK(BM_CollectSpecialOfMoreThan800);

} // namespace

BENCHMARK_MAIN();
