// The full-screen effects: the title's melt, the pause screen and the end of
// a game. Each works in back_buffer and shows its frames with present_frame.
#include "shell/random.h"
#include "present/effects.h"

#include "game/controls.h"
#include "platform/platform.h"
#include "platform/scancodes.h"
#include "platform/simd.h"
#include "present/frame.h"
#include "present/stars.h"
#include "present/text.h"
#include "shell/resources.h"
#include "shell/settings.h"

#include <allegro.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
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

// One bright pixel's copy, darker, to a random place nearby, from two
// numbers drawn column first, then row (never negative, so the unsigned
// remainders are the same); the caller clamps it.
struct MeltTarget {
    int x, y;
};
inline MeltTarget melt_target(int x, int y, unsigned column_number, unsigned row_number) {
    return {x - 1 + int(column_number % 4u), // x-1 .. x+2
            y - 3 + int(row_number % 5u)};   // y-3 .. y+1
}
inline MeltTarget melt_target(int x, int y, const uint32_t* batch) {
    return melt_target(x, y, unsigned(random_batch_value(batch[0])),
                       unsigned(random_batch_value(batch[1])));
}

// The copies' offsets from their pixels for one batch of numbers, rows
// `pitch` bytes apart: (row - 3) * pitch + column - 1. Only the low 32 bits
// of each product are kept, which is the same for a negative pitch.
template <std::size_t N>
void melt_offsets(const uint32_t* batch, int32_t pitch, std::array<int32_t, N>& offsets) {
#if ZERU_SSE2
    // Four pairs at a time.
    static_assert(N % 4 == 0);
    const __m128i fifth = _mm_set1_epi32(int(0xCCCCCCCDu)); // x / 5 = x * this >> 34
    const __m128i five = _mm_set1_epi32(5);
    const __m128i low_two = _mm_set_epi32(0, 3, 0, 3);
    const __m128i rows = _mm_set1_epi32(pitch);
    const __m128i base = _mm_set1_epi32(-3 * pitch - 1);
    // Lanes 0 and 2 of the result: the offsets of the two pairs in `raw`.
    auto two = [&](__m128i raw) {
        raw = _mm_srli_epi32(raw, 1); // the generator's numbers
        const __m128i column = _mm_and_si128(raw, low_two);
        const __m128i row_number = _mm_srli_epi64(raw, 32);
        const __m128i quotient = _mm_srli_epi64(_mm_mul_epu32(row_number, fifth), 34);
        const __m128i row = _mm_sub_epi32(row_number, _mm_mul_epu32(quotient, five));
        return _mm_add_epi32(_mm_add_epi32(_mm_mul_epu32(row, rows), column), base);
    };
    for (std::size_t k = 0; k < N; k += 4) {
        const __m128i a = two(_mm_loadu_si128(reinterpret_cast<const __m128i*>(batch + 2 * k)));
        const __m128i b = two(_mm_loadu_si128(reinterpret_cast<const __m128i*>(batch + 2 * k + 4)));
        const __m128i four = _mm_unpacklo_epi64(_mm_shuffle_epi32(a, _MM_SHUFFLE(3, 1, 2, 0)),
                                                _mm_shuffle_epi32(b, _MM_SHUFFLE(3, 1, 2, 0)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(offsets.data() + k), four);
    }
#else
    const uint32_t base = uint32_t(-3 * pitch - 1);
    for (std::size_t k = 0; k < N; ++k) {
        const uint32_t column = uint32_t(random_batch_value(batch[2 * k])) % 4u;
        const uint32_t row = uint32_t(random_batch_value(batch[2 * k + 1])) % 5u;
        offsets[k] = int32_t(row * uint32_t(pitch) + column + base);
    }
#endif
}

// The library's getpixel and putpixel, one pixel at a time.
void melt_any(BITMAP* bmp, int x0, int y0, int x1, int y1) {
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const int c = getpixel(bmp, x, y);
            if (c < MELT_DARKEST_BRIGHT) continue;
            const unsigned column_number = unsigned(game_rand());
            const MeltTarget t = melt_target(x, y, column_number, unsigned(game_rand()));
            putpixel(bmp, std::clamp(t.x, x0, x1 - 1), std::clamp(t.y, y0, y1 - 1), c - 1);
        }
}

// Where the melt is in its numbers: the next pair, the end of their batch
// and the next pair's offset; nothing before the first batch is made. Kept
// in plain locals passed by value: with an address taken, every byte the
// melt stores could alias them and they would live in memory.
struct MeltCursor {
    const uint32_t* random;
    const uint32_t* random_end;
    const int32_t* offset;
};

