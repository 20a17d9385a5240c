// The platform in a web page (emscripten): the library without a system
// driver for bitmaps, the datafile and the mixer; SDL 2 for keys, pads and
// the page's audio; frames drawn into the page's canvas by our own scaler.
// The game's screens each loop and wait for the next frame: the waits
// sleep through the browser's event loop (-sASYNCIFY), so the page stays
// live while the game's code runs as written.
//
// The page (web/page.js) owns what only a page can do: the canvas's room
// and full screen, the 4:3 choice, holding the game while the tab is
// hidden, and asking it to end. It keeps those in Module.zeru, read here
// once a frame.
#include "platform/platform.h"

#include "platform/display_options.h"
#include "platform/frame_clock.h"
#include "platform/hand_mixer.h"
#include "platform/key_input.h"
#include "platform/keymap.h"
#include "platform/mixer_setup.h"
#include "platform/pad_input.h"
#include "platform/scale.h"
#include "platform/scancodes.h"
#include "platform/sound_queue.h"
#include "platform/web_pad.h"

#include <allegro/internal/aintern.h>

#include <SDL2/SDL.h>
#include <emscripten.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string error_text;
QuitHandler quit_handler = nullptr;
bool library_up = false;
bool sdl_up = false;

// --- the picture ---------------------------------------------------------

SDL_Window* window = nullptr; // SDL's hold on the canvas: its key events
BITMAP* picture = nullptr;    // the canvas's pixels, RGBA in memory order
BITMAP* shown = nullptr;      // the last frame drawn, to find what changed
ScaleTable table;
LineMap lines;
int scale = 0;
bool four_three = false;
bool redraw_all = true;
RGB palette[256];
bool palette_set = false;
FrameClock frames;

// The canvas's room in device pixels and the 4:3 choice, as the page last
// set them.
struct View {
    int room_w, room_h;
    bool four_three;
};

View page_view() {
    const int w = EM_ASM_INT({ return Module.zeru ? Module.zeru.roomW : 640; });
    const int h = EM_ASM_INT({ return Module.zeru ? Module.zeru.roomH : 400; });
    const bool tall = EM_ASM_INT({ return Module.zeru && Module.zeru.fourThree ? 1 : 0; });
    return {w, h, tall};
}

void build_table() {
    // makecol32 puts red lowest with these shifts: the canvas's byte order.
    _rgb_r_shift_32 = 0;
    _rgb_g_shift_32 = 8;
    _rgb_b_shift_32 = 16;
    scale_table_build(table, palette_set ? palette : default_palette, 32);
    for (uint32_t& c : table.colour) c |= 0xff000000u; // opaque
}

// Sizes the canvas for the page's room: the largest whole multiple that
// fits, at least 1.
void fit_canvas() {
    const View v = page_view();
    const int s = fullscreen_scale(v.room_w, v.room_h, v.four_three);
    if (s == scale && v.four_three == four_three && picture) return;
    scale = s;
    four_three = v.four_three;
    const int w = LOGICAL_W * s, h = picture_lines(four_three) * s;
    if (picture) destroy_bitmap(picture);
    picture = create_bitmap_ex(32, w, h);
    clear_to_color(picture, 0xff000000u);
    line_map_build(lines, LOGICAL_H, s, four_three);
    EM_ASM({ Module.zeruCanvas($0, $1); }, w, h);
    redraw_all = true;
}

// The rows first..last of the picture to the canvas. A memory bitmap's
// lines lie one after the other from line[0].
void send_rows(int first, int last) {
    EM_ASM({ Module.zeruRows(HEAPU8, $0, $1, $2, $3); }, picture->line[0], picture->w, first,
           last - first + 1);
}

// --- keys, pads and the page ---------------------------------------------

SDL_Joystick* pad = nullptr;

void read_pad() {
    if (!pad) {
        if (SDL_NumJoysticks() > 0) pad = SDL_JoystickOpen(0);
        if (!pad) {
            pad_input_update(PadState{});
            return;
        }
    }
    if (!SDL_JoystickGetAttached(pad)) {
        SDL_JoystickClose(pad);
        pad = nullptr;
        pad_input_update(PadState{});
        return;
    }
    WebPad raw;
    raw.axis_count = std::min(SDL_JoystickNumAxes(pad), WEB_PAD_AXES);
    raw.button_count = std::min(SDL_JoystickNumButtons(pad), WEB_PAD_BUTTONS);
    for (int a = 0; a < raw.axis_count; ++a) raw.axis[a] = SDL_JoystickGetAxis(pad, a);
    for (int b = 0; b < raw.button_count; ++b) raw.button[b] = SDL_JoystickGetButton(pad, b);
    pad_input_update(web_pad_state(raw));
}

