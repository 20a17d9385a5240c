// W on the title: the best kept game of the mode F1 shows, played back,
// then the title again as it was; without one, a line saying so.
#include "tests/replay_fixture.h"

#include "front/hiscores.h"
#include "front/replay_store.h"
#include "front/title.h"
#include "shell/cycle.h"
#include "game/modes.h"
#include "present/frame.h"
#include "present/text.h"
#include "shell/resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace {

// Every pixel of `text` in coral (index 4) at line `y`: the melt's flames
// may lie around it, never over it.
bool coral_text_shows(BITMAP* frame, int y, const char* text) {
    BITMAP* want = create_bitmap_ex(8, W, 8);
    clear_to_color(want, 0);
    const int old = text_mode(-1);
    textout_centre(want, game_font, text, W / 2, 0, 4);
    text_mode(old);
    int lit = 0, shown = 0;
    for (int r = 0; r < 8; ++r)
        for (int x = 0; x < W; ++x)
            if (want->line[r][x] == 4) ++lit, shown += frame->line[y + r][x] == 4;
    destroy_bitmap(want);
    return lit > 0 && shown == lit;
}

class Watch : public ::testing::Test {
protected:
    ScratchDir dir;
    void SetUp() override {
        start_headless_game();
        reset_high_scores();
    }
    void TearDown() override { headless_on_frame(nullptr); }

    // Runs the title: taps[f] after frame f, Esc when `leave(f)` says so.
    void title(const std::map<int, std::vector<int>>& taps, std::function<bool(int)> leave,
               std::function<void(int)> each = nullptr) {
        headless_set_frame_limit(100000);
        headless_on_frame([&](int f) {
            if (f == 0) return;
            if (each) each(f);
            auto at = taps.find(f);
            if (at != taps.end())
                for (int k : at->second) headless_tap(k);
            if (leave(f)) headless_tap(SCAN_ESC);
        });
        run_title(); // the title, and the watching W asks for
        headless_on_frame(nullptr);
    }

    // A game of `mode` kept as its best row, as a game that made it would
    // keep it. The settings are back to the title's own afterwards.
    Replay keep_best(int mode, unsigned seed) {
        const Replay r = record_game({mode, 7, 2, 0, 1}, seed);
        start_headless_game();
        replay_waits_for_row(r);
        // Whatever the bot scored is the mode's best: the file says so.
        for (HiScore& row : high_scores[mode]) row = HiScore{0, 1, {'X', 0, 0, 0}};
        write_score_table(high_scores);
        enter_and_save_row(mode, r.end.score, r.setup.start_level, "BOT");
        start_headless_game(); // the entry's frames and settings gone again
        return r;
    }
};

// Without a kept game W says so in the middle row for two seconds (140
// frames), then the captions go on; nothing else changes and nothing is
// heard but the title's tune.
TEST_F(Watch, WithoutAReplayWSaysThereIsNoGameToWatch) {
    settings.slow_mode = 1; // each frame afresh on black
    const std::vector<HeadlessEvent> quiet = [&] {
        title({}, [](int f) { return f == 160; });
        return sound_events();
    }();
    start_headless_game();
    settings.slow_mode = 1;
    std::map<int, bool> says, usual;
    title(
        {{5, {SCAN_W}}, {6, {SCAN_W}}}, [](int f) { return f == 160; },
        [&](int f) {
            const int colour = (f - 1) % 2 ? 255 : 1;
            says[f] = band_shows(headless_last_frame(), 100, "NO GAME TO WATCH YET", colour);
            usual[f] = band_shows(headless_last_frame(), 100, "PRESS SPACE TO PLAY", colour) ||
                       band_shows(headless_last_frame(), 100, "PRESS I FOR INSTRUCTIONS", colour) ||
                       band_shows(headless_last_frame(), 100, "PRESS R TO REDFINE KEYS", colour);
        });
    EXPECT_TRUE(usual[5] && !says[5]) << "before W";
    for (int f : {7, 50, 100, 146}) EXPECT_TRUE(says[f] && !usual[f]) << "frame " << f;
    EXPECT_TRUE(usual[148] && !says[148]) << "two seconds later";
    EXPECT_EQ(sound_events(), quiet);
}

TEST_F(Watch, WPlaysTheBestGameOfTheModeAndTheTitleGoesOn) {
    const Replay r = keep_best(MODE_COLUMNS, 6);
    keep_best(MODE_WIRE, 7); // another mode's best, not shown
    settings.game_mode = MODE_WIRE;
    settings.pit_width = 12;
    settings.start_level = 9;
    const Settings before = settings;
    // The tunes say where it is: the game's starts the watching, the
    // title's again ends it.
    int watched = 0, title_again = 0;
    bool mark_seen = false;
    title(
        {{3, {SCAN_F1}}, {5, {SCAN_W}}},
        [&](int f) { return title_again > 0 && f == title_again + 10; },
        [&](int f) {
            const size_t tunes = headless_tunes().size();
            if (tunes == 2) ++watched;
            if (tunes == 2 && headless_last_frame()->line[71][201] == 5) mark_seen = true;
            if (tunes == 3 && !title_again) title_again = f;
        });
    // Every frame of the game, its pauses and its game-over effect.
    EXPECT_GT(watched, int(r.end.frames));
    EXPECT_TRUE(mark_seen);
    ASSERT_GT(title_again, 0) << "the title never came back";
    // The settings are the title's own, not the replay's.
    Settings want = before;
    want.game_mode = MODE_COLUMNS;
    want.quit_requested = 1;
    EXPECT_EQ(std::memcmp(&settings, &want, sizeof want), 0);
    // The game's tune, then the title's again.
    std::vector<int> tunes = headless_tunes();
    EXPECT_EQ(tunes, (std::vector<int>{RES_TITLE_MUSIC, RES_GAME_MUSIC, RES_TITLE_MUSIC}));
}

