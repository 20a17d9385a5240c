/*
 * Compiles a readable tune source into a type 1 MIDI file, going from text to words, to timed
 * events, to bytes. The source is first parsed into a Tune whose patterns stay raw words; they are
 * interpreted afresh each time a song plays them, because the track decides channel, gate and
 * transposition. make_tune drives this: it collects one event list per track, checks that the
 * tracks last equally long, then sorts the lists and turns absolute ticks into deltas. Errors
 * print a message and end the run before the output file is opened.
 */
#include "tools/tune_src.h"

#include "tools/text_source.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// The lengths length_ticks accepts all come out whole: the shortest, a 32nd, is 12 ticks, 18
// dotted and 8 as a triplet. Changing this value can bring in rounding, and bars would then fail
// their exact-length check.
constexpr int PPQ = 96; // ticks a quarter note; divisible by 3 for triplets
// The notes start this many ticks after each track's program, volume and
// pan. The library's player applies a volume change only once the notes of
// the same moment have started, so notes sounding together with their
// volume would start at full volume, on the first beat of every loop.
constexpr int LEAD_IN = 1;

struct Track {
    std::string name;
    // Counted from 0 because it is OR-ed straight into MIDI status bytes; channel 10 in the source
    // is 9 here.
    int channel = 0; // 0-based
    // Stays as written in the source; make_tune subtracts 1 when it writes the program change.
    int program = 1; // 1-based General MIDI
    int volume = 100, pan = 64;
    double gate = 0.92; // fraction of each note's length that sounds
    // Where the track was declared. Song items keep no line numbers of their own, so errors found
    // while playing them point here.
    int line = 0;
    std::vector<std::string> song;
};

// The two vectors run in parallel: lines[i] is the source line of words[i], for messages. The
// words are not checked until a song plays the pattern.
struct Pattern {
    std::vector<std::string> words;
    std::vector<int> lines;
};

struct Event {
    int tick;
    // The note-off must precede a note-on of the same tick: a drum hit sounds its full length, so
    // its off lands just where a repeat of the same drum may start, and would silence it if it
    // came second.
    int order; // set-up, then note-offs, then note-ons at one tick
    std::vector<std::uint8_t> bytes;
};

struct Drum {
    const char* name;
    int key;
};

// drum_number tries these names first and then falls back to the nNN form, which reaches keys that
// have no name here.
constexpr Drum DRUMS[] = {
    {"kick", 36}, {"rim", 37},   {"snare", 38}, {"clap", 39},   {"tom3", 41},  {"hat", 42},
    {"tom2", 45}, {"pedal", 44}, {"ohat", 46},  {"tom1", 48},   {"crash", 49}, {"ride", 51},
    {"bell", 53}, {"tamb", 54},  {"cow", 56},   {"shaker", 70},
};

// Turns a name such as f#3 into a MIDI key, or -1. c4 gives 0 + 12 * 5 = 60; the octave starts at
// -1, hence the + 1. The last range check is still needed after the octave check: g9 is 127, but
// g#9 would be 128.
int note_number(const std::string& word) {
    static const int base[7] = {9, 11, 0, 2, 4, 5, 7}; // a b c d e f g
    if (word.size() < 2 || word[0] < 'a' || word[0] > 'g') return -1;
    int n = base[word[0] - 'a'];
    size_t i = 1;
    if (word[i] == '#') {
        ++n;
        // A 'b' counts as a flat only in second place with something after it, so b2 is plain B
        // while bb2 is B flat: 11 - 1 + 36 = 46.
        ++i;
    } else if (word[i] == 'b' && i + 1 < word.size()) {
        --n;
        ++i;
    }
    int octave;
    if (!parse_int(word.substr(i), octave) || octave < -1 || octave > 9) return -1;
    const int key = n + 12 * (octave + 1);
    return key >= 0 && key <= 127 ? key : -1;
}

