/* A sound card of our own for ALSA: it plays at 44.1 kHz by the monotonic
 * clock, as a real card plays by its crystal, and writes what it played to
 * a file. Unlike ALSA's null device (always room, no delay: a program
 * paced by it runs ahead of real time) and its file plugin (which holds one
 * buffer back), it has a buffer that empties as the clock runs, reports
 * its delay and its room, and runs dry when a program is late: an
 * underrun, which it counts and plays as silence, as a card would.
 *
 * The capture is on the card's own timeline: frame N of the file played at
 * START + N / RATE, START being the first start's monotonic time in the
 * log ("start NS ..."), silences included: the log has "silence N after W"
 * for the N frames played after the first W frames written ran out. So
 * where a sample starts in what was written tells when it was heard
 * (tests/e2e/test_sound.py, bench/mix_report.py).
 *
 * What it plays goes to the file from a thread of its own, as a card's DMA
 * never waits for a disk: a write that the file system holds up (another
 * program's fsync) must not make the card look late.
 *
 * It can be made to vanish, as a card pulled out does: while a file named
 * as the capture with ".gone" after it exists, writes fail with ENODEV and
 * the card cannot be opened. Each opening appends to the capture and the
 * log (their "start" lines tell the openings apart).
 *
 * Built as an ALSA plugin and named in an .asoundrc:
 *   pcm_type.zerucard { lib "/path/libasound_module_pcm_zerucard.so" }
 *   pcm.!default { type zerucard; file "OUT.raw"; log "OUT.log" }
 * With `capture no` it keeps nothing of what it plays, only the log: the
 * benchmarks' card, whose own writing to a file would be counted as the
 * game's (a card's DMA costs a program nothing).
 * The capture is 16-bit unsigned stereo whichever of the two 16-bit formats
 * the program chose. */
#define _GNU_SOURCE
#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#define CAPTURE_RING (32u << 20) /* bytes: three minutes the writer may fall behind */

typedef struct {
    snd_pcm_ioplug_t io;
    FILE* out; /* null: no capture kept */
    char* gone; /* the file whose being there pulls the card out */
    uint64_t gone_checked_ns;
    int is_gone;
    /* What was played, on its way to `out`: the transfer adds at `head`,
     * the writer takes from `tail`. */
    unsigned char* ring;
    uint64_t head, tail;
    int ending;
    pthread_mutex_t lock;
    pthread_cond_t moved;
    pthread_t writer;
    FILE* log;
    int started_once;
    uint64_t t0_ns;        /* the first start */
    uint64_t run_start_ns; /* this run's start (a run ends in an underrun) */
    uint64_t run_written;  /* frames given this run */
    uint64_t written;      /* frames given in all */
    uint64_t captured;     /* frames in the capture, silences included */
    uint64_t underruns;
    uint64_t silent_frames;
    uint64_t writes; /* transfers */
    snd_pcm_uframes_t avail_min;
} Card;

static uint64_t now_ns(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (uint64_t)t.tv_sec * 1000000000ull + (uint64_t)t.tv_nsec;
}

static uint64_t played(const Card* c) {
    if (c->io.state != SND_PCM_STATE_RUNNING) return 0;
    return (now_ns() - c->run_start_ns) * c->io.rate / 1000000000ull;
}

/* Adds `frames` of 16-bit stereo to the capture, as unsigned (`flip`
 * 0x8000 turns signed into unsigned); null: silence. */
