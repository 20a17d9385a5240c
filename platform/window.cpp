// The window and presenting: the mode (a window at a whole multiple of
// 320 x 200, or of 320 x 240 in the 4:3 shape, or full screen), its name
// and icon, the palette, and the way each frame reaches the display.
#include "platform/platform.h"

#include "platform/allegro_parts.h"
#include "platform/changed_areas.h"
#include "platform/display_options.h"
#include "platform/frame_clock.h"
#include "platform/library_internals.h"
#include "platform/scale.h"
#include "platform/shared_picture.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* WINDOW_TITLE = "ZERURADA";
// The window's WM_CLASS: what docks and task switchers group it by, and the
// desktop entry's StartupWMClass.
constexpr const char* WINDOW_NAME = "zerurada";
constexpr const char* WINDOW_CLASS = "Zerurada";

DisplayOptions options;
bool fullscreen = false;
int scale = FALLBACK_SCALE;
LineMap line_map; // the picture's lines from the frame's rows at `scale`
int origin_x = 0, origin_y = 0;
BITMAP* scaled = nullptr; // the picture at screen depth, before it is shown
BITMAP* shown = nullptr;  // the 8-bit frame the window shows now
bool shown_valid = false; // false: redraw the whole window
ScaleTable scale_table;
PALETTE current_palette;
bool palette_set = false;
FrameClock frame_clock;

// The X window and full-screen drivers keep the window's picture in memory
// and send it when told: there a frame is written straight into that memory
// and what changed is sent, then flushed, so it reaches the display whole
// and at once. (Through the library's line access each line went out as its
// own request when the next was asked for, and what was left in Xlib's
// buffer waited for the input thread's next flush, up to 10 ms.) Only with
// the library whose insides these are; otherwise its line access it is.
bool frames_go_as_rectangles() {
    return gfx_driver && library_internals_usable() &&
           (gfx_driver->id == GFX_XWINDOWS || gfx_driver->id == GFX_XWINDOWS_FULLSCREEN);
}

// Xlib's buffer goes out now; and events it read in meanwhile are handled
// now, not at the input thread's next look.
void flush_locked() {
    XFlush(library_display());
    input_events_may_wait();
}

void send_rectangle(int x, int y, int w, int h) {
    library_lock_display();
    library_send_rectangle(x, y, w, h);
    flush_locked();
    library_unlock_display();
}

// A frame that changed in a few thousand scattered pixels (a game's stars)
// still touches most rows, and its band would make the server copy every
// pixel of them. Where the server can see the window's memory as a picture
// of its own (a shared pixmap on the same segment), such a frame goes out as
// one copy from it clipped to the pixels drawn.
struct PartialCopy {
    Display* display = nullptr;
    Pixmap picture = 0;
    GC gc = nullptr;
};
PartialCopy partial;
std::vector<ChangedRun> changed_runs;
std::vector<PictureRect> picture_rects;
std::vector<XRectangle> clip_rectangles;
std::vector<ChangedArea> changed_areas;
// More rectangles than this, or runs over more than this share of their
// band, and the band costs the server less.
constexpr std::size_t MOST_CLIP_RECTANGLES = 4096;
constexpr int CLIPPED_BAND_SHARE = 4; // at most a quarter of the band
// Elsewhere each rectangle is a request of its own: one costs the client
// and the server about as much as sending this many bytes of pixels more.
constexpr int REQUEST_COST_BYTES = 4096;

void forget_partial_copy() {
    if (partial.picture && library_is_up() && library_display() == partial.display) {
        library_lock_display();
        XFreePixmap(partial.display, partial.picture);
        XFreeGC(partial.display, partial.gc);
        library_unlock_display();
    }
    partial = PartialCopy{};
}

