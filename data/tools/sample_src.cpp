/*
 * Turns a text recipe into a mono 16-bit WAV file. parse() fills a Recipe from the settings and
 * voice lines, and make_sample() then adds each voice into one buffer of doubles, rounds off and
 * normalises the sum, and writes it behind a 44-byte header. The voices share one noise generator,
 * so their order in the recipe is part of the sound: a voice added or moved changes the noise of
 * those after it. The output file is opened only once all its bytes are ready, so a bad recipe
 * leaves an existing file untouched.
 */
#include "tools/sample_src.h"

#include "tools/text_source.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

enum class Wave { SINE, SQUARE, SAW, TRIANGLE, NOISE, CRACKLE };

// Times are in seconds and frequencies in Hz. A length of 0 means up to the recipe's end, and a
// negative `to` means not given, which parse() replaces with freq. decay is a rate per second: 10
// brings the voice down to about 0.37 a tenth of a second after its attack.
struct Voice {
    Wave wave = Wave::SINE;
    double start = 0, length = 0, freq = 440, to = -1, amp = 0.5, attack = 0.001, decay = 0;
    // lowpass and vibrato are off at 0. vibrato is a fraction of the pitch, so 0.05 swings it 5%
    // either way, vrate times a second.
    double duty = 0.5, lowpass = 0, vibrato = 0, vrate = 6;
};

struct Recipe {
    int rate = 22050;
    // gain is applied before the soft clip and the level is normalised after it, so a higher gain
    // makes a sound denser and more distorted, while peak alone sets its loudest sample.
    double length = 0.1, gain = 1.0;
    double peak = 0.97; // the loudest sample, as a fraction of full scale
    std::uint32_t seed = 1;
    std::vector<Voice> voices;
};

constexpr double PI = 3.14159265358979323846;

// A small fixed generator: the C library's rand() differs between systems
// and would make the build depend on it.
struct Noise {
    std::uint32_t state;
    double next() {
        state = state * 1664525u + 1013904223u;
        // Drops the low 8 bits, the least random ones of such a generator, and maps the rest to -1
        // up to just below 1: 0 gives -1, half the range gives 0.
        return double(state >> 8) / double(1u << 24) * 2.0 - 1.0;
    }
};

