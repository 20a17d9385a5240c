// The play screen: walls and bottom, the pit's cells, the falling piece, the
// side panel, and the end of every frame of play.
#include "present/frame.h"

#include "game/modes.h"
#include "game/pit.h"
#include "present/messages.h"
#include "present/particles.h"
#include "present/stars.h"
#include "present/text.h"
#include "shell/resources.h"
#include "shell/settings.h"

#include <array>
#include <cstdio>

namespace {

// The seven places of the frame around the pit.
enum FramePlace {
    LEFT_TOP,     // column -1, row 0
    LEFT,         // column -1, rows 1..16
    BOTTOM_LEFT,  // row 17, column -1
    BOTTOM,       // row 17, columns 0..w-1
    BOTTOM_RIGHT, // row 17, column w
    RIGHT,        // column w, rows 1..16
    RIGHT_TOP,    // column w, row 0
    FRAME_PLACES
};

constexpr std::array<ResourceId, FRAME_PLACES> WIRE_FRAME = {
    RES_WALL_LEFT_TOP, RES_WALL_LEFT,  RES_BOTTOM_LEFT,    RES_BOTTOM,
    RES_BOTTOM_RIGHT,  RES_WALL_RIGHT, RES_WALL_RIGHT_TOP,
};

ResourceId frame_sprite(FramePlace place) {
    // The classic mode builds its whole frame from one block.
    if (settings.game_mode == MODE_CLASSIC) return RES_CLASSIC_WALL;
    return WIRE_FRAME[place];
}

void draw_cell(CellCode cell, int x, int y) {
    if (cell == CELL_EMPTY)
        rectfill(back_buffer, x, y, x + 7, y + 7, 0);
    else
        draw_rle_sprite(back_buffer, sprite(cell), x, y);
}

} // namespace

void draw_play_screen() {
    if (!drawing()) return;
    const int w = settings.pit_width;
    clear(back_buffer);

    for (int i = -1; i <= w; ++i) {
        const FramePlace place = i < 0 ? BOTTOM_LEFT : i == w ? BOTTOM_RIGHT : BOTTOM;
        draw_rle_sprite(back_buffer, sprite(frame_sprite(place)), cell_x(i, w), cell_y(PIT_ROWS));
    }
    for (int r = 0; r < PIT_ROWS; ++r) {
        draw_rle_sprite(back_buffer, sprite(frame_sprite(r == 0 ? LEFT_TOP : LEFT)), cell_x(-1, w),
                        cell_y(r));
        draw_rle_sprite(back_buffer, sprite(frame_sprite(r == 0 ? RIGHT_TOP : RIGHT)), cell_x(w, w),
                        cell_y(r));
    }

    textout(back_buffer, game_font, "SCORE", 200, 20, 1);
    textout(back_buffer, game_font, "LEVEL", 200, 40, 1);
    textout(back_buffer, game_font, "NEXT", 200, 100, 1);
    draw_panel();
}

void draw_pit() {
    if (!drawing()) return;
    const int w = settings.pit_width;
    for (int c = 0; c < w; ++c)
        for (int r = 0; r < PIT_ROWS; ++r) draw_cell(pit.cells[r][c], cell_x(c, w), cell_y(r));
}

void draw_piece() {
    if (!drawing()) return;
    const int w = settings.pit_width;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            const CellCode cell = current_piece.cells[j][i];
            if (cell == CELL_EMPTY) continue;
            // Rows above the pit land above y = 32 or off the bitmap; it clips.
            draw_rle_sprite(back_buffer, sprite(cell),
                            cell_x(piece_col + i - current_piece.pivot_col, w),
                            cell_y(piece_row + j - current_piece.pivot_row));
        }
}

void erase_piece() {
    if (!drawing()) return;
    const int w = settings.pit_width;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            if (current_piece.cells[j][i] == CELL_EMPTY) continue;
            const int x = cell_x(piece_col + i - current_piece.pivot_col, w);
            const int y = cell_y(piece_row + j - current_piece.pivot_row);
            rectfill(back_buffer, x, y, x + 7, y + 7, 0);
        }
}

void draw_panel() {
    if (!drawing()) return;
    // "%7d" pads to seven characters, so with the opaque text background the
    // new value always covers the old one; a longer score only grows rightwards.
    char value[16];
    std::snprintf(value, sizeof value, "%7d", score);
    textout(back_buffer, game_font, value, 250, 20, 1);
    std::snprintf(value, sizeof value, "%7d", level);
    textout(back_buffer, game_font, value, 250, 40, 1);

    // The stored grid as it is, no pivot offset. Empty squares are cleared
    // one pixel wider and taller than a cell.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            const CellCode cell = next_piece.cells[j][i];
            const int x = 250 + 8 * i;
            const int y = 100 + 8 * j;
            if (cell == CELL_EMPTY)
                rectfill(back_buffer, x, y, x + 8, y + 8, 0);
            else
                draw_rle_sprite(back_buffer, sprite(cell), x, y);
        }
}

void draw_replay_label() {
    if (!drawing()) return;
    textout(back_buffer, game_font, "REPLAY", 200, 70, 5);
}

void draw_frame_overlays() {
    // Stars go first and come back last, so particles never save a star pixel.
    // The flag is read twice, as the two steps are separate.
    // Unseen, the sparks still live and die: their list stays as in play.
    const bool seen = drawing();
    if (seen && settings.motion_sickness) erase_stars();
    if (seen) draw_score_messages();
    update_particles();
    if (seen && settings.motion_sickness) move_stars();
}

void show_frame() {
    draw_frame_overlays();
    present_frame();
}
