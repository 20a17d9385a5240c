// A game's replay: what decides it (the generator as the game's first number
// is drawn, the settings the rules read, and the player's controls frame by
// frame) and how it ended, so that playing it back can say whether it still
// leads there. docs/replay-format.md describes the file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr uint16_t REPLAY_VERSION = 1;
// A ten-minute game takes a few KB; no game comes near this.
constexpr size_t REPLAY_MAX_BYTES = size_t(16) << 20;
constexpr const char* REPLAY_SUFFIX = ".zrp";

// The controls the play loop reads while they are held, one bit each.
enum Control {
    CONTROL_LEFT,
    CONTROL_RIGHT,
    CONTROL_TURN_UP,
    CONTROL_TURN_DOWN,
    CONTROL_DROP,
    CONTROL_COUNT
};
constexpr unsigned ALL_CONTROLS = (1u << CONTROL_COUNT) - 1;

// What a frame takes from the key buffer, whatever the keys are bound to.
enum Command : uint8_t {
    COMMAND_NONE,
    COMMAND_GIVE_UP,    // Esc
    COMMAND_PAUSE,      // the pause key, in play and in the pause
    COMMAND_NEXT_LEVEL, // F9
    COMMAND_KINDS
};

constexpr int GENERATOR_WORDS = 31;

struct ReplaySetup {
    int mode;
    int start_level;
    int pit_width;
    int motion_sickness;
    int slow_mode;
    // Oldest first: the next number adds word 28 to word 0.
    std::array<uint32_t, GENERATOR_WORDS> generator;
};

struct ReplayEnd {
    int32_t score;
    int32_t level;
    uint32_t frames; // passes of the play loop; the pause's frames are not among them
    uint64_t pit_hash;
    uint64_t generator_hash;
};

struct Replay {
    ReplaySetup setup{};
    // The high-score row the replay is kept for (as the table holds it), or
    // all zero.
    std::array<char, 4> initials{};
    ReplayEnd end{};
    // Both streams as the file holds them: the commands as events, the held
    // controls as runs of samples, two a frame.
    std::vector<uint8_t> commands;
    std::vector<uint8_t> holds;
};

// The file's bytes.
std::vector<uint8_t> encode_replay(const Replay& replay);
// False with `why` set to one line when the bytes are no replay this build
// can play: cut short, damaged, too large, of another version or no replay.
bool decode_replay(const uint8_t* data, size_t size, Replay& replay, std::string& why);
// The bytes start as a replay of a version other than this build's.
bool replay_of_another_version(const uint8_t* data, size_t size);
// Reads and decodes a file; `why` as above, or why it cannot be read.
bool read_replay_file(const char* path, Replay& replay, std::string& why);

// The generator as a replay keeps it, oldest word first, and back.
std::array<uint32_t, GENERATOR_WORDS> generator_words();
void set_generator_words(const std::array<uint32_t, GENERATOR_WORDS>& words);

// Hashes of the game's state at its end: the pit's columns in use (codes
// and owner ids) and the generator.
uint64_t pit_hash();
uint64_t generator_hash();

// How a game ended, from its commands: a give-up in the last frame, or else
// a piece that came to rest above the pit.
bool replay_given_up(const Replay& replay);
// Frames spent in the pause; how many commands of a kind were given.
uint64_t replay_pause_frames(const Replay& replay);
int replay_commands(const Replay& replay, Command kind);

// Writing the streams a frame at a time.
struct ReplayWriter {
    Replay* replay = nullptr;
    uint32_t frame = 0;       // frames written
    uint32_t event_frame = 0; // the frame of the last event
    unsigned run_bits = 0;    // the samples of the run not yet written
    uint64_t run_length = 0;
};
void writer_begin(ReplayWriter& w, Replay& replay);
// One frame of play: its command (a pause's length follows with
// writer_pause) and its two samples of the held controls.
void writer_frame(ReplayWriter& w, Command command, unsigned first_holds, unsigned second_holds);
// The pause that began with this frame's command lasted `frames` frames.
void writer_pause(ReplayWriter& w, uint32_t frames);
void writer_finish(ReplayWriter& w);

// Reading them back in the same steps. The streams were checked whole when
// the replay was decoded; a replay made in memory is read as it stands.
struct ReplayReader {
    const Replay* replay = nullptr;
    size_t command_at = 0;
    size_t hold_at = 0;
    uint32_t frame = 0;
    uint32_t next_event_frame = 0; // 0: no more events
    Command next_event = COMMAND_NONE;
    uint32_t next_pause = 0;
    unsigned run_bits = 0;
    uint64_t run_left = 0;
};
void reader_begin(ReplayReader& r, const Replay& replay);
// The next frame's command, its pause's length (when it pauses) and its two
// samples. False once the recorded frames are used up.
bool reader_frame(ReplayReader& r, Command& command, uint32_t& pause_frames, unsigned& first_holds,
                  unsigned& second_holds);
