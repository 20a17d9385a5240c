// The replay file: a fixed header, two streams and a checksum, all
// little-endian, written and read byte by byte so that every machine makes
// and reads the same bytes.
#include "game/replay.h"

#include "game/pit.h"
#include "shell/datafile_shape.h"
#include "shell/random.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr char MAGIC[4] = {'Z', 'R', 'P', 'L'};
constexpr size_t HEADER_SIZE = 174;
constexpr size_t CHECKSUM_SIZE = 4;
constexpr unsigned FLAG_MOTION_SICKNESS = 1;
constexpr unsigned FLAG_SLOW_MODE = 2;
constexpr int HOLD_BITS = CONTROL_COUNT; // a run's value, under its length
// 64 bits at seven a byte: nine bytes carry 63, and the tenth carries the last one.
constexpr int MAX_VARINT_BYTES = 10;

// Offsets in the header.
constexpr size_t AT_VERSION = 4;
constexpr size_t AT_MODE = 6;
constexpr size_t AT_START_LEVEL = 7;
constexpr size_t AT_WIDTH = 8;
constexpr size_t AT_FLAGS = 9;
constexpr size_t AT_INITIALS = 10;
constexpr size_t AT_GENERATOR = 14;
constexpr size_t AT_SCORE = 138;
constexpr size_t AT_LEVEL = 142;
constexpr size_t AT_FRAMES = 146;
constexpr size_t AT_PIT_HASH = 150;
constexpr size_t AT_GENERATOR_HASH = 158;
constexpr size_t AT_COMMANDS_SIZE = 166;
constexpr size_t AT_HOLDS_SIZE = 170;
// 14 + 4 * 31 = 138: the generator's words must end just where the score begins, so a changed word
// count stops the build instead of overlapping fields.
static_assert(AT_GENERATOR + 4 * GENERATOR_WORDS == AT_SCORE);
static_assert(AT_HOLDS_SIZE + 4 == HEADER_SIZE);

// CRC-32 as zip and PNG have it.
constexpr std::array<uint32_t, 256> crc_table() {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        // The low bit leaves first, so the polynomial stands here with its bits reversed.
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[n] = c;
    }
    return t;
}
constexpr std::array<uint32_t, 256> CRC_TABLE = crc_table();

// Starting from all ones makes leading zero bytes count; from zero they would leave the sum
// unchanged.
uint32_t crc32(const uint8_t* data, size_t size) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) c = CRC_TABLE[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// 64-bit FNV-1a: the byte is mixed in before the multiplication, so the order of the bytes matters
// as well as their values.
struct Fnv {
    uint64_t h = 0xcbf29ce484222325ull;
    void byte(uint8_t b) {
        h ^= b;
        h *= 0x100000001b3ull;
    }
    // Low byte first by shifting, so the hash is the same whatever the machine's byte order.
    void word(uint32_t v) {
        for (int i = 0; i < 4; ++i) byte(uint8_t(v >> (8 * i)));
    }
};

void put32(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = uint8_t(v >> (8 * i));
}
void put64(uint8_t* at, uint64_t v) {
    for (int i = 0; i < 8; ++i) at[i] = uint8_t(v >> (8 * i));
}
uint32_t get32(const uint8_t* at) {
    uint32_t v = 0;
    // Widened before the shift: a plain byte becomes an int, and shifting it by 24 could reach the
    // sign bit.
    for (int i = 0; i < 4; ++i) v |= uint32_t(at[i]) << (8 * i);
    return v;
}
uint64_t get64(const uint8_t* at) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= uint64_t(at[i]) << (8 * i);
    return v;
}

// Seven bits a byte, low first, with the top bit set on all but the last. 300 becomes AC 02: its
// low seven bits are 44, plus 80 hex, and then 2 remains. Zero still takes one byte.
void put_varint(std::vector<uint8_t>& out, uint64_t v) {
    while (v >= 0x80) {
        out.push_back(uint8_t(v | 0x80));
        v >>= 7;
    }
    out.push_back(uint8_t(v));
}

// Seven bits a byte, low first. False at the stream's end or past ten bytes.
bool get_varint(const std::vector<uint8_t>& in, size_t& at, uint64_t& v) {
    v = 0;
    for (int i = 0; i < MAX_VARINT_BYTES; ++i) {
        if (at >= in.size()) return false;
        const uint8_t b = in[at++];
        // Nine bytes have filled bits 0 to 62, so the tenth may hold only bit 63. A larger value,
        // or a continuation bit, would be lost in the shift.
        if (i == MAX_VARINT_BYTES - 1 && b > 1) return false; // past 64 bits
        v |= uint64_t(b & 0x7F) << (7 * i);
        if (!(b & 0x80)) return true;
    }
    return false;
}

