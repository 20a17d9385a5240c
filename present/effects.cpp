// The full-screen effects: the title's melt, the pause screen and the end of
// a game. Each works in back_buffer and shows its frames with present_frame.
#include "shell/random.h"
#include "present/effects.h"

#include "platform/platform.h"
#include "platform/scancodes.h"
#include "present/frame.h"
#include "present/stars.h"
#include "present/text.h"
#include "shell/resources.h"
#include "shell/settings.h"

#include <allegro.h>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int MELT_DARKEST_BRIGHT = 201; // 201..255 spread, one index darker
constexpr int SILHOUETTE_COLOUR = 254;
constexpr int PAUSE_PICTURE_X = 60;
constexpr int PAUSE_PICTURE_Y = 70;
constexpr fixed PAUSE_SCALE_START = 65536; // 1.0
constexpr fixed PAUSE_SCALE_STEP = 1024;
constexpr fixed PAUSE_SCALE_LOW = 16385;   // below it the picture grows again
constexpr fixed PAUSE_SCALE_HIGH = 131071; // above it the picture shrinks again

// One bright pixel's copy, darker, to a random place nearby; the two random
// numbers are drawn column first, then row.
struct MeltTarget {
    int x, y;
};
inline MeltTarget melt_target(int x, int y, int x0, int y0, int x1, int y1) {
    // game_rand() is never negative, so the unsigned remainders are the same.
    const int nx = x - 1 + int(unsigned(game_rand()) % 4u); // x-1 .. x+2
    const int ny = y - 3 + int(unsigned(game_rand()) % 5u); // y-3 .. y+1
    return {std::clamp(nx, x0, x1 - 1), std::clamp(ny, y0, y1 - 1)};
}

// The library's getpixel and putpixel, one pixel at a time.
void melt_any(BITMAP* bmp, int x0, int y0, int x1, int y1) {
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const int c = getpixel(bmp, x, y);
            if (c < MELT_DARKEST_BRIGHT) continue;
            const MeltTarget t = melt_target(x, y, x0, y0, x1, y1);
            putpixel(bmp, t.x, t.y, c - 1);
        }
}

} // namespace

void melt(int x0, int y0, int x1, int y1) {
    BITMAP* bmp = back_buffer;
    if (x1 <= x0 || y1 <= y0) return;
    if (!is_memory_bitmap(bmp) || bitmap_color_depth(bmp) != 8) {
        melt_any(bmp, x0, y0, x1, y1);
        return;
    }
    // The same pass straight on the rows. Pixels off the bitmap read as -1
    // through getpixel and draw no random numbers, so only the part on the
    // bitmap is visited; copies clamped to a rectangle that reaches past the
    // clipping edges are dropped, as putpixel would drop them.
    const int vx0 = std::max(x0, 0), vx1 = std::min(x1, bmp->w);
    const int vy0 = std::max(y0, 0), vy1 = std::min(y1, bmp->h);
    int cl = 0, ct = 0, cr = bmp->w, cb = bmp->h;
    if (bmp->clip) {
        cl = bmp->cl;
        ct = bmp->ct;
        cr = bmp->cr;
        cb = bmp->cb;
    }
    // Where every copy stays inside both the rectangle and the clipping
    // edges, nothing needs clamping or testing.
    const int fx0 = std::max({vx0, x0 + 1, cl + 1}), fx1 = std::min({vx1, x1 - 2, cr - 2});
    const int fy0 = std::max({vy0, y0 + 3, ct + 3}), fy1 = std::min({vy1, y1 - 1, cb - 1});
    unsigned char* const* lines = bmp->line;
    // The numbers come in batches, made only once a bright pixel asks. Each
    // pixel takes two and a batch is even, so one test a pixel will do. The
    // pointers are plain locals no call sees, so they stay in registers
    // whatever the byte stores below might alias.
    static_assert(RANDOM_BATCH % 2 == 0);
    const uint32_t* random = nullptr;
    const uint32_t* random_end = nullptr;
    for (int y = vy0; y < vy1; ++y) {
        // In place: a copy that lands later in the pass is visited again.
        unsigned char* row = lines[y];
        const bool inner_row = y >= fy0 && y < fy1;
        for (int x = vx0; x < vx1; ++x) {
            const int c = row[x];
            if (c < MELT_DARKEST_BRIGHT) continue;
            if (random == random_end) {
                random = random ? random_batch_next() : random_batch_first();
                random_end = random + RANDOM_BATCH;
            }
            // Column first, then row; the numbers are never negative.
            int nx = x - 1 + int(unsigned(random_batch_value(random[0])) % 4u);
            int ny = y - 3 + int(unsigned(random_batch_value(random[1])) % 5u);
            random += 2;
            if (!inner_row || x < fx0 || x >= fx1) {
                nx = std::clamp(nx, x0, x1 - 1);
                ny = std::clamp(ny, y0, y1 - 1);
                if (nx < cl || nx >= cr || ny < ct || ny >= cb) continue;
            }
            lines[ny][nx] = static_cast<unsigned char>(c - 1);
        }
    }
    if (random) random_batch_finish(random);
}

void pause_game() {
    BITMAP* picture = static_cast<BITMAP*>(resource(RES_PAUSE_PICTURE));
    blit(back_buffer, save_buffer, 0, 0, 0, 0, W, H);
    platform_clear_keys();
    int angle = 0;
    fixed scale = PAUSE_SCALE_START;
    fixed step = PAUSE_SCALE_STEP;
    for (;;) {
        // One key a frame; anything but the pause key is swallowed.
        if (platform_next_key() == game_keys.key_pause) break;
        // With the opaque text background of colour 0 this repaints every
        // pixel: 254 where the saved frame is not black, 0 where it is.
        draw_character(back_buffer, save_buffer, 0, 0, SILHOUETTE_COLOUR);
        rotate_scaled_sprite(back_buffer, picture, PAUSE_PICTURE_X, PAUSE_PICTURE_Y, itofix(angle),
                             scale);
        angle = (angle + 1) & 255; // 256 is a full turn for the library
        scale += step;
        if (scale < PAUSE_SCALE_LOW || scale > PAUSE_SCALE_HIGH) step = -step;
        present_frame();
    }
    platform_clear_keys();
    blit(save_buffer, back_buffer, 0, 0, 0, 0, W, H);
    present_frame();
}

void show_game_over() {
    platform_clear_keys();
    text_mode(-1);
    // The kept frame must hold no stars: they would be zoomed with it.
    if (settings.motion_sickness) erase_stars();
    blit(back_buffer, save_buffer, 0, 0, 0, 0, W, H);
    int inset = 0;
    int delay = settings.slow_mode ? 20 : 100;
    while (inset < H / 2 - 1) {
        const int key = platform_next_key();
        // Space always skips, whatever key_drop has been bound to.
        if (key == game_keys.key_drop || key == SCAN_SPACE) break;
        // Into the kept frame: each frame's caption covers the last exactly.
        textout_centre(save_buffer, game_font, "game over", W / 2, H / 2 - 4, game_rand() % 255);
        stretch_blit(save_buffer, back_buffer, inset, inset, W - 2 * inset, H - 2 * inset, 0, 0, W,
                     H);
        if (delay > 0)
            --delay;
        else
            inset += settings.slow_mode ? 8 : 2;
        if (settings.motion_sickness) move_stars();
        present_frame();
    }
}
