// The window and presenting: a window at a whole multiple of 320 x 200 (or
// of 320 x 240 in the 4:3 shape) or full screen, its name and icon, the
// palette, and each frame scaled by our own scaler into the window's
// picture (on X11 ours, x11_picture.cpp; elsewhere SDL's window surface),
// of which only the changed areas are sent.
#include "platform/platform.h"

#include "platform/allegro_parts.h"
#include "platform/changed_areas.h"
#include "platform/display_options.h"
#include "platform/frame_clock.h"
#include "platform/scale.h"

#include <SDL.h>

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
SDL_Window* window = nullptr;
bool fullscreen = false;
int made_scale = FALLBACK_SCALE; // the scale the window was made at
int scale = FALLBACK_SCALE;      // the scale shown now
LineMap line_map;                // the picture's lines from the frame's rows at `scale`
int origin_x = 0, origin_y = 0;
SDL_Surface* surface = nullptr; // the window's picture; null: take it again
bool own_picture = false;       // ours on X11, else SDL's window surface
BITMAP* target = nullptr;       // the surface's own lines, as the scaler writes them
// A window smaller than the picture at 1x (a tiling window manager's, say):
// the picture is drawn apart, in `target`, and its middle copied in.
bool cropped = false;
BITMAP* shown = nullptr;  // the 8-bit frame the window shows now
bool shown_valid = false; // false: redraw and send the whole window
ScaleTable scale_table;
PALETTE current_palette;
bool palette_set = false;
FrameClock frame_clock;
std::vector<unsigned> icon;
int icon_w = 0, icon_h = 0;

std::vector<ChangedRun> changed_runs;
std::vector<ChangedArea> changed_areas;
std::vector<SDL_Rect> update_rects;
std::vector<PictureRect> picture_rects;
// Sent as one clipped request: more rectangles than this, or runs over
// more than this share of their band, and the band costs the server less.
constexpr std::size_t MOST_CLIP_RECTANGLES = 4096;
constexpr int CLIPPED_BAND_SHARE = 4; // at most a quarter of the band
// Each rectangle goes to the server as a request of its own: one costs the
// client and the server about as much as sending this many bytes of pixels
// more.
constexpr int REQUEST_COST_BYTES = 4096;

// The scaler's depth for the surface's pixels, or 0 for a kind it cannot
// write. Its 15- and 16-bit blends take the fields where they lie in
// 5-5-5 and 5-6-5 (red and blue either way round); 24 and 32 bits take
// any order of bytes.
int depth_of(const SDL_PixelFormat* f) {
    switch (f->BytesPerPixel) {
    case 4: return 32;
    case 3: return 24;
    case 1: return f->palette ? 8 : 0;
    case 2:
        if (f->Gmask == 0x07e0 && (f->Rmask | f->Bmask) == 0xf81f) return 16;
        if (f->Gmask == 0x03e0 && (f->Rmask | f->Bmask) == 0x7c1f) return 15;
        return 0;
    default: return 0;
    }
}

// The palette in the surface's own pixels, 6-bit components widened as
// the library widens them.
void build_table() {
    const RGB* palette = palette_set ? current_palette : default_palette;
    const int depth = depth_of(surface->format);
    scale_table.depth = depth;
    if (depth == 8) {
        SDL_Color colours[256];
        for (int i = 0; i < 256; ++i) {
            scale_table.colour[size_t(i)] = uint32_t(i);
            colours[i] = SDL_Color{Uint8(palette[i].r * 255 / 63), Uint8(palette[i].g * 255 / 63),
                                   Uint8(palette[i].b * 255 / 63), 255};
        }
        SDL_SetPaletteColors(surface->format->palette, colours, 0, 256);
        if (own_picture) x11_picture_palette(colours);
        return;
    }
    for (int i = 0; i < 256; ++i)
        scale_table.colour[size_t(i)] =
            SDL_MapRGB(surface->format, Uint8(palette[i].r * 255 / 63),
                       Uint8(palette[i].g * 255 / 63), Uint8(palette[i].b * 255 / 63));
}