// Packs a run into one number: length less one above the five control bits. Three samples of
// CONTROL_LEFT alone give (2 << 5) | 1 = 65, a single byte. A run is never empty, so storing the
// length less one loses nothing.
void flush_run(ReplayWriter& w) {
    if (w.run_length == 0) return;
    put_varint(w.replay->holds, ((w.run_length - 1) << HOLD_BITS) | w.run_bits);
    w.run_length = 0;
}

// Extends the current run or closes it and opens another. Runs take no notice of frame borders:
// one may begin with a frame's second sample and go on through many frames.
void push_sample(ReplayWriter& w, unsigned bits) {
    // A stray higher bit would spill into the run's length when packed.
    bits &= ALL_CONTROLS;
    if (w.run_length > 0 && bits == w.run_bits) {
        ++w.run_length;
        return;
    }
    flush_run(w);
    w.run_bits = bits;
    w.run_length = 1;
}

// The next event of the stream into the reader; none once it ends.
void read_event(ReplayReader& r) {
    const std::vector<uint8_t>& in = r.replay->commands;
    uint64_t delta = 0;
    // Cleared first, so that each early return below leaves "no more events". Frames count from 1,
    // so 0 never matches.
    r.next_event_frame = 0;
    r.next_pause = 0;
    if (r.command_at >= in.size() || !get_varint(in, r.command_at, delta)) return;
    if (r.command_at >= in.size()) return;
    const uint8_t kind = in[r.command_at++];
    if (kind == COMMAND_PAUSE) {
        uint64_t frames = 0;
        if (!get_varint(in, r.command_at, frames)) return;
        r.next_pause = uint32_t(frames);
    }
    // The delta counts from the previous event's frame, so this must run while r.frame is still
    // that frame, or is 0 at the start.
    r.next_event_frame = r.frame + uint32_t(delta);
    r.next_event = Command(kind);
}

// Hands out one sample, unpacking the next run when the last is used up. Once the stream ends it
// answers 0, no control held.
unsigned read_sample(ReplayReader& r) {
    if (r.run_left == 0) {
        uint64_t v = 0;
        if (!get_varint(r.replay->holds, r.hold_at, v)) return 0;
        r.run_bits = unsigned(v & ALL_CONTROLS);
        r.run_left = (v >> HOLD_BITS) + 1;
    }
    --r.run_left;
    return r.run_bits;
}

// The streams walked whole: every event inside the frames, every run adding
// up to two samples a frame.
bool check_streams(const Replay& replay, std::string& why) {
    // Held in 64 bits because twice a 32-bit frame count, used below, may not fit in 32.
    const uint64_t frames = replay.end.frames;
    size_t at = 0;
    uint64_t frame = 0;
    while (at < replay.commands.size()) {
        uint64_t delta = 0;
        // A delta must be followed by its kind byte, so a stream ending right after the delta is
        // cut too.
        if (!get_varint(replay.commands, at, delta) || at >= replay.commands.size()) {
            why = "damaged: its commands are cut";
            return false;
        }
        const uint8_t kind = replay.commands[at++];
        // A delta of 0 would put an event in frame 0 or in a frame that already has one. The
        // reader moves past that frame before looking again, so it would never reach this event or
        // those after it. Comparing with the frames left avoids a sum that could wrap.
        if (delta == 0 || delta > frames - frame) {
            why = "damaged: a command outside its frames";
            return false;
        }
        frame += delta;
        if (kind == COMMAND_NONE || kind >= COMMAND_KINDS) {
            why = "damaged: a command of no known kind";
            return false;
        }
        if (kind == COMMAND_PAUSE) {
            uint64_t pause = 0;
            if (!get_varint(replay.commands, at, pause)) {
                why = "damaged: its commands are cut";
                return false;
            }
            // The reader keeps the length in 32 bits, so a longer one would be cut down there.
            if (pause == 0 || pause > UINT32_MAX) {
                why = "damaged: a pause of no length";
                return false;
            }
        }
    }
    at = 0;
    uint64_t samples = 0;
    while (at < replay.holds.size()) {
        uint64_t v = 0;
        if (!get_varint(replay.holds, at, v)) {
            why = "damaged: its held controls are cut";
            return false;
        }
        const uint64_t run = (v >> HOLD_BITS) + 1;
        // Subtracting keeps the test from wrapping; samples never exceeds 2 * frames, so the
        // difference is never negative.
        if (run > 2 * frames - samples) {
            why = "damaged: its held controls run past its frames";
            return false;
        }
        samples += run;
    }
    // Ten frames need exactly twenty samples. With fewer, the reader would fill in empty samples
    // and play a different game.
    if (samples != 2 * frames) {
        why = "damaged: its held controls end before its frames";
        return false;
    }
    return true;
}

} // namespace

