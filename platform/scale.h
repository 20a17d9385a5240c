// Whole-number scaling of the 8-bit logical frame into a true-colour bitmap,
// palette conversion in the same pass (the library's stretch_blit of an 8-bit
// bitmap into a true-colour window costs several times more).
#pragma once

#include <allegro.h>

#include <array>
#include <cstdint>

struct ScaleTable {
    int depth = 32;
    std::array<uint32_t, 256> colour{}; // palette index -> pixel of `depth`
};

void scale_table_build(ScaleTable& table, const RGB* palette, int depth);

// Draws `src` (8 bits) into `dst` (of the table's depth) at (ox, oy), each
// source pixel becoming a scale x scale square. `dst` is a linear bitmap
// large enough: a memory bitmap, or the screen between acquire and release.
void scale_frame(const BITMAP* src, BITMAP* dst, int scale, int ox, int oy,
                 const ScaleTable& table);

// The same for only the pixels of `src` that differ from `shown` (what the
// last frame drew), which becomes a copy of `src`. During play only stars,
// sparks and the falling piece change: a few thousand pixels, not 64,000.
void scale_frame_changes(const BITMAP* src, BITMAP* shown, BITMAP* dst, int scale, int ox, int oy,
                         const ScaleTable& table);