// A bitmap header over the surface's memory, so the scaler writes the
// window's own lines; its other fields come from a memory bitmap of the
// same depth. Freed with std::free, never destroy_bitmap.
BITMAP* bitmap_over(SDL_Surface* s, int depth) {
    BITMAP* model = create_bitmap_ex(depth, 1, 1);
    if (!model) return nullptr;
    auto* b = static_cast<BITMAP*>(
        std::calloc(1, sizeof(BITMAP) + sizeof(unsigned char*) * size_t(s->h)));
    if (b) {
        std::memcpy(b, model, sizeof(BITMAP));
        b->w = b->cr = s->w;
        b->h = b->cb = s->h;
        b->cl = b->ct = 0;
        b->dat = s->pixels;
        for (int y = 0; y < s->h; ++y)
            b->line[y] = static_cast<unsigned char*>(s->pixels) + size_t(y) * size_t(s->pitch);
    }
    destroy_bitmap(model);
    return b;
}

void forget_surface() {
    if (cropped)
        destroy_bitmap(target);
    else
        std::free(target);
    target = nullptr;
    cropped = false;
    surface = nullptr; // SDL's own, or freed with ours
}

// The window's picture as SDL has it now (after every change of size), the
// scale and place of ours in it, the rest black. False with the error set.
bool take_surface() {
    forget_surface();
    // A player who asks SDL for its GPU path (SDL_FRAMEBUFFER_ACCELERATION
    // set to anything but off) gets SDL's window surface on X11 too.
    const char* gpu = SDL_GetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
    const bool sdl_asked = gpu && std::strcmp(gpu, "0") != 0 && std::strcmp(gpu, "software") != 0;
    const int ours = sdl_asked ? 0 : x11_picture_open(window, surface);
    if (ours < 0) return false;
    own_picture = ours > 0;
    if (!own_picture) surface = SDL_GetWindowSurface(window);
    if (!surface) {
        set_platform_error(std::string("cannot draw in the window: ") + SDL_GetError());
        return false;
    }
    const int depth = depth_of(surface->format);
    if (depth == 0) {
        set_platform_error(std::string("cannot draw in the window's pixels (") +
                           SDL_GetPixelFormatName(surface->format->format) + ")");
        surface = nullptr;
        return false;
    }
    // Full screen the largest whole multiple that fits; a window its own,
    // unless it was made smaller than asked.
    const int fit = fullscreen_scale(surface->w, surface->h, options.four_three);
    scale = fullscreen ? fit : std::min(made_scale, fit);
    line_map_build(line_map, LOGICAL_H, scale, options.four_three);
    const int picture_w = LOGICAL_W * scale, picture_h = int(line_map.lines.size());
    cropped = picture_w > surface->w || picture_h > surface->h;
    target = cropped ? create_bitmap_ex(depth, picture_w, picture_h) : bitmap_over(surface, depth);
    if (!target) {
        set_platform_error("out of memory for the window's picture");
        surface = nullptr;
        cropped = false;
        return false;
    }
    origin_x = cropped ? 0 : (surface->w - picture_w) / 2;
    origin_y = cropped ? 0 : (surface->h - picture_h) / 2;
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    build_table();
    shown_valid = false;
    return true;
}

void put_icon() {
    if (!window || icon.empty()) return;
    SDL_Surface* picture = SDL_CreateRGBSurfaceFrom(icon.data(), icon_w, icon_h, 32, icon_w * 4,
                                                    0x00ff0000, 0x0000ff00, 0x000000ff, 0xff000000);
    if (!picture) return;
    SDL_SetWindowIcon(window, picture);
    SDL_FreeSurface(picture);
}

void send(const SDL_Rect* rects, int count, bool banded = false) {
    if (own_picture)
        x11_picture_send(rects, count, banded);
    else if (SDL_UpdateWindowSurfaceRects(window, rects, count) != 0)
        window_changed();
}

void send_whole() {
    const SDL_Rect all{0, 0, surface->w, surface->h};
    send(&all, 1);
}