int drum_number(const std::string& word) {
    for (const Drum& d : DRUMS)
        if (word == d.name) return d.key;
    int key;
    if (word.size() > 1 && word[0] == 'n' && parse_int(word.substr(1), key) && key >= 0 &&
        key <= 127)
        return key;
    return -1;
}

// "4", "8.", "8t", "2." -> ticks; -1 on junk.
int length_ticks(const std::string& text) {
    std::string digits = text;
    bool dotted = false, triplet = false;
    if (!digits.empty() && digits.back() == '.') {
        dotted = true;
        digits.pop_back();
    } else if (!digits.empty() && digits.back() == 't') {
        triplet = true;
        digits.pop_back();
    }
    int d;
    if (!parse_int(digits, d) || (d != 1 && d != 2 && d != 4 && d != 8 && d != 16 && d != 32))
        return -1;
    // With 96 ticks a quarter, 4. gives 96 + 48 = 144 and 8t gives 48 * 2 / 3 = 32. A word ends in
    // either a dot or a 't', so the two adjustments never combine.
    int ticks = PPQ * 4 / d;
    if (dotted) ticks += ticks / 2;
    if (triplet) ticks = ticks * 2 / 3;
    return ticks;
}

// Writes MIDI's variable-length number: seven bits a byte, highest group first, the top bit set on
// all but the last byte. The groups are gathered lowest first and emptied backwards: 200 is stored
// as 48, 81 (hex) and comes out as 81 48. Five bytes are enough for any 32-bit value.
void put_var(std::vector<std::uint8_t>& out, std::uint32_t v) {
    std::uint8_t buf[5];
    int n = 0;
    buf[n++] = std::uint8_t(v & 0x7f);
    while (v >>= 7) buf[n++] = std::uint8_t(0x80 | (v & 0x7f));
    while (n) out.push_back(buf[--n]);
}

// A track's volume with the tune's level applied; a track that sounds at
// all keeps at least volume 1.
int level_volume(int volume, double level_db) {
    if (volume == 0) return 0;
    // Decibels scale amplitude, hence the 20: volume 100 at -12 dB is 100 * 0.251, rounded to 25.
    // A quiet track that would round to 0 is lifted to 1 by the clamp.
    const long v = std::lround(volume * std::pow(10.0, level_db / 20.0));
    return int(std::clamp(v, 1L, 127L));
}

// Writes the low `bytes` bytes of v, highest first, as MIDI files want; higher bits are dropped,
// so the value must fit.
void put_be(std::vector<std::uint8_t>& out, std::uint32_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(std::uint8_t((v >> (8 * i)) & 0xff));
}

struct Tune {
    double tempo = 120;
    double level_db = 0; // applied to every track's volume
    int beats = 4, beat_unit = 4;
    std::vector<Track> tracks;
    std::map<std::string, Pattern> patterns;
    // Multiplies before dividing, so the units parse accepts (2, 4 and 8) divide exactly: 6/8
    // gives 6 * 96 * 4 / 8 = 288 ticks.
    int bar_ticks() const { return beats * PPQ * 4 / beat_unit; }
};

