// What SDL leaves out on X11: the window's class as the desktop entry names
// it (SDL gives both halves one name), a lost display ended in one line
// (Xlib's own handler prints several and exits under the game's feet), and
// a window picture of the player's alone.
#include "platform/platform.h"

#include "platform/allegro_parts.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

namespace {

bool display_lost = false;
char lost_message[256] = "lost the connection to the display";
QuitHandler lost_handler = nullptr;

// Xlib calls this when the server has gone, from inside whatever SDL call
// found out: always on the game's thread, which draws and reads events, so
// the quit handler saves an entry with no one else at the scores. Xlib
// exits when it returns; nothing may reach the display from here on.
extern "C" int on_display_lost(Display*) {
    display_lost = true;
    if (lost_handler) lost_handler(QUIT_DISPLAY_LOST);
    std::fprintf(stderr, "%s\n", lost_message);
    std::fflush(stderr);
    std::_Exit(1);
}

} // namespace

void x11_watch_display(const std::string& where) {
    std::snprintf(lost_message, sizeof lost_message, "lost the connection to the X display \"%s\"",
                  where.c_str());
    XSetIOErrorHandler(on_display_lost);
}

void x11_set_quit_handler(QuitHandler handler) { lost_handler = handler; }

const char* lost_display_message() { return display_lost ? lost_message : nullptr; }

void x11_name_window(SDL_Window* window, const char* name, const char* klass) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    XClassHint hint;
    hint.res_name = const_cast<char*>(name);
    hint.res_class = const_cast<char*>(klass);
    XSetClassHint(info.info.x11.display, info.info.x11.window, &hint);
}

bool x11_without_window_manager(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    Display* d = info.info.x11.display;
    // A window manager of today names a window of its own on the root.
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    const bool named = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW,
                                          &type, &format, &count, &left, &data) == Success &&
                       type == XA_WINDOW && count == 1;
    if (data) XFree(data);
    return !named;
}

// SDL's X11 window picture is a segment made with mode 0777: any local user
// may attach it by its id, even once removed. And it takes the server's
// attach as good without checking that the server found our segment and not
// another with the same id (a game in an IPC namespace of its own). Refused
// such a segment, SDL sends the picture over the connection instead, always
// right. A filter on shmget alone: a segment kept to its owner (ALSA's dmix
// makes one) is still made.
bool refuse_open_segments() {
#if defined(__x86_64__) || defined(__aarch64__)
#if defined(__x86_64__)
    constexpr unsigned ARCH = AUDIT_ARCH_X86_64;
#else
    constexpr unsigned ARCH = AUDIT_ARCH_AARCH64;
#endif
    constexpr unsigned OTHERS_MAY = 077; // group and other permission bits
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ARCH, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_shmget, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        // The flags' low word: the mode bits live there.
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, OTHERS_MAY, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EACCES & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    // No new privileges: what an unprivileged filter needs. The game runs no
    // other program.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
    return prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
#else
    return false;
#endif
}