// Fills the header at its fixed offsets, then appends the commands, the holds and the checksum.
// Nothing is validated here: mode, level and width are cut to a byte each, and decode_replay does
// the range checks.
std::vector<uint8_t> encode_replay(const Replay& replay) {
    std::vector<uint8_t> out(HEADER_SIZE, 0);
    std::memcpy(out.data(), MAGIC, 4);
    out[AT_VERSION] = uint8_t(REPLAY_VERSION);
    out[AT_VERSION + 1] = uint8_t(REPLAY_VERSION >> 8);
    const ReplaySetup& s = replay.setup;
    out[AT_MODE] = uint8_t(s.mode);
    out[AT_START_LEVEL] = uint8_t(s.start_level);
    out[AT_WIDTH] = uint8_t(s.pit_width);
    // Any nonzero setting becomes one bit, so decoding gives back 0 or 1 and not the original
    // number.
    out[AT_FLAGS] = uint8_t((s.motion_sickness ? FLAG_MOTION_SICKNESS : 0) |
                            (s.slow_mode ? FLAG_SLOW_MODE : 0));
    std::memcpy(&out[AT_INITIALS], replay.initials.data(), 4);
    for (int i = 0; i < GENERATOR_WORDS; ++i) put32(&out[AT_GENERATOR + 4 * i], s.generator[i]);
    put32(&out[AT_SCORE], uint32_t(replay.end.score));
    put32(&out[AT_LEVEL], uint32_t(replay.end.level));
    put32(&out[AT_FRAMES], replay.end.frames);
    put64(&out[AT_PIT_HASH], replay.end.pit_hash);
    put64(&out[AT_GENERATOR_HASH], replay.end.generator_hash);
    put32(&out[AT_COMMANDS_SIZE], uint32_t(replay.commands.size()));
    put32(&out[AT_HOLDS_SIZE], uint32_t(replay.holds.size()));
    out.insert(out.end(), replay.commands.begin(), replay.commands.end());
    out.insert(out.end(), replay.holds.begin(), replay.holds.end());
    // Taken before the vector grows, so the sum covers header and streams but not its own four
    // bytes.
    const uint32_t sum = crc32(out.data(), out.size());
    out.resize(out.size() + CHECKSUM_SIZE);
    put32(&out[out.size() - CHECKSUM_SIZE], sum);
    return out;
}

