#include "platform/sound_output.h"

#include "platform/mixer_setup.h"
#include "platform/sound_queue.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace {

constexpr int TIMER_ID = AL_ID('Z', 'T', 'I', 'M');

DIGI_DRIVER card;
TIMER_DRIVER clock_timer;

snd_pcm_t* pcm = nullptr;
snd_pcm_uframes_t buffer_frames = 0;
long rate = SOUND_RATE; // as the device took it
int mix_signed = 0;
std::array<uint16_t, 2 * MIX_CHUNK> chunk{};
bool playing = false;

// Who tops up: the game's thread and the watch thread, one at a time.
pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
std::atomic<bool> sample_started{false};
long underruns = 0;
// Whether the device shows what waits in it (a card does; ALSA's null
// device and its file plugin show nothing); until a write has told.
enum class Queue { UNKNOWN, SHOWN, HIDDEN } queue_kind = Queue::UNKNOWN;
int64_t clock_start_ns = 0; // the clock's pacing of a device that shows none
int64_t clock_written = 0;

// The tunes' player on the sound's own clock: our timer has no thread, and
// every chunk mixed moves the library's timers on by the chunk's length.
bool timer_up = false;
long tick_remainder = 0;

int watch_timer = -1; // armed at each top-up for when the card runs low
int watch_wake = -1;  // told to end
pthread_t watch_thread;
bool watching = false;

int64_t now_ns() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// A device gone wrong under us: an underrun (the game and the watch both
// late), or a suspend. False when it cannot be brought back.
bool recover(int err) {
    if (err == -EPIPE) {
        ++underruns;
        return snd_pcm_prepare(pcm) == 0;
    }
    if (err == -ESTRPIPE) {
        // Not waited for here, on the game's thread: a card still waking
        // up says so again at the next top-up.
        const int r = snd_pcm_resume(pcm);
        if (r == -EAGAIN) return false;
        return r == 0 || snd_pcm_prepare(pcm) == 0;
    }
    return false;
}

void mix_and_write() {
    if (timer_up) _handle_timer_tick(int(timer_ticks_for(MIX_CHUNK, rate, tick_remainder)));
    _mix_some_samples(reinterpret_cast<uintptr_t>(chunk.data()), 0, mix_signed);
    const uint16_t* at = chunk.data();
    long left = MIX_CHUNK;
    for (int tries = 0; left > 0 && tries < 3;) {
        const snd_pcm_sframes_t n = snd_pcm_writei(pcm, at, left);
        if (n == -EAGAIN) break; // full after all: this chunk's rest is lost
        if (n < 0) {
            if (!recover(int(n))) break;
            ++tries;
            continue;
        }
        left -= n;
        at += 2 * n;
    }
    clock_written += MIX_CHUNK - left;
}

void arm_watch(long queued) {
    if (watch_timer < 0) return;
    const int64_t ns = ns_until_low(queued, rate);
    itimerspec when{{0, 0}, {time_t(ns / 1000000000), long(ns % 1000000000)}};
    timerfd_settime(watch_timer, 0, &when, nullptr);
}

// Mixes what is due and arms the watch for when the card runs low.
void top_up(bool from_the_game) {
    pthread_mutex_lock(&lock);
    if (!pcm) {
        pthread_mutex_unlock(&lock);
        return;
    }
    snd_pcm_sframes_t avail = snd_pcm_avail_update(pcm);
    if (avail < 0) {
        if (!recover(int(avail))) {
            arm_watch(QUEUE_TARGET); // to try again before long
            pthread_mutex_unlock(&lock);
            return;
        }
        avail = snd_pcm_avail_update(pcm);
        if (avail < 0) avail = 0;
    }
    const long buffer = long(buffer_frames);
    const int64_t now = now_ns();
    long queued, target;
    if (queue_kind == Queue::HIDDEN) {
        queued = clock_queue(clock_written, clock_start_ns, now, rate);
        target = CLOCK_LEAD;
        avail = std::max<snd_pcm_sframes_t>(avail, CLOCK_LEAD);
    } else {
        queued = buffer - long(avail);
        target = QUEUE_TARGET;
    }
    const bool started = from_the_game && sample_started.exchange(false);
    const long n = chunks_due(queued, long(avail), target, started);
    if (clock_written == 0) clock_start_ns = now;
    for (long i = 0; i < n; ++i) mix_and_write();
    if (queue_kind == Queue::UNKNOWN && n > 0) {
        // A card holds what was just written; a device with no queue has
        // room for its whole buffer again at once.
        const snd_pcm_sframes_t after = snd_pcm_avail_update(pcm);
        queue_kind = after >= 0 && long(after) >= buffer ? Queue::HIDDEN : Queue::SHOWN;
    }
    arm_watch(queue_kind == Queue::HIDDEN ? QUEUE_TARGET : queued + n * MIX_CHUNK);
    pthread_mutex_unlock(&lock);
}

void* watch(void*) {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    pollfd fds[2] = {{watch_timer, POLLIN, 0}, {watch_wake, POLLIN, 0}};
    for (;;) {
        if (poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents & POLLIN) break;
        uint64_t expirations;
        if (read(watch_timer, &expirations, sizeof expirations) > 0) top_up(false);
    }
    return nullptr;
}

// The library's device name setting, as its own ALSA driver reads it.
const char* device_name() { return get_config_string("sound", "alsa_device", "default"); }

