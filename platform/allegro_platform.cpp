// The platform over the library on Linux/X11. Everything the library does
// differently from DOS is handled here: vsync() is no retrace wait (frames
// are paced on a monotonic clock instead), its key numbers are not PC scan
// codes, a 320 x 200 window is tiny, and its MIDI needs a patch set.
#include "platform/platform.h"

#include "platform/background.h"
#include "platform/display_options.h"
#include "platform/frame_clock.h"
#include "platform/key_input.h"
#include "platform/keymap.h"
#include "platform/mixer_setup.h"
#include "platform/pad.h"
#include "platform/scale.h"

#include <allegro/platform/aintunix.h>
#include <xalleg.h>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>

#include <X11/extensions/XShm.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/shm.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* WINDOW_TITLE = "ZERURADA";
// The window's WM_CLASS: what docks and task switchers group it by, and the
// desktop entry's StartupWMClass.
constexpr const char* WINDOW_NAME = "zerurada";
constexpr const char* WINDOW_CLASS = "Zerurada";
constexpr int IDLE_MS = 5;

std::string error_text;
std::atomic<bool> library_up{false};
bool music_up = false;
QuitHandler quit_handler = nullptr;
DisplayOptions options;
bool fullscreen = false;
int scale = FALLBACK_SCALE;
int origin_x = 0, origin_y = 0;
BITMAP* scaled = nullptr; // the picture at screen depth, before it is shown
BITMAP* shown = nullptr;  // the 8-bit frame the window shows now
bool shown_valid = false; // false: redraw the whole window
ScaleTable scale_table;
PALETTE current_palette;
bool palette_set = false;
FrameClock frame_clock;

std::atomic<bool> close_requested{false};
std::atomic<bool> toggle_requested{false};
volatile std::sig_atomic_t signalled = 0;
std::atomic<bool> display_lost{false};
char lost_message[256] = "lost the connection to the display";

void on_close_button() { close_requested = true; }

// Every press and release, modifiers included (the library's own buffer
// leaves out Shift, Ctrl and Alt, which are fair game keys). A held key's
// repeats are no presses.
void on_key_event(int code) {
    const int library_key = code & 0x7f;
    if (!key_input_event(library_key, (code & 0x80) == 0)) return;
    if (library_key == KEY_ENTER && (key[KEY_ALT] || key[KEY_ALTGR])) {
        toggle_requested = true;
        return;
    }
    key_input_push(pc_scan_of_library_key(library_key));
}
END_OF_STATIC_FUNCTION(on_key_event)

// A logout, Ctrl+C, Ctrl+\ or kill: the game's own thread ends the program
// in order at its next frame. The library's handlers would shut it down from
// inside the signal, and abort when its input thread holds the display.
// (SIGUSR1 and SIGUSR2 keep their default.)
extern "C" void on_quit_signal(int) { signalled = 1; }

void install_signal_handlers() {
    struct sigaction action {};
    action.sa_handler = on_quit_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) sigaction(sig, &action, nullptr);
}

// Xlib calls this on whatever thread found the server gone, and exits when
// it returns; the library would go on drawing into the dead connection. No
// call may reach the display from here on, not even the library's shutdown.
extern "C" int on_display_lost(Display*) {
    if (display_lost.exchange(true)) {
        for (;;) pause(); // another thread is already on its way out
    }
    library_up = false;
    if (quit_handler) quit_handler(QUIT_DISPLAY_LOST);
    std::fprintf(stderr, "%s\n", lost_message);
    std::fflush(stderr);
    std::_Exit(1);
}

// After every frame and every idle: the pad is read, and an end that was
// asked for is carried out.
void between_frames() {
    pad_input_update(pad_read());
    QuitReason why;
    if (signalled)
        why = QUIT_SIGNAL;
    else if (close_requested)
        why = QUIT_CLOSE_BUTTON;
    else
        return;
    if (quit_handler) quit_handler(why);
    platform_shutdown();
    std::exit(0);
}

