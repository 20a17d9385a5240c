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

void present_frame() { platform_present(back_buffer); }
