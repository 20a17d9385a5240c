// The high-score table, its file, and the initials entry.
#include "front/hiscores.h"
#include "game/pit.h"
#include "platform/headless.h"
#include "platform/scancodes.h"
#include "present/frame.h"
#include "present/text.h"
#include "shell/resources.h"
#include "shell/settings.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// The value is made unsigned before it is shifted, so a negative one gives its two's complement
// bytes, low byte first: -2 becomes FE FF FF FF.
void put32(Bytes& b, int32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(uint32_t(v) >> (8 * i)));
}

// One record as the file holds it.
void put_record(Bytes& b, int32_t score, int32_t level, const char (&initials)[4]) {
    // A record takes 12 bytes: score at 0, level at 4, initials at 8. The offsets used in the
    // tests below all rest on this, as the record of a mode and row starts at 12 * (5 * mode +
    // row).
    put32(b, score);
    put32(b, level);
    // All four bytes go out, those after a zero too, because the tests compare them as raw bytes
    // and not as a string.
    for (char c : initials) b.push_back(static_cast<unsigned char>(c));
}

// The table the game has without a file, as 180 bytes (3 modes of 5 rows of 12). The tests patch,
// cut or splice this image, so it must agree with what reset_high_scores() puts in memory.
Bytes built_in_file() {
    Bytes b;
    for (int mode = 0; mode < 3; ++mode)
        for (int r = 0; r < 5; ++r)
            put_record(b, std::array<int, 5>{500, 250, 200, 150, 100}[r], 5 - r,
                       {'X', '.', 'Y', 0});
    return b;
}

