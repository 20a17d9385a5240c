// The replays survive the game being killed while it saves: a child enters
// one new best row after another, each saved with its replay, and is killed
// with SIGKILL at a random moment. The table on the disk must then be whole
// with a replay for every row a game made, and at most one replay no row
// has, which the next start removes.
#include "front/hiscores.h"
#include "front/replay_store.h"
#include "game/replay.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int MAX_KILLS = 1500;
constexpr int ENOUGH_CAUGHT = 150;

struct Row {
    int mode;
    int32_t score, level;
    std::string initials;
    bool operator==(const Row& o) const {
        return mode == o.mode && score == o.score && level == o.level && initials == o.initials;
    }
};

int32_t le32(const unsigned char* at) {
    return int32_t(uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 |
                   uint32_t(at[3]) << 24);
}

std::string text_of(const char* bytes) {
    std::string s;
    for (int i = 0; i < 4 && bytes[i]; ++i) s += bytes[i];
    return s;
}

// The rows of the file on the disk that games made (not the built-in ones).
std::vector<Row> rows_on_disk() {
    const std::vector<unsigned char> file = read_file(HISCORE_FILE);
    std::vector<Row> rows;
    if (file.size() != size_t(HISCORE_FILE_SIZE)) return rows;
    for (int i = 0; i < 15; ++i) {
        const unsigned char* at = file.data() + 12 * i;
        const std::string initials = text_of(reinterpret_cast<const char*>(at + 8));
        if (initials != "X.Y") rows.push_back({i / 5, le32(at), le32(at + 4), initials});
    }
    return rows;
}

struct Kept {
    std::vector<Row> rows; // of the row replays
    int temporaries = 0;
};

Kept kept_on_disk() {
    Kept k;
    DIR* d = opendir(REPLAY_DIRECTORY);
    if (!d) return k;
    while (const dirent* e = readdir(d)) {
        const std::string n = e->d_name;
        if (n.compare(0, 8, ".saving-") == 0) ++k.temporaries;
        if (n.compare(0, 4, "row-") != 0) continue;
        Replay r;
        std::string why;
        const std::string path = std::string(REPLAY_DIRECTORY) + "/" + n;
        if (read_replay_file(path.c_str(), r, why))
            k.rows.push_back(
                {r.setup.mode, r.end.score, r.setup.start_level, text_of(r.initials.data())});
        else
            k.rows.push_back({-1, 0, 0, n + ": " + why});
    }
    closedir(d);
    return k;
}

// A new best row of `mode` with its replay, as a game and its initials
// entry would make it.
void enter_best(int mode) {
    auto& rows = high_scores[mode];
    const int32_t score = rows[0].score + 1;
    const int level = 1 + score % 10;
    Replay r;
    r.setup = {mode, level, 12, 1, 0, {}};
    ReplayWriter w;
    writer_begin(w, r);
    for (int f = 0; f < 200; ++f) writer_frame(w, COMMAND_NONE, unsigned(f / 7 % 3), 1);
    writer_frame(w, COMMAND_GIVE_UP, 0, 0);
    writer_finish(w);
    r.end.score = score;
    r.end.level = level;
    replay_waits_for_row(r);
    const char initials[] = {initials_alphabet[score % 25], initials_alphabet[score / 25 % 25], 0};
    enter_and_save_row(mode, score, level, initials);
}

TEST(ReplayKill, KilledWhileSavingEveryRowStillHasItsReplay) {
    ScratchDir dir;
    start_headless_game();
    reset_high_scores();
    for (int i = 0; i < 6; ++i) enter_best(i % 3);

    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 10; ++i) enter_best(i % 3);
    const long save_us =
        std::max<long>(1, long(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::steady_clock::now() - start)
                                   .count() /
                               10));
    std::mt19937 dice(21);
    std::uniform_int_distribution<long> delay_us(0, 4 * save_us);

    int caught = 0, kills = 0;
    for (; kills < MAX_KILLS && caught < ENOUGH_CAUGHT; ++kills) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Starts as the game does, from the table on the disk.
            load_high_scores();
            for (int i = 0;; ++i) enter_best(i % 3);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(dice)));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

        const std::vector<Row> rows = rows_on_disk();
        ASSERT_EQ(rows.size(), 15u) << "after kill " << kills << " the table is not whole";
        const Kept k = kept_on_disk();
        std::vector<Row> unclaimed = k.rows;
        for (const Row& row : rows) {
            auto it = std::find(unclaimed.begin(), unclaimed.end(), row);
            ASSERT_NE(it, unclaimed.end())
                << "after kill " << kills << " the row " << row.mode << " " << row.score << " "
                << row.initials << " has no replay";
            unclaimed.erase(it);
        }
        ASSERT_LE(unclaimed.size(), 1u) << "after kill " << kills;
        for (const Row& r : unclaimed) ASSERT_GE(r.mode, 0) << r.initials;
        ASSERT_LE(k.temporaries, 1) << "after kill " << kills;
        if (!unclaimed.empty() || k.temporaries > 0) ++caught;
    }
    EXPECT_GT(caught, 0) << "no kill of " << kills << " landed inside a save";
    std::printf("%d kills, %d inside a save (one save takes %ld us)\n", kills, caught, save_us);

    // The next start leaves exactly the rows' replays.
    load_high_scores();
    const Kept k = kept_on_disk();
    EXPECT_EQ(k.rows.size(), rows_on_disk().size());
    EXPECT_EQ(k.temporaries, 0);
}

} // namespace
