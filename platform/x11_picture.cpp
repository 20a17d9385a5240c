// The window's picture on X11 is ours, not SDL's: SDL's window surface
// makes its segment open to every local user, takes the server's word that
// it attached that segment (one in another IPC namespace may find a
// stranger's by the same id), sends each changed rectangle as a request of
// its own and waits for the server after every frame, and has no pixels
// for an 8-bit server. Ours: a segment only the player may attach, trusted
// once a pixel written into it comes back from the server, else the
// picture goes through the socket; a frame's changes in one request clipped
// to them; on an 8-bit server the palette is the window's colour map.
#include "platform/allegro_parts.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

Display* display = nullptr;
Window window = 0;
GC gc = nullptr;
XImage* image = nullptr;
XShmSegmentInfo segment{};
bool shared = false;            // the image lies in a segment the server reads
bool segments_refused = false;  // once refused, or shown a stranger's: never again
unsigned long sent = 0;         // the last request that read the segment
Colormap colours = 0;           // ours, on an 8-bit server
SDL_Surface* surface = nullptr; // the image's memory as the window code draws it
std::vector<XRectangle> clip;

// Errors of the requests between catch_errors and caught() come here, not
// to Xlib's default handler, which ends the program.
bool error_seen = false;
XErrorHandler before = nullptr;
extern "C" int note_error(Display*, XErrorEvent*) {
    error_seen = true;
    return 0;
}
void catch_errors() {
    XSync(display, False); // errors of earlier requests are not ours
    error_seen = false;
    before = XSetErrorHandler(note_error);
}
bool caught() {
    XSync(display, False);
    XSetErrorHandler(before);
    return error_seen;
}

constexpr int NATIVE_ORDER = SDL_BYTEORDER == SDL_LIL_ENDIAN ? LSBFirst : MSBFirst;

// Whether the server reads our memory: a pixel written in two colours and
// put from the segment into a pixmap of its own comes back as written.
bool server_reads_segment(XImage* im) {
    const unsigned long mask = im->depth >= 32 ? ~0UL : (1UL << im->depth) - 1;
    const Pixmap probe = XCreatePixmap(display, window, 1, 1, unsigned(im->depth));
    const GC probe_gc = XCreateGC(display, probe, 0, nullptr);
    bool same = true;
    for (const unsigned long mark : {0x5aa53cUL & mask, 0xa55ac3UL & mask}) {
        XPutPixel(im, 0, 0, mark);
        XShmPutImage(display, probe, probe_gc, im, 0, 0, 0, 0, 1, 1, False);
        XImage* back = XGetImage(display, probe, 0, 0, 1, 1, AllPlanes, ZPixmap);
        same = back && (XGetPixel(back, 0, 0) & mask) == mark;
        if (back) XDestroyImage(back);
        if (!same) break;
    }
    XFreeGC(display, probe_gc);
    XFreePixmap(display, probe);
    XPutPixel(im, 0, 0, 0);
    return same;
}

// An image in a segment of the player's own (0600), attached by the
// server and checked, or null.
XImage* shared_image(Visual* visual, int depth, int w, int h) {
    if (segments_refused || !XShmQueryExtension(display) || ImageByteOrder(display) != NATIVE_ORDER)
        return nullptr;
    XImage* im = XShmCreateImage(display, visual, unsigned(depth), ZPixmap, nullptr, &segment,
                                 unsigned(w), unsigned(h));
    if (!im) return nullptr;
    segment.shmid = shmget(IPC_PRIVATE, size_t(im->bytes_per_line) * size_t(h), IPC_CREAT | 0600);
    segment.shmaddr = segment.shmid < 0 ? reinterpret_cast<char*>(-1)
                                        : static_cast<char*>(shmat(segment.shmid, nullptr, 0));
    if (segment.shmaddr == reinterpret_cast<char*>(-1)) {
        if (segment.shmid >= 0) shmctl(segment.shmid, IPC_RMID, nullptr);
        XDestroyImage(im);
        return nullptr;
    }
    im->data = segment.shmaddr;
    segment.readOnly = True;
    catch_errors();
    XShmAttach(display, &segment);
    bool attached = !caught();
    if (attached && !server_reads_segment(im)) {
        catch_errors();
        XShmDetach(display, &segment);
        caught();
        attached = false;
    }
    // Gone with its last user: a killed game leaves none behind.
    shmctl(segment.shmid, IPC_RMID, nullptr);
    if (!attached) {
        segments_refused = true;
        shmdt(segment.shmaddr);
        im->data = nullptr;
        XDestroyImage(im);
        return nullptr;
    }
    return im;
}

XImage* plain_image(Visual* visual, int depth, int w, int h) {
    XImage* im = XCreateImage(display, visual, unsigned(depth), ZPixmap, 0, nullptr, unsigned(w),
                              unsigned(h), 32, 0);
    if (!im) return nullptr;
    // Our pixels are in this machine's order; Xlib turns them for a server
    // of the other.
    im->byte_order = NATIVE_ORDER;
    im->data = static_cast<char*>(std::calloc(size_t(im->bytes_per_line), size_t(h)));
    if (!im->data) {
        XDestroyImage(im);
        return nullptr;
    }
    return im;
}