// The middle of a picture drawn apart, as much as the window shows.
void show_middle() {
    const int bytes = surface->format->BytesPerPixel;
    const int w = std::min(target->w, surface->w), h = std::min(target->h, surface->h);
    const int from_x = (target->w - w) / 2, from_y = (target->h - h) / 2;
    for (int y = 0; y < h; ++y)
        std::memcpy(
            static_cast<unsigned char*>(surface->pixels) + size_t(y) * size_t(surface->pitch),
            target->line[from_y + y] + size_t(from_x) * size_t(bytes), size_t(w) * size_t(bytes));
    send_whole();
}

void send_area(int x, int y, int w, int h) {
    const SDL_Rect r{origin_x + x, origin_y + y, w, h};
    send(&r, 1);
}

// A frame that changed in a few thousand scattered pixels (a game's stars)
// still touches most rows: where the picture is shared with the server it
// goes as one request clipped to the pixels drawn.
bool send_clipped(long band) {
    long drawn = 0;
    for (const ChangedRun& run : changed_runs) drawn += run.w;
    if (drawn * CLIPPED_BAND_SHARE > band) return false;
    picture_bands(changed_runs, line_map, picture_rects);
    if (picture_rects.size() > MOST_CLIP_RECTANGLES) return false;
    update_rects.clear();
    for (const PictureRect& r : picture_rects)
        update_rects.push_back(SDL_Rect{origin_x + r.x, origin_y + r.y, r.w, r.h});
    send(update_rects.data(), int(update_rects.size()), true);
    return true;
}