void write_file(const char* name, const Bytes& b) {
    // An ASSERT that fails here returns from this helper alone; the calling test goes on.
    FILE* f = std::fopen(name, "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(b.data(), 1, b.size(), f), b.size());
    std::fclose(f);
}

// The names come in whatever order readdir gives them, so a caller that expects more than one has
// to sort or search them.
std::vector<std::string> directory_entries() {
    std::vector<std::string> names;
    DIR* d = opendir(".");
    while (dirent* e = readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
    return names;
}

// The comparison of initials stops at the first zero, so bytes behind it may differ unseen. Tests
// that care about those bytes use memcmp on all four instead.
bool same_row(const HiScore& a, int score, int level, const char* initials) {
    return a.score == score && a.level == level && std::strncmp(a.initials, initials, 4) == 0;
}

// The high-score table is a global that outlives a test, so it is put back to the built-in rows
// before each one. The scratch directory is a member and so exists before SetUp runs.
class HiScores : public ::testing::Test {
protected:
    ScratchDir dir;
    void SetUp() override {
        start_headless_game();
        reset_high_scores();
        headless_set_frame_limit(2000);
    }
};

// Types initials with one key a frame.
void run_entry(const std::vector<int>& keys) {
    size_t next = 0;
    // Nothing is tapped in frame 0; keys[0] goes in at frame 1, keys[1] at frame 2 and so on. Once
    // the list is used up no more keys come, so it has to end with the one that ends the entry,
    // usually Space on '>'.
    headless_on_frame([&](int f) {
        if (f > 0 && next < keys.size()) headless_tap(keys[next++]);
    });
    enter_high_score();
    // The callback holds references to this function's locals and must not outlive the call.
    headless_on_frame(nullptr);
}

constexpr int L = SCAN_LEFT, R = SCAN_RIGHT, S = SCAN_SPACE;

// The file.

TEST_F(HiScores, WithoutAFileTheBuiltInTableStands) {
    load_high_scores();
    for (int mode = 0; mode < 3; ++mode) {
        EXPECT_TRUE(same_row(high_scores[mode][0], 500, 5, "X.Y"));
        EXPECT_TRUE(same_row(high_scores[mode][1], 250, 4, "X.Y"));
        EXPECT_TRUE(same_row(high_scores[mode][2], 200, 3, "X.Y"));
        EXPECT_TRUE(same_row(high_scores[mode][3], 150, 2, "X.Y"));
        EXPECT_TRUE(same_row(high_scores[mode][4], 100, 1, "X.Y"));
    }
    EXPECT_TRUE(directory_entries().empty()) << "loading creates nothing";
}

// The four bytes of the scores differ from one another (the first record's are 00 03 02 01), so a
// wrong byte order shows. The levels run from 0 to -14 to check the sign, and the 'z' behind the
// zero checks that the initials are taken over raw.
TEST_F(HiScores, AWholeFileIsReadLittleEndianModeZeroFirst) {
    Bytes b;
    for (int i = 0; i < 15; ++i)
        put_record(b, 0x01020300 + i, -i, {char('a' + i), char('A' + i), 0, 'z'});
    b.push_back(0xEE); // bytes after the 180th are never read
    write_file(HISCORE_FILE, b);
    load_high_scores();
    for (int i = 0; i < 15; ++i) {
        // The file's 15 records run through the rows of mode 0 first: record 7 is mode 1, row 2.
        const HiScore& row = high_scores[i / 5][i % 5];
        EXPECT_EQ(row.score, 0x01020300 + i) << i;
        EXPECT_EQ(row.level, -i) << i;
        const char want[4] = {char('a' + i), char('A' + i), 0, 'z'};
        EXPECT_EQ(std::memcmp(row.initials, want, 4), 0) << i;
    }
}

TEST_F(HiScores, AShortFileReplacesOnlyTheBytesItHolds) {
    Bytes b;
    for (int i = 0; i < 8; ++i) put_record(b, 1000 + i, 20 + i, {'Q', 'R', 'S', 0});
    put32(b, 777); // record 8: its score alone
    // Eight whole records are 96 bytes, and the lone score makes 100. Record 8 is mode 1, row 3,
    // so that row gets the score 777 but keeps its built-in level 2 and "X.Y".
    ASSERT_EQ(b.size(), 100u);
    write_file(HISCORE_FILE, b);
    load_high_scores();
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(same_row(high_scores[i / 5][i % 5], 1000 + i, 20 + i, "QRS")) << i;
    EXPECT_TRUE(same_row(high_scores[1][3], 777, 2, "X.Y"));
    EXPECT_TRUE(same_row(high_scores[1][4], 100, 1, "X.Y"));
    for (int r = 0; r < 5; ++r)
        EXPECT_EQ(high_scores[2][r].score, (std::array<int, 5>{500, 250, 200, 150, 100}[r]));
}

TEST_F(HiScores, ACutRecordKeepsItsLaterBytes) {
    Bytes b = built_in_file();
    b.resize(12 * 7 + 10); // record 7 (mode 1 row 2): score, level, two initials bytes
    // Record 7 starts at byte 84, its initials at 92, and the file ends at 94. The score bytes 34
    // 12 00 00 give 0x1234, while the third and fourth initials bytes are not in the file and stay
    // 'Y' and 0.
    b[84] = 0x34;
    b[85] = 0x12;
    b[92] = 'M';
    b[93] = 'N';
    write_file(HISCORE_FILE, b);
    load_high_scores();
    const HiScore& row = high_scores[1][2];
    EXPECT_EQ(row.score, 0x1234);
    EXPECT_EQ(row.level, 3);
    const char want[4] = {'M', 'N', 'Y', 0};
    EXPECT_EQ(std::memcmp(row.initials, want, 4), 0);

    // Cut inside a score: only its low bytes are replaced.
    reset_high_scores();
    // In memory this is 44 33 22 11. The file holds 62 bytes, so just bytes 60 and 61 reach this
    // score: 78 56 22 11 reads as 0x11225678.
    high_scores[1][0].score = 0x11223344;
    b = built_in_file();
    b.resize(12 * 5 + 2); // record 5: mode 1 row 0
    b[60] = 0x78;
    b[61] = 0x56;
    write_file(HISCORE_FILE, b);
    load_high_scores();
    EXPECT_EQ(high_scores[1][0].score, 0x11225678);
    EXPECT_EQ(high_scores[1][0].level, 5);
}

// A save reads the file again and writes every byte of the rows it keeps as
// it found them, bytes after the initials' zero and odd values included.
TEST_F(HiScores, SaveWritesExactlyTheFileFormat) {
    Bytes file = built_in_file();
    // Drops the last record, mode 2 row 4, to make room for one with odd values. The save must
    // carry it through unchanged although the new row goes into mode 0.
    file.resize(12 * 14);
    put_record(file, -2, 0x01000000, {'A', 0, 'q', 'r'});
    write_file(HISCORE_FILE, file);
    load_high_scores();
    score = 300;
    run_entry({S, L, S}); // "A", then ">"
    save_high_scores();
    // Mode 0: the new row second, its initials' later bytes those of the row
    // it displaced; rows 1 to 3 move down, the old row 4 is gone.
    Bytes want(file.begin(), file.begin() + 12);
    put_record(want, 300, 1, {'A', 0, 'Y', 0});
    // Bytes 12 to 47 are the old rows 1 to 3 and bytes 48 to 59 the row that falls off. With the
    // two records before them and the 120 bytes of modes 1 and 2 the image is 180 bytes again.
    want.insert(want.end(), file.begin() + 12, file.begin() + 48);
    want.insert(want.end(), file.begin() + 60, file.end());
    EXPECT_EQ(read_file(HISCORE_FILE), want);

    reset_high_scores();
    load_high_scores();
    EXPECT_EQ(high_scores[2][4].score, -2);
    EXPECT_EQ(high_scores[2][4].level, 0x01000000);
}

TEST_F(HiScores, ANewFileIsTheOwnersAloneAndAReplacedOneKeepsItsPermissions) {
    score = 9000;
    // The cursor starts on 'A', and Left wraps round to '>', so these two keys end the entry with
    // no initials typed.
    run_entry({L, S});
    save_high_scores();
    struct stat st {};
    ASSERT_EQ(stat(HISCORE_FILE, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode_t(0600));
    EXPECT_EQ(st.st_size, 180);

    // chmod is not subject to the umask, so the file has exactly 0644 before the second save. That
    // differs from the 0600 of a new file, so a save that replaced the file without copying its
    // mode would be noticed.
    ASSERT_EQ(chmod(HISCORE_FILE, 0644), 0);
    score = 9999;
    run_entry({L, S});
    save_high_scores();
    ASSERT_EQ(stat(HISCORE_FILE, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode_t(0644));
    EXPECT_EQ(directory_entries(), std::vector<std::string>{HISCORE_FILE}) << "no file left over";
    reset_high_scores();
    load_high_scores();
    EXPECT_EQ(high_scores[0][0].score, 9999);
    EXPECT_EQ(high_scores[0][1].score, 9000);
}

// A write cut short (a full disk, here a file-size limit that binds root too)
// must leave the old file whole.
TEST_F(HiScores, AFailedWriteLeavesTheOldFileUntouched) {
    Bytes old = built_in_file();
    // Turns the first score from 500 (F4 01) into 322 (42 01), so the old file can't be mistaken
    // for one written from the built-in table.
    old[0] = 0x42;
    write_file(HISCORE_FILE, old);
    load_high_scores();
    score = 123456;
    run_entry({L, S});

    // A write past the size limit raises SIGXFSZ, which by default ends the process. With the
    // signal ignored the write fails with an error instead, which is the case the save has to
    // handle.
    void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // Less than the table's 180 bytes, so the table can't be written whole, but enough for the
    // small file that keeps the row aside. Just the soft limit is lowered, so it can be raised
    // again without privileges.
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    save_high_scores();
    // The limit holds for every file the process writes, so it is lifted before the checks below
    // report anything.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_EQ(read_file(HISCORE_FILE), old);
    const std::vector<std::string> names = directory_entries();
    ASSERT_EQ(names.size(), 2u) << "the table and the row kept aside";
    EXPECT_TRUE(std::count(names.begin(), names.end(), HISCORE_FILE));
    EXPECT_EQ(high_scores[0][0].score, 123456) << "the table in memory stays";
}

TEST_F(HiScores, AFailedRenameRemovesTheTemporaryFile) {
    // A directory (with something in it) where the file should go.
    ASSERT_EQ(mkdir(HISCORE_FILE, 0700), 0);
    // A file can't be renamed over a directory, so the save gets as far as its last step and fails
    // there. The file inside shows afterwards that the directory was left alone.
    write_file((std::string(HISCORE_FILE) + "/keep").c_str(), Bytes{1, 2, 3});
    score = 1000;
    run_entry({L, S});
    save_high_scores();
    std::vector<std::string> names = directory_entries();
    // "osscores" is a prefix of the other name and so sorts before it, which fixes the two indexes
    // below.
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 2u) << "the directory and the row kept aside";
    EXPECT_EQ(names[0], HISCORE_FILE);
    EXPECT_EQ(names[1].rfind("osscores.pending-", 0), 0u) << names[1];
    EXPECT_STREQ(high_score_notice(), "SCORE KEPT ASIDE: A DIRECTORY IS THERE");
    EXPECT_EQ(read_file((std::string(HISCORE_FILE) + "/keep").c_str()), (Bytes{1, 2, 3}));
}

TEST_F(HiScores, DamagedInitialsReadNoFurtherThanTheirFourBytes) {
    struct Case {
        std::array<char, 4> bytes;
        const char* shown;
    };
    const Case cases[] = {
        {{'A', 'B', 'C', 0}, "ABC"},         {{'A', 'B', 'C', 'D'}, "ABC"},
        {{'A', 0, 'C', 'D'}, "A"},           {{0, 'B', 'C', 'D'}, ""},
        {{'~', ' ', '.', 0}, "~ ."},         {{'\x01', 'B', '\xC3', 'Q'}, "?B?"},
        {{'\x7F', '\xFF', 'Z', 'Z'}, "??Z"},
    };
    // At most three characters are shown, a zero ends them sooner, and a byte that isn't printable
    // ASCII becomes '?'. The fourth byte is not shown whatever it holds: "ABCD" gives "ABC".
    for (const Case& c : cases) {
        HiScore row{};
        std::memcpy(row.initials, c.bytes.data(), 4);
        // Filled with '#' so that a missing terminator can't pass for a zero that happened to be
        // there.
        char out[4] = {'#', '#', '#', '#'};
        initials_text(row, out);
        EXPECT_STREQ(out, c.shown);
    }
}

// Qualifying and the new row's place.

TEST_F(HiScores, OnlyAScoreAboveTheFifthRowQualifies) {
    // The built-in fifth row has 100, and a score equal to it is not enough. The second argument
    // is the mode, and the change to mode 2 below leaves mode 1 at its own 100.
    EXPECT_FALSE(score_qualifies(100, 0));
    EXPECT_TRUE(score_qualifies(101, 0));
    high_scores[2][4].score = 5000;
    EXPECT_FALSE(score_qualifies(5000, 2));
    EXPECT_TRUE(score_qualifies(5001, 2));
    EXPECT_TRUE(score_qualifies(101, 1));
}

// Plays the entry with one key tapped after each frame, in order.

// Whether the entry screen's top band (rows 0 to 50) shows exactly the
// alphabet with cursor sprite `sprite` on character `position`.
bool top_band_shows(BITMAP* frame, int position, int sprite) {
    BITMAP* want = create_bitmap_ex(8, W, 51);
    clear(want);
    // The alphabet has 30 characters of 8 pixels and no 'W'. Positions run from 0 for 'A' to 25
    // for '.', 26 for the space, 27 for '~', 28 for '<' and 29 for '>'.
    textout_centre_ex(want, game_font, "ABCDEFGHIJKLMNOPQRSTUVXYZ. ~<>", W / 2, 20, 1, 0);
    draw_rle_sprite(want, static_cast<RLE_SPRITE*>(game_datafile[sprite].dat), 37 + 8 * position,
                    17);
    bool same = true;
    // The bitmaps have 8 bits a pixel, so a row is compared as one byte per pixel.
    for (int y = 0; y <= 50 && same; ++y) same = std::memcmp(frame->line[y], want->line[y], W) == 0;
    destroy_bitmap(want);
    return same;
}

TEST_F(HiScores, TheNewRowGoesBelowEqualScoresWithTheStartLevel) {
    struct Case {
        int score;
        std::array<int, 5> scores;
        int new_row;
    };
    const Case cases[] = {
        {501, {501, 500, 250, 200, 150}, 0}, {500, {500, 500, 250, 200, 150}, 1},
        {250, {500, 250, 250, 200, 150}, 2}, {101, {500, 250, 200, 150, 101}, 4},
        {150, {500, 250, 200, 150, 150}, 4},
    };
    for (const Case& c : cases) {
        start_headless_game();
        reset_high_scores();
        settings.game_mode = 1;
        // The start level and the level reached differ, so the row's 7 can have come from the
        // start level alone.
        settings.start_level = 7;
        level = 15;
        score = c.score;
        run_entry({L, S}); // ">" at once
        for (int j = 0; j < 5; ++j) {
            const HiScore& row = high_scores[1][j];
            EXPECT_EQ(row.score, c.scores[j]) << c.score << " row " << j;
            if (j == c.new_row) {
                EXPECT_EQ(row.level, 7);
                EXPECT_EQ(row.initials[0], 0);
            } else {
                // Rows below the new one have moved down by one, so their level is looked up under
                // the old index. With 250 placed in row 2, row 3 is the old row 2 and has level 5
                // - 2 = 3.
                const int old = j < c.new_row ? j : j - 1;
                EXPECT_EQ(row.level, 5 - old) << c.score << " row " << j;
            }
        }
        for (int mode : {0, 2})
            EXPECT_EQ(high_scores[mode][4].score, 100) << "other modes untouched";
    }
}

TEST_F(HiScores, InitialsAreTypedDeletedAndEnded) {
    struct Case {
        const char* name;
        std::vector<int> keys;
        const char* initials;
        std::vector<int> samples;
    };
    // A cursor move plays sample 0; Space plays 8 whether it types, deletes or ends, even on '<'
    // with nothing to delete. After the third letter the cursor jumps to '>', and while three are
    // in, Left and Right just switch between '>' and '<'. Deleting one frees the cursor again: in
    // the fourth case Left then goes from '<' to '~'.
    const Case cases[] = {
        {"'>' at once", {L, S}, "", {0, 8}},
        {"ABC, then '>' by itself", {S, R, S, R, S, S}, "ABC", {8, 0, 8, 0, 8, 8}},
        {"ABC, Left Left toggles back to '>'",
         {S, R, S, R, S, L, L, S},
         "ABC",
         {8, 0, 8, 0, 8, 0, 0, 8}},
        {"ABC, Left then '<' deletes, Left reaches '~'",
         {S, R, S, R, S, L, S, L, S, S},
         "AB~",
         {8, 0, 8, 0, 8, 0, 8, 0, 8, 8}},
        {"ABC, Right toggles to '<'",
         {S, R, S, R, S, R, S, R, S},
         "AB",
         {8, 0, 8, 0, 8, 0, 8, 0, 8}},
        {"'<' with nothing typed", {L, L, S, R, S}, "", {0, 0, 8, 0, 8}},
        {"Right wraps to 'A'", {L, R, S, L, S}, "A", {0, 0, 8, 0, 8}},
        {"Esc and other keys are ignored", {SCAN_ESC, SCAN_A, S, L, S}, "A", {8, 0, 8}},
    };
    for (const Case& c : cases) {
        start_headless_game();
        reset_high_scores();
        score = 1000;
        run_entry(c.keys);
        char shown[4];
        initials_text(high_scores[0][0], shown);
        EXPECT_STREQ(shown, c.initials) << c.name;
        EXPECT_EQ(headless_samples(), c.samples) << c.name;
    }
}

TEST_F(HiScores, TheInitialsBytesAreWrittenOneByOne) {
    // The new row starts as a copy of the row it displaces, its first byte
    // cleared; each letter writes itself and a zero after it.
    std::memcpy(high_scores[0][0].initials, "WXYZ", 4);
    score = 1000;
    run_entry({S, L, S});
    // "WXYZ" becomes 0 X Y Z when the row is made, then 'A' and its zero overwrite the first two
    // bytes. Moving to '>' and ending there write nothing more.
    const char want[4] = {'A', 0, 'Y', 'Z'};
    EXPECT_EQ(std::memcmp(high_scores[0][0].initials, want, 4), 0);
}

TEST_F(HiScores, ReboundKeysWorkBesideTheArrowsAndSpace) {
    // Left and Right arrows and Space are left out of the bindings here, yet the key list uses
    // both sets. Unbound, the A key does nothing in the entry, as the case with Esc above shows.
    game_keys.key_left = SCAN_A;      // 'A' key
    game_keys.key_right = SCAN_A + 1; // 'S' key
    game_keys.key_drop = SCAN_ENTER;
    score = 1000;
    // A: '>'; Left: '<'; A: '~', Enter types it; Left: ' ', Space types it;
    // A: '.', Enter types it, the cursor jumps to '>'; S toggles to '<',
    // Right back to '>'; Enter ends.
    run_entry({SCAN_A, L, SCAN_A, SCAN_ENTER, L, S, SCAN_A, SCAN_ENTER, SCAN_A + 1, R, SCAN_ENTER});
    char shown[4];
    initials_text(high_scores[0][0], shown);
    EXPECT_STREQ(shown, "~ .");
}

TEST_F(HiScores, TheEntryScreenShowsTheTableLive) {
    score = 250;
    settings.start_level = 3;
    BITMAP* after_a = nullptr;
    std::vector<int> keys = {S, L, S};
    size_t next = 0;
    headless_on_frame([&](int f) {
        // The Space tapped in frame 1 has typed its 'A' by now. The picture is copied because it
        // is compared after the entry has ended.
        if (f == 2) {
            after_a = create_bitmap_ex(8, W, H);
            blit(headless_last_frame(), after_a, 0, 0, 0, 0, W, H);
        }
        if (f > 0 && next < keys.size()) headless_tap(keys[next++]);
    });
    enter_high_score();
    headless_on_frame(nullptr);
    ASSERT_NE(after_a, nullptr);

    auto band = [&](int y, const char* text, int colour) {
        BITMAP* want = create_bitmap_ex(8, W, 8);
        clear(want);
        // Text mode 0 makes the text draw its background in colour 0, and textout_centre takes it
        // from this global setting.
        text_mode(0);
        textout_centre(want, game_font, text, W / 2, 0, colour);
        bool same = true;
        for (int r = 0; r < 8; ++r)
            same = same && std::memcmp(after_a->line[y + r], want->line[r], W) == 0;
        destroy_bitmap(want);
        return same;
    };
    EXPECT_TRUE(band(150, "1  X.Y    5      500", 3));
    EXPECT_TRUE(band(158, "2  X.Y    4      250", 3));
    // The score 250 goes below the equal one, so it is the third line, with the start level 3. The
    // row being entered has colour 1, the others colour 3.
    EXPECT_TRUE(band(166, "3  A      3      250", 1));
    EXPECT_TRUE(band(174, "4  X.Y    3      200", 3));
    EXPECT_TRUE(band(182, "5  X.Y    2      150", 3));
    EXPECT_TRUE(band(100, "ENTER YOUR INITIALS", 5));
    // Frame 2: the cursor's second sprite, still on 'A'.
    EXPECT_TRUE(top_band_shows(after_a, 0, RES_CURSOR_FIRST + 1));
    destroy_bitmap(after_a);
}

// The cursor stands 3 pixels left of and above its letter (x 37 for 'A')
// and moves in the frame after its key; its sprite shows 10 for the first
// frame, then 11, 12, 10, ... for ten frames each.
TEST_F(HiScores, TheCursorSitsOnItsLetterAndCyclesItsThreeSprites) {
    settings.motion_sickness = 0;
    score = 1000;
    struct Shown {
        int frame, position, sprite;
    };
    const Shown cases[] = {
        {1, 0, 10},  {2, 0, 11},   {3, 1, 11},   {11, 1, 11},  {12, 1, 12},  {13, 1, 12},
        {14, 0, 12}, {15, 29, 12}, {21, 29, 12}, {22, 29, 10}, {25, 29, 10},
    };
    // Holds a copy of each picture from frame 1 on, so frame n is at index n - 1. The sprites
    // follow from the cycle: 10 in frame 1, 11 in frames 2 to 11, 12 in 12 to 21, then 10 again
    // from 22.
    std::vector<BITMAP*> frames;
    headless_on_frame([&](int f) {
        if (f == 0) return;
        frames.push_back(copy_of(headless_last_frame()));
        // Right after frame 1; Left after 12 and 13 ('A', then round to '>');
        // Space after 24 ends the entry on '>'.
        if (f == 1) headless_tap(R);
        // The key of frame 12 shows in frame 14 and that of frame 13 in frame 15, hence positions
        // 1, 0 and 29 in frames 13 to 15.
        if (f == 12 || f == 13) headless_tap(L);
        if (f == 24) headless_tap(S);
    });
    enter_high_score();
    headless_on_frame(nullptr);
    ASSERT_EQ(frames.size(), 25u);
    for (const Shown& c : cases)
        EXPECT_TRUE(top_band_shows(frames[c.frame - 1], c.position, c.sprite))
            << "frame " << c.frame;
    for (BITMAP* b : frames) destroy_bitmap(b);
}

TEST_F(HiScores, TheEntryHasItsOwnTune) {
    score = 1000;
    run_entry({L, S});
    EXPECT_EQ(headless_tunes(), std::vector<int>{RES_HISCORE_MUSIC});
    EXPECT_EQ(headless_midi_stops(), 1);
    EXPECT_FALSE(high_score_entry_active());
    // The order counts here: the tune starts before the first key's sample and stops after the
    // sample of the key that ends the entry.
    EXPECT_EQ(sound_events(), (std::vector<HeadlessEvent>{
                                  tune_event(RES_HISCORE_MUSIC), sample_event(RES_SAMPLE_FALL),
                                  sample_event(RES_SAMPLE_LOCK), stop_event()}));

    start_headless_game();
    reset_high_scores();
    settings.music_on = 0;
    score = 1000;
    run_entry({L, S});
    EXPECT_TRUE(headless_tunes().empty());
    // With the music off no tune was started, so the entry must not stop one either.
    EXPECT_EQ(headless_midi_stops(), 0);
    EXPECT_EQ(sound_events(), (std::vector<HeadlessEvent>{sample_event(RES_SAMPLE_FALL),
                                                          sample_event(RES_SAMPLE_LOCK)}));
}

TEST_F(HiScores, AFirstEntryCreatesTheWholeFile) {
    score = 1000;
    run_entry({S, R, S, R, S, S});
    save_high_scores();
    Bytes want;
    put_record(want, 1000, 1, {'A', 'B', 'C', 0});
    const Bytes built = built_in_file();
    // The built-in rows 0 to 3 of mode 0 follow the new row; bytes 48 to 59, the old fifth row,
    // are left out, and modes 1 and 2 come after unchanged.
    want.insert(want.end(), built.begin(), built.begin() + 48);
    want.insert(want.end(), built.begin() + 60, built.end());
    EXPECT_EQ(read_file(HISCORE_FILE), want);
}

// The close button, a signal and a lost display all save the row being
// entered; only the lost display is an error.
TEST_F(HiScores, EveryWayOutDuringTheEntrySavesTheNewRow) {
    struct Case {
        const char* name;
        void (*leave)();
        int status;
        const char* said;
    };
    const Case cases[] = {
        {"the close button", headless_request_close, 0, "^$"},
        {"a signal", headless_send_signal, 0, "^$"},
        {"a lost display", headless_lose_display, 1, "^headless\n$"},
    };
    for (const Case& c : cases) {
        start_headless_game();
        reset_high_scores();
        // Without this the file of the case before would satisfy the checks even if this way out
        // saved nothing.
        unlink(HISCORE_FILE);
        score = 1000;
        // The entry runs in a child process, so its changes to the table don't reach this one and
        // the file is the sole evidence of the save. The exit status 3 after the entry is none of
        // the expected ones, so an entry that simply returned fails the case.
        EXPECT_EXIT(
            {
                headless_on_frame([&c](int f) {
                    if (f == 1) headless_tap(SCAN_SPACE); // "A"
                    // Two frames after the tap, so the 'A' is in the row when the game is left.
                    if (f == 3) c.leave();
                });
                enter_high_score();
                std::exit(3);
            },
            ::testing::ExitedWithCode(c.status), c.said)
            << c.name;
        // Loading keeps what memory holds where the file has nothing, so the table starts from the
        // built-in rows and the 1000 can come from the file alone.
        reset_high_scores();
        load_high_scores();
        EXPECT_TRUE(same_row(high_scores[0][0], 1000, 1, "A")) << c.name;
        EXPECT_EQ(high_scores[0][1].score, 500) << c.name;
    }
}

} // namespace
