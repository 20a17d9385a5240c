// The two calls the library makes are taken over by defining them here: the
// program's own definitions come first when the library's calls are bound.
// Outside a mode being set (and on other threads) they are the real ones.
#include "platform/shared_picture.h"

#include <X11/Xutil.h>

#include <cerrno>
#include <dlfcn.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/stat.h>

namespace {

thread_local bool setting_mode = false;
bool want_writable = false;

template <typename F> F next_definition(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// Errors of the requests sent between catch_errors and stop_catching come
// here instead of to Xlib's default handler, which would end the program.
// The display is the library's, locked by the caller or by the library.
Display* catching = nullptr;
unsigned long first_serial = 0;
bool caught = false;
XErrorHandler previous_handler = nullptr;

extern "C" int on_error(Display* display, XErrorEvent* error) {
    if (display == catching && error->serial >= first_serial) {
        caught = true;
        return 0;
    }
    return previous_handler ? previous_handler(display, error) : 0;
}

void catch_errors(Display* display) {
    XSync(display, False); // earlier requests' errors are not ours to take
    catching = display;
    caught = false;
    first_serial = NextRequest(display);
    previous_handler = XSetErrorHandler(on_error);
}

// Whether what was sent since the last look was refused.
bool refused(Display* display) {
    XSync(display, False);
    const bool any = caught;
    caught = false;
    return any;
}

void stop_catching() {
    XSetErrorHandler(previous_handler);
    catching = nullptr;
}

// Only its owner may attach it (0600). Done at the segment's making already; this
// covers one made some other way.
void keep_private(int id) {
    shmid_ds info{};
    if (shmctl(id, IPC_STAT, &info) != 0) return;
    constexpr unsigned short OTHERS = S_IXUSR | S_IRWXG | S_IRWXO;
    if ((info.shm_perm.mode & OTHERS) == 0) return;
    info.shm_perm.mode &= ~OTHERS;
    shmctl(id, IPC_SET, &info);
}

// A server in another IPC namespace looks the id up in its own, and may
// find someone else's segment by it: the attachment counts only when a pixel
// put from it comes back as written here.
bool server_sees_our_memory(Display* display, XShmSegmentInfo* segment) {
    const int screen = DefaultScreen(display);
    const int depth = DefaultDepth(display, screen);
    XImage* probe = XShmCreateImage(display, DefaultVisual(display, screen), unsigned(depth),
                                    ZPixmap, nullptr, segment, 1, 1);
    if (!probe) return false;
    probe->data = segment->shmaddr;
    const unsigned long mask = depth >= 32 ? ~0UL : (1UL << depth) - 1;
    const unsigned long mark = 0x5a3c96UL & mask;
    const unsigned long before = XGetPixel(probe, 0, 0);
    XPutPixel(probe, 0, 0, mark);
    const Pixmap pixmap =
        XCreatePixmap(display, RootWindow(display, screen), 1, 1, unsigned(depth));
    const GC gc = XCreateGC(display, pixmap, 0, nullptr);
    XShmPutImage(display, pixmap, gc, probe, 0, 0, 0, 0, 1, 1, False);
    XImage* back = XGetImage(display, pixmap, 0, 0, 1, 1, AllPlanes, ZPixmap);
    const bool same = back && (XGetPixel(back, 0, 0) & mask) == mark;
    if (back) XDestroyImage(back);
    XFreeGC(display, gc);
    XFreePixmap(display, pixmap);
    XSync(display, False); // the server is done reading before the pixel goes back
    XPutPixel(probe, 0, 0, before);
    probe->data = nullptr;
    XDestroyImage(probe);
    return same;
}

} // namespace

void shared_picture_begin(bool writable) {
    setting_mode = true;
    want_writable = writable;
}

void shared_picture_end() { setting_mode = false; }

// The library asks for a segment any local user may read and write; its
// picture's is made for the player alone. (Keyed segments are other
// programs' ways of sharing, and left as asked.)
extern "C" int shmget(key_t key, size_t size, int flags) {
    using Real = int (*)(key_t, size_t, int);
    static const Real real = next_definition<Real>("shmget");
    if (!real) {
        errno = ENOSYS;
        return -1;
    }
    if (setting_mode && key == IPC_PRIVATE) flags &= ~int(S_IXUSR | S_IRWXG | S_IRWXO);
    return real(key, size, flags);
}

// The library takes a true answer for an attachment made, and its errors
// for fatal. Here the answer is the server's: false (the library then lets
// the segment go and sends its picture without sharing) when it refused.
extern "C" Bool XShmAttach(Display* display, XShmSegmentInfo* segment) {
    using Real = Bool (*)(Display*, XShmSegmentInfo*);
    static const Real real = next_definition<Real>("XShmAttach");
    if (!real) return False;
    if (!setting_mode || !display || !segment) return real(display, segment);
    keep_private(segment->shmid);
    catch_errors(display);
    bool attached = false;
    if (want_writable) {
        segment->readOnly = False;
        real(display, segment);
        attached = !refused(display);
    }
    if (!attached) {
        segment->readOnly = True;
        real(display, segment);
        attached = !refused(display);
    }
    if (attached && !(server_sees_our_memory(display, segment) && !refused(display))) {
        XShmDetach(display, segment);
        refused(display);
        attached = false;
    }
    stop_catching();
    // Gone with its last user: the server's attachment and ours keep it.
    if (attached) shmctl(segment->shmid, IPC_RMID, nullptr);
    return attached ? True : False;
}

Pixmap shared_picture_pixmap(Display* display, Window window, const XImage* image,
                             XShmSegmentInfo* segment) {
    if (!display || !image || !segment || segment->readOnly) return 0;
    int major = 0, minor = 0;
    Bool pixmaps = False;
    if (!XShmQueryVersion(display, &major, &minor, &pixmaps) || !pixmaps ||
        XShmPixmapFormat(display) != ZPixmap)
        return 0;
    catch_errors(display);
    const Pixmap picture =
        XShmCreatePixmap(display, window, image->data, segment, unsigned(image->width),
                         unsigned(image->height), unsigned(image->depth));
    const bool no = refused(display);
    stop_catching();
    return no ? 0 : picture;
}
