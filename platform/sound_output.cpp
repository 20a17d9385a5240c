#include "platform/sound_output.h"

#include "platform/limiter.h"
#include "platform/mixer_setup.h"
#include "platform/sound_queue.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>

namespace {

constexpr int TIMER_ID = AL_ID('Z', 'T', 'I', 'M');
constexpr Uint32 ANSWER_MS = 500;      // how long the start waits for the device
constexpr Uint32 WATCH_EVERY_MS = 250; // the keeper's look at the device
constexpr Uint32 RETRY_EVERY_MS = 1000;
constexpr Uint32 LET_GO_MS = 250; // how long the way out waits for the keeper

DIGI_DRIVER card;
TIMER_DRIVER clock_timer;
_DRIVER_INFO digi_list[] = {{SOUND_OUTPUT_ID, &card, TRUE}, {0, nullptr, 0}};
_DRIVER_INFO midi_list[] = {{MIDI_DIGMID, &midi_digmid, TRUE}, {0, nullptr, 0}};
_DRIVER_INFO timer_list[] = {{TIMER_ID, &clock_timer, TRUE}, {0, nullptr, 0}};

SoundQueue queue;

// The rate the mixer mixes at: the device's own where the device answered
// before the mixer started (no resampling in SDL), else 44.1 kHz, and then
// every later device is asked for it (SDL converts when one wants another).
SDL_mutex* rate_lock = nullptr;
long rate = SOUND_RATE;
bool rate_fixed = false;

// --- The device's side: SDL's audio thread, in the callback.

std::atomic<bool> device_up{false};  // open and unpaused
std::atomic<Uint32> last_take_ms{0}; // SDL_GetTicks() at the last callback
std::atomic<long> underruns{0};
std::atomic<bool> watch_called{false};
bool took_whole = false; // since the device opened (callback only)
// The device's format, set before it plays: signed or unsigned 16 bits.
std::atomic<bool> mix_signed{true};
DevicePace pace; // the callback's only; reset before each opening
long pace_rate = SOUND_RATE;
SDL_sem* watch_wake = nullptr;

int64_t now_ns() {
    const Uint64 count = SDL_GetPerformanceCounter(), hz = SDL_GetPerformanceFrequency();
    return int64_t(count / hz) * 1000000000 + int64_t(count % hz * 1000000000 / hz);
}

// Never calls the library and never waits for the game: it copies what
// waits, and only a device that shows no queue is held back by the clock.
void SDLCALL take(void*, Uint8* stream, int bytes) {
    const long frames = bytes / 4;
    const long got = queue_take(queue, reinterpret_cast<int16_t*>(stream), frames,
                                mix_signed ? 0 : int16_t(0x8000));
    last_take_ms.store(SDL_GetTicks(), std::memory_order_release);
    if (got == frames)
        took_whole = true;
    else if (took_whole)
        underruns.fetch_add(1, std::memory_order_relaxed);
    if (watch_wake && queue_waiting(queue) < QUEUE_LOW && !watch_called.exchange(true))
        SDL_SemPost(watch_wake);
    const int64_t wait = pace_after(pace, frames, now_ns(), pace_rate);
    if (wait > 0) SDL_Delay(Uint32(wait / 1000000));
}

// --- The mixing side: the game's thread, and the watch when it is late.

SDL_mutex* mix_lock = nullptr; // the two mixers, one at a time
std::atomic<bool> sample_started{false};
bool playing = false;
bool timer_up = false;
long tick_remainder = 0;
// The clock that paces the mixing while the device takes nothing.
int64_t clock_written = 0, clock_start_ns = 0;
std::array<int16_t, 2 * MIX_CHUNK> dropped{};
Limiter limiter; // the mixer's quarter level back up, under -1 dBFS

void mix_chunk(int16_t* into) {
    // The tunes' player on the sound's own clock: our timer has no thread,
    // and every chunk mixed moves the library's timers on by its length.
    if (timer_up) _handle_timer_tick(int(timer_ticks_for(MIX_CHUNK, rate, tick_remainder)));
    _mix_some_samples(reinterpret_cast<uintptr_t>(into), 0, mix_signed ? TRUE : FALSE);
    limit_chunk(limiter, reinterpret_cast<uint16_t*>(into), MIX_CHUNK, mix_signed);
}

bool flowing() {
    return device_up.load(std::memory_order_acquire) &&
           SDL_GetTicks() - last_take_ms.load(std::memory_order_acquire) < Uint32(STALL_MS);
}

void top_up(bool from_the_game) {
    SDL_LockMutex(mix_lock);
    if (!playing) {
        SDL_UnlockMutex(mix_lock);
        return;
    }
    if (flowing()) {
        clock_written = 0;
        const long waiting = queue_waiting(queue);
        // The watch mixes only what keeps the device going, so that what a
        // sample waits behind stays as short as the game's own top-ups make it.
        const long target = from_the_game ? QUEUE_TARGET : QUEUE_LOW + MIX_CHUNK;
        const bool started = from_the_game && sample_started.exchange(false);
        const long n = chunks_due(waiting, QUEUE_FRAMES - waiting, target, started);
        for (long i = 0; i < n; ++i) {
            int16_t* into = queue_next_chunk(queue);
            if (!into) break;
            mix_chunk(into);
            queue_chunk_done(queue);
        }
    } else if (from_the_game) {
        // Nobody hears it: mixed by the clock all the same, so that the tune
        // and the samples are where they would be when the device takes again.
        const int64_t now = now_ns();
        if (clock_written == 0) clock_start_ns = now;
        const long ahead = clock_queue(clock_written, clock_start_ns, now, rate);
        const long n = chunks_due(ahead, QUEUE_FRAMES, QUEUE_TARGET, false);
        for (long i = 0; i < n; ++i) mix_chunk(dropped.data());
        clock_written += n * MIX_CHUNK;
        sample_started = false;
    }
    SDL_UnlockMutex(mix_lock);
}

SDL_Thread* watch_thread = nullptr;
std::atomic<bool> watch_ends{false};

int SDLCALL watch(void*) {
    for (;;) {
        SDL_SemWait(watch_wake);
        if (watch_ends) return 0;
        watch_called = false;
        top_up(false);
    }
}

// --- The keeper: every call into SDL's audio, on a thread of its own.

enum Answer { WAITING, OPENED, FAILED, GAVE_UP };
std::atomic<int> answer{WAITING};
SDL_sem* answered = nullptr;
SDL_sem* keeper_wake = nullptr;
SDL_sem* keeper_done = nullptr;
std::atomic<bool> keeper_ends{false};
std::atomic<bool> let_go{true};
std::string first_failure; // the keeper's until it answers
SDL_AudioDeviceID device = 0;

bool open_device(std::string& why) {
    if (!SDL_GetCurrentAudioDriver() && SDL_AudioInit(nullptr) != 0) {
        why = SDL_GetError();
        return false;
    }
    SDL_LockMutex(rate_lock);
    const long asked = rate;
    const int changes = rate_fixed ? 0 : SDL_AUDIO_ALLOW_FREQUENCY_CHANGE;
    SDL_UnlockMutex(rate_lock);
    SDL_AudioSpec want{}, have{};
    want.freq = int(asked);
    want.channels = 2;
    want.samples = DEVICE_FRAMES;
    want.callback = take;
    // Unsigned first, as the library's own drivers asked (a file or a pipe
    // gets the same bytes as before), else signed; SDL converts any other
    // format for a device that wants it.
    want.format = AUDIO_U16SYS;
    device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FORMAT_CHANGE | changes);
    if (device != 0 && have.format != AUDIO_U16SYS && have.format != AUDIO_S16SYS) {
        SDL_CloseAudioDevice(device);
        want.format = AUDIO_S16SYS;
        device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, changes);
    }
    if (device != 0 && have.freq != asked) {
        // The mixer's rate, unless it has not started yet.
        SDL_LockMutex(rate_lock);
        const bool take_theirs = !rate_fixed;
        if (take_theirs) rate = have.freq;
        SDL_UnlockMutex(rate_lock);
        if (!take_theirs) {
            SDL_CloseAudioDevice(device);
            device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        }
    }
    if (device == 0) {
        why = SDL_GetError();
        SDL_AudioQuit();
        return false;
    }
    mix_signed = have.format == AUDIO_S16SYS;
    // What waited for a device before is stale, and may be in the other
    // format. Nobody takes from the queue until the device is unpaused.
    queue.taken.store(queue.put.load());
    pace = DevicePace{};
    pace_rate = have.freq;
    took_whole = false;
    last_take_ms = SDL_GetTicks();
    device_up = true;
    SDL_PauseAudioDevice(device, 0);
    return true;
}