// The library makes the window before the game can name it, and names only
// its inner window when asked: the window manager reads the outer one.
void name_the_window() {
    xwin_set_window_name(WINDOW_NAME, WINDOW_CLASS);
    XLOCK();
    XClassHint hint;
    hint.res_name = const_cast<char*>(WINDOW_NAME);
    hint.res_class = const_cast<char*>(WINDOW_CLASS);
    if (_xwin.wm_window != None) XSetClassHint(_xwin.display, _xwin.wm_window, &hint);
    XUNLOCK();
}

// Without this the server sends a release before every repeated press, and
// the library passes the pair on whenever it reads them apart: a repeat would
// look like a fresh tap.
void ask_for_plain_repeats() {
    XLOCK();
    Bool supported = False;
    XkbSetDetectableAutoRepeat(_xwin.display, True, &supported);
    XUNLOCK();
}

// Sends a rectangle of the window's memory to the display: declared in no
// header of the library's, though it exports it.
extern "C" void _xwin_update_screen(int x, int y, int w, int h);

// The X window and full-screen drivers keep the window's picture in memory
// and send it when told: there a frame is written straight into that memory
// and sent as one rectangle, then flushed, so it reaches the display whole
// and at once. (Through the library's line access each line went out as its
// own request when the next was asked for, and what was left in Xlib's
// buffer waited for the input thread's next flush, up to 10 ms.)
bool frames_go_as_rectangles() {
    return gfx_driver &&
           (gfx_driver->id == GFX_XWINDOWS || gfx_driver->id == GFX_XWINDOWS_FULLSCREEN);
}

void send_rectangle(int x, int y, int w, int h) {
    XLOCK();
    _xwin_update_screen(x, y, w, h);
    XFlush(_xwin.display);
    XUNLOCK();
}

// A frame that changed in a few thousand scattered pixels (a game's stars)
// still touches most rows, and its band would make the server copy every
// pixel of them. Where the server can see the window's memory as a picture
// of its own (a shared pixmap on the same segment), such a frame goes out as
// one copy from it clipped to the pixels drawn.
struct PartialCopy {
    Pixmap picture = 0;
    GC gc = nullptr;
};
PartialCopy partial;
std::vector<ChangedRun> changed_runs;
std::vector<XRectangle> clip_rectangles;
// More rectangles than this, or runs over more than this share of their
// band, and the band costs the server less.
constexpr std::size_t MOST_CLIP_RECTANGLES = 4096;
constexpr int CLIPPED_BAND_SHARE = 4; // at most a quarter of the band

bool partial_copy_refused = false;
extern "C" int on_partial_copy_error(Display*, XErrorEvent*) {
    partial_copy_refused = true;
    return 0;
}

void forget_partial_copy() {
    if (partial.picture && _xwin.display && !display_lost) {
        XLOCK();
        XFreePixmap(_xwin.display, partial.picture);
        XFreeGC(_xwin.display, partial.gc);
        XUNLOCK();
    }
    partial = PartialCopy{};
}

// Only where the screen's lines are the shared image itself, whole lines of
// 32-bit pixels with nothing between them (so the pixmap's rows match).
void make_partial_copy() {
    forget_partial_copy();
    const XImage* image = _xwin.ximage;
    if (!frames_go_as_rectangles() || !_xwin.display || !_xwin.use_shm || !image ||
        _xwin.screen_to_buffer || _xwin.scroll_x || _xwin.scroll_y || image->bits_per_pixel != 32 ||
        image->bytes_per_line != image->width * 4 ||
        reinterpret_cast<unsigned char*>(image->data) != screen->line[0])
        return;
    Display* display = _xwin.display;
    XLOCK();
    int major = 0, minor = 0;
    Bool pixmaps = False;
    if (XShmQueryVersion(display, &major, &minor, &pixmaps) && pixmaps &&
        XShmPixmapFormat(display) == ZPixmap) {
        // The library lets the server attach its segment only to read, and
        // a server attaches a segment once: a pixmap on it needs the library's
        // attachment made again, to write. Errors come back on the syncs, to
        // a handler of our own (Xlib's default one would end the program).
        XShmSegmentInfo& segment = _xwin.shminfo;
        XSync(display, False);
        XErrorHandler before = XSetErrorHandler(on_partial_copy_error);
        partial_copy_refused = false;
        XShmDetach(display, &segment);
        segment.readOnly = False;
        XShmAttach(display, &segment);
        XSync(display, False);
        if (partial_copy_refused) {
            // As the library had it; failing that, it sends without sharing.
            partial_copy_refused = false;
            segment.readOnly = True;
            XShmAttach(display, &segment);
            XSync(display, False);
            if (partial_copy_refused) _xwin.use_shm = 0;
        } else {
            const Pixmap picture = XShmCreatePixmap(display, _xwin.window, image->data, &segment,
                                                    unsigned(image->width), unsigned(image->height),
                                                    unsigned(image->depth));
            XSync(display, False);
            if (!partial_copy_refused) {
                XGCValues values{};
                values.graphics_exposures = False; // else every copy brings an event back
                partial = PartialCopy{
                    picture, XCreateGC(display, _xwin.window, GCGraphicsExposures, &values)};
            }
        }
        XSetErrorHandler(before);
    }
    XUNLOCK();
}