// Settings may stand before or after the voices, as nothing is computed until all lines are read.
// A repeated setting overwrites the earlier one, while voices add up.
int parse(const char* path, Recipe& recipe) {
    Source src;
    if (!read_source(path, src)) return 1;
    for (const SourceLine& line : src.lines) {
        const auto w = split_words(line.text);
        double v;
        if (w[0] == "voice") {
            Voice voice;
            bool has_wave = false;
            for (size_t i = 1; i < w.size(); ++i) {
                const auto eq = w[i].find('=');
                if (eq == std::string::npos)
                    return source_error(src, line.number, "'%s' is not NAME=VALUE", w[i].c_str());
                const std::string name = w[i].substr(0, eq), value = w[i].substr(eq + 1);
                if (name == "wave") {
                    has_wave = true;
                    if (value == "sine")
                        voice.wave = Wave::SINE;
                    else if (value == "square")
                        voice.wave = Wave::SQUARE;
                    else if (value == "saw")
                        voice.wave = Wave::SAW;
                    else if (value == "triangle")
                        voice.wave = Wave::TRIANGLE;
                    else if (value == "noise")
                        voice.wave = Wave::NOISE;
                    else if (value == "crackle")
                        voice.wave = Wave::CRACKLE;
                    else
                        return source_error(src, line.number, "unknown wave '%s'", value.c_str());
                    // The value is a word, so it must not reach the number check below.
                    continue;
                }
                if (!parse_double(value, v) || v < 0)
                    return source_error(src, line.number, "'%s' wants a number >= 0", name.c_str());
                if (name == "start")
                    voice.start = v;
                else if (name == "length")
                    voice.length = v;
                else if (name == "freq")
                    voice.freq = v;
                else if (name == "to")
                    voice.to = v;
                else if (name == "amp")
                    voice.amp = v;
                else if (name == "attack")
                    voice.attack = v;
                else if (name == "decay")
                    voice.decay = v;
                else if (name == "duty")
                    voice.duty = v;
                else if (name == "lowpass")
                    voice.lowpass = v;
                else if (name == "vibrato")
                    voice.vibrato = v;
                else if (name == "vrate")
                    voice.vrate = v;
                else
                    return source_error(src, line.number, "unknown voice word '%s'", name.c_str());
            }
            if (!has_wave) return source_error(src, line.number, "voice without wave=");
            if (voice.to < 0) voice.to = voice.freq;
            // The sweep divides by freq and raises to / freq to a power, so neither may be 0,
            // which the check for negative numbers lets through.
            if (voice.freq <= 0 || voice.to <= 0)
                return source_error(src, line.number, "freq must be above 0");
            recipe.voices.push_back(voice);
            continue;
        }
        if (w.size() != 2 || !parse_double(w[1], v) || v <= 0)
            return source_error(src, line.number, "want: NAME VALUE (a positive number)");
        if (w[0] == "rate")
            recipe.rate = int(v);
        else if (w[0] == "length")
            recipe.length = v;
        else if (w[0] == "gain")
            recipe.gain = v;
        else if (w[0] == "peak") {
            // Above 1 the scaled samples would no longer fit in 16 bits.
            if (v > 1) return source_error(src, line.number, "peak is a fraction of full scale");
            recipe.peak = v;
        } else if (w[0] == "seed")
            recipe.seed = std::uint32_t(v);
        else
            return source_error(src, line.number, "unknown setting '%s'", w[0].c_str());
    }
    if (recipe.rate < 4000 || recipe.rate > 48000) {
        std::fprintf(stderr, "%s: rate out of range\n", path);
        return 1;
    }
    if (recipe.voices.empty()) {
        std::fprintf(stderr, "%s: no voices\n", path);
        return 1;
    }
    return 0;
}

// Low byte first, as WAV wants it whatever the machine's own order: 22050 (0x5622) goes out as
// 0x22, 0x56.
void put16(std::vector<std::uint8_t>& out, unsigned v) {
    out.push_back(std::uint8_t(v & 0xff));
    out.push_back(std::uint8_t((v >> 8) & 0xff));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

} // namespace

