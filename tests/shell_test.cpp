// Command line, the datafile check, sound guards, the main cycle's set-up.
#include "front/hiscores.h"
#include "game/modes.h"
#include "game/pit.h"
#include "platform/headless.h"
#include "platform/scancodes.h"
#include "present/frame.h"
#include "shell/cycle.h"
#include "shell/random.h"
#include "shell/resources.h"
#include "shell/settings.h"
#include "shell/sound.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

struct OptionCase {
    std::vector<const char*> args;
    ScanResult result;
    int sound_on, music_on, slow_mode, motion_sickness;
};

TEST(CommandLine, OptionsAreScannedLeftToRightOnTheirSecondCharacter) {
    const OptionCase cases[] = {
        {{}, SCAN_RUN, 1, 1, 0, 1},
        {{"-q"}, SCAN_RUN, 0, 0, 0, 1},
        {{"-quiet"}, SCAN_RUN, 0, 0, 0, 1},
        {{"-m"}, SCAN_RUN, 1, 0, 0, 1},
        {{"-s"}, SCAN_RUN, 1, 1, 1, 0},
        {{"-m", "-s"}, SCAN_RUN, 1, 0, 1, 0},
        {{"scores.txt"}, SCAN_RUN, 1, 1, 0, 1},
        {{"-v"}, SCAN_VERSION, 1, 1, 0, 1},
        {{"-v", "-x"}, SCAN_VERSION, 1, 1, 0, 1},
        {{"-x", "-v"}, SCAN_USAGE, 1, 1, 0, 1},
        {{"-"}, SCAN_USAGE, 1, 1, 0, 1},
        {{"-help"}, SCAN_USAGE, 1, 1, 0, 1},
        {{"-q", "-x"}, SCAN_USAGE, 0, 0, 0, 1},
    };
    for (const OptionCase& c : cases) {
        std::vector<char*> argv{const_cast<char*>("zerurada")};
        std::string shown;
        for (const char* a : c.args) {
            argv.push_back(const_cast<char*>(a));
            shown += std::string(a) + " ";
        }
        Settings s;
        EXPECT_EQ(scan_options(int(argv.size()), argv.data(), s), c.result) << shown;
        EXPECT_EQ(s.sound_on, c.sound_on) << shown;
        EXPECT_EQ(s.music_on, c.music_on) << shown;
        EXPECT_EQ(s.slow_mode, c.slow_mode) << shown;
        EXPECT_EQ(s.motion_sickness, c.motion_sickness) << shown;
    }
}

struct RunResult {
    int status;
    std::string out;
};

// Runs the real game with DISPLAY unset, standard error folded into the
// output, in a directory of its own.
RunResult run_game(const std::string& args) {
    ScratchDir dir;
    const std::string command = "env -u DISPLAY " ZERU_GAME_BINARY " " + args + " 2>&1";
    FILE* p = popen(command.c_str(), "r");
    RunResult r{-1, ""};
    if (!p) return r;
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) r.out += buf;
    const int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

TEST(CommandLine, TheProgramAnswersVersionAndUsageWithoutADisplay) {
    RunResult v = run_game("-v");
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out, "version : 1.0\n");

    RunResult later_invalid = run_game("-v -x");
    EXPECT_EQ(later_invalid.status, 0);
    EXPECT_EQ(later_invalid.out, "version : 1.0\n");

    for (const char* bad : {"-x -v", "-", "-help"}) {
        RunResult u = run_game(bad);
        EXPECT_EQ(u.status, 1) << bad;
        EXPECT_EQ(u.out, "usage : zerurada [-v] [-q]\n") << bad;
    }
}

TEST(CommandLine, NoDisplayIsOneFatalLine) {
    RunResult r = run_game("-q");
    EXPECT_EQ(r.status, 1);
    ASSERT_FALSE(r.out.empty());
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << r.out;
    EXPECT_NE(r.out.find("display"), std::string::npos) << r.out;
}

TEST(BlockedKeys, ReservedKeysAndTheSixBindings) {
    game_keys = GameKeys{};
    game_keys.key_drop = 29; // Left Ctrl
    fill_blocked_keys();
    std::array<int, BLOCKED_KEY_COUNT> want{};
    for (int k : {1, 19, 23, 59, 60, 61, 62, 63, 67, 75, 77, 80, 72, 29, 25}) want[k] = 1;
    EXPECT_EQ(blocked_keys, want);
    game_keys = GameKeys{};
}