Uint32 format_of(const XImage* im, const Visual* visual) {
    if (visual->c_class == PseudoColor && im->depth == 8 && im->bits_per_pixel == 8)
        return SDL_PIXELFORMAT_INDEX8;
    if (visual->c_class != TrueColor) return SDL_PIXELFORMAT_UNKNOWN;
    return SDL_MasksToPixelFormatEnum(im->bits_per_pixel, Uint32(visual->red_mask),
                                      Uint32(visual->green_mask), Uint32(visual->blue_mask), 0);
}

// Every pixel of the window from the image, in one request.
void put(int x, int y, int w, int h) {
    if (shared) {
        sent = NextRequest(display);
        // The server's answer when it is done reading brings Xlib's count
        // of requests done past this one (SDL reads it and lets it go).
        XShmPutImage(display, window, gc, image, x, y, x, y, unsigned(w), unsigned(h), True);
    } else {
        XPutImage(display, window, gc, image, x, y, x, y, unsigned(w), unsigned(h));
    }
}

} // namespace

int x11_picture_open(SDL_Window* sdl_window, SDL_Surface*& out) {
    x11_picture_close();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(sdl_window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
    display = info.info.x11.display;
    window = info.info.x11.window;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) {
        set_platform_error("cannot draw in the window: the server does not know it");
        return -1;
    }
    int w = 0, h = 0;
    SDL_GetWindowSize(sdl_window, &w, &h);
    w = std::max(w, 1);
    h = std::max(h, 1);
    Visual* visual = attributes.visual;
    const int depth = attributes.depth;
    image = shared_image(visual, depth, w, h);
    shared = image != nullptr;
    if (!image) image = plain_image(visual, depth, w, h);
    if (!image) {
        set_platform_error("out of memory for the window's picture");
        return -1;
    }
    const Uint32 format = format_of(image, visual);
    if (format != SDL_PIXELFORMAT_UNKNOWN)
        surface = SDL_CreateRGBSurfaceWithFormatFrom(image->data, w, h, image->bits_per_pixel,
                                                     image->bytes_per_line, format);
    if (!surface) {
        set_platform_error("cannot draw in the window's pixels (" + std::to_string(depth) +
                           "-bit, visual class " + std::to_string(visual->c_class) + ")");
        x11_picture_close();
        return -1;
    }
    XGCValues values{};
    values.graphics_exposures = False;
    gc = XCreateGC(display, window, GCGraphicsExposures, &values);
    if (format == SDL_PIXELFORMAT_INDEX8) {
        // The window's own colour map: the palette's colours exactly.
        if (!colours) {
            colours = XCreateColormap(display, window, visual, AllocAll);
            XSetWindowColormap(display, window, colours);
            // Without a window manager no one installs it for us.
            if (x11_without_window_manager(sdl_window)) XInstallColormap(display, colours);
        }
    }
    out = surface;
    return 1;
}

void x11_picture_close() {
    if (surface) SDL_FreeSurface(surface);
    surface = nullptr;
    if (gc) XFreeGC(display, gc);
    gc = nullptr;
    if (image && shared) {
        XShmDetach(display, &segment);
        XSync(display, False); // detached before our memory goes
        shmdt(segment.shmaddr);
        image->data = nullptr;
    }
    if (image) XDestroyImage(image); // a plain image's memory with it
    image = nullptr;
    shared = false;
    sent = 0;
}

void x11_picture_palette(const SDL_Color* palette) {
    if (!colours) return;
    XColor cells[256];
    for (int i = 0; i < 256; ++i) {
        cells[i].pixel = unsigned(i);
        cells[i].red = static_cast<unsigned short>(palette[i].r * 257);
        cells[i].green = static_cast<unsigned short>(palette[i].g * 257);
        cells[i].blue = static_cast<unsigned short>(palette[i].b * 257);
        cells[i].flags = DoRed | DoGreen | DoBlue;
    }
    XStoreColors(display, colours, cells, 256);
    XFlush(display);
}

bool x11_picture_shared() { return shared; }

void x11_picture_wait() {
    // The picture sent from the segment last frame has usually been read
    // long since; only while it may not have been is there a round trip.
    if (shared && sent && LastKnownRequestProcessed(display) < sent) XSync(display, False);
}

void x11_picture_send(const SDL_Rect* rects, int count, bool banded) {
    if (!image || count <= 0) return;
    if (count == 1 || !shared) {
        XSetClipMask(display, gc, None);
        for (int i = 0; i < count; ++i) put(rects[i].x, rects[i].y, rects[i].w, rects[i].h);
        XFlush(display);
        return;
    }
    // One request for them all, the server copying only what the clip
    // rectangles hold.
    clip.clear();
    int left = rects[0].x, top = rects[0].y, right = left, bottom = top;
    for (int i = 0; i < count; ++i) {
        const SDL_Rect& r = rects[i];
        clip.push_back(XRectangle{short(r.x), short(r.y), static_cast<unsigned short>(r.w),
                                  static_cast<unsigned short>(r.h)});
        left = std::min(left, r.x);
        top = std::min(top, r.y);
        right = std::max(right, r.x + r.w);
        bottom = std::max(bottom, r.y + r.h);
    }
    XSetClipRectangles(display, gc, 0, 0, clip.data(), int(clip.size()),
                       banded ? YXBanded : Unsorted);
    put(left, top, right - left, bottom - top);
    XFlush(display);
}