// Reads the source line by line in one of three modes; inside a pattern or song block, words are
// only collected. Returns 0, or 1 after a message. Tracks must be declared before the song block
// that names them, since names are looked up at once, whereas patterns may follow the song because
// make_tune looks them up later.
int parse(const Source& src, Tune& tune) {
    enum { TOP, PATTERN, SONG } mode = TOP;
    std::string current;
    Track* last_song_track = nullptr;
    for (const SourceLine& line : src.lines) {
        const auto w = split_words(line.text);
        if (mode == PATTERN) {
            // Closes the block only when alone on its line; elsewhere 'end' is stored like any
            // other word.
            if (w[0] == "end" && w.size() == 1) {
                mode = TOP;
                continue;
            }
            for (const auto& word : w) {
                tune.patterns[current].words.push_back(word);
                tune.patterns[current].lines.push_back(line.number);
            }
            continue;
        }
        if (mode == SONG) {
            if (w[0] == "end" && w.size() == 1) {
                mode = TOP;
                continue;
            }
            size_t first = 0;
            if (w[0].back() == ':') {
                const std::string name = w[0].substr(0, w[0].size() - 1);
                // Cleared before the search so that an unknown name is reported, rather than its
                // patterns joining the track named before.
                last_song_track = nullptr;
                for (Track& t : tune.tracks)
                    if (t.name == name) last_song_track = &t;
                if (!last_song_track)
                    return source_error(src, line.number, "no track '%s'", name.c_str());
                first = 1;
            }
            if (!last_song_track)
                return source_error(src, line.number, "song line without 'TRACK:'");
            // Appends, so a track's song may run over several lines, or be taken up again under
            // its name later in the block.
            for (size_t i = first; i < w.size(); ++i) last_song_track->song.push_back(w[i]);
            continue;
        }
        if (w[0] == "tempo") {
            if (w.size() != 2 || !parse_double(w[1], tune.tempo) || tune.tempo < 20 ||
                tune.tempo > 400)
                return source_error(src, line.number, "want: tempo BPM (20..400)");
        } else if (w[0] == "level") {
            if (w.size() != 2 || !parse_double(w[1], tune.level_db) || tune.level_db > 0 ||
                tune.level_db < -40)
                return source_error(src, line.number, "want: level DB (-40..0)");
        } else if (w[0] == "time") {
            if (w.size() != 3 || !parse_int(w[1], tune.beats) || !parse_int(w[2], tune.beat_unit) ||
                tune.beats < 1 || tune.beats > 16 ||
                (tune.beat_unit != 2 && tune.beat_unit != 4 && tune.beat_unit != 8))
                return source_error(src, line.number, "want: time BEATS UNIT");
        } else if (w[0] == "track") {
            // The keyword and the name make two words and each setting adds two more, so an odd
            // count means a setting lacks its value.
            if (w.size() < 2 || w.size() % 2)
                return source_error(src, line.number, "want: track NAME [WORD VALUE]...");
            Track t;
            t.name = w[1];
            t.line = line.number;
            for (size_t i = 2; i < w.size(); i += 2) {
                double v;
                if (!parse_double(w[i + 1], v))
                    return source_error(src, line.number, "'%s' wants a number", w[i].c_str());
                // Range and name are tested together, so a known word with a bad value falls
                // through to the same error as an unknown word. Apart from gate, fractions are cut
                // off by the conversion to int.
                if (w[i] == "channel" && v >= 1 && v <= 16)
                    t.channel = int(v) - 1;
                else if (w[i] == "program" && v >= 1 && v <= 128)
                    t.program = int(v);
                else if (w[i] == "volume" && v >= 0 && v <= 127)
                    t.volume = int(v);
                else if (w[i] == "pan" && v >= 0 && v <= 127)
                    t.pan = int(v);
                else if (w[i] == "gate" && v > 0 && v <= 1)
                    t.gate = v;
                else
                    return source_error(src, line.number, "bad track word '%s %s'", w[i].c_str(),
                                        w[i + 1].c_str());
            }
            for (const Track& other : tune.tracks)
                if (other.name == t.name)
                    return source_error(src, line.number, "track '%s' given twice", t.name.c_str());
            tune.tracks.push_back(t);
        } else if (w[0] == "pattern") {
            if (w.size() != 2) return source_error(src, line.number, "want: pattern NAME");
            if (tune.patterns.count(w[1]))
                return source_error(src, line.number, "pattern '%s' given twice", w[1].c_str());
            current = w[1];
            // Creates the entry even if no words follow, so a second pattern of this name is
            // caught and a song can find the empty one, which plays for 0 ticks.
            tune.patterns[current];
            mode = PATTERN;
        } else if (w[0] == "song" && w.size() == 1) {
            mode = SONG;
        } else {
            return source_error(src, line.number, "unknown word '%s'", w[0].c_str());
        }
    }
    // The source ended inside a pattern or song block.
    if (mode != TOP) {
        std::fprintf(stderr, "%s: missing 'end'\n", src.path.c_str());
        return 1;
    }
    if (tune.tracks.empty()) {
        std::fprintf(stderr, "%s: no tracks\n", src.path.c_str());
        return 1;
    }
    return 0;
}

