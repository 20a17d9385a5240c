// The headless double of the platform; see platform/headless.h.
#include "platform/headless.h"
#include "platform/platform.h"
#include "platform/scancodes.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <deque>

namespace {

bool started = false;
bool sound_installed = false;
std::deque<int> buffer;
bool held[SCAN_CODE_COUNT] = {};
std::function<void(int)> hook;
int frames = 0;
long idles = 0;
long frame_limit = 2000000;
bool close_requested = false;
std::vector<HeadlessEvent> events;
BITMAP* last_frame = nullptr;

void check_limit() {
    if (frames > frame_limit || idles > frame_limit) {
        std::fprintf(stderr, "headless: frame limit of %ld passed; the script never ended\n",
                     frame_limit);
        std::abort();
    }
}

} // namespace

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
    buffer.clear();
    headless_release_all();
    hook = nullptr;
    frames = 0;
    idles = 0;
    frame_limit = 2000000;
    close_requested = false;
    sound_installed = false;
    events.clear();
}

void headless_press(int scan) {
    buffer.push_back(scan);
    if (scan >= 0 && scan < SCAN_CODE_COUNT) held[scan] = true;
}
void headless_tap(int scan) { buffer.push_back(scan); }
void headless_release(int scan) {
    if (scan >= 0 && scan < SCAN_CODE_COUNT) held[scan] = false;
}
void headless_release_all() {
    for (bool& h : held) h = false;
}

void headless_on_frame(std::function<void(int)> h) { hook = std::move(h); }
int headless_frames() { return frames; }
BITMAP* headless_last_frame() { return last_frame; }
void headless_set_frame_limit(long limit) { frame_limit = limit; }
void headless_request_close() { close_requested = true; }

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

// The platform, as the game sees it.

int platform_init() {
    headless_start();
    return 0;
}
int platform_install_sound() {
    sound_installed = true;
    return 0;
}
int platform_open_display() { return 0; }
const char* platform_error() { return "headless"; }
void platform_shutdown() {}
void platform_set_palette(const RGB*) {}

void platform_present(BITMAP* frame) {
    ++frames;
    events.push_back({HeadlessEvent::FRAME, frames});
    if (!last_frame || last_frame->w != frame->w || last_frame->h != frame->h) {
        if (last_frame) destroy_bitmap(last_frame);
        last_frame = create_bitmap_ex(8, frame->w, frame->h);
    }
    blit(frame, last_frame, 0, 0, 0, 0, frame->w, frame->h);
    check_limit();
    if (hook) hook(frames);
}

void platform_show(BITMAP*) {}

int platform_next_key() {
    if (buffer.empty()) return -1;
    const int scan = buffer.front();
    buffer.pop_front();
    return scan;
}

bool platform_key_held(int scan) { return scan >= 0 && scan < SCAN_CODE_COUNT && held[scan]; }
void platform_clear_keys() { buffer.clear(); }

void platform_idle() {
    ++idles;
    events.push_back({HeadlessEvent::IDLE, int(idles)});
    check_limit();
    if (hook) hook(0);
}

bool platform_close_requested() { return close_requested; }

void platform_play_sample(int id, SAMPLE*, int, int, int, int) {
    events.push_back({HeadlessEvent::SAMPLE, id});
}
void platform_play_midi(int id, MIDI*, int) { events.push_back({HeadlessEvent::MIDI_PLAY, id}); }
void platform_stop_midi() { events.push_back({HeadlessEvent::MIDI_STOP, 0}); }
