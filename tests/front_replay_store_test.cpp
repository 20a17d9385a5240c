// The kept replays: the last game's, and one for every row of the table
// that has one, kept and let go with their rows.
#include "front/hiscores.h"
#include "front/replay_store.h"
#include "game/pit.h"
#include "game/replay.h"
#include "present/frame.h"
#include "platform/scancodes.h"
#include "shell/settings.h"
#include "tests/replay_fixture.h"
#include "tests/support/stopped_lock.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

Replay game_of(int mode, int32_t score, int start_level) {
    return replay_of_a_game(mode, score, start_level);
}

std::vector<std::string> names_in(const char* dir) {
    std::vector<std::string> out;
    DIR* d = opendir(dir);
    if (!d) return out;
    while (const dirent* e = readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != ".." && n != ".lock") out.push_back(n);
    }
    closedir(d);
    std::sort(out.begin(), out.end());
    return out;
}

// The names the store gives: "row-", sixteen hex digits, "-", the pid.
bool given_by_the_store(const std::string& n) {
    return n.size() > 21 && n.compare(0, 4, "row-") == 0 && n[20] == '-';
}

// The rows the row replays in the directory are kept for, as "mode score
// level initials", sorted.
std::vector<std::string> rows_kept() {
    std::vector<std::string> out;
    for (const std::string& n : names_in(REPLAY_DIRECTORY)) {
        if (!given_by_the_store(n)) continue;
        Replay r;
        std::string why;
        if (!read_replay_file((std::string(REPLAY_DIRECTORY) + "/" + n).c_str(), r, why)) {
            out.push_back(n + ": " + why);
            continue;
        }
        char text[64];
        std::snprintf(text, sizeof text, "%d %d %d %.4s", r.setup.mode, r.end.score,
                      r.setup.start_level, r.initials.data());
        out.push_back(text);
    }
    std::sort(out.begin(), out.end());
    return out;
}

class ReplayStore : public ::testing::Test {
protected:
    ScratchDir dir;
    void SetUp() override {
        start_headless_game();
        reset_high_scores();
    }

    // A qualifying game's replay waits for its row, which the initials
    // entry makes and the save keeps.
    void enter(int mode, int32_t score, int level, const char* initials) {
        replay_waits_for_row(game_of(mode, score, level));
        enter_and_save_row(mode, score, level, initials);
    }
};

TEST_F(ReplayStore, TheLastGameIsKeptInPlaceOfTheOneBefore) {
    std::string why;
    ASSERT_TRUE(keep_last_replay(game_of(0, 10, 1), why)) << why;
    ASSERT_TRUE(keep_last_replay(game_of(2, 20, 3), why)) << why;
    EXPECT_EQ(names_in(REPLAY_DIRECTORY), std::vector<std::string>{LAST_REPLAY_NAME});
    Replay last;
    ASSERT_TRUE(read_replay_file("replays/last.zrp", last, why)) << why;
    EXPECT_EQ(last.setup.mode, 2);
    EXPECT_EQ(last.end.score, 20);
}

TEST_F(ReplayStore, ANewRowKeepsItsReplayWithItsInitials) {
    enter(1, 300, 4, "KAT");
    EXPECT_EQ(rows_kept(), std::vector<std::string>{"1 300 4 KAT"});
    EXPECT_EQ(read_file(HISCORE_FILE).size(), size_t(HISCORE_FILE_SIZE)); // its format stands
    const std::string best = best_replay_path(high_scores, 1);
    EXPECT_EQ(best.compare(0, 12, "replays/row-"), 0) << best;
    EXPECT_TRUE(best_replay_kept(high_scores, 1));
    EXPECT_FALSE(best_replay_kept(high_scores, 0));
    EXPECT_EQ(best_replay_path(high_scores, 2), "");
}

