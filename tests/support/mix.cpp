#include "tests/support/mix.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

namespace {

// How the game starts every sample.
constexpr int SAMPLE_VOLUME = 200, SAMPLE_PAN = 128, SAMPLE_FREQUENCY = 1000;

SAMPLE* sample_of(ResourceId id) { return static_cast<SAMPLE*>(resource(id)); }
MIDI* tune_of(ResourceId id) { return static_cast<MIDI*>(resource(id)); }

void play(ResourceId id) {
    play_sample(sample_of(id), SAMPLE_VOLUME, SAMPLE_PAN, SAMPLE_FREQUENCY, FALSE);
}

void render_pull(std::vector<int16_t>& out) { synth_render(double(SYNTH_CHUNK) / SYNTH_RATE, out); }

long pull_at_or_after(long frame) { return (frame + SYNTH_CHUNK - 1) / SYNTH_CHUNK * SYNTH_CHUNK; }

// The game mixes at the end of every frame: a sample starts with the first
// chunk mixed after its frame, and those of one frame start together.
long game_buffer(long frame) { return pull_at_or_after(frame); }

// A game that lands a piece every `rows` rows, one row every `every` frames,
// until `length`: a tick a row, and on landing the lock and, in turn, none,
// one, two or four burns (a special, two circuits and a loop), three frames
// apart as the burn-out shows them. The next piece's first row comes `next`
// frames after the landing's last frame.
std::vector<SampleStart> game_sound(long length, long every, int rows, long next) {
    std::vector<SampleStart> starts;
    const int burns[] = {0, 1, 2, 4};
    long at = SYNTH_RATE / 2;
    for (int row = 1, landing = 0; at < length; ++row) {
        if (row % rows != 0) {
            starts.push_back({game_buffer(at), RES_SAMPLE_FALL});
            at += every * GAME_FRAME;
            continue;
        }
        const int n = burns[landing++ % 4];
        starts.push_back({game_buffer(at), RES_SAMPLE_LOCK});
        for (int b = 0; b < n; ++b)
            starts.push_back({game_buffer(at + 3 * b * GAME_FRAME), RES_SAMPLE_BURN});
        at += (3 * n + 1 + next) * GAME_FRAME;
    }
    return starts;
}

} // namespace

double power(const std::vector<int16_t>& stereo, long from, long to) {
    from = std::max(from, 0L);
    to = std::min(to, long(stereo.size() / 2));
    double sum = 0;
    for (long i = 2 * from; i < 2 * to; ++i) sum += double(stereo[i]) * stereo[i];
    return to > from ? sum / (2.0 * double(to - from)) / (32768.0 * 32768.0) : 0.0;
}

double db_power(double power) { return 10.0 * std::log10(std::max(power, 1e-18)); }

double peak_dbfs(const std::vector<int16_t>& stereo) {
    int m = 1;
    for (int16_t v : stereo) m = std::max(m, std::abs(int(v)));
    return 20.0 * std::log10(m / 32768.0);
}

long full_scale_samples(const std::vector<int16_t>& stereo) {
    return std::count_if(stereo.begin(), stereo.end(),
                         [](int16_t v) { return v == 32767 || v == -32768; });
}

std::vector<int16_t> render_mix(ResourceId tune, long frames, std::vector<SampleStart>& starts) {
    for (SampleStart& s : starts) s.frame = pull_at_or_after(s.frame);
    std::sort(starts.begin(), starts.end(),
              [](const SampleStart& a, const SampleStart& b) { return a.frame < b.frame; });
    std::vector<int16_t> out;
    if (tune >= 0) play_midi(tune_of(tune), TRUE);
    size_t next = 0;
    for (long at = 0; at < frames; at += SYNTH_CHUNK) {
        for (; next < starts.size() && starts[next].frame <= at; ++next) play(starts[next].id);
        render_pull(out);
    }
    synth_quiet();
    return out;
}

// The library times a tune its own way (a little faster than its tempo
// says): the second wrap of its position ends the two passes.
long two_loops(ResourceId tune) {
    static std::map<ResourceId, long> known;
    const auto found = known.find(tune);
    if (found != known.end()) return found->second;
    std::vector<int16_t> sink;
    play_midi(tune_of(tune), TRUE);
    long at = 0, last = -1;
    int wraps = 0;
    while (wraps < 2 && at < 300L * SYNTH_RATE) {
        render_pull(sink);
        sink.clear();
        at += SYNTH_CHUNK;
        if (midi_pos < last) ++wraps;
        last = midi_pos;
    }
    synth_quiet();
    return known[tune] = at;
}

std::vector<int16_t> render_tune(ResourceId tune) {
    std::vector<SampleStart> none;
    return render_mix(tune, two_loops(tune), none);
}