class Datafile : public ::testing::Test {
protected:
    void SetUp() override { start_headless_game(); }

    // A copy of the real file's entry table that a case can spoil.
    std::vector<DATAFILE> copy(int objects) {
        std::vector<DATAFILE> d(game_datafile, game_datafile + objects);
        DATAFILE end{};
        end.type = DAT_END;
        d.push_back(end);
        return d;
    }
};

TEST_F(Datafile, TheBuiltFilePassesTheCheck) { EXPECT_EQ(check_datafile(game_datafile), nullptr); }

TEST_F(Datafile, TooFewObjectsIsNamed) {
    std::vector<DATAFILE> d = copy(20);
    const char* problem = check_datafile(d.data());
    ASSERT_NE(problem, nullptr);
    EXPECT_STREQ(problem, "Datafile zerurada.dat holds 20 objects; the game needs 39");
}

TEST_F(Datafile, AWrongTypeNamesThePositionAndTheTypeFound) {
    std::vector<DATAFILE> d = copy(RESOURCE_COUNT);
    std::swap(d[RES_FONT], d[RES_PALETTE]);
    const char* problem = check_datafile(d.data());
    ASSERT_NE(problem, nullptr);
    EXPECT_STREQ(problem, "Datafile zerurada.dat: object 4 is of type PAL, the game needs FONT");

    d = copy(RESOURCE_COUNT);
    d[RES_TITLE_MUSIC] = d[RES_SAMPLE_FALL];
    problem = check_datafile(d.data());
    ASSERT_NE(problem, nullptr);
    EXPECT_STREQ(problem, "Datafile zerurada.dat: object 38 is of type SAMP, the game needs MIDI");
}

// The pause picture is turned and zoomed up to twice its size in the
// library's 16.16 fixed point: a side of 16383 pixels still fits, 16384 does
// not. The palette must hold all 256 entries of four bytes.
TEST_F(Datafile, ThePausePictureAndThePaletteAtTheirLimits) {
    struct Case {
        int w, h, palette_bytes;
        const char* said; // null: passes
    };
    const char* large = "Datafile zerurada.dat: the pause picture (object 7) is too large";
    const char* short_palette = "Datafile zerurada.dat: the palette (object 5) is short";
    const Case cases[] = {
        {16383, 1, 1024, nullptr}, {16384, 1, 1024, large},        {1, 16383, 1024, nullptr},
        {1, 16384, 1024, large},   {200, 60, 1023, short_palette}, {200, 60, 1024, nullptr},
    };
    for (const Case& c : cases) {
        std::vector<DATAFILE> d = copy(RESOURCE_COUNT);
        BITMAP* picture = create_bitmap_ex(8, c.w, c.h);
        ASSERT_NE(picture, nullptr);
        d[RES_PAUSE_PICTURE].dat = picture;
        d[RES_PALETTE].size = c.palette_bytes;
        const char* problem = check_datafile(d.data());
        EXPECT_STREQ(problem, c.said) << c.w << " x " << c.h << ", palette " << c.palette_bytes;
        destroy_bitmap(picture);
    }
}

TEST_F(Datafile, UnreadPositionsMayHoldAnything) {
    std::vector<DATAFILE> d = copy(RESOURCE_COUNT);
    d[3] = d[RES_FONT];
    d[36] = d[RES_TITLE_MUSIC];
    EXPECT_EQ(check_datafile(d.data()), nullptr);
}

TEST_F(Datafile, ObjectsBeyondTheLastPositionAreIgnored) {
    std::vector<DATAFILE> d = copy(RESOURCE_COUNT);
    d.insert(d.end() - 1, d[RES_FONT]);
    EXPECT_EQ(check_datafile(d.data()), nullptr);
}