void close_device() {
    device_up = false;
    if (device) SDL_CloseAudioDevice(device);
    device = 0;
    SDL_AudioQuit();
}

void say(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

int SDLCALL keep(void*) {
    std::string why;
    bool open = open_device(why);
    int expected = WAITING;
    if (!answer.compare_exchange_strong(expected, open ? OPENED : FAILED)) {
        // The start gave up waiting: a failure now is said as a loss is.
        if (!open) say("no sound device (" + why + "); looking for one again every second");
    } else {
        first_failure = why;
        SDL_SemPost(answered);
        if (!open) return 0; // no device at all: the start ends us
    }
    bool lost = !open;
    Uint32 last_try = SDL_GetTicks();
    while (!keeper_ends) {
        SDL_SemWaitTimeout(keeper_wake, open ? WATCH_EVERY_MS : RETRY_EVERY_MS);
        if (keeper_ends) break;
        if (open && SDL_GetAudioDeviceStatus(device) == SDL_AUDIO_STOPPED) {
            say("the sound device went away; the game plays on silent until it is back");
            close_device();
            open = false;
            lost = true;
            last_try = SDL_GetTicks();
        } else if (!open && SDL_GetTicks() - last_try >= RETRY_EVERY_MS) {
            // SDL's audio afresh every time: a sound server that was
            // restarted is found again only by a new connection.
            last_try = SDL_GetTicks();
            open = open_device(why);
            if (open && lost) say("the sound device is back");
        }
    }
    // On the way out: closed only while it takes sound; a device stuck in
    // a write is left to the end of the process (closing it would wait
    // for SDL's thread forever).
    if (!open || flowing()) {
        if (open) close_device();
        let_go = true;
    }
    SDL_SemPost(keeper_done);
    return 0;
}

SDL_Thread* keeper = nullptr;

void make_semaphores() {
    if (answered) return;
    answered = SDL_CreateSemaphore(0);
    keeper_wake = SDL_CreateSemaphore(0);
    keeper_done = SDL_CreateSemaphore(0);
    watch_wake = SDL_CreateSemaphore(0);
    mix_lock = SDL_CreateMutex();
    rate_lock = SDL_CreateMutex();
}

// --- The library's card and timer.

int card_detect(int input) { return input ? FALSE : TRUE; }

int card_init(int input, int voices) {
    if (input) return -1;
    card.voices = voices;
    SDL_LockMutex(rate_lock);
    rate_fixed = true;
    const long mix_rate = rate;
    SDL_UnlockMutex(rate_lock);
    if (_mixer_init(2 * MIX_CHUNK, int(mix_rate), TRUE, TRUE, &card.voices) != 0) return -1;
    underruns = 0;
    limiter = Limiter{};
    watch_ends = false;
    watch_thread = SDL_CreateThread(watch, "sound watch", nullptr);
    SDL_LockMutex(mix_lock);
    playing = true;
    SDL_UnlockMutex(mix_lock);
    top_up(true);
    return 0;
}

void stop_keeper() {
    if (!keeper) return;
    keeper_ends = true;
    SDL_SemPost(keeper_wake);
    // Never joined: it may be stuck in SDL, inside a device that blocks.
    SDL_SemWaitTimeout(keeper_done, LET_GO_MS);
    keeper = nullptr;
}

void card_exit(int input) {
    if (input) return;
    stop_keeper();
    if (watch_thread) {
        // It waits for nothing but its wake and the mixing lock.
        watch_ends = true;
        SDL_SemPost(watch_wake);
        SDL_WaitThread(watch_thread, nullptr);
        watch_thread = nullptr;
    }
    SDL_LockMutex(mix_lock);
    playing = false;
    SDL_UnlockMutex(mix_lock);
    _mixer_exit();
}

int timer_init() {
    tick_remainder = 0;
    timer_up = true;
    return 0;
}

void timer_exit() { timer_up = false; }

// No thread counts the time for rest(): the game never rests, but the
// library's own callers sleep as asked.
void timer_rest(unsigned ms, void (*callback)()) {
    const Uint32 until = SDL_GetTicks() + ms;
    if (!callback) {
        SDL_Delay(ms);
        return;
    }
    while (int32_t(until - SDL_GetTicks()) > 0) callback();
}

// The library's mutexes, where its system driver has none (SYSTEM_NONE).
// SDL's are recursive, as the library's own are.
void* make_mutex() { return SDL_CreateMutex(); }
void drop_mutex(void* m) { SDL_DestroyMutex(static_cast<SDL_mutex*>(m)); }
void lock(void* m) { SDL_LockMutex(static_cast<SDL_mutex*>(m)); }
void unlock(void* m) { SDL_UnlockMutex(static_cast<SDL_mutex*>(m)); }

} // namespace