// Sends the rows first..last of the logical frame that `changed_runs` says
// were drawn.
void send_changes(RowSpan rows) {
    const int band_y = origin_y + rows.first * scale;
    const int band_h = (rows.last - rows.first + 1) * scale;
    long drawn = 0;
    for (const ChangedRun& run : changed_runs) drawn += run.w;
    const long band = long(LOGICAL_W) * (rows.last - rows.first + 1);
    if (!partial.picture || changed_runs.size() > MOST_CLIP_RECTANGLES ||
        drawn * CLIPPED_BAND_SHARE > band) {
        send_rectangle(origin_x, band_y, LOGICAL_W * scale, band_h);
        return;
    }
    // Row by row, left to right, each row's rectangles of one height: the
    // order the server is told it may rely on.
    clip_rectangles.clear();
    int left = LOGICAL_W, right = 0;
    for (const ChangedRun& run : changed_runs) {
        clip_rectangles.push_back(XRectangle{
            short(origin_x + run.x * scale), short(origin_y + run.y * scale),
            static_cast<unsigned short>(run.w * scale), static_cast<unsigned short>(scale)});
        left = std::min(left, int(run.x));
        right = std::max(right, run.x + run.w);
    }
    const int x = origin_x + left * scale, w = (right - left) * scale;
    XLOCK();
    XSetClipRectangles(_xwin.display, partial.gc, 0, 0, clip_rectangles.data(),
                       int(clip_rectangles.size()), YXBanded);
    XCopyArea(_xwin.display, partial.picture, _xwin.window, partial.gc, x, band_y, unsigned(w),
              unsigned(band_h), x, band_y);
    XFlush(_xwin.display);
    XUNLOCK();
}

// What the input thread does each tick, with the display locked: the
// library's handler asks the server a round trip's question every time;
// here it runs only when an event has come in.
void on_input_tick() {
    if (!_xwin.display) return;
    XFlush(_xwin.display);
    // One look at the connection (Xlib's own test of it reads several
    // times), and every so often the library's handler all the same: an
    // event read in while a request was written waits in XCB's queue, which
    // neither the look nor Xlib's count sees.
    constexpr int64_t HANDLER_AT_LEAST_EVERY_NS = 100000000;
    static int64_t handled_at = 0;
    const int64_t now = monotonic_now_ns();
    pollfd connection{ConnectionNumber(_xwin.display), POLLIN, 0};
    if (now - handled_at >= HANDLER_AT_LEAST_EVERY_NS ||
        XEventsQueued(_xwin.display, QueuedAlready) > 0 || poll(&connection, 1, 0) > 0) {
        handled_at = now;
        _xwin_private_handle_input();
    }
}

std::string display_name() {
    const char* name = std::getenv("DISPLAY");
    return name ? name : "";
}

