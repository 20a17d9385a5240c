// The tests' own sound card (tests/support/fake_card.c) wakes a writer as a
// card's interrupt does: when a period has been played. SDL's ALSA output
// keeps two periods in the card and writes the next as soon as one is
// played, so what the card still holds then is all the time SDL's thread
// has; a card that woke it at any other moment of the period would leave
// it from a whole period down to nothing, and the end-to-end tests would
// count the machine's wake-ups as the game's underruns.
#include "tests/support/support.h"

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr snd_pcm_uframes_t PERIOD = 256, BUFFER = 512;
constexpr unsigned RATE = 44100;

struct Card {
    snd_config_t* config = nullptr;
    snd_pcm_t* pcm = nullptr;
    ~Card() {
        if (pcm) snd_pcm_close(pcm);
        if (config) snd_config_delete(config);
    }
};

// Opens the card blocking, as SDL's ALSA output does, two periods of 256.
void open_card(Card& card, const std::string& dir) {
    const std::string text = "pcm_type.zerucard { lib \"" ZERU_CARD "\" }\n"
                             "pcm.card { type zerucard; file \"" +
                             dir + "/card.raw\"; log \"" + dir + "/card.log\" }\n";
    snd_input_t* in = nullptr;
    ASSERT_EQ(snd_input_buffer_open(&in, text.c_str(), ssize_t(text.size())), 0);
    ASSERT_EQ(snd_config_top(&card.config), 0);
    ASSERT_EQ(snd_config_load(card.config, in), 0);
    snd_input_close(in);
    ASSERT_EQ(snd_pcm_open_lconf(&card.pcm, "card", SND_PCM_STREAM_PLAYBACK, 0, card.config), 0);
    snd_pcm_hw_params_t* hw;
    snd_pcm_hw_params_alloca(&hw);
    snd_pcm_hw_params_any(card.pcm, hw);
    snd_pcm_hw_params_set_access(card.pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED);
    snd_pcm_hw_params_set_format(card.pcm, hw, SND_PCM_FORMAT_S16_LE);
    snd_pcm_hw_params_set_channels(card.pcm, hw, 2);
    unsigned rate = RATE;
    snd_pcm_hw_params_set_rate_near(card.pcm, hw, &rate, nullptr);
    snd_pcm_uframes_t period = PERIOD, buffer = BUFFER;
    snd_pcm_hw_params_set_period_size_near(card.pcm, hw, &period, nullptr);
    snd_pcm_hw_params_set_buffer_size_near(card.pcm, hw, &buffer);
    ASSERT_EQ(snd_pcm_hw_params(card.pcm, hw), 0);
    ASSERT_EQ(period, PERIOD);
    ASSERT_EQ(buffer, BUFFER);
    snd_pcm_sw_params_t* sw;
    snd_pcm_sw_params_alloca(&sw);
    snd_pcm_sw_params_current(card.pcm, sw);
    snd_pcm_sw_params_set_avail_min(card.pcm, sw, PERIOD);
    snd_pcm_sw_params_set_start_threshold(card.pcm, sw, 1);
    ASSERT_EQ(snd_pcm_sw_params(card.pcm, sw), 0);
}

TEST(FakeCard, AWriterIsWokenWhenAPeriodHasBeenPlayed) {
    // Started at moments all over a period after the card was set up: the
    // card's own timeline, not the setting up, decides when a writer wakes.
    ScratchDir dir;
    const std::vector<int16_t> silence(2 * PERIOD);
    for (int tenth = 0; tenth < 10; ++tenth) {
        SCOPED_TRACE("started " + std::to_string(tenth) + " tenths of a period after");
        Card card;
        open_card(card, dir.path);
        ASSERT_EQ(snd_pcm_prepare(card.pcm), 0);
        std::this_thread::sleep_for(std::chrono::microseconds(tenth * 580));
        ASSERT_EQ(snd_pcm_writei(card.pcm, silence.data(), PERIOD), snd_pcm_sframes_t(PERIOD));
        ASSERT_EQ(snd_pcm_writei(card.pcm, silence.data(), PERIOD), snd_pcm_sframes_t(PERIOD));
        // Each blocking write returns once a period is played; what is
        // left in the card then, the period just written aside.
        std::vector<long> left;
        for (int i = 0; i < 12; ++i) {
            ASSERT_EQ(snd_pcm_writei(card.pcm, silence.data(), PERIOD), snd_pcm_sframes_t(PERIOD));
            snd_pcm_sframes_t delay = 0;
            ASSERT_EQ(snd_pcm_delay(card.pcm, &delay), 0);
            left.push_back(long(delay) - long(PERIOD));
        }
        // Half a period: a machine's own wake-up late by up to 2.9 ms.
        std::sort(left.begin(), left.end());
        EXPECT_GT(left[left.size() / 2], long(PERIOD / 2));
    }
}

} // namespace