// Sends the rows first..last of the logical frame that `changed_runs` says
// were drawn: in one clipped request where that is one copy, else the runs
// grouped into a few rectangles, or the band when that costs less.
void send_changes(RowSpan rows) {
    const PictureRect band_rect =
        picture_rect(ChangedArea{0, rows.first, LOGICAL_W, rows.last - rows.first + 1}, line_map);
    const long band = long(LOGICAL_W) * (rows.last - rows.first + 1);
    if (own_picture && x11_picture_shared() && !changed_runs.empty() && send_clipped(band)) return;
    // A logical pixel is scale x scale picture pixels, or a fifth more in
    // the 4:3 shape.
    const long logical_pixel_bytes =
        long(scale) * long(line_map.lines.size()) * surface->format->BytesPerPixel / LOGICAL_H;
    const int request_pixels = int(std::max(1L, REQUEST_COST_BYTES / logical_pixel_bytes));
    group_changed_runs(changed_runs, request_pixels, changed_areas);
    const long areas_cost =
        changed_area_pixels(changed_areas) + long(request_pixels) * long(changed_areas.size());
    if (changed_runs.empty() || areas_cost >= band + request_pixels) {
        send_area(band_rect.x, band_rect.y, band_rect.w, band_rect.h);
        return;
    }
    update_rects.clear();
    for (const ChangedArea& a : changed_areas) {
        const PictureRect r = picture_rect(a, line_map);
        update_rects.push_back(SDL_Rect{origin_x + r.x, origin_y + r.y, r.w, r.h});
    }
    send(update_rects.data(), int(update_rects.size()));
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

SDL_Window* game_window() { return window; }

void window_changed() { surface = nullptr; }

// The server lost what the window showed: it goes again from our picture,
// at once (a screen that waits for a key shows no new frame meanwhile).
void window_exposed() {
    if (surface) send_whole();
}

namespace {

bool by_hand = false; // full screen made without a window manager
SDL_Rect windowed{};  // where the window was before that

// Full screen at the desktop's resolution, our picture in it at the largest
// whole multiple, centred on black; or back to the window. False when it
// stays as it is: a screen smaller than the picture even at 1x keeps the
// window.
bool set_fullscreen(bool want) {
    if (want == fullscreen) return true;
    const int index = std::max(0, SDL_GetWindowDisplayIndex(window));
    SDL_Rect screen{};
    if (want && SDL_GetDisplayBounds(index, &screen) != 0) return false;
    if (want && (screen.w < LOGICAL_W || screen.h < picture_lines(options.four_three)))
        return false;
    if (want && x11_without_window_manager(window)) {
        // No one to ask: the window itself covers the screen.
        SDL_GetWindowPosition(window, &windowed.x, &windowed.y);
        SDL_GetWindowSize(window, &windowed.w, &windowed.h);
        SDL_SetWindowBordered(window, SDL_FALSE);
        SDL_SetWindowPosition(window, screen.x, screen.y);
        SDL_SetWindowSize(window, screen.w, screen.h);
        SDL_RaiseWindow(window);
        by_hand = true;
    } else if (!want && by_hand) {
        SDL_SetWindowSize(window, windowed.w, windowed.h);
        SDL_SetWindowPosition(window, windowed.x, windowed.y);
        SDL_SetWindowBordered(window, SDL_TRUE);
        by_hand = false;
    } else if (SDL_SetWindowFullscreen(window, want ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        return false;
    }
    fullscreen = want;
    window_changed();
    return true;
}

} // namespace

void window_toggle_fullscreen() {
    if (window) set_fullscreen(!fullscreen);
}

namespace {

int open_window() {
    SDL_DisplayMode desktop{};
    if (SDL_GetDesktopDisplayMode(0, &desktop) != 0) desktop.w = desktop.h = 0;
    const int lines = picture_lines(options.four_three);
    std::string said;
    const int wanted = window_scale(options.scale, desktop.w, desktop.h, options.four_three, said);
    static bool told = false; // once, should the window be made again
    if (!said.empty() && !told) {
        std::fprintf(stderr, "%s\n", said.c_str());
        told = true;
    }
    fullscreen = by_hand = false;
    auto make = [lines](int s) {
        return SDL_CreateWindow(WINDOW_TITLE, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                LOGICAL_W * s, lines * s, SDL_WINDOW_HIDDEN);
    };
    for (int s = wanted; s >= 1 && !window; --s) {
        window = make(s);
        made_scale = s;
        if (window && x11_choose_palette_visual(window)) {
            SDL_DestroyWindow(window); // never shown
            window = make(s);
        }
    }
    if (!window) {
        set_platform_error(std::string("cannot open a window: ") + SDL_GetError());
        return -1;
    }
    // Named before it is shown: the window manager reads the class once.
    x11_name_window(window, WINDOW_NAME, WINDOW_CLASS);
    put_icon();
    if (options.fullscreen) set_fullscreen(true);
    SDL_ShowWindow(window);
    return take_surface() ? 0 : -1;
}

} // namespace

int platform_open_display() {
    if (!shown) shown = create_bitmap_ex(8, LOGICAL_W, LOGICAL_H);
    if (!shown) {
        set_platform_error("out of memory for the window's picture");
        return -1;
    }
    if (open_window() != 0) return -1;
    frame_clock = FrameClock{};
    return 0;
}

void platform_set_icon(const unsigned* argb, int w, int h) {
    if (w <= 0 || h <= 0) return;
    icon.assign(argb, argb + size_t(w) * size_t(h));
    icon_w = w;
    icon_h = h;
    put_icon();
}

void platform_set_palette(const RGB* palette) {
    std::memcpy(current_palette, palette, sizeof(PALETTE));
    palette_set = true;
    set_palette(current_palette);
    if (surface) build_table();
    shown_valid = false;
}

void platform_show(BITMAP* frame) {
    if (!window) return;
    if (!surface && !take_surface()) {
        // Nothing left to draw on.
        std::fprintf(stderr, "%s\n", platform_error());
        platform_shutdown();
        std::exit(1);
    }
    if (own_picture) x11_picture_wait();
    if (shown_valid) {
        const RowSpan rows = scale_frame_changes(frame, shown, target, line_map, origin_x, origin_y,
                                                 scale_table, DIRECT_LINES, &changed_runs);
        if (rows.any() && cropped)
            show_middle();
        else if (rows.any())
            send_changes(rows);
    } else if (cropped) {
        scale_frame(frame, target, line_map, 0, 0, scale_table, DIRECT_LINES);
        blit(frame, shown, 0, 0, 0, 0, LOGICAL_W, LOGICAL_H);
        shown_valid = true;
        show_middle();
    } else {
        scale_frame(frame, target, line_map, origin_x, origin_y, scale_table, DIRECT_LINES);
        blit(frame, shown, 0, 0, 0, 0, LOGICAL_W, LOGICAL_H);
        shown_valid = true;
        send_whole();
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