int try_mode(bool want_fullscreen) {
    int depth = desktop_color_depth();
    if (depth != 15 && depth != 16 && depth != 24 && depth != 32) depth = 32;
    int dw = 0, dh = 0;
    if (get_desktop_resolution(&dw, &dh) != 0) dw = dh = 0;
    const int depths[] = {depth, 32, 24, 16};
    if (want_fullscreen && dw > 0 && dh > 0) {
        for (int d : depths) {
            set_color_depth(d);
            if (set_gfx_mode(GFX_AUTODETECT_FULLSCREEN, dw, dh, 0, 0) == 0) {
                scale = fullscreen_scale(SCREEN_W, SCREEN_H);
                fullscreen = true;
                return 0;
            }
        }
    }
    const int wanted = options.scale ? options.scale : window_scale_for_desktop(dw, dh);
    for (int s = wanted; s >= 1; --s) {
        for (int d : depths) {
            set_color_depth(d);
            if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, LOGICAL_W * s, LOGICAL_H * s, 0, 0) == 0) {
                scale = s;
                fullscreen = false;
                return 0;
            }
        }
    }
    return -1;
}

// The library shares the window's picture with the X server through a
// System V segment it removes only when it shuts down: a game killed or
// crashed would leave megabytes behind until the machine restarts, and
// enough of them use up the system's segments for every program. Once the
// mode is set the server has attached it, so mark it to go with its last
// user. Only our own private segments at least the picture's size: sound
// servers share keyed segments between programs.
void let_shared_pictures_go_with_us() {
    FILE* maps = std::fopen("/proc/self/maps", "r");
    if (!maps) return;
    char line[512];
    while (std::fgets(line, sizeof line, maps)) {
        unsigned long inode = 0;
        char path[256] = "";
        if (std::sscanf(line, "%*s %*s %*s %*s %lu %255s", &inode, path) != 2) continue;
        if (std::strncmp(path, "/SYSV", 5) != 0) continue;
        shmid_ds info;
        const int id = int(inode); // a System V mapping's inode is its segment id
        if (shmctl(id, IPC_STAT, &info) != 0) continue;
        if (info.shm_cpid != getpid() || info.shm_perm.__key != IPC_PRIVATE) continue;
        if (info.shm_segsz < size_t(SCREEN_W) * size_t(SCREEN_H)) continue;
        shmctl(id, IPC_RMID, nullptr);
    }
    std::fclose(maps);
}

int set_display(bool want_fullscreen) {
    if (try_mode(want_fullscreen) != 0) {
        error_text = std::string("cannot open a window: ") + allegro_error;
        return -1;
    }
    make_partial_copy(); // before the segment is marked to go
    let_shared_pictures_go_with_us();
    set_window_title(WINDOW_TITLE);
    set_close_button_callback(on_close_button);
    set_display_switch_mode(SWITCH_BACKGROUND);
    // A picture of our own at the screen's depth only for a screen that
    // cannot be written line by line: otherwise it would be megabytes unused.
    if (scaled) destroy_bitmap(scaled);
    scaled = nullptr;
    if (!is_linear_bitmap(screen)) {
        scaled = create_bitmap_ex(bitmap_color_depth(screen), LOGICAL_W * scale, LOGICAL_H * scale);
        if (!scaled) {
            error_text = "out of memory for the window's picture";
            return -1;
        }
        clear_to_color(scaled, makecol_depth(bitmap_color_depth(screen), 0, 0, 0));
    }
    clear_to_color(screen, makecol_depth(bitmap_color_depth(screen), 0, 0, 0));
    if (!shown) shown = create_bitmap_ex(8, LOGICAL_W, LOGICAL_H);
    if (!shown) {
        error_text = "out of memory for the window's picture";
        return -1;
    }
    shown_valid = false;
    origin_x = (SCREEN_W - LOGICAL_W * scale) / 2;
    origin_y = (SCREEN_H - LOGICAL_H * scale) / 2;
    if (palette_set) scale_table_build(scale_table, current_palette, bitmap_color_depth(screen));
    frame_clock = FrameClock{};
    return 0;
}