int make_sample(const char* path, const char* out_path) {
    Recipe recipe;
    if (parse(path, recipe)) return 1;
    const int total = int(std::lround(recipe.length * recipe.rate));
    const double dt = 1.0 / recipe.rate;
    std::vector<double> mix(size_t(total), 0.0);
    Noise noise{recipe.seed};
    for (const Voice& v : recipe.voices) {
        const int first = int(std::lround(v.start * recipe.rate));
        const double len = v.length > 0 ? v.length : recipe.length - v.start;
        // Cut at the end of the buffer, which keeps first + i inside mix. For a voice that starts
        // past the end the count is negative and the loop does not run.
        const int count = std::min(total - first, int(std::lround(len * recipe.rate)));
        // Every voice draws one noise value here, even a sine.
        double phase = 0, held = noise.next(), filtered = 0, click = 0;
        const int fade = std::max(1, int(0.003 * recipe.rate));
        for (int i = 0; i < count; ++i) {
            const double t = i * dt;
            const double progress = count > 1 ? double(i) / double(count - 1) : 0.0;
            // An even glide in pitch rather than in Hz: from 880 to 220 it passes 440 halfway.
            double f = v.freq * std::pow(v.to / v.freq, progress);
            if (v.vibrato > 0) f *= 1.0 + v.vibrato * std::sin(2 * PI * v.vrate * t);
            const double before = phase;
            // The phase is summed step by step and kept in 0..1, so a changing pitch bends the
            // wave without a jump.
            phase += f * dt;
            phase -= std::floor(phase);
            double s = 0;
            switch (v.wave) {
            case Wave::SINE: s = std::sin(2 * PI * phase); break;
            // With a duty of 0.25 the levels are 1.5 and -0.5, which average to zero over a cycle.
            case Wave::SQUARE:
                // Centred on zero whatever the duty: an off-centre pulse is a
                // DC offset, which wastes the file's headroom and thumps
                // where the sound starts and stops.
                s = (phase < v.duty ? 1.0 : -1.0) - (2.0 * v.duty - 1.0);
                break;
            case Wave::SAW: s = 2.0 * phase - 1.0; break;
            case Wave::TRIANGLE: s = phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase; break;
            case Wave::NOISE:
                // A smaller phase means a cycle has ended, and only then is a new value drawn.
                // freq thus sets how coarse the noise is: 2205 Hz at a rate of 22050 holds each
                // value for about ten samples.
                if (phase < before) held = noise.next();
                s = held;
                break;
            // freq is the average number of clicks a second: 441 at a rate of 22050 gives each
            // sample a chance of 0.02.
            case Wave::CRACKLE:
                // A click is a sharp spike of random sign that dies in ~2 ms.
                if ((noise.next() * 0.5 + 0.5) < f * dt) click = noise.next() > 0 ? 1.0 : -1.0;
                s = click;
                click *= std::exp(-dt / 0.0015);
                break;
            }
            if (v.lowpass > 0) {
                // A one-pole filter: each sample moves the output by the fraction a towards the
                // input. A cutoff of 1000 Hz at a rate of 22050 gives a of about 0.25.
                const double a = 1.0 - std::exp(-2 * PI * v.lowpass * dt);
                filtered += a * (s - filtered);
                s = filtered;
            }
            // Rises in a straight line to 1, then decays from the attack's end, where the exponent
            // is 0, so the two parts meet without a step.
            double env =
                v.attack > 0 && t < v.attack ? t / v.attack : std::exp(-v.decay * (t - v.attack));
            // The last 3 ms (66 samples at 22050) run down to nearly nothing, so a voice cut off
            // while loud does not click.
            if (count - i < fade) env *= double(count - i) / fade;
            mix[size_t(first + i)] += s * env * v.amp;
        }
    }
    // Soft clip (loud mixes round off instead of wrapping), then normalise:
    // the game plays every sample at one fixed volume, so a quiet file
    // would be a quiet effect.
    double loudest = 0;
    for (double& s : mix) {
        s = std::tanh(s * recipe.gain);
        loudest = std::max(loudest, std::abs(s));
    }
    // A silent mix stays silent instead of dividing by zero.
    const double scale = loudest > 0 ? recipe.peak * 32767.0 / loudest : 0.0;
    std::vector<std::uint8_t> data;
    for (double s : mix) put16(data, unsigned(std::int16_t(std::lround(s * scale))) & 0xffff);
    std::vector<std::uint8_t> file;
    for (char c : std::string("RIFF")) file.push_back(std::uint8_t(c));
    // The size of all that follows this field: 4 bytes of WAVE, 24 of the format chunk, 8 of the
    // data header, then the samples.
    put32(file, std::uint32_t(36 + data.size()));
    for (char c : std::string("WAVEfmt ")) file.push_back(std::uint8_t(c));
    put32(file, 16);
    put16(file, 1); // PCM
    put16(file, 1); // mono
    put32(file, std::uint32_t(recipe.rate));
    // Bytes a second, then below it bytes a sample and bits a sample; all three must change
    // together with the sample format.
    put32(file, std::uint32_t(recipe.rate * 2));
    put16(file, 2);
    put16(file, 16);
    for (char c : std::string("data")) file.push_back(std::uint8_t(c));
    put32(file, std::uint32_t(data.size()));
    file.insert(file.end(), data.begin(), data.end());
    FILE* f = std::fopen(out_path, "wb");
    // Buffered bytes may reach the disk only at fclose, so its result counts as part of the write.
    if (!f || std::fwrite(file.data(), 1, file.size(), f) != file.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "%s: cannot write\n", out_path);
        return 1;
    }
    return 0;
}
