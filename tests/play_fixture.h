// Shared by the play loop's tests: a game on the headless double, driven by a
// script called after every presented frame, with a snapshot of the falling
// piece taken at each one.
#pragma once

#include "game/modes.h"
#include "game/pit.h"
#include "game/play.h"
#include "platform/headless.h"
#include "platform/scancodes.h"
#include "present/frame.h"
#include "shell/resources.h"
#include "shell/settings.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

struct Snapshot {
    int frame;
    int col;
    int row;
    int rotation;
    int level;
    int score;
    Piece piece;
};

// A mode as a test's name can carry it, for parameterised cases.
inline std::string mode_label(int mode) {
    return mode == MODE_WIRE ? "Wire" : mode == MODE_COLUMNS ? "Columns" : "Classic";
}

// "Wire_Level12", "ClassicSlow_Level1": a case of a mode, slow or not, at a level.
inline std::string mode_level_label(int mode, int slow, int level) {
    return mode_label(mode) + (slow ? "Slow" : "") + "_Level" + std::to_string(level);
}

inline bool same_piece(const Piece& a, const Piece& b) {
    return std::memcmp(&a, &b, sizeof(Piece)) == 0;
}

// A piece built from four rows of text: 'x' is a cell of `code`, '.' empty.
inline Piece piece_from_picture(const char* const rows[4], CellCode code, int pivot_col,
                                int pivot_row, int kind = 1) {
    Piece p{};
    p.special = 0;
    p.kind = kind;
    p.pivot_col = pivot_col;
    p.pivot_row = pivot_row;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) p.cells[r][c] = rows[r][c] == 'x' ? code : CELL_EMPTY;
    return p;
}

inline Piece one_cell(CellCode code = WIRE_CROSS) {
    const char* rows[4] = {"x...", "....", "....", "...."};
    return piece_from_picture(rows, code, 0, 0);
}

// Puts `p` in play with its pivot at (col, row).
inline void place_piece(const Piece& p, int col, int row) {
    current_piece = p;
    piece_col = col;
    piece_row = row;
    piece_rotation = 0;
}

inline int count_samples(int id) {
    const std::vector<int> s = headless_samples();
    return int(std::count(s.begin(), s.end(), id));
}

class PlayLoop : public ::testing::Test {
protected:
    std::vector<Snapshot> trace;

    void SetUp() override {
        start_headless_game();
        draw_play_screen();
    }

    void TearDown() override { headless_on_frame(nullptr); }

    // Runs play_game; `script(frame)` runs after each presented frame, after
    // the snapshot of it is taken. Keys it changes are seen by the end of
    // that frame (the hold counters) and by the next frame.
    void play(std::function<void(int)> script, long frame_limit = 20000) {
        trace.clear();
        headless_set_frame_limit(frame_limit);
        headless_on_frame([this, script](int frame) {
            if (frame == 0) return;
            trace.push_back(
                {frame, piece_col, piece_row, piece_rotation, level, score, current_piece});
            script(frame);
        });
        play_game();
        headless_on_frame(nullptr);
    }

    // Frames whose snapshot differs from the one before in `field`.
    template <typename Field> std::vector<int> changes(Field field, int start) const {
        std::vector<int> frames;
        int last = start;
        for (const Snapshot& s : trace) {
            if (field(s) != last) frames.push_back(s.frame);
            last = field(s);
        }
        return frames;
    }

    std::vector<int> falls(int start_row) const {
        return changes([](const Snapshot& s) { return s.row; }, start_row);
    }
    std::vector<int> sideways(int start_col) const {
        return changes([](const Snapshot& s) { return s.col; }, start_col);
    }
    const Snapshot& at(int frame) const {
        for (const Snapshot& s : trace)
            if (s.frame == frame) return s;
        ADD_FAILURE() << "no snapshot of frame " << frame;
        return trace.front();
    }
};

// Ends the game by tapping Esc after frame `last`; the game then stops after
// frame `last` + 1.
inline std::function<void(int)> until(int last, std::function<void(int)> script = nullptr) {
    return [last, script](int frame) {
        if (script) script(frame);
        if (frame == last) headless_tap(SCAN_ESC);
    };
}
