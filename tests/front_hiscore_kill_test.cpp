// The score file survives the game being killed while it saves: a child
// saves two tables in turn (each save its lock, its reading and its write), is killed with SIGKILL
// at a random moment, and "osscores" must then hold one table or the other, whole.
#include "front/hiscores.h"
#include "front/score_file.h"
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

using Bytes = std::vector<unsigned char>;
using Table = decltype(high_scores);

// Enough kills to land in every step of a save many times; the run stops
// early once this many have been caught mid-save.
constexpr int MAX_KILLS = 3000;
constexpr int ENOUGH_CAUGHT = 200;

Table table_with(int32_t base) {
    Table t{};
    for (int mode = 0; mode < 3; ++mode)
        for (int r = 0; r < HISCORE_ROWS; ++r) {
            HiScore& row = t[mode][r];
            row.score = base - 100 * (5 * mode + r);
            row.level = 1 + r;
            std::snprintf(row.initials, sizeof row.initials, "%c%c", 'A' + mode, 'K' + r);
        }
    return t;
}

void save_table(const Bytes& image) {
    std::string why;
    write_score_file(HISCORE_FILE, image.data(), image.size(), why);
}

Bytes saved_image(const Table& t) {
    save_table(score_file_bytes(t));
    return read_file(HISCORE_FILE);
}

// Removes the temporary files a killed save leaves beside "osscores"; the
// count of them.
int clear_leftovers() {
    int found = 0;
    DIR* dir = opendir(".");
    if (!dir) return 0;
    while (dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == ".." || name == HISCORE_FILE) continue;
        unlink(name.c_str());
        ++found;
    }
    closedir(dir);
    return found;
}

TEST(ScoreFileKill, KilledWhileSavingLeavesTheOldTableOrTheNew) {
    ScratchDir dir;
    const Table first = table_with(90000);
    const Table second = table_with(70000);
    const Bytes second_image = saved_image(second);
    const Bytes first_image = saved_image(first);
    ASSERT_EQ(first_image.size(), size_t(HISCORE_FILE_SIZE));
    ASSERT_EQ(second_image.size(), size_t(HISCORE_FILE_SIZE));
    ASSERT_NE(first_image, second_image);

    // How long one save takes here, so the kills spread over a few of them.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 10; ++i) saved_image(i % 2 ? first : second);
    const long save_us =
        std::max<long>(1, long(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::steady_clock::now() - start)
                                   .count() /
                               10));
    std::mt19937 dice(8);
    std::uniform_int_distribution<long> delay_us(0, 4 * save_us);

    int caught_mid_save = 0;
    int kills = 0;
    for (; kills < MAX_KILLS && caught_mid_save < ENOUGH_CAUGHT; ++kills) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 0;; ++i) save_table(i % 2 ? first_image : second_image);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(dice)));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

        const Bytes now = read_file(HISCORE_FILE);
        ASSERT_TRUE(now == first_image || now == second_image)
            << "after kill " << kills << " the file holds " << now.size()
            << " bytes of neither table";
        if (clear_leftovers() > 0) ++caught_mid_save;
    }
    EXPECT_GT(caught_mid_save, 0) << "no kill of " << kills << " landed inside a save";
    std::printf("%d kills, %d inside a save (one save takes %ld us)\n", kills, caught_mid_save,
                save_us);
}

} // namespace