// Only where the screen's lines are the shared image itself, whole lines of
// 32-bit pixels with nothing between them (so the pixmap's rows match).
void make_partial_copy() {
    forget_partial_copy();
    LibraryPicture picture;
    if (!frames_go_as_rectangles() || !library_picture(picture) || !picture.segment) return;
    const XImage* image = picture.image;
    if (image->bits_per_pixel != 32 || image->bytes_per_line != image->width * 4) return;
    library_lock_display();
    const Pixmap pixmap =
        shared_picture_pixmap(picture.display, picture.window, image, picture.segment);
    if (pixmap) {
        XGCValues values{};
        values.graphics_exposures = False; // else every copy brings an event back
        partial =
            PartialCopy{picture.display, pixmap,
                        XCreateGC(picture.display, picture.window, GCGraphicsExposures, &values)};
    }
    library_unlock_display();
}

// Band by band, left to right, each band's rectangles of one height: the
// order the server is told it may rely on.
void send_clipped_copy() {
    clip_rectangles.clear();
    int left = SCREEN_W, right = 0, top = SCREEN_H, bottom = 0;
    for (const PictureRect& r : picture_rects) {
        clip_rectangles.push_back(XRectangle{short(origin_x + r.x), short(origin_y + r.y),
                                             static_cast<unsigned short>(r.w),
                                             static_cast<unsigned short>(r.h)});
        left = std::min(left, r.x);
        right = std::max(right, r.x + r.w);
        top = std::min(top, r.y);
        bottom = std::max(bottom, r.y + r.h);
    }
    const int x = origin_x + left, w = right - left;
    const int y = origin_y + top, h = bottom - top;
    library_lock_display();
    XSetClipRectangles(partial.display, partial.gc, 0, 0, clip_rectangles.data(),
                       int(clip_rectangles.size()), YXBanded);
    XCopyArea(partial.display, partial.picture, library_inner_window(), partial.gc, x, y,
              unsigned(w), unsigned(h), x, y);
    flush_locked();
    library_unlock_display();
}

// Sends the rows first..last of the logical frame that `changed_runs` says
// were drawn: one clipped copy where the server shares the picture as a
// pixmap, else the runs grouped into a few rectangles, else the band.
void send_changes(RowSpan rows) {
    const PictureRect whole_band =
        picture_rect(ChangedArea{0, rows.first, LOGICAL_W, rows.last - rows.first + 1}, line_map);
    const long band = long(LOGICAL_W) * (rows.last - rows.first + 1);
    long drawn = 0;
    for (const ChangedRun& run : changed_runs) drawn += run.w;
    if (partial.picture && drawn * CLIPPED_BAND_SHARE <= band) {
        picture_bands(changed_runs, line_map, picture_rects);
        if (picture_rects.size() <= MOST_CLIP_RECTANGLES) {
            send_clipped_copy();
            return;
        }
    }
    // A logical pixel is scale x scale picture pixels, or a fifth more
    // in the 4:3 shape.
    const int pixel_bytes = (bitmap_color_depth(screen) + 7) / 8;
    const long logical_pixel_bytes =
        long(scale) * long(line_map.lines.size()) * pixel_bytes / LOGICAL_H;
    const int request_pixels = int(std::max(1L, REQUEST_COST_BYTES / logical_pixel_bytes));
    group_changed_runs(changed_runs, request_pixels, changed_areas);
    const long areas_cost =
        changed_area_pixels(changed_areas) + long(request_pixels) * long(changed_areas.size());
    if (changed_runs.empty() || areas_cost >= band + request_pixels) {
        send_rectangle(origin_x + whole_band.x, origin_y + whole_band.y, whole_band.w,
                       whole_band.h);
        return;
    }
    library_lock_display();
    for (const ChangedArea& a : changed_areas) {
        const PictureRect r = picture_rect(a, line_map);
        library_send_rectangle(origin_x + r.x, origin_y + r.y, r.w, r.h);
    }
    flush_locked();
    library_unlock_display();
}