TEST_F(Watch, TheMiddleCaptionsGainALineForW) {
    settings.slow_mode = 1; // each frame afresh on black
    keep_best(MODE_CLASSIC, 3);
    settings.slow_mode = 1;
    settings.game_mode = MODE_CLASSIC;
    std::map<int, bool> shows;
    title(
        {}, [](int f) { return f == 201; },
        [&](int f) {
            if (f == 151 || f == 201)
                shows[f] = band_shows(headless_last_frame(), 100, "PRESS W TO WATCH THE BEST",
                                      (f - 1) % 2 ? 255 : 1);
            if (f == 101)
                shows[f] = band_shows(headless_last_frame(), 100, "PRESS R TO REDFINE KEYS",
                                      (f - 1) % 2 ? 255 : 1);
        });
    EXPECT_TRUE(shows[101]);
    EXPECT_TRUE(shows[151]);
    EXPECT_TRUE(band_shows(headless_last_frame(), 100, "PRESS SPACE TO PLAY", 1));
    // Another mode has none: no line for W.
    start_headless_game();
    settings.slow_mode = 1;
    settings.game_mode = MODE_WIRE;
    title(
        {}, [](int f) { return f == 151; }, nullptr);
    EXPECT_TRUE(band_shows(headless_last_frame(), 100, "PRESS SPACE TO PLAY", 1));
}

// A kept replay that no longer leads to its end is not shown: one line says
// what differs, the title says it no longer plays and offers W no more. One
// that is spoilt is no row's replay any more: no game to watch, as the title
// says.
TEST_F(Watch, ASpoiltOrOutdatedReplayIsNotShown) {
    const Replay r = keep_best(MODE_WIRE, 12);
    const std::string path = best_replay_path(high_scores, MODE_WIRE);
    ASSERT_FALSE(path.empty());
    struct Case {
        const char* what;
        std::function<std::vector<uint8_t>()> bytes;
        const char* says; // null: nothing
        bool no_game;     // the title says there is none
    };
    const Case cases[] = {
        {"cut",
         [&] {
             std::vector<uint8_t> b = encode_replay(r);
             b.resize(b.size() / 2);
             return b;
         },
         nullptr, true},
        {"held controls of another game",
         [&] {
             Replay other = r;
             other.initials = {'B', 'O', 'T', 0}; // still the row's
             ReplayReader reader;
             reader_begin(reader, r);
             ReplayWriter writer;
             writer_begin(writer, other);
             Command command;
             uint32_t pause;
             unsigned first, second;
             while (reader_frame(reader, command, pause, first, second)) {
                 // Right held throughout as well.
                 writer_frame(writer, command, first | 2, second | 2);
                 if (command == COMMAND_PAUSE) writer_pause(writer, pause);
             }
             writer_finish(writer);
             return encode_replay(other);
         },
         "differs: ", false},
    };
    // The title's own frames, W or no W.
    auto pictures = [this](std::map<int, std::vector<int>> taps) {
        std::vector<std::vector<uint8_t>> seen;
        // Long enough for the flames to reach the text.
        title(
            taps, [](int f) { return f == 60; },
            [&](int) {
                BITMAP* b = headless_last_frame();
                seen.emplace_back(b->line[0], b->line[0] + W * H);
            });
        return seen;
    };
    start_headless_game();
    const std::vector<std::vector<uint8_t>> without_w = pictures({});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> bytes = c.bytes();
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        start_headless_game();
        testing::internal::CaptureStderr();
        const std::vector<std::vector<uint8_t>> with_w = pictures({{2, {SCAN_W}}});
        const std::string said = testing::internal::GetCapturedStderr();
        if (c.says) {
            EXPECT_NE(said.find(c.says), std::string::npos) << said;
            EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
            EXPECT_TRUE(coral_text_shows(headless_last_frame(), H / 2 + 34 + 8 * HISCORE_ROWS + 3,
                                         "THE BEST GAME'S REPLAY NO LONGER PLAYS"));
            EXPECT_FALSE(best_replay_kept(high_scores, MODE_WIRE)) << "W is offered no more";
        } else {
            // The title's frames as they were, or with its line for no game.
            EXPECT_EQ(with_w == without_w, !c.no_game);
            EXPECT_EQ(said, "");
        }
        // The title again after the check, its tune from the start.
        EXPECT_EQ(headless_tunes(), std::vector<int>(c.says ? 2 : 1, RES_TITLE_MUSIC));
    }
}

} // namespace
