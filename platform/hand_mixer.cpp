/*
 * Puts a software-mixed card and a hand-moved timer into the library's system driver, then makes
 * sound on demand. Setup fills the driver lists and swaps the driver's hooks, through which the
 * library later starts the mixer. After that, a chunk call moves the timers, then mixes and limits
 * in the caller's buffer.
 */
#include "platform/hand_mixer.h"

#include "platform/limiter.h"
#include "platform/mixer_setup.h"
#include "platform/sound_queue.h"

namespace {

DIGI_DRIVER card;
TIMER_DRIVER hand_timer;
_DRIVER_INFO card_list[] = {{0, &card, TRUE}, {0, nullptr, 0}};
_DRIVER_INFO synth_list[] = {{MIDI_DIGMID, &midi_digmid, TRUE}, {0, nullptr, 0}};
_DRIVER_INFO timer_list[] = {{0, &hand_timer, TRUE}, {0, nullptr, 0}};
long mix_rate = SOUND_RATE;
long tick_remainder = 0; // timer ticks owed, in 1/mix_rate units
Limiter limiter;         // the mixer's quarter level back up

int card_detect(int) { return TRUE; }
int card_init(int, int voices) {
    card.voices = voices;
    // MIX_CHUNK counts stereo frames, so it is doubled to count left and right samples singly.
    return _mixer_init(MIX_CHUNK * 2, int(mix_rate), TRUE, TRUE, &card.voices);
}
void card_exit(int) { _mixer_exit(); }
int timer_init() { return 0; }
void timer_exit() {}

// Only its address is used, as a non-null handle: null from create_mutex would mean failure.
int mutex_token;
void* make_mutex() { return &mutex_token; }
void drop_mutex(void*) {}
void no_lock(void*) {}

} // namespace

void hand_mixer_drivers(int card_id, const char* card_name, int timer_id, const char* timer_name,
                        long rate) {
    // card_init reads this when the card starts, so it must be set before install_sound.
    mix_rate = rate;
    mixer_card(card, card_id, card_name, card_detect, card_init, card_exit);
    timer_moved_by_hand(hand_timer, timer_id, timer_name, timer_init, timer_exit);
    card_list[0].id = card_id;
    timer_list[0].id = timer_id;
    system_driver->digi_drivers = [] { return card_list; };
    system_driver->midi_drivers = [] { return synth_list; };
    system_driver->timer_drivers = [] { return timer_list; };
    system_driver->create_mutex = make_mutex;
    system_driver->destroy_mutex = drop_mutex;
    system_driver->lock_mutex = no_lock;
    system_driver->unlock_mutex = no_lock;
}

void hand_mixer_chunk(int16_t* chunk) {
    // The part of a tick left over stays in tick_remainder for the next chunk.
    _handle_timer_tick(int(timer_ticks_for(MIX_CHUNK, mix_rate, tick_remainder)));
    _mix_some_samples(reinterpret_cast<uintptr_t>(chunk), 0, TRUE);
    limit_chunk(limiter, reinterpret_cast<uint16_t*>(chunk), MIX_CHUNK, true);
}