std::vector<int16_t> render_effect(ResourceId id) {
    std::vector<SampleStart> once = {{0, id}};
    return render_mix(-1, long(2.5 * SYNTH_RATE), once);
}

std::vector<double> effect_over_tune(ResourceId tune, ResourceId effect, long every) {
    const std::vector<int16_t> music = render_tune(tune);
    const double own = power(render_effect(effect), 0, SYNTH_RATE / 10);
    const long length = long(music.size() / 2);
    std::vector<double> over;
    for (long at = SYNTH_RATE; at + SYNTH_RATE / 2 < length; at += every * GAME_FRAME) {
        const long start = pull_at_or_after(at);
        over.push_back(
            db_power(own / power(music, start - SYNTH_RATE / 2, start + SYNTH_RATE / 2)));
    }
    return over;
}

const EffectRun EFFECT_RUNS[6] = {
    // Level 1 of the wire modes: a row every 139 frames.
    {"the tick of a piece falling by itself", RES_SAMPLE_FALL, RES_GAME_MUSIC, 139},
    // A held drop key acts every tenth frame.
    {"the tick of a held drop", RES_SAMPLE_FALL, RES_GAME_MUSIC, 10},
    {"the initials cursor's tick", RES_SAMPLE_FALL, RES_HISCORE_MUSIC, 35},
    // A lock, or a burn, some two seconds apart, at every moment of the tune.
    {"the lock", RES_SAMPLE_LOCK, RES_GAME_MUSIC, 139},
    {"the initials entry's lock", RES_SAMPLE_LOCK, RES_HISCORE_MUSIC, 139},
    {"the burn", RES_SAMPLE_BURN, RES_GAME_MUSIC, 139},
};

double game_over_over_game_tune() {
    const std::vector<int16_t> music = render_tune(RES_GAME_MUSIC);
    const std::vector<int16_t> effect = render_effect(RES_SAMPLE_GAME_OVER);
    return db_power(power(effect, 0, SYNTH_RATE / 10) / power(music, 0, long(music.size() / 2)));
}

std::vector<int16_t> render_pile_up(ResourceId tune, double seconds) {
    const long at = long(seconds * SYNTH_RATE);
    std::vector<SampleStart> starts;
    for (ResourceId id : {RES_SAMPLE_GAME_OVER, RES_SAMPLE_LOCK, RES_SAMPLE_FALL, RES_SAMPLE_BURN,
                          RES_SAMPLE_BURN, RES_SAMPLE_BURN, RES_SAMPLE_BURN, RES_SAMPLE_LOCK})
        starts.push_back({at, id});
    return render_mix(tune, at + 2 * SYNTH_RATE, starts);
}

std::vector<BusySound> busiest_sounds() {
    const long game = two_loops(RES_GAME_MUSIC), entry = two_loops(RES_HISCORE_MUSIC);
    // A held drop moves the piece every tenth frame, and the next piece a
    // frame after it has appeared; the fastest fall (level 13 and up) every
    // fourth, the next piece three frames after. Pieces that land after 16
    // rows and after 11 meet the tune at other moments.
    std::vector<BusySound> busy = {
        {"a held drop", RES_GAME_MUSIC, game, game_sound(game, 10, 16, 1)},
        {"a held drop, 11 rows a piece", RES_GAME_MUSIC, game, game_sound(game, 10, 11, 1)},
        {"the fastest fall", RES_GAME_MUSIC, game, game_sound(game, 4, 16, 3)},
        {"the fastest fall, 11 rows a piece", RES_GAME_MUSIC, game, game_sound(game, 4, 11, 3)},
        {"the initials entry", RES_HISCORE_MUSIC, entry, {}},
    };
    // A quick player's taps in the initials entry, every fourth one choosing.
    for (long at = SYNTH_RATE / 2, i = 0; at < entry; at += 7 * GAME_FRAME, ++i)
        busy.back().starts.push_back(
            {game_buffer(at), i % 4 == 3 ? RES_SAMPLE_LOCK : RES_SAMPLE_FALL});
    return busy;
}

std::vector<int16_t> render_game_end(double seconds) {
    std::vector<int16_t> sound;
    play_midi(tune_of(RES_GAME_MUSIC), TRUE);
    synth_render(seconds, sound);
    stop_midi();
    // With the drop held, the lock that filled the pit's top and the one
    // that overflowed it come two frames apart: together, at worst.
    play(RES_SAMPLE_LOCK);
    play(RES_SAMPLE_LOCK);
    play(RES_SAMPLE_GAME_OVER);
    sound.clear();
    synth_render(2.5, sound);
    synth_quiet();
    return sound;
}