// The checks run from cheap to deep, each relying on those before it: lengths before the fields
// they cover, the checksum before the values, the header before the streams. The result is built
// in a local Replay, so a failure leaves the caller's `replay` as it was.
bool decode_replay(const uint8_t* data, size_t size, Replay& replay, std::string& why) {
    char text[160];
    if (size > REPLAY_MAX_BYTES) {
        std::snprintf(text, sizeof text, "too large: a replay is at most %zu MiB",
                      REPLAY_MAX_BYTES >> 20);
        why = text;
        return false;
    }
    // Comes before the comparison below, since an empty vector's data may be a null pointer.
    if (size == 0) {
        why = "empty";
        return false;
    }
    // Only the bytes present are compared, so a file holding just "ZR" is reported as cut short
    // and not as something else.
    if (std::memcmp(data, MAGIC, size < 4 ? size : 4) != 0) {
        why = "not a replay";
        return false;
    }
    if (size < AT_VERSION + 2) {
        why = "cut short";
        return false;
    }
    const unsigned version = unsigned(data[AT_VERSION]) | unsigned(data[AT_VERSION + 1]) << 8;
    // Tested before the header's full length, so a file of another version is named as such even
    // if it is shorter than this version's header.
    if (version != REPLAY_VERSION) {
        std::snprintf(text, sizeof text,
                      "a replay of version %u, which this build cannot play (it plays version %u)",
                      version, unsigned(REPLAY_VERSION));
        why = text;
        return false;
    }
    if (size < HEADER_SIZE + CHECKSUM_SIZE) {
        why = "cut short";
        return false;
    }
    const uint64_t commands = get32(data + AT_COMMANDS_SIZE);
    const uint64_t holds = get32(data + AT_HOLDS_SIZE);
    // Added in 64 bits: two 32-bit sizes from the file could wrap a narrower sum and pass as a
    // small file.
    const uint64_t whole = HEADER_SIZE + commands + holds + CHECKSUM_SIZE;
    if (whole > size) {
        why = "cut short";
        return false;
    }
    if (whole < size) {
        why = "damaged: bytes after its end";
        return false;
    }
    if (crc32(data, size - CHECKSUM_SIZE) != get32(data + size - CHECKSUM_SIZE)) {
        why = "damaged: its checksum does not match";
        return false;
    }

    Replay r;
    ReplaySetup& s = r.setup;
    s.mode = data[AT_MODE];
    s.start_level = data[AT_START_LEVEL];
    s.pit_width = data[AT_WIDTH];
    const unsigned flags = data[AT_FLAGS];
    s.motion_sickness = flags & FLAG_MOTION_SICKNESS ? 1 : 0;
    s.slow_mode = flags & FLAG_SLOW_MODE ? 1 : 0;
    // Unknown flag bits are refused too, so no setting in the file is silently ignored.
    if (s.mode > 2 || s.start_level < 1 || s.start_level > 10 || s.pit_width < 6 ||
        s.pit_width > PIT_MAX_WIDTH || (flags & ~(FLAG_MOTION_SICKNESS | FLAG_SLOW_MODE))) {
        why = "damaged: settings no game can have";
        return false;
    }
    std::memcpy(r.initials.data(), data + AT_INITIALS, 4);
    for (int i = 0; i < GENERATOR_WORDS; ++i) s.generator[i] = get32(data + AT_GENERATOR + 4 * i);
    // Through int32_t, so a negative score stored as its 32-bit pattern comes back negative.
    r.end.score = int32_t(get32(data + AT_SCORE));
    r.end.level = int32_t(get32(data + AT_LEVEL));
    r.end.frames = get32(data + AT_FRAMES);
    r.end.pit_hash = get64(data + AT_PIT_HASH);
    r.end.generator_hash = get64(data + AT_GENERATOR_HASH);
    if (r.end.frames == 0) {
        why = "damaged: a game of no frames";
        return false;
    }
    const uint8_t* streams = data + HEADER_SIZE;
    r.commands.assign(streams, streams + commands);
    r.holds.assign(streams + commands, streams + commands + holds);
    // Must follow the frame count and both streams, which it compares with one another.
    if (!check_streams(r, why)) return false;
    replay = std::move(r);
    return true;
}

bool read_replay_file(const char* path, Replay& replay, std::string& why) {
    std::vector<uint8_t> bytes;
    switch (read_regular_file(path, bytes, long(REPLAY_MAX_BYTES))) {
    case FILE_READ: break;
    case FILE_TOO_LARGE:
        why = "too large: a replay is at most " + std::to_string(REPLAY_MAX_BYTES >> 20) + " MiB";
        return false;
    case FILE_MISSING: why = "no such file"; return false;
    case FILE_NOT_REGULAR: why = "not a regular file"; return false;
    // errno is read at once, before another call can change it.
    default: why = "cannot be read: " + std::string(std::strerror(errno)); return false;
    }
    return decode_replay(bytes.data(), bytes.size(), replay, why);
}

// Reads the ring from its front, wrapping at the end: with front at 5, word 0 is table[5] and word
// 26 is table[0].
std::array<uint32_t, GENERATOR_WORDS> generator_words() {
    std::array<uint32_t, GENERATOR_WORDS> words{};
    for (int i = 0; i < GENERATOR_WORDS; ++i)
        words[i] = random_state.table[(random_state.front + i) % GENERATOR_WORDS];
    return words;
}

// The ring is laid out afresh with its oldest word at index 0, wherever the front stood when the
// words were taken. The rear goes to 28, three places behind the front around the ring, and that
// distance must hold for the same numbers to follow.
void set_generator_words(const std::array<uint32_t, GENERATOR_WORDS>& words) {
    std::copy(words.begin(), words.end(), random_state.table.begin());
    random_state.front = 0;
    random_state.rear = GENERATOR_WORDS - 3;
}

