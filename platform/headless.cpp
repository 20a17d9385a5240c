// The headless double of the platform; see platform/headless.h.
#include "platform/headless.h"
#include "platform/key_input.h"
#include "platform/pad_input.h"
#include "platform/platform.h"
#include "platform/scancodes.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

// Rounded down to 14285714 ns, so 70 frames move the double's clock by 999999980 ns, not quite a
// second.
constexpr long long FRAME_NS = 1000000000LL / 70;
constexpr long long IDLE_NS = 5000000;

// Not cleared by headless_reset: the library is installed once, however often a script starts
// afresh.
bool started = false;
bool sound_installed = false;
bool music_available = true;
std::function<void(int)> hook;
int frames = 0;
long idles = 0;
long frame_limit = 2000000;
bool close_requested = false;
bool signalled = false;
QuitHandler quit_handler = nullptr;
std::vector<HeadlessEvent> events;
// Owned here. It is destroyed and made again when a frame of another size arrives, so a pointer
// from headless_last_frame() holds only until then.
BITMAP* last_frame = nullptr;

// The double's clock, and when each held key next repeats (0: not held).
long long clock_ns = 0;
std::array<long long, SCAN_CODE_COUNT> next_repeat{};

// The pad as the script last set it; read again at every frame and idle, as
// the real platform polls it.
PadState pad_state;

// The double's physical keys are its scan codes.
void key_event(int scan, bool pressed) {
    // The key is queued only when key_input_event answers true; the event itself is passed on
    // either way.
    if (key_input_event(scan, pressed)) key_input_push(scan);
}

// Moves the clock on and sends every repeat that fell due, several for one key if the step spans
// several intervals. Keys are handled in order of scan code, not of the time their repeats were
// due.
void pass_time(long long ns) {
    clock_ns += ns;
    for (int scan = 0; scan < SCAN_CODE_COUNT; ++scan) {
        if (next_repeat[scan] == 0) continue;
        for (; next_repeat[scan] <= clock_ns; next_repeat[scan] += HEADLESS_REPEAT_INTERVAL_NS)
            key_event(scan, true);
    }
}

void check_limit() {
    // Frames and idles are counted apart, and the limit itself is still allowed: with a limit of
    // 10, the 11th frame aborts. A script that waits for something that never comes thus fails
    // instead of hanging.
    if (frames > frame_limit || idles > frame_limit) {
        std::fprintf(stderr, "headless: frame limit of %ld passed; the script never ended\n",
                     frame_limit);
        std::abort();
    }
}

// The pad is read even when there is no quit handler. The two flags stay set after the call, so a
// handler that returns is called again at the next frame or idle, until headless_reset clears
// them.
void check_quit() {
    pad_input_update(pad_state);
    if (!quit_handler) return;
    if (close_requested) quit_handler(QUIT_CLOSE_BUTTON);
    if (signalled) quit_handler(QUIT_SIGNAL);
}

void log_event(HeadlessEvent::Kind kind, int value) { events.push_back({kind, value}); }

} // namespace

// Installs the library on the first call but resets on every call. Since platform_init and
// platform_init_offscreen come through here, a hook, frame limit or held key set before them is
// lost.
void headless_start() {
    if (!started) {
        if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
            std::fprintf(stderr, "headless: cannot start the library\n");
            std::abort();
        }
        set_color_conversion(COLORCONV_NONE);
        started = true;
    }
    headless_reset();
}

void headless_reset() {
    // Before key_input_reset below, so that whatever these releases leave in the key state is
    // reset too. The clock, the last frame and the quit handler are left as they are.
    headless_release_all();
    pad_state = PadState{};
    pad_input_set_keys(PadKeys{});
    pad_input_enable(true);
    key_input_reset();
    hook = nullptr;
    frames = 0;
    idles = 0;
    frame_limit = 2000000;
    close_requested = false;
    signalled = false;
    sound_installed = false;
    music_available = true;
    events.clear();
}

void headless_press(int scan) {
    if (scan < 0 || scan >= SCAN_CODE_COUNT) return;
    key_event(scan, true);
    // Pressing a key that is already held sends another press but keeps its repeat schedule.
    if (next_repeat[scan] == 0) next_repeat[scan] = clock_ns + HEADLESS_REPEAT_DELAY_NS;
}
// No time passes between press and release, so a tap never repeats; it also ends the repeats of a
// key that was held.
void headless_tap(int scan) {
    if (scan < 0 || scan >= SCAN_CODE_COUNT) return;
    key_event(scan, true);
    headless_release(scan);
}
void headless_release(int scan) {
    if (scan < 0 || scan >= SCAN_CODE_COUNT) return;
    next_repeat[scan] = 0;
    key_event(scan, false);
}
void headless_release_all() {
    for (int scan = 0; scan < SCAN_CODE_COUNT; ++scan) headless_release(scan);
}