// Rows pushed out of the table take their replays along; rows alike keep
// one replay each (the older row the older game); nothing piles up.
TEST_F(ReplayStore, ARowPushedOutTakesItsReplay) {
    for (int i = 0; i < 5; ++i) enter(0, 1000 + 100 * i, 1 + i, "AB");
    EXPECT_EQ(rows_kept().size(), 5u);
    enter(0, 5000, 9, "NEU");
    const std::vector<std::string> want = {"0 1100 2 AB", "0 1200 3 AB", "0 1300 4 AB",
                                           "0 1400 5 AB", "0 5000 9 NEU"};
    EXPECT_EQ(rows_kept(), want);
    enter(0, 5000, 9, "NEU"); // the same again, below the first
    enter(2, 700, 1, "Z");
    const std::vector<std::string> then = {"0 1200 3 AB",  "0 1300 4 AB",  "0 1400 5 AB",
                                           "0 5000 9 NEU", "0 5000 9 NEU", "2 700 1 Z"};
    EXPECT_EQ(rows_kept(), then);
    EXPECT_EQ(names_in(REPLAY_DIRECTORY).size(), 6u); // and nothing else
}

// A new row goes below the rows of its score; among those of its score and
// start level too, so its replay takes its initials, not theirs. Of two
// alike, the one pushed out is the newer, and so is the replay that goes.
TEST_F(ReplayStore, RowsAlikeKeepTheirOwnGames) {
    enter(1, 800, 3, "OLD");
    enter(1, 800, 3, "NEU");
    EXPECT_EQ(rows_kept(), (std::vector<std::string>{"1 800 3 NEU", "1 800 3 OLD"}));
    // Two games alike in their rows, told apart by their generators.
    for (uint32_t which : {1u, 2u}) {
        Replay r = game_of(1, 900, 3);
        r.setup.generator[0] = which;
        replay_waits_for_row(r);
        enter_and_save_row(1, 900, 3, "TVO");
        usleep(2000); // names a different time
    }
    // The lower of the two goes: another game sharing the file wrote it
    // without that row, and the next save reads it so.
    auto rows = high_scores;
    for (int j = 1; j < HISCORE_ROWS - 1; ++j) rows[1][j] = rows[1][j + 1];
    rows[1][HISCORE_ROWS - 1] = HiScore{1, 1, {'X', 0, 0, 0}};
    write_score_table(rows);
    enter_and_save_row(1, 600, 1, "Y");
    Replay kept;
    std::string why;
    ASSERT_TRUE(read_replay_file(best_replay_path(high_scores, 1).c_str(), kept, why)) << why;
    EXPECT_EQ(kept.setup.generator[0], 1u);
}

// The best kept replay of a mode is the highest row that has one.
TEST_F(ReplayStore, TheBestIsTheHighestRowWithAReplay) {
    enter(0, 600, 2, "LOV");
    const std::string low = best_replay_path(high_scores, 0);
    // A better row from elsewhere (another game sharing the file) has none.
    auto& rows = high_scores[0];
    for (int j = HISCORE_ROWS - 2; j >= 0; --j) rows[j + 1] = rows[j];
    rows[0] = HiScore{900, 1, {'O', 'T', 'H', 0}};
    write_score_table(high_scores);
    EXPECT_EQ(best_replay_path(high_scores, 0), low);
    enter(0, 800, 3, "MID");
    EXPECT_NE(best_replay_path(high_scores, 0), low);
    Replay r;
    std::string why;
    ASSERT_TRUE(read_replay_file(best_replay_path(high_scores, 0).c_str(), r, why));
    EXPECT_EQ(r.end.score, 800);
}

TEST_F(ReplayStore, AReplayWaitingForNoRowOfTheTableIsNotKept) {
    replay_waits_for_row(game_of(0, 50, 1)); // below every row
    save_high_scores();
    EXPECT_TRUE(rows_kept().empty());
    save_high_scores(); // the wait is over after one save
    EXPECT_TRUE(rows_kept().empty());
}

// Saves that keep no replay do not make the directory.
TEST_F(ReplayStore, SavingATableAloneMakesNoDirectory) {
    save_high_scores();
    struct stat st;
    EXPECT_NE(stat(REPLAY_DIRECTORY, &st), 0);
}