// The width goes in first and columns beyond it stay out, so cells not in use cannot change the
// result. Changing the order of the walk would make hashes in existing replays stop matching.
uint64_t pit_hash() {
    Fnv f;
    const int width = pit_columns();
    f.word(uint32_t(width));
    for (int r = 0; r < PIT_ROWS; ++r)
        for (int c = 0; c < width; ++c) {
            f.word(uint32_t(pit.cells[r][c]));
            f.word(uint32_t(pit.owner[r][c]));
        }
    return f.h;
}

// Hashes the words oldest first, so two generators about to give the same numbers agree even if
// their rings are turned differently.
uint64_t generator_hash() {
    Fnv f;
    for (uint32_t w : generator_words()) f.word(w);
    return f.h;
}

namespace {
// Every event in order: its frame, its kind, and a pause's length (else 0).
template <typename Each> void each_event(const Replay& replay, Each each) {
    // Deltas are summed to absolute frames: 10 and then 5 reach `each` as frames 10 and 15. A
    // stream that breaks off ends the walk quietly after its last whole event.
    size_t at = 0;
    uint64_t frame = 0;
    while (at < replay.commands.size()) {
        uint64_t delta = 0, pause = 0;
        if (!get_varint(replay.commands, at, delta) || at >= replay.commands.size()) return;
        const uint8_t kind = replay.commands[at++];
        if (kind == COMMAND_PAUSE && !get_varint(replay.commands, at, pause)) return;
        frame += delta;
        each(frame, kind, pause);
    }
}
} // namespace

// Needs end.frames to be set already, which writer_finish does for a replay being recorded.
bool replay_given_up(const Replay& replay) {
    bool given_up = false;
    each_event(replay, [&](uint64_t frame, uint8_t kind, uint64_t) {
        if (frame == replay.end.frames && kind == COMMAND_GIVE_UP) given_up = true;
    });
    return given_up;
}

uint64_t replay_pause_frames(const Replay& replay) {
    uint64_t total = 0;
    // Events other than pauses arrive with length 0, so no test of the kind is needed.
    each_event(replay, [&](uint64_t, uint8_t, uint64_t pause) { total += pause; });
    return total;
}

int replay_commands(const Replay& replay, Command kind) {
    int n = 0;
    each_event(replay, [&](uint64_t, uint8_t k, uint64_t) { n += k == kind; });
    return n;
}

// Keeps a pointer to `replay`, which must outlive the writing. Only the two streams are emptied;
// setup, initials and end stay as they are.
void writer_begin(ReplayWriter& w, Replay& replay) {
    w = ReplayWriter{};
    w.replay = &replay;
    replay.commands.clear();
    replay.holds.clear();
}

void writer_frame(ReplayWriter& w, Command command, unsigned first_holds, unsigned second_holds) {
    // Counted up first, so the first frame is 1 and even a command given there has a delta above
    // 0.
    ++w.frame;
    if (command != COMMAND_NONE) {
        put_varint(w.replay->commands, w.frame - w.event_frame);
        w.replay->commands.push_back(command);
        w.event_frame = w.frame;
    }
    push_sample(w, first_holds);
    push_sample(w, second_holds);
}

// Call it straight after the writer_frame that wrote COMMAND_PAUSE. The length has no mark of its
// own: readers expect it right behind the kind byte, so leaving it out or writing it elsewhere
// shifts the meaning of all that follows.
void writer_pause(ReplayWriter& w, uint32_t frames) { put_varint(w.replay->commands, frames); }

// The last run is still only in the writer until it is flushed here; without this the samples
// would fall short of two a frame. The other fields of `end` are left to the caller.
void writer_finish(ReplayWriter& w) {
    flush_run(w);
    w.replay->end.frames = w.frame;
}

// Loads the first event ahead of time, since reader_frame only compares frame numbers. `replay` is
// kept by pointer and must outlive the reader.
void reader_begin(ReplayReader& r, const Replay& replay) {
    r = ReplayReader{};
    r.replay = &replay;
    read_event(r);
}

bool reader_frame(ReplayReader& r, Command& command, uint32_t& pause_frames, unsigned& first_holds,
                  unsigned& second_holds) {
    // At the end the outputs are left untouched, so the caller must test the result before using
    // them.
    if (r.frame >= r.replay->end.frames) return false;
    ++r.frame;
    command = COMMAND_NONE;
    pause_frames = 0;
    if (r.next_event_frame == r.frame) {
        command = r.next_event;
        pause_frames = r.next_pause;
        // Fetches the following event now, while r.frame is the frame its delta counts from.
        read_event(r);
    }
    // Two separate statements keep the samples in the order writer_frame stored them.
    first_holds = read_sample(r);
    second_holds = read_sample(r);
    return true;
}
