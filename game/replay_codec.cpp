// The replay file: a fixed header, two streams and a checksum, all
// little-endian, written and read byte by byte so that every machine makes
// and reads the same bytes.
#include "game/replay.h"

#include "game/pit.h"
#include "game/replay_varint.h"
#include "shell/datafile_shape.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Turns a Replay into the bytes of its file and back. encode_replay fills the fixed header,
// appends the command and hold streams and ends with a checksum; it checks none of the values it
// is given. decode_replay takes the same bytes apart in stages, from mark and version through
// sizes and checksum to settings and streams, and the later stages lean on the earlier ones having
// passed. read_replay_file puts loading from disk in front of it. A refusal comes back as false
// with one line in `why`.
constexpr char MAGIC[4] = {'Z', 'R', 'P', 'L'};
constexpr size_t HEADER_SIZE = 174;
constexpr size_t CHECKSUM_SIZE = 4;
constexpr unsigned FLAG_MOTION_SICKNESS = 1;
constexpr unsigned FLAG_SLOW_MODE = 2;
// game/replay_stream.cpp keeps its own copy of this, and the two must agree. A sixth control would
// move the length up by a bit and so change how stored runs are read.
constexpr int HOLD_BITS = CONTROL_COUNT; // a run's value, under its length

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
// 31 generator words of 4 bytes fill 14 to 137, so the score sits at 138. A change to the word
// count stops the build here until the offsets after it are moved.
static_assert(AT_GENERATOR + 4 * GENERATOR_WORDS == AT_SCORE);
static_assert(AT_HOLDS_SIZE + 4 == HEADER_SIZE);

// CRC-32 as zip and PNG have it.
constexpr std::array<uint32_t, 256> crc_table() {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        // Eight rounds, low bit first: 128 is shifted down to 1 in seven, and the eighth leaves
        // 0xEDB88320 as its entry.
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[n] = c;
    }
    return t;
}
constexpr std::array<uint32_t, 256> CRC_TABLE = crc_table();

uint32_t crc32(const uint8_t* data, size_t size) {
    // Starting from all ones makes leading zero bytes count; from 0 they would leave the value at
    // 0. No bytes at all give 0.
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) c = CRC_TABLE[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void put32(uint8_t* at, uint32_t v) {
    // Low byte first: 0x01020304 is stored as 04 03 02 01.
    for (int i = 0; i < 4; ++i) at[i] = uint8_t(v >> (8 * i));
}
void put64(uint8_t* at, uint64_t v) {
    for (int i = 0; i < 8; ++i) at[i] = uint8_t(v >> (8 * i));
}
uint32_t get32(const uint8_t* at) {
    uint32_t v = 0;
    // Widened before the shift: a byte promoted to int and moved up 24 could run into the sign
    // bit.
    for (int i = 0; i < 4; ++i) v |= uint32_t(at[i]) << (8 * i);
    return v;
}
uint64_t get64(const uint8_t* at) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= uint64_t(at[i]) << (8 * i);
    return v;
}

// The streams walked whole: every event inside the frames, every run adding
// up to two samples a frame.
bool check_streams(const Replay& replay, std::string& why) {
    // Held in 64 bits so that 2 * frames below cannot wrap, even at the largest frame count.
    const uint64_t frames = replay.end.frames;
    size_t at = 0;
    uint64_t frame = 0;
    while (at < replay.commands.size()) {
        uint64_t delta = 0;
        // A kind byte has to follow the delta, so a stream that ends right after the delta counts
        // as cut too.
        if (!get_varint(replay.commands, at, delta) || at >= replay.commands.size()) {
            why = "damaged: its commands are cut";
            return false;
        }
        const uint8_t kind = replay.commands[at++];
        // `frame` never passes `frames`, so the subtraction cannot wrap. With 100 frames and the
        // last event at 90, a delta of 10 is accepted and 11 refused. Zero would put two commands
        // in one frame, or the first in frame 0, which the reader takes to mean no event.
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
            // read_event keeps a pause in 32 bits, so a longer one would lose its high bits there.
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
        // The length less one sits above the five control bits: 161 is 5 * 32 + 1, so six samples
        // of value 1.
        const uint64_t run = (v >> HOLD_BITS) + 1;
        // Tested before adding, so `samples` stays within 2 * frames and this subtraction cannot
        // wrap.
        if (run > 2 * frames - samples) {
            why = "damaged: its held controls run past its frames";
            return false;
        }
        samples += run;
    }
    if (samples != 2 * frames) {
        why = "damaged: its held controls end before its frames";
        return false;
    }
    return true;
}

} // namespace