// Appends the events of one pattern, played from `tick`, to `events`;
// returns the pattern's length in ticks, or -1 after a message.
int play_pattern(const Source& src, const Tune& tune, const Track& track, const Pattern& pattern,
                 int transpose, int tick, std::vector<Event>& events) {
    const bool drums = track.channel == 9;
    const int start = tick;
    // Length and velocity start afresh at each playing, a quarter at 96, so a pattern sounds the
    // same whatever was played before it.
    int length = PPQ;
    int velocity = 96;
    int bar_start = tick;
    std::vector<int> sounding; // keys of the last notes, for '-'
    int sounding_from = tick;
    // Ends the sounding notes, whose length is known only once the next note, rest or pattern end
    // arrives. A quarter at gate 0.92 holds 96 * 0.92 = 88.32, so its note-off falls 88 ticks
    // after its start. Drums ignore the gate, and the minimum of 1 keeps a tiny gate from ending a
    // note on the tick it starts.
    auto close_notes = [&](int end) {
        const int held = end - sounding_from;
        const int off =
            sounding_from + std::max(1, int(std::lround(held * (drums ? 1.0 : track.gate))));
        for (int key : sounding)
            events.push_back({off, 1, {std::uint8_t(0x80 | track.channel), std::uint8_t(key), 0}});
        sounding.clear();
    };
    for (size_t i = 0; i < pattern.words.size(); ++i) {
        std::string word = pattern.words[i];
        const int line = pattern.lines[i];
        if (word == "|") {
            // An empty bar is let through, so a pattern may open with a bar line. Otherwise the
            // bar must match exactly, neither short nor over.
            if (tick != bar_start && tick - bar_start != tune.bar_ticks()) {
                source_error(src, line, "bar holds %d/%d of a quarter, want %d quarters",
                             tick - bar_start, PPQ, tune.bar_ticks() / PPQ);
                return -1;
            }
            bar_start = tick;
            continue;
        }
        // Needs a digit after the 'v'; handled before the note code, so a velocity word takes no
        // time and leaves held notes sounding.
        if (word[0] == 'v' && word.size() > 1 &&
            std::isdigit(static_cast<unsigned char>(word[1]))) {
            if (!parse_int(word.substr(1), velocity) || velocity < 1 || velocity > 127) {
                source_error(src, line, "velocity '%s' not 1..127", word.c_str());
                return -1;
            }
            continue;
        }
        const auto slash = word.find('/');
        if (slash != std::string::npos) {
            // Stays set for the words that follow, rests and holds included, until another slash
            // changes it.
            length = length_ticks(word.substr(slash + 1));
            if (length < 0) {
                source_error(src, line, "bad length in '%s'", word.c_str());
                return -1;
            }
            word.erase(slash);
        }
        if (word == "-") {
            if (sounding.empty()) {
                source_error(src, line, "'-' holds nothing");
                return -1;
            }
            // Only time moves on; the notes keep their start, so the gate later applies to the
            // whole held length. A quarter and one '-' at 0.92 sound for 177 of 192 ticks.
            tick += length;
            continue;
        }
        // Must come before the new notes join `sounding`, or they would be ended along with the
        // old ones. After a rest the list is empty, so a '-' there is an error.
        close_notes(tick);
        if (word == "r") {
            tick += length;
            continue;
        }
        size_t from = 0;
        // Splits a chord at its plus signs. The <= lets a trailing plus yield one last empty name,
        // which is then rejected instead of being silently dropped.
        while (from <= word.size()) {
            const size_t plus = word.find('+', from);
            const std::string name =
                word.substr(from, plus == std::string::npos ? std::string::npos : plus - from);
            int key = drums ? drum_number(name) : note_number(name);
            if (key < 0) {
                source_error(src, line, "'%s' is not a %s", name.c_str(), drums ? "drum" : "note");
                return -1;
            }
            // Drum keys pick instruments, not pitches, so transposing them would swap one drum for
            // another.
            if (!drums) key += transpose;
            if (key < 0 || key > 127) {
                source_error(src, line, "'%s' transposed out of range", name.c_str());
                return -1;
            }
            sounding.push_back(key);
            events.push_back(
                {tick,
                 2,
                 {std::uint8_t(0x90 | track.channel), std::uint8_t(key), std::uint8_t(velocity)}});
            if (plus == std::string::npos) break;
            from = plus + 1;
        }
        sounding_from = tick;
        tick += length;
    }
    // Nothing rings on into the next pattern, so a '-' at the start of a pattern has nothing to
    // hold.
    close_notes(tick);
    // The last bar needs no closing bar line, but must be full all the same. This keeps the
    // returned length a whole number of bars.
    if (tick != bar_start && tick - bar_start != tune.bar_ticks()) {
        std::fprintf(stderr, "%s: a pattern for track '%s' ends in mid-bar\n", src.path.c_str(),
                     track.name.c_str());
        return -1;
    }
    return tick - start;
}

} // namespace