MeltCursor melt_refill(MeltCursor at, int32_t pitch) {
    static std::array<int32_t, RANDOM_BATCH / 2> offsets;
    const uint32_t* batch = at.random ? random_batch_next() : random_batch_first();
    melt_offsets(batch, pitch, offsets);
    return {batch, batch + RANDOM_BATCH, offsets.data()};
}

// The melt's rectangle (x1 and y1 themselves left out) and the clipping
// edges (right and bottom exclusive).
struct MeltEdges {
    int x0, y0, x1, y1;
    int cl, ct, cr, cb;
};

// Pixels from..to-1 of row y, where a copy may leave: clamped to the
// rectangle, dropped off the clipping edges.
MeltCursor melt_edge(unsigned char* const* lines, int y, int from, int to, const MeltEdges& e,
                     int32_t pitch, MeltCursor at) {
    unsigned char* row = lines[y];
    for (int x = from; x < to; ++x) {
        const int c = row[x];
        if (c < MELT_DARKEST_BRIGHT) continue;
        if (at.random == at.random_end) at = melt_refill(at, pitch);
        const MeltTarget t = melt_target(x, y, at.random);
        const int nx = std::clamp(t.x, e.x0, e.x1 - 1);
        const int ny = std::clamp(t.y, e.y0, e.y1 - 1);
        if (nx >= e.cl && nx < e.cr && ny >= e.ct && ny < e.cb)
            lines[ny][nx] = static_cast<unsigned char>(c - 1);
        at.random += 2;
        ++at.offset;
    }
    return at;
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
    // Rows one pitch apart, as a memory bitmap made whole has them, let each
    // pair of numbers become one offset from the pixel, made a batch at a
    // time ahead of the pass: the store's address then waits on one load,
    // not on a division and a row lookup, and the reads of the pixels after
    // it wait on that address.
    const std::ptrdiff_t pitch = bmp->h > 1 ? lines[1] - lines[0] : 0;
    for (int y = 2; y < bmp->h; ++y)
        if (lines[y] - lines[y - 1] != pitch) {
            melt_any(bmp, x0, y0, x1, y1);
            return;
        }
    // The numbers come in batches, made only once a bright pixel asks. Each
    // pixel takes two and a batch is even, so one test a pixel will do.
    static_assert(RANDOM_BATCH % 2 == 0);
    MeltCursor at{};
    const MeltEdges edges{x0, y0, x1, y1, cl, ct, cr, cb};
    for (int y = vy0; y < vy1; ++y) {
        // In place: a copy that lands later in the pass is visited again.
        unsigned char* row = lines[y];
        // Near the edges a copy is clamped and may be dropped; inside,
        // where none can leave, it goes by its offset.
        const bool inner_row = y >= fy0 && y < fy1 && fx0 < fx1;
        if (!inner_row) {
            at = melt_edge(lines, y, vx0, vx1, edges, int32_t(pitch), at);
            continue;
        }
        at = melt_edge(lines, y, vx0, fx0, edges, int32_t(pitch), at);
        const uint32_t* random = at.random;
        const uint32_t* random_end = at.random_end;
        const int32_t* offset = at.offset;
        for (int x = fx0; x < fx1; ++x) {
            const int c = row[x];
            if (c < MELT_DARKEST_BRIGHT) continue;
            if (random == random_end) {
                at = melt_refill({random, random_end, offset}, int32_t(pitch));
                random = at.random;
                random_end = at.random_end;
                offset = at.offset;
            }
            row[x + *offset] = static_cast<unsigned char>(c - 1);
            random += 2;
            ++offset;
        }
        at = melt_edge(lines, y, fx1, vx1, edges, int32_t(pitch), {random, random_end, offset});
    }
    if (at.random) random_batch_finish(at.random);
}

void pause_game() {
    const bool seen = drawing();
    BITMAP* picture = seen ? static_cast<BITMAP*>(resource(RES_PAUSE_PICTURE)) : nullptr;
    if (seen) blit(back_buffer, save_buffer, 0, 0, 0, 0, W, H);
    platform_clear_keys();
    int angle = 0;
    fixed scale = PAUSE_SCALE_START;
    fixed step = PAUSE_SCALE_STEP;
    for (;;) {
        // One key a frame; anything but the pause key is swallowed.
        if (next_pause_command() == COMMAND_PAUSE) break;
        if (!seen) continue;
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
    if (!seen) return;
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
