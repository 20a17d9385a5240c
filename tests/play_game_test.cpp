// A game as a whole: how it starts, locks, counts pieces and levels, makes
// special blocks, ends, and what it plays.
#include "tests/play_fixture.h"

#include "present/messages.h"
#include "present/particles.h"
#include "present/text.h"
#include "shell/cycle.h"

#include <map>

namespace {

using Game = PlayLoop;

TEST_F(Game, StartsWithAFreshTextModeKeyBufferParticlesAndMessages) {
    text_mode(-1);
    spawn_particle(100, 100, 1, 1);
    push_score_message("Single", 5);
    headless_tap(SCAN_ESC); // typed before the game: must not end it
    place_piece(one_cell(), 5, 3);
    bool checked = false;
    play(until(20, [&checked](int frame) {
        if (frame != 1) return;
        checked = true;
        EXPECT_EQ(current_text_mode(), 0);
        EXPECT_EQ(particle_head, nullptr);
        for (const ScoreMessage& m : score_messages) EXPECT_EQ(m.colour, 0);
    }));
    EXPECT_TRUE(checked);
    EXPECT_EQ(headless_frames(), 21);
    const std::vector<HeadlessEvent>& events = headless_events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front().kind, HeadlessEvent::MIDI_PLAY) << "the tune starts before frame 1";
    EXPECT_EQ(events.front().value, RES_GAME_MUSIC);
}

struct OverflowCase {
    const char* name;
    bool special;
    int start_row;
    int full_from_row; // column 6 is full from this row down
    int frames_shown;  // the failing frame is not presented
    std::vector<int> samples;
};

class Overflow : public PlayLoop, public ::testing::WithParamInterface<OverflowCase> {};

