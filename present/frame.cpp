/*
 * Holds the two bitmaps and decides which calls of present_frame reach the platform: none while
 * drawing is off, otherwise one in frames_per_present.
 */
#include "present/frame.h"

#include "platform/platform.h"
#include "shell/settings.h"

BITMAP* back_buffer = nullptr;
BITMAP* save_buffer = nullptr;

void create_screen_bitmaps() {
    // Always 8-bit: the screen itself may be true colour.
    back_buffer = create_bitmap_ex(8, W, H);
    if (!back_buffer) fatal_error("Cannot create the screen bitmap (out of memory)");
    save_buffer = create_bitmap_ex(8, W, H);
    if (!save_buffer) fatal_error("Cannot create the screen bitmap (out of memory)");
}

namespace {
bool drawing_on = true;
int frames_per_present = 1;
int frames_unshown = 0;
} // namespace

void present_frame() {
    if (!drawing_on) return;
    if (++frames_unshown < frames_per_present) return;
    frames_unshown = 0;
    platform_present(back_buffer);
}

void set_drawing(bool on) { drawing_on = on; }
bool drawing() { return drawing_on; }

void set_frames_per_present(int n) {
    frames_per_present = n < 1 ? 1 : n;
    // Keeps the count below the new period: going from 8 to 2 with 5 unshown leaves 1, so the very
    // next call presents.
    if (frames_unshown >= frames_per_present) frames_unshown = frames_per_present - 1;
}