TEST_F(Datafile, SoundIsPlayedOnlyWithItsFlags) {
    play_sound(RES_SAMPLE_BURN);
    start_music(RES_TITLE_MUSIC);
    stop_music();
    settings.sound_on = 0;
    settings.music_on = 0;
    play_sound(RES_SAMPLE_BURN);
    start_music(RES_TITLE_MUSIC);
    stop_music();
    // A sample at volume 200, centred, at its own rate, once; the tune looping.
    EXPECT_EQ(headless_events(),
              (std::vector<HeadlessEvent>{sample_event(RES_SAMPLE_BURN),
                                          tune_event(RES_TITLE_MUSIC), stop_event()}));
}

// The main cycle.

class MainCycle : public ::testing::Test {
protected:
    ScratchDir dir; // where a save would put "osscores"
    void SetUp() override {
        start_headless_game();
        reset_high_scores();
        headless_set_frame_limit(5000);
    }
    void TearDown() override { headless_on_frame(nullptr); }
    static bool file_exists(const char* name) {
        struct stat st {};
        return stat(name, &st) == 0;
    }
};

// Esc on the first title: one title frame, its tune started and stopped,
// and nothing after it: no game, no second title, no file.
TEST_F(MainCycle, EscOnTheFirstTitleEndsItWithNothingElse) {
    headless_on_frame([](int frame) {
        if (frame > 0) headless_tap(SCAN_ESC);
    });
    run_main_cycle();
    EXPECT_EQ(settings.quit_requested, 1);
    EXPECT_EQ(headless_events(), (std::vector<HeadlessEvent>{tune_event(RES_TITLE_MUSIC),
                                                             frame_event(1), stop_event()}));
    EXPECT_FALSE(file_exists(HISCORE_FILE));
}

// A game given up with its score set: the initials entry and the save come
// only for a score above the fifth row of its mode (100 in the built-in
// table), and then in that order.
TEST_F(MainCycle, OnlyAScoreAboveTheFifthRowIsEnteredAndSaved) {
    struct Case {
        int mode;
        int final_score;
        bool entered;
    };
    const Case cases[] = {
        {MODE_WIRE, 0, false},      {MODE_WIRE, 100, false},    {MODE_WIRE, 101, true},
        {MODE_CLASSIC, 100, false}, {MODE_COLUMNS, 5000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", score " << c.final_score);
        start_headless_game();
        reset_high_scores();
        std::remove(HISCORE_FILE);
        settings.game_mode = c.mode;
        settings.start_level = 3;
        int entry_frames = 0;
        bool game_over = false;
        headless_on_frame([&](int frame) {
            if (frame == 0) return;
            if (high_score_entry_active()) {
                // '>' at once: Left from 'A', then select.
                headless_tap(entry_frames++ % 2 == 0 ? SCAN_LEFT : SCAN_SPACE);
            } else if (game_over) {
                headless_tap(SCAN_SPACE); // skips the zoom
            } else if (frame == 3) {
                score = c.final_score;
                headless_tap(SCAN_ESC);
                game_over = true;
            }
        });
        run_one_game();
        headless_on_frame(nullptr);
        std::vector<HeadlessEvent> want = {tune_event(RES_GAME_MUSIC), stop_event(),
                                           sample_event(RES_SAMPLE_GAME_OVER)};
        if (c.entered)
            for (const HeadlessEvent& e :
                 {tune_event(RES_HISCORE_MUSIC), sample_event(RES_SAMPLE_FALL),
                  sample_event(RES_SAMPLE_LOCK), stop_event()})
                want.push_back(e);
        EXPECT_EQ(sound_events(), want);
        EXPECT_EQ(file_exists(HISCORE_FILE), c.entered);
        if (c.entered) {
            // Saved after the entry: the file holds the new row.
            const int row = c.final_score > 500 ? 0 : 4;
            EXPECT_EQ(high_scores[c.mode][row].score, c.final_score);
            EXPECT_EQ(high_scores[c.mode][row].level, 3);
            const std::vector<unsigned char> file = read_file(HISCORE_FILE);
            ASSERT_EQ(file.size(), 180u);
            const unsigned char* at = &file[12 * (5 * c.mode + row)];
            EXPECT_EQ(at[0] | at[1] << 8 | at[2] << 16 | at[3] << 24, c.final_score);
        } else {
            EXPECT_EQ(high_scores[c.mode][4].score, 100);
        }
    }
}

