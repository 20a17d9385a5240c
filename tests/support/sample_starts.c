/* Where in the sound each sample starts: preloaded into the real game by
 * bench/mix_report.py (LD_PRELOAD=libsample_starts.so SAMPLE_STARTS=FILE),
 * it writes one line per play_sample call, "FRAME LENGTH": the frame of the
 * mixed output the sample's first frame lands on, and the sample's length
 * in its own frames, which tells the game's four samples apart.
 *
 * The library's mixer starts a voice at the beginning of the next buffer it
 * mixes, and its sound driver writes the buffers out in the order they were
 * mixed, so the frame is the count of frames mixed before that buffer. The
 * mixer runs on the library's background thread: one lock around both calls
 * keeps a start from falling between a mix and its count. */
#define _GNU_SOURCE
#include <allegro.h>
#include <dlfcn.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static unsigned long long mixed; /* frames, both channels counted once */
static FILE* out;
static int (*real_play)(const SAMPLE*, int, int, int, int);
static void (*real_mix)(uintptr_t, unsigned short, int);

static void find_real(void) {
    if (!real_play)
        real_play = (int (*)(const SAMPLE*, int, int, int, int))dlsym(RTLD_NEXT, "play_sample");
    if (!real_mix)
        real_mix = (void (*)(uintptr_t, unsigned short, int))dlsym(RTLD_NEXT, "_mix_some_samples");
    if (!out) {
        const char* path = getenv("SAMPLE_STARTS");
        if (path) out = fopen(path, "w");
    }
}

int play_sample(const SAMPLE* spl, int vol, int pan, int freq, int loop) {
    pthread_mutex_lock(&lock);
    find_real();
    const int voice = real_play(spl, vol, pan, freq, loop);
    if (out && spl) {
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        fprintf(out, "%llu %lu %lld\n", mixed, spl->len,
                (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
        fflush(out);
    }
    pthread_mutex_unlock(&lock);
    return voice;
}

void _mix_some_samples(uintptr_t buf, unsigned short seg, int issigned) {
    pthread_mutex_lock(&lock);
    find_real();
    real_mix(buf, seg, issigned);
    mixed += (unsigned long long)get_mixer_buffer_length();
    pthread_mutex_unlock(&lock);
}