// What killed saves leave goes at the next save, a file ours by name that
// holds no replay is moved aside; other files stay.
TEST_F(ReplayStore, LeftoversGoOtherFilesStay) {
    enter(0, 600, 2, "AB");
    for (const char* name :
         {"replays/.saving-Ab12Cd", "replays/row-0000-1.zrp", "replays/notes.txt",
          "replays/row-old.zrp.bak", "replays/.saving-long-name"}) {
        FILE* f = std::fopen(name, "wb");
        ASSERT_NE(f, nullptr) << name;
        std::fputs("not a replay", f);
        std::fclose(f);
    }
    ASSERT_EQ(mkdir("replays/row-dir.zrp", 0700), 0);
    // A replay of a row that is not in the table.
    const std::vector<uint8_t> orphan = encode_replay(game_of(1, 999, 1));
    FILE* f = std::fopen("replays/row-ffff-2.zrp", "wb");
    std::fwrite(orphan.data(), 1, orphan.size(), f);
    std::fclose(f);
    enter(2, 400, 1, "CD");
    std::vector<std::string> left = names_in(REPLAY_DIRECTORY);
    left.erase(std::remove_if(left.begin(), left.end(), given_by_the_store), left.end());
    const std::vector<std::string> want = {".saving-long-name", "notes.txt",
                                           "row-0000-1.zrp.damaged", "row-dir.zrp",
                                           "row-old.zrp.bak"};
    EXPECT_EQ(left, want);
    EXPECT_EQ(rows_kept(), (std::vector<std::string>{"0 600 2 AB", "2 400 1 CD"}));
}

// At start-up the replays no row has are weeded out, but only by a table
// that was read: without the file (a link to a disk not mounted, say) the
// built-in table says nothing about them.
TEST_F(ReplayStore, StartingWeedsOutOnlyByATableThatWasRead) {
    enter(0, 600, 2, "AB");
    const std::vector<unsigned char> first_table = read_file(HISCORE_FILE);
    enter(0, 700, 2, "CD");
    ASSERT_EQ(rows_kept().size(), 2u);
    // No file: the built-in table says nothing about the replays.
    ASSERT_EQ(std::rename(HISCORE_FILE, "kept"), 0);
    reset_high_scores();
    load_high_scores();
    EXPECT_EQ(rows_kept().size(), 2u);
    // The table as it was before the second row, put back by hand: the
    // second row's replay has no row any more.
    FILE* f = std::fopen(HISCORE_FILE, "wb");
    std::fwrite(first_table.data(), 1, first_table.size(), f);
    std::fclose(f);
    load_high_scores();
    EXPECT_EQ(rows_kept(), std::vector<std::string>{"0 600 2 AB"});
}

// A new row that no longer has a place once the save reads the file (other
// games' rows came in meanwhile) keeps no replay: not even in an equal row
// of another game's, which stays.
TEST_F(ReplayStore, ARowThatDroppedOutGivesItsReplayToNoOtherRow) {
    load_high_scores(); // the built-in table
    auto meanwhile = high_scores;
    const char* names[] = {"A", "B", "C", "D", "OTH"};
    for (int j = 0; j < HISCORE_ROWS; ++j) {
        meanwhile[0][j] = HiScore{5000 - 1000 * j, 5 - j, {}};
        std::memcpy(meanwhile[0][j].initials, names[j], std::strlen(names[j]));
    }
    write_score_table(meanwhile);
    enter(0, 1000, 1, "ME"); // equal to OTH's, so below it: out
    EXPECT_STREQ(high_scores[0][4].initials, "OTH");
    EXPECT_TRUE(rows_kept().empty()) << "OTH's row holds another game's replay";
}