int make_tune(const char* path, const char* out_path) {
    Source src;
    if (!read_source(path, src)) return 1;
    Tune tune;
    if (parse(src, tune)) return 1;

    std::vector<std::vector<Event>> track_events(tune.tracks.size());
    // -1 until the first track is laid out; that track then sets the length the others must match.
    int song_ticks = -1;
    for (size_t t = 0; t < tune.tracks.size(); ++t) {
        const Track& track = tune.tracks[t];
        auto& events = track_events[t];
        const std::uint8_t ch = std::uint8_t(track.channel);
        // The drum channel keeps the standard kit: a program change there
        // would make the patch builder pack a melodic instrument for nothing.
        if (track.channel != 9)
            events.push_back({0, 0, {std::uint8_t(0xC0 | ch), std::uint8_t(track.program - 1)}});
        const int volume = level_volume(track.volume, tune.level_db);
        events.push_back({0, 0, {std::uint8_t(0xB0 | ch), 7, std::uint8_t(volume)}});
        events.push_back({0, 0, {std::uint8_t(0xB0 | ch), 10, std::uint8_t(track.pan)}});
        int tick = 0;
        for (const std::string& item : track.song) {
            std::string name = item;
            int times = 1, transpose = 0;
            // The repeat is cut off before the sign is looked for: verse+5*2 gives 2 times, then
            // verse+5, then 5 and verse.
            const auto star = name.find('*');
            if (star != std::string::npos) {
                if (!parse_int(name.substr(star + 1), times) || times < 1) {
                    source_error(src, track.line, "bad repeat in '%s'", item.c_str());
                    return 1;
                }
                name.erase(star);
            }
            const auto sign = name.find_first_of("+-");
            if (sign != std::string::npos) {
                // Steps over a '+' but keeps a '-', so the minus sign is read as part of the
                // number.
                if (!parse_int(name.substr(sign + (name[sign] == '+')), transpose)) {
                    source_error(src, track.line, "bad transposition in '%s'", item.c_str());
                    return 1;
                }
                name.erase(sign);
            }
            const auto found = tune.patterns.find(name);
            if (found == tune.patterns.end()) {
                source_error(src, track.line, "track '%s' plays unknown pattern '%s'",
                             track.name.c_str(), name.c_str());
                return 1;
            }
            for (int k = 0; k < times; ++k) {
                const int len = play_pattern(src, tune, track, found->second, transpose,
                                             LEAD_IN + tick, events);
                if (len < 0) return 1;
                tick += len;
            }
        }
        // A total of 0 catches a track that the song never names, or that plays only empty
        // patterns.
        if (tick == 0 || tick % tune.bar_ticks()) {
            source_error(src, track.line, "track '%s' is not a whole number of bars",
                         track.name.c_str());
            return 1;
        }
        if (song_ticks >= 0 && tick != song_ticks) {
            source_error(src, track.line, "track '%s' lasts %d bars, the first track %d",
                         track.name.c_str(), tick / tune.bar_ticks(),
                         song_ticks / tune.bar_ticks());
            return 1;
        }
        song_ticks = tick;
    }

    std::vector<std::uint8_t> file;
    // Takes a finished body because the chunk's length is written ahead of its bytes.
    auto chunk = [&](const std::vector<std::uint8_t>& body) {
        for (char c : std::string("MTrk")) file.push_back(std::uint8_t(c));
        put_be(file, std::uint32_t(body.size()), 4);
        file.insert(file.end(), body.begin(), body.end());
    };
    // The header: 6 bytes of data, then format 1, the track count with the conductor added, and
    // the ticks in a quarter.
    for (char c : std::string("MThd")) file.push_back(std::uint8_t(c));
    put_be(file, 6, 4);
    put_be(file, 1, 2);
    put_be(file, std::uint32_t(tune.tracks.size() + 1), 2);
    put_be(file, PPQ, 2);

    // Conductor track: tempo and metre, ending with the song.
    std::vector<std::uint8_t> conductor;
    // MIDI stores tempo as microseconds a quarter: 132 a minute gives 454545. The slowest tempo
    // allowed, 20, gives 3000000, which still fits the three bytes.
    const std::uint32_t usec = std::uint32_t(std::lround(60000000.0 / tune.tempo));
    conductor.insert(conductor.end(), {0x00, 0xFF, 0x51, 0x03});
    put_be(conductor, usec, 3);
    // The metre's lower number is stored as a power of two: a unit of 8 becomes 3.
    int denom_log = 0;
    while ((1 << denom_log) < tune.beat_unit) ++denom_log;
    conductor.insert(conductor.end(), {0x00, 0xFF, 0x58, 0x04, std::uint8_t(tune.beats),
                                       std::uint8_t(denom_log), 24, 8});
    put_var(conductor, std::uint32_t(LEAD_IN + song_ticks));
    conductor.insert(conductor.end(), {0xFF, 0x2F, 0x00});
    chunk(conductor);

    for (auto& events : track_events) {
        // Deltas are unsigned, so ticks must never fall. A stable sort also keeps events of equal
        // tick and order as they were added, such as program, volume, pan.
        std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
            return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
        });
        std::vector<std::uint8_t> body;
        // The tick of the last event written; each delta counts from it. A gate of at most 1 keeps
        // note-offs from passing the song's end, so the closing delta cannot go negative.
        int at = 0;
        for (const Event& e : events) {
            put_var(body, std::uint32_t(e.tick - at));
            at = e.tick;
            body.insert(body.end(), e.bytes.begin(), e.bytes.end());
        }
        // Every track ends exactly on the song's last bar line.
        put_var(body, std::uint32_t(LEAD_IN + song_ticks - at));
        body.insert(body.end(), {0xFF, 0x2F, 0x00});
        chunk(body);
    }

    // Opened only after the whole tune has been built, so a faulty source leaves an earlier output
    // file as it was.
    FILE* f = std::fopen(out_path, "wb");
    // The result of fclose counts too, since buffered bytes may be written only then, and a full
    // disk would first show there.
    if (!f || std::fwrite(file.data(), 1, file.size(), f) != file.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "%s: cannot write\n", out_path);
        return 1;
    }
    return 0;
}