// Sets a mode with the picture's segment, if the driver makes one, kept to
// the player and checked with the server; writable only where a shared
// pixmap may be made on it.
int set_mode(int card, int w, int h) {
    shared_picture_begin(library_internals_usable());
    const int result = set_gfx_mode(card, w, h, 0, 0);
    shared_picture_end();
    return result;
}

int try_mode(bool want_fullscreen) {
    int depth = desktop_color_depth();
    if (depth != 15 && depth != 16 && depth != 24 && depth != 32) depth = 32;
    int dw = 0, dh = 0;
    if (get_desktop_resolution(&dw, &dh) != 0) dw = dh = 0;
    const int depths[] = {depth, 32, 24, 16};
    const int lines = picture_lines(options.four_three);
    if (want_fullscreen && dw > 0 && dh > 0) {
        for (int d : depths) {
            set_color_depth(d);
            if (set_mode(GFX_AUTODETECT_FULLSCREEN, dw, dh) == 0) {
                scale = fullscreen_scale(SCREEN_W, SCREEN_H, options.four_three);
                // A screen smaller than the picture even at 1x gets a window.
                if (LOGICAL_W * scale > SCREEN_W || lines * scale > SCREEN_H) {
                    set_gfx_mode(GFX_TEXT, 0, 0, 0, 0);
                    break;
                }
                fullscreen = true;
                return 0;
            }
        }
    }
    std::string said;
    const int wanted = window_scale(options.scale, dw, dh, options.four_three, said);
    static bool told = false; // once, not at every Alt+Enter back to a window
    if (!said.empty() && !told) {
        std::fprintf(stderr, "%s\n", said.c_str());
        told = true;
    }
    for (int s = wanted; s >= 1; --s) {
        for (int d : depths) {
            set_color_depth(d);
            if (set_mode(GFX_AUTODETECT_WINDOWED, LOGICAL_W * s, lines * s) == 0) {
                scale = s;
                fullscreen = false;
                return 0;
            }
        }
    }
    return -1;
}

int set_display(bool want_fullscreen) {
    if (try_mode(want_fullscreen) != 0) {
        set_platform_error(std::string("cannot open a window: ") + allegro_error);
        return -1;
    }
    line_map_build(line_map, LOGICAL_H, scale, options.four_three);
    const int picture_h = int(line_map.lines.size());
    make_partial_copy();
    set_window_title(WINDOW_TITLE);
    input_take_close_button();
    set_display_switch_mode(SWITCH_BACKGROUND);
    // A picture of our own at the screen's depth only for a screen that
    // cannot be written line by line: otherwise it would be megabytes unused.
    if (scaled) destroy_bitmap(scaled);
    scaled = nullptr;
    if (!is_linear_bitmap(screen)) {
        scaled = create_bitmap_ex(bitmap_color_depth(screen), LOGICAL_W * scale, picture_h);
        if (!scaled) {
            set_platform_error("out of memory for the window's picture");
            return -1;
        }
        clear_to_color(scaled, makecol_depth(bitmap_color_depth(screen), 0, 0, 0));
    }
    clear_to_color(screen, makecol_depth(bitmap_color_depth(screen), 0, 0, 0));
    if (!shown) shown = create_bitmap_ex(8, LOGICAL_W, LOGICAL_H);
    if (!shown) {
        set_platform_error("out of memory for the window's picture");
        return -1;
    }
    shown_valid = false;
    origin_x = (SCREEN_W - LOGICAL_W * scale) / 2;
    origin_y = (SCREEN_H - picture_h) / 2;
    if (palette_set) scale_table_build(scale_table, current_palette, bitmap_color_depth(screen));
    frame_clock = FrameClock{};
    return 0;
}

} // namespace

bool window_read_options() {
    std::string message;
    if (read_display_options(std::getenv(SCALE_VARIABLE), std::getenv(FULLSCREEN_VARIABLE),
                             std::getenv(ASPECT_VARIABLE), options, message))
        return true;
    set_platform_error(message);
    return false;
}