void key_event(const SDL_KeyboardEvent& e, bool pressed) {
    const int scan = pc_scan_of_sdl_scancode(e.keysym.scancode);
    if (scan > 0 && key_input_event(scan, pressed)) key_input_push(scan);
}

void pump_events() {
    if (!sdl_up) return;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (e.type == SDL_KEYDOWN) key_event(e.key, true);
        if (e.type == SDL_KEYUP) key_event(e.key, false);
    }
    read_pad();
}

SDL_AudioDeviceID audio = 0;

// While the tab is hidden, and after it until the player comes back with a
// key or a click, the page holds the game: nothing moves, nothing sounds.
// The key that brings it back is the page's, not the game's.
void wait_while_held() {
    if (!EM_ASM_INT({ return Module.zeru && Module.zeru.held ? 1 : 0; })) return;
    if (audio) SDL_PauseAudioDevice(audio, 1);
    while (EM_ASM_INT({ return Module.zeru.held ? 1 : 0; })) emscripten_sleep(50);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    key_input_reset(); // a key held when the tab went away was let go unseen
    if (audio) SDL_PauseAudioDevice(audio, 0);
}

void check_quit() {
    wait_while_held();
    pump_events();
    if (quit_handler && EM_ASM_INT({ return Module.zeru && Module.zeru.leave ? 1 : 0; }))
        quit_handler(QUIT_CLOSE_BUTTON);
}

// --- sound ---------------------------------------------------------------

constexpr int CARD_ID = AL_ID('Z', 'W', 'E', 'B');
constexpr int HAND_TIMER_ID = AL_ID('Z', 'W', 'T', 'M');
// The page's audio takes sound a block at a time (23 ms) from what SDL
// holds queued; a frame mixes enough to keep a block and 41 ms more queued
// besides (a frame is 630 frames of sound), since the browser's timers wake
// the game a few milliseconds late now and then. The page's own figure,
// not the desktop's card queue.
constexpr int AUDIO_BLOCK = 1024;
constexpr long AUDIO_TARGET = AUDIO_BLOCK + 1792;
constexpr int FRAME_BYTES = 4; // 16-bit stereo

bool music_up = false;
bool sample_started = false;
bool mixed_any = false;
std::vector<int16_t> chunk(MIX_CHUNK * 2);

// Mixes what the page's audio will want before the next frame: the tunes'
// player moves on with every chunk, on the sound's own clock. Nothing is
// mixed while the audio does not play (before the first key or click, or
// while held): the tunes then wait rather than run on unheard.
void mix_sound() {
    if (!audio || SDL_GetAudioDeviceStatus(audio) != SDL_AUDIO_PLAYING) return;
    const long queued = long(SDL_GetQueuedAudioSize(audio) / FRAME_BYTES);
    if (!EM_ASM_INT({ return Module.zeruAudioOn() ? 1 : 0; })) return;
    // The page counts the times the audio had run dry since the last mix.
    if (queued == 0 && mixed_any) EM_ASM({ Module.zeru.soundDry++; });
    mixed_any = true;
    const long due = chunks_due(queued, AUDIO_TARGET, AUDIO_TARGET, sample_started);
    sample_started = false;
    int peak = 0;
    for (long i = 0; i < due; ++i) {
        hand_mixer_chunk(chunk.data());
        SDL_QueueAudio(audio, chunk.data(), MIX_CHUNK * FRAME_BYTES);
        for (int16_t v : chunk) peak = std::max(peak, std::abs(int(v)));
    }
    // What the page shows of the sound: the loudest sample of the frame's mix.
    if (due > 0) EM_ASM({ Module.zeru.soundPeak = $0; }, peak);
}

bool open_audio() {
    SDL_AudioSpec want{}, got{};
    want.freq = SOUND_RATE;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = AUDIO_BLOCK;
    audio = SDL_OpenAudioDevice(nullptr, 0, &want, &got, 0);
    if (!audio) return false;
    SDL_PauseAudioDevice(audio, 0);
    return true;
}

void frame_sleep() {
    const int64_t deadline = frame_clock_next(frames, monotonic_now_ns());
    // The browser's timers fire late rather than early; what is left after
    // a wake is slept again only when it is worth a timer.
    for (;;) {
        const int64_t left = deadline - monotonic_now_ns();
        if (left <= 500000) break;
        emscripten_sleep(unsigned(left / 1000000));
    }
}

} // namespace

int platform_init_offscreen() {
    if (!library_up) {
        if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
            error_text = "cannot start the library";
            return -1;
        }
        set_color_conversion(COLORCONV_NONE);
        library_up = true;
    }
    return 0;
}

int platform_init() {
    if (platform_init_offscreen() != 0) return -1;
    SDL_SetHint(SDL_HINT_EMSCRIPTEN_ASYNCIFY, "0"); // our frames sleep for themselves
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK) != 0) {
        error_text = std::string("cannot start SDL: ") + SDL_GetError();
        return -1;
    }
    sdl_up = true;
    return 0;
}