// Each game starts from nothing, whatever the last one left: score 0, the
// start level, every column in use empty and unowned, the first two pieces
// the generator makes (the first falling, the second next), and the play
// screen drawn from that state.
TEST_F(MainCycle, PrepareGameStartsEachGameAfresh) {
    for (int mode = 0; mode < MODE_COUNT; ++mode) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        settings.game_mode = mode;
        settings.pit_width = 8;
        settings.start_level = 4;
        score = 999;
        level = 17;
        for (int r = 0; r < PIT_ROWS; ++r)
            for (int col = 0; col < PIT_MAX_WIDTH; ++col) {
                pit.cells[r][col] = WIRE_CROSS;
                pit.owner[r][col] = 5;
            }
        Piece left_over{};
        left_over.kind = 2;
        for (auto& row : left_over.cells)
            for (CellCode& cell : row) cell = WIRE_VERTICAL;
        current_piece = next_piece = left_over;
        piece_col = piece_row = 3;
        piece_rotation = 2;
        clear_to_color(back_buffer, 77);

        game_srand(21);
        prepare_game();
        const Piece falling = current_piece, next = next_piece;
        const int col = piece_col, row = piece_row, rotation = piece_rotation;
        BITMAP* drawn = copy_of(back_buffer);

        EXPECT_EQ(score, 0);
        EXPECT_EQ(level, 4);
        for (int r = 0; r < PIT_ROWS; ++r)
            for (int c = 0; c < 8; ++c) {
                ASSERT_EQ(pit.cells[r][c], CELL_EMPTY) << c << "," << r;
                ASSERT_EQ(pit.owner[r][c], 0) << c << "," << r;
            }
        // The same two pieces made from the same seed after any last game.
        next_piece = left_over;
        game_srand(21);
        current_mode().new_piece(0);
        current_mode().new_piece(0);
        EXPECT_EQ(std::memcmp(&falling, &current_piece, sizeof(Piece)), 0) << "the falling piece";
        EXPECT_EQ(std::memcmp(&next, &next_piece, sizeof(Piece)), 0) << "the next piece";
        EXPECT_EQ(falling.special, 0);
        EXPECT_EQ(next.special, 0);
        EXPECT_EQ(col, piece_col);
        EXPECT_EQ(row, piece_row);
        EXPECT_EQ(rotation, 0);
        draw_play_screen();
        EXPECT_TRUE(same_pixels(drawn, back_buffer)) << "the play screen of the fresh game";
        destroy_bitmap(drawn);
    }
}

// The start-up's sound: the patch set decides whether a tune can play, and
// when none can, music is off with one line saying why, unless the player
// asked for none (-m).
TEST(Sound, MusicIsOnlyOnWithAUsablePatchSet) {
    struct Case {
        const char* name;
        int sound_on, music_on;
        const Bytes* patches; // null: no file
        const char* said;
        bool music;
    };
    const Bytes real = read_file(ZERU_PATCHES);
    Bytes damaged = real;
    for (size_t at = 64; at < damaged.size(); at += 997) damaged[at] ^= 0x5a;
    const Case cases[] = {
        {"the built set", 1, 1, &real, "", true},
        {"a damaged set", 1, 1, &damaged, "music is off: patches.dat is damaged\n", false},
        {"no set", 1, 1, nullptr, "music is off: patches.dat is missing\n", false},
        {"-m, no set: nothing said", 1, 0, nullptr, "", false},
        {"-m, a damaged set", 1, 0, &damaged, "", false},
        {"-q: no sound at all", 0, 0, nullptr, "", false},
    };
    for (const Case& c : cases) {
        start_headless_game();
        ScratchDir dir;
        if (c.patches) {
            FILE* f = std::fopen("patches.dat", "wb");
            std::fwrite(c.patches->data(), 1, c.patches->size(), f);
            std::fclose(f);
        }
        settings.sound_on = c.sound_on;
        settings.music_on = c.music_on;
        ::testing::internal::CaptureStderr();
        start_sound();
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.said) << c.name;
        EXPECT_EQ(settings.music_on, c.music ? 1 : 0) << c.name;
        EXPECT_EQ(music_available(), c.music) << c.name;
        EXPECT_EQ(headless_sound_installed(), c.sound_on == 1) << c.name;
    }
}

} // namespace