DeviceAnswer sound_output_start(std::string& why) {
    make_semaphores();
    answer = WAITING;
    let_go = false;
    keeper_ends = false;
    keeper = SDL_CreateThread(keep, "sound keeper", nullptr);
    if (!keeper) {
        // No threads (a browser): the device opens here, and never blocks.
        std::string error;
        if (open_device(error)) {
            let_go = true;
            return DeviceAnswer::OPEN;
        }
        why = error;
        let_go = true;
        return DeviceAnswer::NONE;
    }
    SDL_DetachThread(keeper);
    if (SDL_SemWaitTimeout(answered, ANSWER_MS) != 0) {
        int expected = WAITING;
        if (answer.compare_exchange_strong(expected, GAVE_UP)) return DeviceAnswer::PENDING;
        SDL_SemWait(answered); // it answered just now
    }
    if (answer == OPENED) return DeviceAnswer::OPEN;
    why = first_failure;
    keeper = nullptr; // it has ended
    let_go = true;
    return DeviceAnswer::NONE;
}

void sound_output_stop() { stop_keeper(); }

void sound_output_offer() {
    static bool built = false;
    if (!built) {
        built = true;
        mixer_card(card, SOUND_OUTPUT_ID, "SDL, mixed on the game's clock", card_detect, card_init,
                   card_exit);
        timer_moved_by_hand(clock_timer, TIMER_ID, "the sound's own clock", timer_init, timer_exit);
        clock_timer.rest = timer_rest;
    }
    system_driver->digi_drivers = [] { return digi_list; };
    system_driver->midi_drivers = [] { return midi_list; };
    system_driver->timer_drivers = [] { return timer_list; };
    if (!system_driver->create_mutex) {
        system_driver->create_mutex = make_mutex;
        system_driver->destroy_mutex = drop_mutex;
        system_driver->lock_mutex = lock;
        system_driver->unlock_mutex = unlock;
    }
}

bool sound_output_playing() { return playing; }

void sound_output_frame() {
    if (playing) top_up(true);
}

void sound_output_sample_started() {
    if (playing) sample_started = true;
}

long sound_output_underruns() { return underruns; }

bool sound_output_let_go() { return let_go; }