static void capture(Card* c, const uint16_t* in, uint64_t frames, uint16_t flip) {
    uint16_t quiet[512];
    if (!c->out) {
        c->captured += frames;
        return;
    }
    pthread_mutex_lock(&c->lock);
    for (uint64_t done = 0; done < 2 * frames;) {
        while (c->head - c->tail >= CAPTURE_RING) pthread_cond_wait(&c->moved, &c->lock);
        const uint64_t at = c->head % CAPTURE_RING / 2;
        uint64_t n = 2 * frames - done;
        if (n > 512) n = 512;
        if (n > CAPTURE_RING / 2 - at) n = CAPTURE_RING / 2 - at;
        if (n > (CAPTURE_RING - (c->head - c->tail)) / 2)
            n = (CAPTURE_RING - (c->head - c->tail)) / 2;
        uint16_t* to = (uint16_t*)c->ring + at;
        if (!in) {
            for (uint64_t i = 0; i < n; ++i) quiet[i] = 0x8000;
            memcpy(to, quiet, 2 * n);
        } else if (!flip) {
            memcpy(to, in + done, 2 * n);
        } else {
            for (uint64_t i = 0; i < n; ++i) to[i] = in[done + i] ^ flip;
        }
        c->head += 2 * n;
        done += n;
    }
    pthread_mutex_unlock(&c->lock);
    c->captured += frames;
}

static void* write_out(void* arg) {
    Card* c = arg;
    pthread_mutex_lock(&c->lock);
    for (;;) {
        while (c->tail == c->head && !c->ending) {
            struct timespec t;
            clock_gettime(CLOCK_REALTIME, &t);
            t.tv_nsec += 100000000;
            if (t.tv_nsec >= 1000000000) {
                t.tv_sec += 1;
                t.tv_nsec -= 1000000000;
            }
            pthread_cond_timedwait(&c->moved, &c->lock, &t);
        }
        if (c->tail == c->head) break;
        const uint64_t head = c->head, at = c->tail % CAPTURE_RING;
        uint64_t n = head - c->tail;
        if (at + n > CAPTURE_RING) n = CAPTURE_RING - at;
        pthread_mutex_unlock(&c->lock);
        fwrite(c->ring + at, 1, n, c->out);
        pthread_mutex_lock(&c->lock);
        c->tail += n;
        pthread_cond_broadcast(&c->moved);
    }
    pthread_mutex_unlock(&c->lock);
    return NULL;
}

/* Looked at ten times a second, not at every write: a card's cost stays
 * out of what the game is measured to cost. */
static int pulled_out(Card* c) {
    const uint64_t t = now_ns();
    if (t - c->gone_checked_ns >= 100000000ull) {
        c->gone_checked_ns = t;
        c->is_gone = access(c->gone, F_OK) == 0;
    }
    return c->is_gone;
}

static void put_silence(Card* c, uint64_t frames) {
    capture(c, NULL, frames, 0);
    c->silent_frames += frames;
}

/* A poller is woken as a card's interrupt wakes it: the moment another
 * period has been played, on the card's own timeline. A timer that ticks
 * at its own phase instead wakes the writer anywhere within the period,
 * and leaves it from a whole period down to nothing to write in before the
 * card runs dry. Not running: once a period from now. */
static void wake_at_next_period(Card* c, int running) {
    snd_pcm_ioplug_t* io = &c->io;
    const uint64_t period = io->period_size ? io->period_size : 1, t = now_ns();
    uint64_t at = t + period * 1000000000ull / io->rate;
    if (running) {
        /* Rounded up: the tick finds the period played to its last frame. */
        const uint64_t next =
            ((t - c->run_start_ns) * io->rate / 1000000000ull / period + 1) * period;
        at = c->run_start_ns + (next * 1000000000ull + io->rate - 1) / io->rate;
    }
    struct itimerspec once = {{0, 0}, {(time_t)(at / 1000000000ull), (long)(at % 1000000000ull)}};
    timerfd_settime(io->poll_fd, TFD_TIMER_ABSTIME, &once, NULL);
}

static int card_start(snd_pcm_ioplug_t* io) {
    Card* c = io->private_data;
    const uint64_t t = now_ns();
    if (!c->started_once) {
        c->started_once = 1;
        c->t0_ns = t;
        fprintf(c->log, "start %llu rate %u period %lu buffer %lu\n", (unsigned long long)t,
                io->rate, (unsigned long)io->period_size, (unsigned long)io->buffer_size);
    } else {
        /* What the card played while nothing came: silence, on the timeline. */
        const uint64_t due = (t - c->t0_ns) * io->rate / 1000000000ull;
        if (due > c->captured) {
            fprintf(c->log, "silence %llu after %llu\n", (unsigned long long)(due - c->captured),
                    (unsigned long long)c->written);
            put_silence(c, due - c->captured);
        }
    }
    c->run_start_ns = t;
    wake_at_next_period(c, 1); /* the plugin layer says it runs only after this */
    return 0;
}

