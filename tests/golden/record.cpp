// Records the golden replays with the bot: record_golden DIRECTORY [NAME]
// (tests/golden for the goldens; bench ten-minutes for the benchmark's). For
// each game wanted, seeds are tried in turn until one plays a game of a few
// minutes that holds what it is wanted for and ends with a piece above the
// pit; its replay is written to DIRECTORY/NAME.zrp.
#include "front/replay_store.h"
#include "game/modes.h"
#include "shell/replay_play.h"
#include "tests/golden/bot.h"
#include "tests/golden/golden.h"
#include "tests/support/support.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

enum Finds { LINES, CIRCUITS_AND_SPECIALS, CIRCUITS_LOOPS_AND_SPECIALS };

// 70 frames a second.
constexpr uint32_t MINUTE = 60 * 70;

struct Wanted {
    const char* name;
    BotPlan plan; // the game's seed is the first tried
    Finds finds;
    uint32_t fewest_frames = 2 * MINUTE; // a few minutes
    uint32_t most_frames = 6 * MINUTE;
    bool only_by_name = false; // not among the goldens
};
constexpr unsigned SEEDS = 200;

// The columns of three are made without the corners that turn upwards, so
// no loop can close in them.
bool holds_enough(const ReplayContent& c, Finds finds) {
    if (!c.overflow || c.pauses < 2 || c.next_levels == 0) return false;
    switch (finds) {
    case LINES: return c.lines > 0;
    case CIRCUITS_AND_SPECIALS: return c.circuits > 0 && c.specials > 0;
    default: return c.circuits > 0 && c.loops > 0 && c.specials > 0;
    }
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

BotPlan plan(int mode, int width, int level, int slow, int stars, int reckless_after,
             int drop_one_in) {
    BotPlan p;
    p.game = SoakGame{mode, width, level, slow, stars, 0, 1};
    p.dice = 7;
    p.reckless_after = reckless_after;
    p.drop_one_in = drop_one_in;
    p.pauses = {400, 1500, 3000};
    p.pause_frames = 120;
    p.next_levels = {1000};
    return p;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: record_golden DIRECTORY [NAME]\n");
        return 2;
    }
    // The games are played in a scratch directory of their own.
    char* where = realpath(argv[1], nullptr);
    if (!where) {
        std::fprintf(stderr, "record_golden: no directory %s\n", argv[1]);
        return 2;
    }
    const std::string out = where;
    std::free(where);
    start_headless_game();
    ScratchDir dir;
    const bool verbose = std::getenv("ZERU_GOLDEN_VERBOSE") != nullptr;

    // mode, width, start level, slow_mode, stars; frames before it stacks
    // up, and how keen it is to drop
    const Wanted wanted[] = {
        {"wire-w12-l1", plan(MODE_WIRE, 12, 1, 0, 1, 12000, 6), CIRCUITS_LOOPS_AND_SPECIALS},
        {"wire-w8-l3-slow", plan(MODE_WIRE, 8, 3, 1, 0, 12000, 14), CIRCUITS_LOOPS_AND_SPECIALS},
        {"columns-w10-l2", plan(MODE_COLUMNS, 10, 2, 0, 1, 12000, 4), CIRCUITS_AND_SPECIALS},
        {"columns-w6-l1-slow", plan(MODE_COLUMNS, 6, 1, 1, 1, 12000, 10), CIRCUITS_AND_SPECIALS},
        {"classic-w12-l1", plan(MODE_CLASSIC, 12, 1, 0, 1, 9000, 3), LINES},
        {"classic-w7-l5-slow", plan(MODE_CLASSIC, 7, 5, 1, 0, 9000, 9), LINES},
        // For bench/replay_bench: a game of ten minutes.
        {"ten-minutes", plan(MODE_WIRE, 12, 1, 0, 1, 42500, 60), CIRCUITS_LOOPS_AND_SPECIALS,
         10 * MINUTE, 11 * MINUTE, true},
    };
    int status = 0;
    for (const Wanted& w : wanted) {
        if (argc == 3 ? w.name != std::string(argv[2]) : w.only_by_name) continue;
        bool found = false;
        for (unsigned seed = w.plan.game.seed; seed < w.plan.game.seed + SEEDS && !found; ++seed) {
            BotPlan p = w.plan;
            p.game.seed = seed;
            p.dice = seed * 31 + 7;
            bot_play(p);
            Replay replay;
            std::string why;
            const std::string last = std::string(REPLAY_DIRECTORY) + "/" + LAST_REPLAY_NAME;
            if (!read_replay_file(last.c_str(), replay, why)) {
                std::fprintf(stderr, "%s: %s\n", last.c_str(), why.c_str());
                return 1;
            }
            const ReplayContent content = content_of(replay);
            if (verbose)
                std::fprintf(stderr, "%s seed %u: %u frames, %s\n", w.name, seed, replay.end.frames,
                             describe(content).c_str());
            if (replay.end.frames < w.fewest_frames || replay.end.frames > w.most_frames ||
                !holds_enough(content, w.finds))
                continue;
            if (!replay_differences(replay, check_replay(replay)).empty()) {
                std::fprintf(stderr, "%s seed %u: the replay does not lead to its end\n", w.name,
                             seed);
                return 1;
            }
            const std::string path = out + "/" + w.name + REPLAY_SUFFIX;
            const std::vector<uint8_t> bytes = encode_replay(replay);
            if (!write_file(path, bytes)) {
                std::fprintf(stderr, "cannot write %s\n", path.c_str());
                return 1;
            }
            std::printf("%s: seed %u, %s, %zu bytes, %s\n", path.c_str(), seed,
                        replay_summary(replay, "").c_str(), bytes.size(),
                        describe(content).c_str());
            std::fflush(stdout);
            found = true;
        }
        if (!found) {
            std::fprintf(stderr, "%s: no seed of %u gave the game wanted\n", w.name, SEEDS);
            status = 1;
        }
    }
    return status;
}