// Passed on at once, so the game sees it before the next frame, and kept because check_quit passes
// it on again each time.
void headless_set_pad(const PadState& pad) {
    pad_state = pad;
    pad_input_update(pad);
}

void headless_on_frame(std::function<void(int)> h) { hook = std::move(h); }
int headless_frames() { return frames; }
long long headless_clock_ns() { return clock_ns; }
BITMAP* headless_last_frame() { return last_frame; }
void headless_set_frame_limit(long limit) { frame_limit = limit; }
// Takes effect at the end of the next frame or idle, as a signal does; headless_lose_display calls
// the handler immediately.
void headless_request_close() { close_requested = true; }
void headless_send_signal() { signalled = true; }
void headless_lose_display() {
    if (quit_handler) quit_handler(QUIT_DISPLAY_LOST);
}

// The live log, not a copy: it grows as the game runs and headless_reset empties it.
const std::vector<HeadlessEvent>& headless_events() { return events; }

std::vector<int> headless_samples() {
    std::vector<int> ids;
    for (const HeadlessEvent& e : events)
        if (e.kind == HeadlessEvent::SAMPLE) ids.push_back(e.value);
    return ids;
}

std::vector<int> headless_tunes() {
    std::vector<int> ids;
    for (const HeadlessEvent& e : events)
        if (e.kind == HeadlessEvent::MIDI_PLAY) ids.push_back(e.value);
    return ids;
}

int headless_midi_stops() {
    int n = 0;
    for (const HeadlessEvent& e : events)
        if (e.kind == HeadlessEvent::MIDI_STOP) ++n;
    return n;
}

bool headless_sound_installed() { return sound_installed; }
void headless_set_music_available(bool available) { music_available = available; }

// The platform, as the game sees it.

int platform_init() {
    headless_start();
    return 0;
}
int platform_init_offscreen() {
    headless_start();
    return 0;
}
int platform_install_sound(const char* patch_set) {
    sound_installed = true;
    // Without a patch set there is no music, even if the script had made it available; a patch set
    // does not turn it back on.
    if (!patch_set) music_available = false;
    return 0;
}
bool platform_music_available() { return sound_installed && music_available; }
int platform_open_display() { return 0; }
const char* platform_error() { return "headless"; }
void platform_shutdown() {}
void platform_set_palette(const RGB*) {}
void platform_set_icon(const unsigned*, int, int) {}
void platform_set_quit_handler(QuitHandler handler) { quit_handler = handler; }

// The order matters to scripts. The picture is copied and time passes before the hook runs, so the
// hook finds this frame in headless_last_frame() and the key repeats already sent. Quitting is
// checked last, so a close requested in the hook acts in the same frame.
void platform_present(BITMAP* frame) {
    ++frames;
    log_event(HeadlessEvent::FRAME, frames);
    if (!last_frame || last_frame->w != frame->w || last_frame->h != frame->h) {
        if (last_frame) destroy_bitmap(last_frame);
        last_frame = create_bitmap_ex(8, frame->w, frame->h);
    }
    // A copy, so the picture stays as presented when the game draws on its own bitmap again.
    blit(frame, last_frame, 0, 0, 0, 0, frame->w, frame->h);
    check_limit();
    pass_time(FRAME_NS);
    if (hook) hook(frames);
    check_quit();
}

// Leaves no trace: no frame is counted or logged, and no time passes.
void platform_show(BITMAP*) {}

int platform_next_key() { return key_input_next(); }
bool platform_key_held(int scan) { return key_input_down(scan) || pad_input_holds(scan); }
void platform_set_pad_keys(const PadKeys& keys) { pad_input_set_keys(keys); }
void platform_use_pad(bool use) { pad_input_enable(use); }
void platform_clear_keys() { key_input_clear(); }

void platform_idle() {
    ++idles;
    log_event(HeadlessEvent::IDLE, int(idles));
    check_limit();
    pass_time(IDLE_NS);
    // Frames are numbered from 1, so 0 tells the hook that this is an idle.
    if (hook) hook(0);
    check_quit();
}

// Nothing is played: the sample itself is ignored, and its id and settings go into the log for the
// script to check.
void platform_play_sample(int id, SAMPLE*, int volume, int pan, int frequency, int loop) {
    HeadlessEvent e{HeadlessEvent::SAMPLE, id};
    e.volume = volume;
    e.pan = pan;
    e.frequency = frequency;
    e.loop = loop;
    events.push_back(e);
}
void platform_play_midi(int id, MIDI*, int loop) {
    HeadlessEvent e{HeadlessEvent::MIDI_PLAY, id};
    e.loop = loop;
    events.push_back(e);
}
void platform_stop_midi() { log_event(HeadlessEvent::MIDI_STOP, 0); }