static int card_stop(snd_pcm_ioplug_t* io) {
    (void)io;
    return 0;
}

static snd_pcm_sframes_t card_pointer(snd_pcm_ioplug_t* io) {
    Card* c = io->private_data;
    const uint64_t p = played(c);
    if (io->state == SND_PCM_STATE_RUNNING && p > c->run_written) {
        /* Ran dry: the frames written were all played before this moment. */
        ++c->underruns;
        fprintf(c->log, "underrun %llu at frame %llu\n", (unsigned long long)now_ns(),
                (unsigned long long)c->captured);
        return -EPIPE;
    }
    return (snd_pcm_sframes_t)p; /* the boundary flag: no wrap at the buffer */
}

static snd_pcm_sframes_t card_transfer(snd_pcm_ioplug_t* io, const snd_pcm_channel_area_t* areas,
                                       snd_pcm_uframes_t offset, snd_pcm_uframes_t size) {
    Card* c = io->private_data;
    if (pulled_out(c)) return -ENODEV;
    const char* base = (const char*)areas[0].addr + (areas[0].first + offset * areas[0].step) / 8;
    capture(c, (const uint16_t*)base, size, io->format == SND_PCM_FORMAT_U16_LE ? 0 : 0x8000);
    c->run_written += size;
    c->written += size;
    ++c->writes;
    return (snd_pcm_sframes_t)size;
}

static int card_prepare(snd_pcm_ioplug_t* io) {
    Card* c = io->private_data;
    c->run_written = 0;
    wake_at_next_period(c, 0);
    return 0;
}

static int card_sw_params(snd_pcm_ioplug_t* io, snd_pcm_sw_params_t* params) {
    Card* c = io->private_data;
    snd_pcm_sw_params_get_avail_min(params, &c->avail_min);
    return 0;
}

static int card_poll_revents(snd_pcm_ioplug_t* io, struct pollfd* pfd, unsigned int nfds,
                             unsigned short* revents) {
    Card* c = io->private_data;
    uint64_t ticks;
    if (nfds > 0 && (pfd[0].revents & POLLIN)) {
        ssize_t n = read(io->poll_fd, &ticks, sizeof ticks);
        (void)n;
        wake_at_next_period(c, io->state == SND_PCM_STATE_RUNNING);
    }
    const uint64_t p = played(c);
    const uint64_t queued = c->run_written > p ? c->run_written - p : 0;
    const uint64_t room = io->buffer_size > queued ? io->buffer_size - queued : 0;
    *revents = room >= (c->avail_min ? c->avail_min : 1) ? POLLOUT : 0;
    return 0;
}

static int card_close(snd_pcm_ioplug_t* io) {
    Card* c = io->private_data;
    fprintf(c->log, "end %llu frames %llu underruns %llu silent %llu writes %llu\n",
            (unsigned long long)now_ns(), (unsigned long long)c->captured,
            (unsigned long long)c->underruns, (unsigned long long)c->silent_frames,
            (unsigned long long)c->writes);
    if (c->out) {
        pthread_mutex_lock(&c->lock);
        c->ending = 1;
        pthread_cond_broadcast(&c->moved);
        pthread_mutex_unlock(&c->lock);
        pthread_join(c->writer, NULL);
        fclose(c->out);
    }
    free(c->ring);
    free(c->gone);
    fclose(c->log);
    close(io->poll_fd);
    free(c);
    return 0;
}

static const snd_pcm_ioplug_callback_t callbacks = {
    .start = card_start,
    .stop = card_stop,
    .pointer = card_pointer,
    .transfer = card_transfer,
    .close = card_close,
    .sw_params = card_sw_params,
    .prepare = card_prepare,
    .poll_revents = card_poll_revents,
};