// At the start: a replay of another version is left for the build that
// plays it; one of ours that is damaged, or larger than any replay, is
// moved aside and said once, and not read again; another user's file of
// our name is not touched.
TEST_F(ReplayStore, AtTheStartOtherVersionsStayAndDamagedReplaysGoAsideOnce) {
    enter(0, 600, 2, "AB");
    const std::vector<uint8_t> good = encode_replay(game_of(1, 700, 1));
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        bool aside;
    };
    const auto write = [](const std::string& path, const std::vector<uint8_t>& b) {
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(b.data(), 1, b.size(), f);
        std::fclose(f);
    };
    const Case cases[] = {
        {"row-0000000000000002-9.zrp",
         [&](const std::string& path) {
             std::vector<uint8_t> later = good;
             later[4] = REPLAY_VERSION + 1;
             seal_replay(later);
             write(path, later);
         },
         false},
        {"row-0000000000000003-9.zrp",
         [&](const std::string& path) {
             write(path, std::vector<uint8_t>(good.begin(), good.begin() + 100));
         },
         true},
        {"row-0000000000000004-9.zrp",
         [&](const std::string& path) {
             write(path, good);
             ASSERT_EQ(truncate(path.c_str(), off_t(REPLAY_MAX_BYTES) + 1), 0); // sparse
         },
         true},
    };
    for (const Case& c : cases) c.make(std::string(REPLAY_DIRECTORY) + "/" + c.name);
    reset_high_scores();
    testing::internal::CaptureStderr();
    load_high_scores();
    const std::string said = testing::internal::GetCapturedStderr();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> names = names_in(REPLAY_DIRECTORY);
        const bool stays = std::count(names.begin(), names.end(), c.name) == 1;
        const bool aside =
            std::count(names.begin(), names.end(), std::string(c.name) + DAMAGED_SUFFIX) == 1;
        EXPECT_EQ(stays, !c.aside);
        EXPECT_EQ(aside, c.aside);
        EXPECT_EQ(said.find(c.name) != std::string::npos, c.aside) << said;
    }
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << said;
    EXPECT_STREQ(replay_notice(), "A DAMAGED REPLAY WAS MOVED ASIDE");
    const std::vector<std::string> rows = rows_kept();
    EXPECT_EQ(std::count(rows.begin(), rows.end(), "0 600 2 AB"), 1);
    // Said once: the next start finds nothing to say.
    reset_high_scores();
    testing::internal::CaptureStderr();
    load_high_scores();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(best_replay_path(high_scores, 0).compare(0, 12, "replays/row-"), 0);
}

// A game stopped while it holds the replays' lock: the save shows its
// frames while it waits, saves the row, and says its replay was not kept.
TEST_F(ReplayStore, AGameStoppedWithTheReplaysLockStopsNoPicture) {
    enter(0, 600, 2, "AB"); // the directory and its lock are there
    StoppedLockHolder holder;
    ASSERT_TRUE(hold_lock_and_stop("replays/.lock", O_RDWR, holder));
    testing::internal::CaptureStderr();
    enter(0, 700, 1, "CD");
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(band_shows(headless_last_frame(), H / 2 + 20, "WAITING FOR ANOTHER GAME'S SAVE", 4))
        << "frames went on while it waited";
    EXPECT_STREQ(replay_notice(), "REPLAY NOT KEPT: ANOTHER GAME HAS IT");
    EXPECT_NE(said.find("another game holds its lock"), std::string::npos) << said;
    reset_high_scores();
    load_high_scores();
    EXPECT_EQ(high_scores[0][0].score, 700) << "the row itself is saved";
}

// The window closed while the initials are typed: the row is saved with
// the initials so far, and its game's replay with it.
TEST_F(ReplayStore, ClosingDuringTheInitialsKeepsTheRowAndItsGame) {
    const Replay game = game_of(0, 1000, 1);
    EXPECT_EXIT(
        {
            replay_waits_for_row(game);
            score = 1000;
            settings.start_level = 1;
            headless_on_frame([](int f) {
                if (f == 1) headless_tap(SCAN_SPACE); // "A"
                if (f == 3) headless_request_close();
            });
            enter_high_score();
            std::exit(3);
        },
        ::testing::ExitedWithCode(0), "^$");
    EXPECT_EQ(rows_kept(), std::vector<std::string>{"0 1000 1 A"});
    reset_high_scores();
    load_high_scores();
    EXPECT_EQ(best_replay_path(high_scores, 0).compare(0, 12, "replays/row-"), 0);
}

} // namespace