// A path to the patch set that the library can open. It takes a relative
// name as relative to its own files, cuts a path at about 1,023 bytes, reads
// it as UTF-8 (a Latin-1 byte makes it another name) and knows a patch set
// from its ".dat" ending, while the game runs in the player's data
// directory, wherever that is: the kernel's own short name for the current
// directory serves. False with `path` saying why there is none.
bool patch_set_path(const char* name, std::string& path) {
    constexpr std::size_t LONGEST = 1000; // what the library surely keeps whole
    if (name[0] != '/') {
        path = std::string("/proc/self/cwd/") + name;
        if (access(path.c_str(), R_OK) == 0) return true;
    }
    // No /proc: the path itself, if the library can take it.
    char* cwd = getcwd(nullptr, 0);
    path = name[0] == '/' || !cwd ? std::string(name) : std::string(cwd) + "/" + name;
    std::free(cwd);
    const bool ascii = std::all_of(path.begin(), path.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (path.size() <= LONGEST && ascii) return true;
    path = path.size() > LONGEST ? "the patch set's path is too long for the library (" +
                                       std::to_string(path.size()) + " bytes)"
                                 : "the patch set's path has bytes the library cannot read";
    return false;
}

} // namespace

int platform_init() {
    if (!read_display_options(std::getenv(SCALE_VARIABLE), std::getenv(FULLSCREEN_VARIABLE),
                              options, error_text))
        return -1;
    const std::string where = display_name();
    if (where.empty()) {
        error_text = "cannot start the display: DISPLAY is not set";
        return -1;
    }
    use_our_background_thread();
    if (allegro_init() != 0) {
        // The library leaves its text empty when no X server answers.
        error_text = "cannot open the X display \"" + where + "\"";
        if (*allegro_error) error_text += std::string(": ") + allegro_error;
        return -1;
    }
    library_up = true;
    std::snprintf(lost_message, sizeof lost_message, "lost the connection to the X display \"%s\"",
                  where.c_str());
    XSetIOErrorHandler(on_display_lost);
    _xwin_input_handler = on_input_tick;
    background_watch_display(ConnectionNumber(_xwin.display));
    install_signal_handlers();
    name_the_window();
    // No timer yet: the X keyboard repeats by itself, and frames are paced
    // on our own clock, so only the tunes' player needs the library's timer
    // thread (which wakes every 27 ms even with nothing to time).
    if (install_keyboard() != 0) {
        error_text = std::string("cannot start the keyboard: ") + allegro_error;
        return -1;
    }
    // Ctrl+Alt+End would kill the game on the spot, an entry being typed and all.
    three_finger_flag = FALSE;
    ask_for_plain_repeats();
    pad_start();
    LOCK_FUNCTION(on_key_event);
    keyboard_lowlevel_callback = on_key_event;
    // The datafile's images stay 8-bit whatever the screen's depth.
    set_color_conversion(COLORCONV_NONE);
    return 0;
}

int platform_install_sound(const char* patch_set) {
    music_up = false;
    error_text.clear();
    reserve_voices(SAMPLE_VOICES, MUSIC_VOICES);
    set_volume_per_voice(VOLUME_PER_VOICE);
    std::string path;
    if (patch_set && !patch_set_path(patch_set, path)) {
        error_text = path;
        patch_set = nullptr;
    }
    if (patch_set) {
        // As an override, not a setting: the library saves changed settings
        // into an "allegro.cfg" beside the program at exit, which for an
        // installed game is a system directory.
        const std::string cfg = "[sound]\npatches = " + path + "\n";
        override_config_data(cfg.c_str(), static_cast<int>(cfg.size()));
        // The software synth outright: autodetection would pick an ALSA MIDI
        // port ("Midi Through"), which is silent.
        if (install_timer() == 0 && install_sound(DIGI_AUTODETECT, MIDI_DIGMID, nullptr) == 0) {
            load_midi_patches();
            music_up = true;
            return 0;
        }
        error_text =
            std::string("no sound device for the synth to play through (") + allegro_error + ")";
    } else if (error_text.empty()) {
        error_text = "no patch set";
    }
    // No digital device for the synth to play through (a machine with no
    // sound card has no voices at all: ask for none), or no patch set.
    reserve_voices(-1, -1);
    if (install_sound(DIGI_AUTODETECT, MIDI_NONE, nullptr) == 0) return 0;
    error_text = allegro_error;
    return -1;
}

bool platform_music_available() { return music_up; }

int platform_open_display() { return set_display(options.fullscreen); }

const char* platform_error() { return display_lost ? lost_message : error_text.c_str(); }

void platform_shutdown() {
    if (library_up.exchange(false)) allegro_exit();
}