void window_name() { library_name_window(WINDOW_NAME, WINDOW_CLASS); }

int platform_open_display() { return set_display(options.fullscreen); }

void platform_set_icon(const unsigned* argb, int w, int h) {
    Display* display = library_display();
    if (!library_is_up() || !display || w <= 0 || h <= 0) return;
    // Format-32 properties travel as longs, whatever their width.
    std::vector<unsigned long> data;
    data.reserve(2 + size_t(w) * size_t(h));
    data.push_back(unsigned(w));
    data.push_back(unsigned(h));
    for (int i = 0; i < w * h; ++i) data.push_back(argb[i]);
    library_lock_display();
    const Atom icon = XInternAtom(display, "_NET_WM_ICON", False);
    for (Window window : {library_outer_window(), library_inner_window()})
        if (window != None)
            XChangeProperty(display, window, icon, XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(data.data()), int(data.size()));
    library_unlock_display();
}

void platform_set_palette(const RGB* palette) {
    std::memcpy(current_palette, palette, sizeof(PALETTE));
    palette_set = true;
    set_palette(current_palette);
    if (screen) scale_table_build(scale_table, current_palette, bitmap_color_depth(screen));
    shown_valid = false;
}

void platform_show(BITMAP* frame) {
    if (input_fullscreen_toggled()) {
        // Close the old mode first: the library's full-screen driver shows
        // nothing when it takes over from a live window.
        const bool want = !fullscreen;
        forget_partial_copy();
        set_gfx_mode(GFX_TEXT, 0, 0, 0, 0);
        if (set_display(want) != 0 && set_display(!want) != 0) {
            // Neither mode came back: nothing left to draw on.
            platform_shutdown();
            std::fprintf(stderr, "%s\n", platform_error());
            std::exit(1);
        }
    }
    if (!palette_set) scale_table_build(scale_table, default_palette, bitmap_color_depth(screen));
    if (is_linear_bitmap(screen)) {
        // Straight into the window's own lines, and after the first frame
        // only the pixels that changed. Where the driver allows, the lines
        // are written as they lie and what was drawn is sent.
        const bool as_rectangles = frames_go_as_rectangles();
        const LineAccess access = as_rectangles ? DIRECT_LINES : LIBRARY_LINES;
        // The display locked meanwhile: an expose redraw never sends half a frame.
        acquire_screen();
        if (shown_valid) {
            const RowSpan rows =
                scale_frame_changes(frame, shown, screen, line_map, origin_x, origin_y, scale_table,
                                    access, as_rectangles ? &changed_runs : nullptr);
            if (as_rectangles && rows.any()) send_changes(rows);
        } else {
            scale_frame(frame, screen, line_map, origin_x, origin_y, scale_table, access);
            blit(frame, shown, 0, 0, 0, 0, LOGICAL_W, LOGICAL_H);
            shown_valid = true;
            if (as_rectangles) send_rectangle(0, 0, SCREEN_W, SCREEN_H);
        }
        release_screen();
    } else {
        scale_frame(frame, scaled, line_map, 0, 0, scale_table);
        acquire_screen();
        blit(scaled, screen, 0, 0, origin_x, origin_y, scaled->w, scaled->h);
        release_screen();
    }
}

void platform_present(BITMAP* frame) {
    sound_output_frame(); // the frame's samples into the sound before it is shown
    platform_show(frame);
    static bool first = true;
    if (first) {
        first = false;
        // For the performance report: when the first frame was shown, on
        // the monotonic clock the report's own timer also reads.
        if (std::getenv("ZERURADA_REPORT_FIRST_FRAME"))
            std::fprintf(stderr, "first frame at %lld ns\n", (long long)monotonic_now_ns());
    }
    sleep_until_ns(frame_clock_next(frame_clock, monotonic_now_ns()));
    between_frames();
}