std::vector<uint8_t> encode_replay(const Replay& replay) {
    std::vector<uint8_t> out(HEADER_SIZE, 0);
    std::memcpy(out.data(), MAGIC, 4);
    out[AT_VERSION] = uint8_t(REPLAY_VERSION);
    out[AT_VERSION + 1] = uint8_t(REPLAY_VERSION >> 8);
    const ReplaySetup& s = replay.setup;
    // One byte each: a value outside 0..255 would lose its high bits here. decode_replay takes
    // only modes 0..2, start levels 1..10 and widths 6..12.
    out[AT_MODE] = uint8_t(s.mode);
    out[AT_START_LEVEL] = uint8_t(s.start_level);
    out[AT_WIDTH] = uint8_t(s.pit_width);
    out[AT_FLAGS] = uint8_t((s.motion_sickness ? FLAG_MOTION_SICKNESS : 0) |
                            (s.slow_mode ? FLAG_SLOW_MODE : 0));
    std::memcpy(&out[AT_INITIALS], replay.initials.data(), 4);
    for (int i = 0; i < GENERATOR_WORDS; ++i) put32(&out[AT_GENERATOR + 4 * i], s.generator[i]);
    // Signed values travel as their two's complement bits: a score of -1 is stored as FF FF FF FF
    // and comes back as -1.
    put32(&out[AT_SCORE], uint32_t(replay.end.score));
    put32(&out[AT_LEVEL], uint32_t(replay.end.level));
    put32(&out[AT_FRAMES], replay.end.frames);
    put64(&out[AT_PIT_HASH], replay.end.pit_hash);
    put64(&out[AT_GENERATOR_HASH], replay.end.generator_hash);
    put32(&out[AT_COMMANDS_SIZE], uint32_t(replay.commands.size()));
    put32(&out[AT_HOLDS_SIZE], uint32_t(replay.holds.size()));
    out.insert(out.end(), replay.commands.begin(), replay.commands.end());
    out.insert(out.end(), replay.holds.begin(), replay.holds.end());
    // Summed before the resize, so the checksum covers the header and both streams but not itself.
    const uint32_t sum = crc32(out.data(), out.size());
    out.resize(out.size() + CHECKSUM_SIZE);
    put32(&out[out.size() - CHECKSUM_SIZE], sum);
    return out;
}

// `replay` is written only after every check has passed; a refused file leaves it as it was.
bool decode_replay(const uint8_t* data, size_t size, Replay& replay, std::string& why) {
    char text[160];
    if (size > REPLAY_MAX_BYTES) {
        std::snprintf(text, sizeof text, "too large: a replay is at most %zu MiB",
                      REPLAY_MAX_BYTES >> 20);
        why = text;
        return false;
    }
    if (size == 0) {
        why = "empty";
        return false;
    }
    // A file shorter than the mark is compared as far as it goes, so the lone bytes ZR pass here
    // and are reported as cut short below.
    if (std::memcmp(data, MAGIC, size < 4 ? size : 4) != 0) {
        why = "not a replay";
        return false;
    }
    if (size < AT_VERSION + 2) {
        why = "cut short";
        return false;
    }
    const unsigned version = unsigned(data[AT_VERSION]) | unsigned(data[AT_VERSION + 1]) << 8;
    // Settled before length and checksum, since another version may lay out its file differently
    // and would otherwise be called damaged.
    if (version != REPLAY_VERSION) {
        std::snprintf(text, sizeof text,
                      "a replay of version %u, which this build cannot play (it plays version %u)",
                      version, unsigned(REPLAY_VERSION));
        why = text;
        return false;
    }
    // At least 174 + 4 = 178 bytes, which puts every fixed offset read below inside the data.
    if (size < HEADER_SIZE + CHECKSUM_SIZE) {
        why = "cut short";
        return false;
    }
    const uint64_t commands = get32(data + AT_COMMANDS_SIZE);
    const uint64_t holds = get32(data + AT_HOLDS_SIZE);
    // Summed in 64 bits: two stream sizes near 4 GiB would wrap in 32 and could pass for a small
    // file.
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
    // A matching checksum does not show that the values make sense, so they are checked one by
    // one. An unknown flag bit refuses the file instead of being dropped.
    if (s.mode > 2 || s.start_level < 1 || s.start_level > 10 || s.pit_width < 6 ||
        s.pit_width > PIT_MAX_WIDTH || (flags & ~(FLAG_MOTION_SICKNESS | FLAG_SLOW_MODE))) {
        why = "damaged: settings no game can have";
        return false;
    }
    std::memcpy(r.initials.data(), data + AT_INITIALS, 4);
    for (int i = 0; i < GENERATOR_WORDS; ++i) s.generator[i] = get32(data + AT_GENERATOR + 4 * i);
    r.end.score = int32_t(get32(data + AT_SCORE));
    r.end.level = int32_t(get32(data + AT_LEVEL));
    r.end.frames = get32(data + AT_FRAMES);
    r.end.pit_hash = get64(data + AT_PIT_HASH);
    r.end.generator_hash = get64(data + AT_GENERATOR_HASH);
    // check_streams would accept zero frames with two empty streams, so that case is refused here.
    if (r.end.frames == 0) {
        why = "damaged: a game of no frames";
        return false;
    }
    const uint8_t* streams = data + HEADER_SIZE;
    r.commands.assign(streams, streams + commands);
    r.holds.assign(streams + commands, streams + commands + holds);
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
    default: why = "cannot be read: " + std::string(std::strerror(errno)); return false;
    }
    return decode_replay(bytes.data(), bytes.size(), replay, why);
}

// Looks at the mark and version alone, so true does not say that the rest is whole. Under six
// bytes the answer is false.
bool replay_of_another_version(const uint8_t* data, size_t size) {
    return size >= AT_VERSION + 2 && std::memcmp(data, MAGIC, 4) == 0 &&
           (unsigned(data[AT_VERSION]) | unsigned(data[AT_VERSION + 1]) << 8) != REPLAY_VERSION;
}