SND_PCM_PLUGIN_DEFINE_FUNC(zerucard) {
    const char* file = NULL;
    const char* log = NULL;
    int keep = 1;
    snd_config_iterator_t i, next;
    (void)root;
    snd_config_for_each(i, next, conf) {
        snd_config_t* n = snd_config_iterator_entry(i);
        const char* id;
        if (snd_config_get_id(n, &id) < 0) continue;
        if (!strcmp(id, "comment") || !strcmp(id, "type") || !strcmp(id, "hint")) continue;
        if (!strcmp(id, "file")) {
            snd_config_get_string(n, &file);
            continue;
        }
        if (!strcmp(id, "log")) {
            snd_config_get_string(n, &log);
            continue;
        }
        if (!strcmp(id, "capture")) {
            keep = snd_config_get_bool(n);
            if (keep < 0) return keep;
            continue;
        }
        SNDERR("Unknown field %s", id);
        return -EINVAL;
    }
    if (!file || !log || stream != SND_PCM_STREAM_PLAYBACK) return -EINVAL;
    Card* c = calloc(1, sizeof *c);
    if (!c) return -ENOMEM;
    c->gone = malloc(strlen(file) + 6);
    if (!c->gone) return -ENOMEM;
    strcpy(c->gone, file);
    strcat(c->gone, ".gone");
    if (pulled_out(c)) {
        free(c->gone);
        free(c);
        return -ENODEV;
    }
    c->log = fopen(log, "a");
    if (!c->log) return -ENOMEM;
    setvbuf(c->log, NULL, _IOLBF, 0);
    if (keep) {
        c->out = fopen(file, "ab");
        c->ring = malloc(CAPTURE_RING);
        if (!c->out || !c->ring) return -ENOMEM;
        pthread_mutex_init(&c->lock, NULL);
        pthread_cond_init(&c->moved, NULL);
        if (pthread_create(&c->writer, NULL, write_out, c) != 0) return -EAGAIN;
    }
    c->io.version = SND_PCM_IOPLUG_VERSION;
    c->io.name = "ZERURADA's test card";
    c->io.flags = SND_PCM_IOPLUG_FLAG_BOUNDARY_WA | SND_PCM_IOPLUG_FLAG_MONOTONIC;
    c->io.callback = &callbacks;
    c->io.private_data = c;
    c->io.poll_fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    c->io.poll_events = POLLIN;
    int err = snd_pcm_ioplug_create(&c->io, name, stream, mode);
    if (err < 0) return err;
    static const unsigned int access[] = {SND_PCM_ACCESS_RW_INTERLEAVED};
    static const unsigned int formats[] = {SND_PCM_FORMAT_U16_LE, SND_PCM_FORMAT_S16_LE};
    snd_pcm_ioplug_set_param_list(&c->io, SND_PCM_IOPLUG_HW_ACCESS, 1, access);
    snd_pcm_ioplug_set_param_list(&c->io, SND_PCM_IOPLUG_HW_FORMAT, 2, formats);
    snd_pcm_ioplug_set_param_minmax(&c->io, SND_PCM_IOPLUG_HW_CHANNELS, 2, 2);
    snd_pcm_ioplug_set_param_minmax(&c->io, SND_PCM_IOPLUG_HW_RATE, 44100, 44100);
    snd_pcm_ioplug_set_param_minmax(&c->io, SND_PCM_IOPLUG_HW_PERIOD_BYTES, 64 * 4, 16384 * 4);
    snd_pcm_ioplug_set_param_minmax(&c->io, SND_PCM_IOPLUG_HW_PERIODS, 2, 64);
    snd_pcm_ioplug_set_param_minmax(&c->io, SND_PCM_IOPLUG_HW_BUFFER_BYTES, 256 * 4, 65536 * 4);
    *pcmp = c->io.pcm;
    return 0;
}

SND_PCM_PLUGIN_SYMBOL(zerucard);