void platform_set_quit_handler(QuitHandler handler) { quit_handler = handler; }

void platform_set_icon(const unsigned* argb, int w, int h) {
    if (!library_up || w <= 0 || h <= 0) return;
    // Format-32 properties travel as longs, whatever their width.
    std::vector<unsigned long> data;
    data.reserve(2 + size_t(w) * size_t(h));
    data.push_back(unsigned(w));
    data.push_back(unsigned(h));
    for (int i = 0; i < w * h; ++i) data.push_back(argb[i]);
    XLOCK();
    const Atom icon = XInternAtom(_xwin.display, "_NET_WM_ICON", False);
    for (Window window : {_xwin.wm_window, _xwin.window})
        if (window != None)
            XChangeProperty(_xwin.display, window, icon, XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(data.data()), int(data.size()));
    XUNLOCK();
}

void platform_set_palette(const RGB* palette) {
    std::memcpy(current_palette, palette, sizeof(PALETTE));
    palette_set = true;
    set_palette(current_palette);
    if (screen) scale_table_build(scale_table, current_palette, bitmap_color_depth(screen));
    shown_valid = false;
}

void platform_show(BITMAP* frame) {
    if (toggle_requested.exchange(false)) {
        // Close the old mode first: the library's full-screen driver shows
        // nothing when it takes over from a live window.
        const bool want = !fullscreen;
        set_gfx_mode(GFX_TEXT, 0, 0, 0, 0);
        if (set_display(want) != 0 && set_display(!want) != 0) {
            // Neither mode came back: nothing left to draw on.
            platform_shutdown();
            std::fprintf(stderr, "%s\n", error_text.c_str());
            std::exit(1);
        }
    }
    if (!palette_set) scale_table_build(scale_table, default_palette, bitmap_color_depth(screen));
    if (is_linear_bitmap(screen)) {
        // Straight into the window's own lines, and after the first frame
        // only the pixels that changed. Where the driver allows, the lines
        // are written as they lie and the rows drawn go out as one rectangle.
        const bool as_rectangle = frames_go_as_rectangles();
        const LineAccess access = as_rectangle ? DIRECT_LINES : LIBRARY_LINES;
        // The display locked meanwhile: an expose redraw never sends half a frame.
        acquire_screen();
        if (shown_valid) {
            const RowSpan rows =
                scale_frame_changes(frame, shown, screen, scale, origin_x, origin_y, scale_table,
                                    access, partial.picture ? &changed_runs : nullptr);
            if (as_rectangle && rows.any()) send_changes(rows);
        } else {
            scale_frame(frame, screen, scale, origin_x, origin_y, scale_table, access);
            blit(frame, shown, 0, 0, 0, 0, LOGICAL_W, LOGICAL_H);
            shown_valid = true;
            if (as_rectangle) send_rectangle(0, 0, SCREEN_W, SCREEN_H);
        }
        release_screen();
    } else {
        scale_frame(frame, scaled, scale, 0, 0, scale_table);
        acquire_screen();
        blit(scaled, screen, 0, 0, origin_x, origin_y, scaled->w, scaled->h);
        release_screen();
    }
}

void platform_present(BITMAP* frame) {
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

int platform_next_key() { return key_input_next(); }

bool platform_key_held(int scan) {
    for (int library_key : library_keys_of_pc_scan(scan))
        if (key[library_key]) return true;
    return pad_input_holds(scan);
}

void platform_set_pad_keys(const PadKeys& keys) { pad_input_set_keys(keys); }
void platform_use_pad(bool use) { pad_input_enable(use); }

void platform_clear_keys() {
    key_input_clear();
    clear_keybuf();
}

void platform_idle() {
    timespec ts{0, IDLE_MS * 1000000L};
    nanosleep(&ts, nullptr);
    between_frames();
}

void platform_play_sample(int, SAMPLE* sample, int volume, int pan, int frequency, int loop) {
    if (sample) play_sample(sample, volume, pan, frequency, loop);
}

void platform_play_midi(int, MIDI* tune, int loop) {
    if (tune) play_midi(tune, loop);
}

void platform_stop_midi() { stop_midi(); }
