/*
 * Composes nine board sprites into a 24 x 24 patch of palette indices, then reads it back enlarged
 * as ARGB pixels.
 */
#include "present/icon.h"

#include "shell/resources.h"

#include <array>

namespace {
constexpr int CELL = 8, CELLS = 3, ZOOM = GAME_ICON_SIZE / (CELL * CELLS);
// A corner, a cross and a straight of each kind: circuit board at a glance.
constexpr std::array<ResourceId, CELLS* CELLS> LAYOUT = {25, 23, 24, 22, 21, 22, 26, 23, 27};
} // namespace

std::vector<unsigned> game_icon(const DATAFILE* data) {
    const RGB* pal = static_cast<const RGB*>(data[RES_PALETTE].dat);
    BITMAP* patch = create_bitmap_ex(8, CELL * CELLS, CELL * CELLS);
    std::vector<unsigned> argb;
    if (!patch) return argb;
    // RLE sprites skip their transparent pixels, so these must already be 0 to come out with alpha
    // 0.
    clear_bitmap(patch);
    for (int i = 0; i < CELLS * CELLS; ++i)
        draw_rle_sprite(patch, static_cast<RLE_SPRITE*>(data[LAYOUT[i]].dat), CELL * (i % CELLS),
                        CELL * (i / CELLS));
    argb.reserve(GAME_ICON_SIZE * GAME_ICON_SIZE);
    for (int y = 0; y < GAME_ICON_SIZE; ++y)
        for (int x = 0; x < GAME_ICON_SIZE; ++x) {
            // ZOOM is 48 / 24 = 2, so x 0 and 1 both read column 0.
            const int c = getpixel(patch, x / ZOOM, y / ZOOM);
            // Palette components run from 0 to 63; 63 becomes 255 and 32 becomes 129.
            const unsigned r = pal[c].r * 255u / 63, g = pal[c].g * 255u / 63,
                           b = pal[c].b * 255u / 63;
            argb.push_back((c == 0 ? 0u : 0xff000000u) | r << 16 | g << 8 | b);
        }
    destroy_bitmap(patch);
    return argb;
}