int card_detect(int input) {
    if (input) return FALSE;
    snd_pcm_t* probe = nullptr;
    if (snd_pcm_open(&probe, device_name(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
        return FALSE;
    snd_pcm_close(probe);
    return TRUE;
}

bool set_up_device() {
    snd_pcm_hw_params_t* hw;
    snd_pcm_hw_params_alloca(&hw);
    if (snd_pcm_hw_params_any(pcm, hw) < 0) return false;
    if (snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0) return false;
    // Unsigned first, as the library's own driver asks: the same bytes.
    if (snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_U16) == 0)
        mix_signed = 0;
    else if (snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16) == 0)
        mix_signed = 1;
    else
        return false;
    if (snd_pcm_hw_params_set_channels(pcm, hw, 2) < 0) return false;
    unsigned took = SOUND_RATE;
    if (snd_pcm_hw_params_set_rate_near(pcm, hw, &took, nullptr) < 0) return false;
    rate = long(took);
    snd_pcm_uframes_t period = MIX_CHUNK, buffer = CARD_BUFFER;
    snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, nullptr);
    snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &buffer);
    if (snd_pcm_hw_params(pcm, hw) < 0) return false;
    snd_pcm_hw_params_get_buffer_size(hw, &buffer_frames);
    snd_pcm_sw_params_t* sw;
    snd_pcm_sw_params_alloca(&sw);
    if (snd_pcm_sw_params_current(pcm, sw) < 0) return false;
    // Playing starts with the first chunk.
    snd_pcm_sw_params_set_start_threshold(pcm, sw, MIX_CHUNK);
    snd_pcm_sw_params_set_avail_min(pcm, sw, MIX_CHUNK);
    return snd_pcm_sw_params(pcm, sw) == 0 && snd_pcm_prepare(pcm) == 0;
}

void close_device() {
    if (pcm) snd_pcm_close(pcm);
    pcm = nullptr;
}

void stop_watching() {
    if (watching) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = write(watch_wake, &one, sizeof one);
        pthread_join(watch_thread, nullptr);
        watching = false;
    }
    for (int* fd : {&watch_timer, &watch_wake})
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
}

int card_init(int input, int voices) {
    if (input) return -1;
    if (snd_pcm_open(&pcm, device_name(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
        pcm = nullptr;
        return -1;
    }
    card.voices = voices;
    if (!set_up_device() || _mixer_init(2 * MIX_CHUNK, int(rate), TRUE, TRUE, &card.voices) != 0) {
        close_device();
        return -1;
    }
    queue_kind = Queue::UNKNOWN;
    clock_written = 0;
    underruns = 0;
    watch_timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    watch_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    watching = watch_timer >= 0 && watch_wake >= 0 &&
               pthread_create(&watch_thread, nullptr, watch, nullptr) == 0;
    if (!watching) {
        stop_watching();
        _mixer_exit();
        close_device();
        return -1;
    }
    playing = true;
    top_up(false);
    return 0;
}

void card_exit(int input) {
    if (input) return;
    stop_watching();
    pthread_mutex_lock(&lock);
    close_device();
    playing = false;
    pthread_mutex_unlock(&lock);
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
    const int64_t until = now_ns() + int64_t(ms) * 1000000;
    if (callback) {
        while (now_ns() < until) callback();
        return;
    }
    timespec t{time_t(ms / 1000), long(ms % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0) {}
}

void build() {
    static bool built = false;
    if (built) return;
    built = true;
    mixer_card(card, SOUND_OUTPUT_ID, "ALSA, mixed on the game's clock", card_detect, card_init,
               card_exit);
    timer_moved_by_hand(clock_timer, TIMER_ID, "the sound's own clock", timer_init, timer_exit);
    clock_timer.rest = timer_rest;
}

} // namespace

namespace {

// The library runs without a system driver: its lists of sound and timer
// drivers are ours, and so are the mutexes its mixer and timer queue take.
_DRIVER_INFO card_list[] = {{SOUND_OUTPUT_ID, &card, TRUE}, {0, nullptr, 0}};
_DRIVER_INFO synth_list[] = {{MIDI_DIGMID, &midi_digmid, TRUE}, {0, nullptr, 0}};
_DRIVER_INFO timer_list[] = {{TIMER_ID, &clock_timer, TRUE}, {0, nullptr, 0}};
_DRIVER_INFO no_drivers[] = {{0, nullptr, 0}};

_DRIVER_INFO* our_cards() { return card_list; }
_DRIVER_INFO* our_synth() { return synth_list; }
_DRIVER_INFO* our_timers() { return timer_list; }
_DRIVER_INFO* none() { return no_drivers; }

void* make_mutex() {
    auto* m = new pthread_mutex_t;
    pthread_mutexattr_t recursive;
    pthread_mutexattr_init(&recursive);
    pthread_mutexattr_settype(&recursive, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(m, &recursive);
    pthread_mutexattr_destroy(&recursive);
    return m;
}
void drop_mutex(void* m) {
    pthread_mutex_destroy(static_cast<pthread_mutex_t*>(m));
    delete static_cast<pthread_mutex_t*>(m);
}
void lock_mutex(void* m) { pthread_mutex_lock(static_cast<pthread_mutex_t*>(m)); }
void unlock_mutex(void* m) { pthread_mutex_unlock(static_cast<pthread_mutex_t*>(m)); }

} // namespace

bool sound_output_offer(bool on) {
    build();
    if (!system_driver) return false;
    system_driver->digi_drivers = on ? our_cards : none;
    system_driver->midi_drivers = our_synth;
    system_driver->timer_drivers = on ? our_timers : none;
    system_driver->create_mutex = make_mutex;
    system_driver->destroy_mutex = drop_mutex;
    system_driver->lock_mutex = lock_mutex;
    system_driver->unlock_mutex = unlock_mutex;
    return on;
}

bool sound_output_playing() { return playing; }

void sound_output_frame() {
    if (playing) top_up(true);
}

void sound_output_sample_started() {
    if (playing) sample_started = true;
}

long sound_output_underruns() { return underruns; }