// A piece that comes to rest with a cell above row 0 ends the game: sample 8,
// no settle (no points), no new piece, the piece drawn but not shown, then
// the tune stops and sample 2 plays.
TEST_P(Overflow, LockAboveTheTopEndsTheGame) {
    const OverflowCase& c = GetParam();
    settings.game_mode = MODE_WIRE;
    for (int r = c.full_from_row; r < PIT_ROWS; ++r) {
        pit.cells[r][6] = WIRE_VERTICAL;
        pit.owner[r][6] = 1;
    }
    Piece p = one_cell();
    if (c.special) {
        p.special = 1;
        p.kind = -1;
        p.cells[0][0] = CELL_SPECIAL;
    } else {
        p.cells[1][0] = WIRE_CROSS; // an upright pair
    }
    place_piece(p, 6, c.start_row);
    const Piece next = next_piece;
    play([](int) {}, 2000); // no key at all: the overflow alone must end it

    EXPECT_EQ(headless_frames(), c.frames_shown);
    EXPECT_EQ(headless_samples(), c.samples);
    EXPECT_EQ(score, 0);
    EXPECT_TRUE(same_piece(next_piece, next)) << "no new piece after a failed lock";
    EXPECT_TRUE(same_piece(current_piece, p));
    for (int r = 0; r < c.full_from_row; ++r) EXPECT_EQ(pit.cells[r][6], CELL_EMPTY);

    const std::vector<HeadlessEvent>& events = headless_events();
    ASSERT_GE(events.size(), 3u);
    const HeadlessEvent& lock = events[events.size() - 3];
    EXPECT_EQ(lock.kind, HeadlessEvent::SAMPLE);
    EXPECT_EQ(lock.value, RES_SAMPLE_LOCK);
    EXPECT_EQ(events[events.size() - 2].kind, HeadlessEvent::MIDI_STOP);
    EXPECT_EQ(events.back().value, RES_SAMPLE_GAME_OVER);

    // The resting piece is in back_buffer for the game-over effect.
    const int x = cell_x(6, settings.pit_width);
    const int y = cell_y(piece_row + (c.special ? 0 : 1));
    int drawn = 0;
    for (int dy = 0; dy < 8; ++dy)
        for (int dx = 0; dx < 8; ++dx) drawn += getpixel(back_buffer, x + dx, y + dy) != 0;
    EXPECT_GT(drawn, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, Overflow,
    ::testing::Values(
        // Falls once to rows -1 and 0, then rests on row 1 with a cell on row -1.
        OverflowCase{"PairHalfInThePit",
                     false,
                     -2,
                     1,
                     277,
                     {RES_SAMPLE_FALL, RES_SAMPLE_LOCK, RES_SAMPLE_GAME_OVER}},
        // A special block that cannot leave row -1.
        OverflowCase{
            "SpecialOnAFullColumn", true, -1, 0, 138, {RES_SAMPLE_LOCK, RES_SAMPLE_GAME_OVER}}),
    [](const ::testing::TestParamInfo<OverflowCase>& info) {
        return std::string(info.param.name);
    });

// A lock that succeeds: sample 8, the cells written with owner id 1, the
// settle's points, the next piece promoted, and the frame presented.
TEST_F(Game, LockSettlesAndPromotesTheNextPiece) {
    settings.game_mode = MODE_CLASSIC;
    level = 3;
    current_mode().new_piece(0);
    current_mode().new_piece(0);
    const Piece next = next_piece;
    place_piece(one_cell(CELL_CLASSIC_FIRST), 0, 16);
    const int period = drop_delay(3) + 1;
    play(until(period + 1));
    EXPECT_EQ(pit.cells[16][0], CELL_CLASSIC_FIRST);
    EXPECT_EQ(pit.owner[16][0], 1);
    const Snapshot& lock = at(period);
    EXPECT_EQ(lock.score, 3) << "the settle adds the level";
    EXPECT_TRUE(same_piece(lock.piece, next));
    EXPECT_LT(lock.row, 0);
    EXPECT_EQ(headless_samples(), (std::vector<int>{RES_SAMPLE_LOCK, RES_SAMPLE_GAME_OVER}));
}

// The settle sees the piece that has just locked: a special block that lands
// on a vertical straight blows it up before the next piece replaces it.
TEST_F(Game, SettleRunsBeforeTheNextPieceIsMade) {
    settings.game_mode = MODE_WIRE;
    current_mode().new_piece(0);
    current_mode().new_piece(0);
    pit.cells[16][5] = WIRE_VERTICAL;
    pit.owner[16][5] = 1;
    Piece special = one_cell(CELL_SPECIAL);
    special.special = 1;
    special.kind = -1;
    place_piece(special, 5, 15);
    play(until(140));
    EXPECT_EQ(count_samples(RES_SAMPLE_BURN), 1);
    EXPECT_EQ(pit.cells[16][5], CELL_EMPTY);
    EXPECT_FALSE(current_piece.special);
}

// The lock that raises the level reloads the fall timer with the new
// level's delay: at level 1 in GRAVIX CLASSIC five one-cell pieces put on
// the bottom lock every 47 frames, and the sixth piece falls its first row
// drop_delay(2) + 1 frames after the fifth lock.
TEST_F(Game, TheLockThatRaisesTheLevelStartsTheNewDelay) {
    settings.game_mode = MODE_CLASSIC;
    current_mode().new_piece(0);
    current_mode().new_piece(0);
    place_piece(one_cell(CELL_CLASSIC_FIRST), 0, 16);
    int placed = 1;
    play([&placed](int frame) {
        if (piece_row < 0 && placed < 5) {
            place_piece(one_cell(CELL_CLASSIC_FIRST), placed, 16);
            ++placed;
        }
        if (frame == 300) headless_tap(SCAN_ESC);
    });
    // The frame each sample was played in.
    std::vector<int> locks, falls;
    int frame = 1;
    for (const HeadlessEvent& e : headless_events()) {
        if (e.kind == HeadlessEvent::FRAME) ++frame;
        if (e.kind != HeadlessEvent::SAMPLE) continue;
        if (e.value == RES_SAMPLE_LOCK) locks.push_back(frame);
        if (e.value == RES_SAMPLE_FALL) falls.push_back(frame);
    }
    EXPECT_EQ(locks, (std::vector<int>{47, 94, 141, 188, 235}));
    ASSERT_FALSE(falls.empty());
    EXPECT_EQ(falls.front(), 235 + drop_delay(2) + 1);
    EXPECT_EQ(level, 2);
}

// After a lock every hold counter is 0: Left, held all along, moves the new
// piece in its first input frame although its repeat was still running.
TEST_F(Game, HeldKeyActsOnTheNewPieceAtOnce) {
    settings.game_mode = MODE_CLASSIC;
    current_mode().new_piece(0);
    current_mode().new_piece(0);
    place_piece(one_cell(CELL_CLASSIC_FIRST), 11, 16);
    headless_press(game_keys.key_left); // acts at 1, 11, ... 41; the lock is at 47
    play(until(49));
    EXPECT_EQ(at(48).col, at(47).col - 1);
    EXPECT_EQ(at(49).col, at(48).col);
}

// Drops every piece by tapping the drop key (a row every two frames) and
// empties the pit whenever a new piece is still above it, so the game never
// fills up. Records the level and the special flag of the falling piece per
// number of locks so far; taps `extra_key` once the lock count reaches
// `extra_at`; ends after `last_lock` locks.
struct PieceRun {
    std::map<int, int> level_after;
    std::map<int, int> special_after;
};

PieceRun run_pieces(int last_lock, int extra_key = -1, int extra_at = -1) {
    PieceRun run;
    bool extra_done = false;
    headless_set_frame_limit(40000);
    headless_on_frame([&](int frame) {
        if (frame == 0) return;
        // The last values seen before the next lock are those of the piece
        // that falls after `locks` locks (a settle's frames come before the
        // promotion).
        const int locks = count_samples(RES_SAMPLE_LOCK);
        run.level_after[locks] = level;
        run.special_after[locks] = current_piece.special;
        if (piece_row < 0) {
            empty_pit();
            if (!extra_done && locks == extra_at) {
                headless_tap(extra_key);
                extra_done = true;
            }
        }
        if (locks >= last_lock && piece_row < 0) headless_tap(SCAN_ESC);
        if (frame % 2 == 0)
            headless_press(game_keys.key_drop);
        else
            headless_release(game_keys.key_drop);
    });
    play_game();
    headless_on_frame(nullptr);
    return run;
}

void start_mode(int mode) {
    settings.game_mode = mode;
    settings.motion_sickness = 0;
    current_mode().new_piece(0);
    current_mode().new_piece(0);
    draw_play_screen();
}

struct RiseCase {
    const char* name;
    int f9_after_locks;                      // -1: no F9
    std::vector<std::pair<int, int>> levels; // {locks, level}
};

class LevelRise : public PlayLoop, public ::testing::WithParamInterface<RiseCase> {};

// A level lasts 5 x level pieces from the last rise; F9 raises it at once
// without restarting the count.
TEST_P(LevelRise, AfterFiveTimesLevelPieces) {
    const RiseCase& c = GetParam();
    start_mode(MODE_CLASSIC);
    const PieceRun run = run_pieces(26, SCAN_F9, c.f9_after_locks);
    for (const auto& [locks, expected] : c.levels)
        EXPECT_EQ(run.level_after.at(locks), expected) << "after " << locks << " pieces";
}

INSTANTIATE_TEST_SUITE_P(
    Counts, LevelRise,
    ::testing::Values(RiseCase{"Plain", -1, {{0, 1}, {4, 1}, {5, 2}, {14, 2}, {15, 3}, {26, 3}}},
                      RiseCase{
                          "F9AfterThree", 3, {{2, 1}, {3, 2}, {9, 2}, {10, 3}, {24, 3}, {25, 4}}}),
    [](const ::testing::TestParamInfo<RiseCase>& info) { return std::string(info.param.name); });

struct SpecialCase {
    const char* name;
    int mode;
    std::vector<int> special_pieces; // 1-based piece numbers among the first `pieces`
    int pieces;
};

class Specials : public PlayLoop, public ::testing::WithParamInterface<SpecialCase> {};

TEST_P(Specials, EverySpecialIntervalPieces) {
    const SpecialCase& c = GetParam();
    start_mode(c.mode);
    const PieceRun run = run_pieces(c.pieces);
    std::vector<int> specials;
    for (const auto& [locks, special] : run.special_after)
        if (special) specials.push_back(locks + 1); // after k locks, piece k + 1 falls
    EXPECT_EQ(specials, c.special_pieces);
    EXPECT_EQ(int(run.special_after.size()), c.pieces + 1);
}

INSTANTIATE_TEST_SUITE_P(Modes, Specials,
                         ::testing::Values(SpecialCase{"GravixWire", MODE_WIRE, {41}, 45},
                                           SpecialCase{"DororozIvir", MODE_COLUMNS, {61}, 64},
                                           SpecialCase{"GravixClassic", MODE_CLASSIC, {}, 101}),
                         [](const ::testing::TestParamInfo<SpecialCase>& info) {
                             return std::string(info.param.name);
                         });

struct SoundCase {
    const char* name;
    int sound_on;
    int music_on;
    std::vector<int> samples;
    std::vector<int> tunes;
    int stops;
};

class SoundFlags : public PlayLoop, public ::testing::WithParamInterface<SoundCase> {};

TEST_P(SoundFlags, GuardEveryTuneAndSample) {
    const SoundCase& c = GetParam();
    settings.sound_on = c.sound_on;
    settings.music_on = c.music_on;
    level = 13;
    place_piece(one_cell(), 5, 0);
    play(until(10));
    EXPECT_EQ(headless_samples(), c.samples);
    EXPECT_EQ(headless_tunes(), c.tunes);
    EXPECT_EQ(headless_midi_stops(), c.stops);
    // The whole log of what was heard: the tune looping from the start, each
    // sample at volume 200, centred, at its own rate and once, the tune
    // stopped before the game-over sample.
    std::vector<HeadlessEvent> want;
    for (int id : c.tunes) want.push_back(tune_event(id));
    for (size_t i = 0; i < c.samples.size(); ++i) {
        if (c.stops && i + 1 == c.samples.size()) want.push_back(stop_event());
        want.push_back(sample_event(c.samples[i]));
    }
    EXPECT_EQ(sound_events(), want);
}

INSTANTIATE_TEST_SUITE_P(
    Flags, SoundFlags,
    ::testing::Values(
        SoundCase{"Both",
                  1,
                  1,
                  {RES_SAMPLE_FALL, RES_SAMPLE_FALL, RES_SAMPLE_GAME_OVER},
                  {RES_GAME_MUSIC},
                  1},
        SoundCase{"NoMusic", 1, 0, {RES_SAMPLE_FALL, RES_SAMPLE_FALL, RES_SAMPLE_GAME_OVER}, {}, 0},
        SoundCase{"Quiet", 0, 0, {}, {}, 0}),
    [](const ::testing::TestParamInfo<SoundCase>& info) { return std::string(info.param.name); });

} // namespace

namespace {

class WholeGame : public PlayLoop, public ::testing::WithParamInterface<int> {};

// From the main cycle's preparation to the end, with nothing but the drop key
// held: the pieces stack up in the middle until one rests above the top.
TEST_P(WholeGame, HeldDropPlaysUntilThePitOverflows) {
    settings.game_mode = GetParam();
    prepare_game();
    headless_press(game_keys.key_drop);
    play([](int) {}, 20000);
    const std::vector<int> samples = headless_samples();
    const int locks = count_samples(RES_SAMPLE_LOCK);
    ASSERT_GE(samples.size(), 2u);
    EXPECT_EQ(samples[samples.size() - 2], RES_SAMPLE_LOCK);
    EXPECT_EQ(samples.back(), RES_SAMPLE_GAME_OVER);
    EXPECT_GE(locks, 2);
    EXPECT_GE(score, locks - 1) << "every settled piece is worth at least the level";
    EXPECT_EQ(headless_midi_stops(), 1);
}

INSTANTIATE_TEST_SUITE_P(Modes, WholeGame, ::testing::Values(MODE_WIRE, MODE_COLUMNS, MODE_CLASSIC),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return mode_label(info.param);
                         });

} // namespace
