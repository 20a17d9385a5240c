// The game keys during play: moving both ways at once, blocked turns,
// rebound keys, pause and Esc.
#include "tests/play_fixture.h"

namespace {

using Keys = PlayLoop;

struct BothWaysCase {
    int start_col;
    std::vector<int> cols; // the column after frames 1, 2, 11, 12, 21, 22
};

class LeftAndRight : public PlayLoop, public ::testing::WithParamInterface<BothWaysCase> {};

// Left is looked at first; while it waits out its repeat, Right gets its turn.
// Against the wall Left still takes its turn and its wait without moving.
TEST_P(LeftAndRight, HeldTogetherTakeTurns) {
    const BothWaysCase& c = GetParam();
    place_piece(one_cell(), c.start_col, 0);
    headless_press(game_keys.key_left);
    headless_press(game_keys.key_right);
    play(until(22));
    const int frames[] = {1, 2, 11, 12, 21, 22};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(at(frames[i]).col, c.cols[i]) << "frame " << frames[i];
    for (int f : {3, 10, 13, 20}) EXPECT_EQ(at(f).col, at(f - 1).col) << "frame " << f;
}

INSTANTIATE_TEST_SUITE_P(Walls, LeftAndRight,
                         ::testing::Values(BothWaysCase{5, {4, 5, 4, 5, 4, 5}},
                                           BothWaysCase{0, {0, 1, 0, 1, 0, 1}}),
                         [](const ::testing::TestParamInfo<BothWaysCase>& info) {
                             return "FromColumn" + std::to_string(info.param.start_col);
                         });

// The same for the turn keys: Up is looked at first, and Down only while Up
// waits out its repeat.
TEST_F(Keys, UpAndDownHeldTogetherTakeTurns) {
    settings.game_mode = MODE_WIRE;
    const char* rows[4] = {".x..", ".x..", ".x..", ".x.."};
    place_piece(piece_from_picture(rows, WIRE_VERTICAL, 1, 1, 0), 5, 5);
    headless_press(game_keys.key_rotate_up);
    headless_press(game_keys.key_rotate_down);
    play(until(22));
    EXPECT_EQ(changes([](const Snapshot& s) { return s.rotation; }, 0),
              (std::vector<int>{1, 2, 11, 12, 21, 22}));
    EXPECT_EQ(at(1).rotation, 1);
    EXPECT_EQ(at(2).rotation, 0);
}

// In one input frame the piece moves sideways before it turns. Held
// together, Left and Up take an upright bar one column left and then lay
// it down there; laid down where it stood, it would meet the cell at
// column 7.
TEST_F(Keys, SidewaysComesBeforeTheTurn) {
    settings.game_mode = MODE_WIRE;
    const char* rows[4] = {".x..", ".x..", ".x..", ".x.."};
    place_piece(piece_from_picture(rows, WIRE_VERTICAL, 1, 1, 0), 5, 5);
    pit.cells[5][7] = WIRE_CROSS;
    pit.owner[5][7] = 1;
    headless_press(game_keys.key_left);
    headless_press(game_keys.key_rotate_up);
    play(until(1));
    EXPECT_EQ(at(1).col, 4);
    EXPECT_EQ(at(1).rotation, 1);
}

TEST_F(Keys, ReboundKeysDriveThePieceAndTheOldOnesDoNot) {
    game_keys.key_left = SCAN_A;
    game_keys.key_drop = SCAN_ENTER;
    place_piece(one_cell(), 5, 0);
    headless_press(SCAN_LEFT);
    headless_press(SCAN_SPACE);
    play(until(30, [](int frame) {
        if (frame == 20) {
            headless_press(SCAN_A);
            headless_press(SCAN_ENTER);
        }
    }));
    EXPECT_EQ(sideways(5), (std::vector<int>{21, 31}));
    EXPECT_EQ(falls(0), (std::vector<int>{22}));
}

struct TurnCase {
    const char* name;
    int key_of_game_keys; // which binding is held
    int turned_rotation;
};

class BlockedTurn : public PlayLoop, public ::testing::WithParamInterface<TurnCase> {};

// An upright wire bar with a cell beside its pivot row: both lying states
// need that cell. While it is there the turn is undone every input frame;
// once it is gone the turn happens in the very next input frame.
TEST_P(BlockedTurn, LeavesThePieceAsItWasAndRetriesEachFrame) {
    const TurnCase& c = GetParam();
    settings.game_mode = MODE_WIRE;
    const char* rows[4] = {".x..", ".x..", ".x..", ".x.."};
    const Piece bar = piece_from_picture(rows, WIRE_VERTICAL, 1, 1, 0);
    place_piece(bar, 5, 5);
    pit.cells[5][4] = WIRE_CROSS;
    pit.owner[5][4] = 1;
    const int key = c.key_of_game_keys == 0 ? game_keys.key_rotate_up : game_keys.key_rotate_down;
    headless_press(key);
    play(until(17, [](int frame) {
        if (frame == 5) {
            pit.cells[5][4] = CELL_EMPTY;
            pit.owner[5][4] = 0;
        }
    }));
    for (int f = 1; f <= 5; ++f) {
        EXPECT_TRUE(same_piece(at(f).piece, bar)) << "frame " << f;
        EXPECT_EQ(at(f).rotation, 0) << "frame " << f;
        EXPECT_EQ(at(f).col, 5);
        EXPECT_EQ(at(f).row, 5);
    }
    EXPECT_EQ(at(6).rotation, c.turned_rotation);
    EXPECT_FALSE(same_piece(at(6).piece, bar));
    // A turn that fits waits out the repeat.
    EXPECT_EQ(changes([](const Snapshot& s) { return s.rotation; }, 0), (std::vector<int>{6, 16}));
}

INSTANTIATE_TEST_SUITE_P(Directions, BlockedTurn,
                         ::testing::Values(TurnCase{"Clockwise", 0, 1},
                                           TurnCase{"Anticlockwise", 1, 3}),
                         [](const ::testing::TestParamInfo<TurnCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(Keys, TurnBlockedByTheWallIsUndone) {
    settings.game_mode = MODE_WIRE;
    const char* rows[4] = {".x..", ".x..", ".x..", ".x.."};
    const Piece bar = piece_from_picture(rows, WIRE_VERTICAL, 1, 1, 0);
    place_piece(bar, 0, 5);
    headless_press(game_keys.key_rotate_up);
    play(until(25));
    for (const Snapshot& s : trace) {
        EXPECT_TRUE(same_piece(s.piece, bar)) << "frame " << s.frame;
        EXPECT_EQ(s.rotation, 0);
    }
}

struct PauseCase {
    const char* name;
    int pause_key; // binding of key_pause
};

class Pause : public PlayLoop, public ::testing::WithParamInterface<PauseCase> {};

// Paused from the frame after the tap until the frame after the second tap,
// which restores the picture; then the interrupted frame goes on. The fall
// due at frame 139 comes exactly that many frames later, and keys held
// during the pause do nothing.
TEST_P(Pause, StopsTheGameAndResumesWhereItWas) {
    game_keys.key_pause = GetParam().pause_key;
    const int key = GetParam().pause_key;
    place_piece(one_cell(), 5, 3);
    play(until(200, [key](int frame) {
        if (frame == 10 || frame == 30) headless_tap(key);
        if (frame == 15) headless_press(game_keys.key_left);
        if (frame == 25) headless_release(game_keys.key_left);
    }));
    const int paused = 31 - 11 + 1;
    EXPECT_EQ(falls(3), (std::vector<int>{139 + paused}));
    EXPECT_TRUE(sideways(5).empty());
    const Snapshot& after = at(32);
    EXPECT_TRUE(same_piece(after.piece, at(10).piece));
    EXPECT_EQ(after.col, 5);
    EXPECT_EQ(after.row, 3);
    EXPECT_EQ(after.level, 1);
    EXPECT_EQ(after.score, 0);
    EXPECT_EQ(headless_midi_stops(), 1) << "the tune plays on under the pause";
    EXPECT_EQ(headless_tunes(), (std::vector<int>{RES_GAME_MUSIC}));
}

INSTANTIATE_TEST_SUITE_P(Bindings, Pause,
                         ::testing::Values(PauseCase{"DefaultP", SCAN_P},
                                           PauseCase{"ReboundToA", SCAN_A}),
                         [](const ::testing::TestParamInfo<PauseCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(Keys, OldPauseKeyDoesNothingOnceRebound) {
    game_keys.key_pause = SCAN_A;
    place_piece(one_cell(), 5, 3);
    play(until(140, [](int frame) {
        if (frame == 10) headless_tap(SCAN_P);
    }));
    EXPECT_EQ(falls(3), (std::vector<int>{139}));
}

// Esc ends the game after its frame; that frame still moves the piece, but
// nothing locks and the score stays.
TEST_F(Keys, EscEndsTheGameWithoutALock) {
    level = 13; // a fall every 4 frames
    place_piece(one_cell(), 5, 0);
    play([](int frame) {
        if (frame != 10) return;
        headless_tap(SCAN_ESC);
        headless_press(game_keys.key_left);
    });
    EXPECT_EQ(headless_frames(), 11);
    EXPECT_EQ(falls(0), (std::vector<int>{4, 8}));
    EXPECT_EQ(sideways(5), (std::vector<int>{11}));
    EXPECT_EQ(count_samples(RES_SAMPLE_LOCK), 0);
    EXPECT_EQ(score, 0);
    for (int r = 0; r < PIT_ROWS; ++r)
        for (int c = 0; c < PIT_MAX_WIDTH; ++c) EXPECT_EQ(pit.cells[r][c], CELL_EMPTY);
    const std::vector<HeadlessEvent>& events = headless_events();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[events.size() - 2].kind, HeadlessEvent::MIDI_STOP);
    EXPECT_EQ(events.back().kind, HeadlessEvent::SAMPLE);
    EXPECT_EQ(events.back().value, RES_SAMPLE_GAME_OVER);
}

// Esc, pause and F9 act once a press; holding them does nothing more, for
// all the press repeats a held key brings (from 0.66 s on).
TEST_F(Keys, HeldF9RaisesTheLevelOnce) {
    place_piece(one_cell(), 5, 3);
    play(until(300, [](int frame) {
        if (frame == 10) headless_press(SCAN_F9);
        if (frame == 260) headless_release(SCAN_F9);
    }));
    EXPECT_EQ(level, 2);
}

} // namespace