const char* platform_error() { return error_text.c_str(); }

int platform_install_sound(const char* patch_set) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0 || !open_audio()) {
        // No audio in this browser: the game plays silent, as on a
        // machine without a sound card.
        error_text = std::string("no sound: ") + SDL_GetError();
        music_up = false;
        return 0;
    }
    hand_mixer_drivers(CARD_ID, "the page's audio", HAND_TIMER_ID, "the sound's clock", SOUND_RATE);
    reserve_voices(SAMPLE_VOICES, MUSIC_VOICES);
    set_volume_per_voice(VOLUME_PER_VOICE);
    if (patch_set) {
        const std::string cfg = std::string("[sound]\npatches = ") + patch_set + "\n";
        override_config_data(cfg.c_str(), static_cast<int>(cfg.size()));
    }
    if (install_timer() != 0) {
        error_text = allegro_error;
        return -1;
    }
    if (patch_set && install_sound(CARD_ID, MIDI_DIGMID, nullptr) == 0) {
        music_up = load_midi_patches() == 0;
        if (!music_up) error_text = "the patch set cannot be read";
        return 0;
    }
    error_text = patch_set ? allegro_error : "no patch set";
    reserve_voices(SAMPLE_VOICES, 0);
    if (install_sound(CARD_ID, MIDI_NONE, nullptr) == 0) return 0;
    error_text = allegro_error;
    return -1;
}

bool platform_music_available() { return music_up; }

int platform_open_display() {
    // SDL's window stands for the page's canvas: its events are the keys.
    // The picture is ours; SDL never draws into the canvas.
    window = SDL_CreateWindow("ZERURADA", 0, 0, LOGICAL_W, LOGICAL_H, 0);
    if (!window) {
        error_text = std::string("cannot open the page's canvas: ") + SDL_GetError();
        return -1;
    }
    SDL_StopTextInput(); // no key may type into the page or scroll it
    shown = create_bitmap_ex(8, LOGICAL_W, LOGICAL_H);
    build_table();
    fit_canvas();
    return 0;
}

// Every way the game ends comes by here (Esc on the title, the page asking
// it to leave, a fatal error): the page then offers to start it again.
void platform_shutdown() {
    if (audio) SDL_CloseAudioDevice(audio);
    audio = 0;
    if (sdl_up) SDL_Quit();
    sdl_up = false;
    EM_ASM({
        if (Module.zeruEnded) Module.zeruEnded();
    });
}

void platform_set_icon(const unsigned*, int, int) {} // the page has its own

void platform_set_palette(const RGB* p) {
    for (int i = 0; i < 256; ++i) palette[i] = p[i];
    palette_set = true;
    build_table();
    redraw_all = true;
}

void platform_show(BITMAP* frame) {
    if (!picture) return;
    fit_canvas();
    RowSpan rows;
    if (redraw_all) {
        blit(frame, shown, 0, 0, 0, 0, LOGICAL_W, LOGICAL_H);
        rows = scale_frame(frame, picture, lines, 0, 0, table, DIRECT_LINES);
        rows = {0, LOGICAL_H - 1};
        redraw_all = false;
    } else {
        rows = scale_frame_changes(frame, shown, picture, lines, 0, 0, table, DIRECT_LINES);
    }
    if (!rows.any()) return;
    send_rows(lines.row_top[rows.first], lines.row_end[rows.last] - 1);
}

void platform_present(BITMAP* frame) {
    platform_show(frame);
    // The page's count of the game's frames: what it measures the game's
    // speed by.
    EM_ASM({ Module.zeru.frames++; });
    mix_sound();
    frame_sleep();
    check_quit();
}

int platform_next_key() { return key_input_next(); }
bool platform_key_held(int scan) {
    return (scan > 0 && scan < SCAN_CODE_COUNT && key_input_down(scan)) || pad_input_holds(scan);
}
void platform_clear_keys() { key_input_clear(); }

void platform_idle() {
    mix_sound();
    emscripten_sleep(5);
    frames.started = false; // the next frame's deadline counts from now
    check_quit();
}

void platform_set_pad_keys(const PadKeys& keys) { pad_input_set_keys(keys); }
void platform_use_pad(bool use) { pad_input_enable(use); }

void platform_set_quit_handler(QuitHandler handler) { quit_handler = handler; }

void platform_play_sample(int, SAMPLE* sample, int volume, int pan, int frequency, int loop) {
    if (!sample || !audio) return;
    play_sample(sample, volume, pan, frequency, loop);
    sample_started = true;
}
void platform_play_midi(int, MIDI* tune, int loop) {
    if (tune && music_up) play_midi(tune, loop);
}
void platform_stop_midi() {
    if (music_up) stop_midi();
}
