// The two streams of a replay written and read a frame at a time.
#include "game/replay.h"

#include "game/replay_varint.h"

namespace {

// Packs a game's commands and held controls into two byte streams and hands them back in the same
// frame steps. Writing goes writer_begin, writer_frame once a frame, with writer_pause straight
// after a pause command, then writer_finish; reading goes reader_begin, then reader_frame until it
// returns false. Commands are stored by their distance from the command before and held controls
// as runs of equal samples, so the writer and reader structs carry the current frame and run
// between calls.
constexpr int HOLD_BITS = CONTROL_COUNT; // a run's value, under its length

void flush_run(ReplayWriter& w) {
    if (w.run_length == 0) return;
    // Six samples of value 1 become (5 << 5) | 1 = 161; no run is empty, so the length is stored
    // less one.
    put_varint(w.replay->holds, ((w.run_length - 1) << HOLD_BITS) | w.run_bits);
    w.run_length = 0;
}

void push_sample(ReplayWriter& w, unsigned bits) {
    // A stray higher bit would spill into the length stored above the value.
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
    // Deltas count from the last event, so this must run while r.frame is still that event's
    // frame: commands in frames 3 and 10 are stored as 3 and 7.
    r.next_event_frame = r.frame + uint32_t(delta);
    r.next_event = Command(kind);
}

unsigned read_sample(ReplayReader& r) {
    if (r.run_left == 0) {
        uint64_t v = 0;
        // A stream that ends early reads as nothing held.
        if (!get_varint(r.replay->holds, r.hold_at, v)) return 0;
        r.run_bits = unsigned(v & ALL_CONTROLS);
        r.run_left = (v >> HOLD_BITS) + 1;
    }
    --r.run_left;
    return r.run_bits;
}

} // namespace

namespace {
// Every event in order: its frame, its kind, and a pause's length (else 0).
template <typename Each> void each_event(const Replay& replay, Each each) {
    size_t at = 0;
    uint64_t frame = 0;
    while (at < replay.commands.size()) {
        uint64_t delta = 0, pause = 0;
        // On a cut stream the walk ends quietly, with the events before the cut already passed on.
        if (!get_varint(replay.commands, at, delta) || at >= replay.commands.size()) return;
        const uint8_t kind = replay.commands[at++];
        if (kind == COMMAND_PAUSE && !get_varint(replay.commands, at, pause)) return;
        frame += delta;
        each(frame, kind, pause);
    }
}
} // namespace

bool replay_given_up(const Replay& replay) {
    bool given_up = false;
    each_event(replay, [&](uint64_t frame, uint8_t kind, uint64_t) {
        // end.frames must be set by now, which writer_finish does for a recording.
        if (frame == replay.end.frames && kind == COMMAND_GIVE_UP) given_up = true;
    });
    return given_up;
}

uint64_t replay_pause_frames(const Replay& replay) {
    uint64_t total = 0;
    each_event(replay, [&](uint64_t, uint8_t, uint64_t pause) { total += pause; });
    return total;
}

int replay_commands(const Replay& replay, Command kind) {
    int n = 0;
    each_event(replay, [&](uint64_t, uint8_t k, uint64_t) { n += k == kind; });
    return n;
}

void writer_begin(ReplayWriter& w, Replay& replay) {
    w = ReplayWriter{};
    // Only the pointer is kept, so the Replay must outlive the writer.
    w.replay = &replay;
    replay.commands.clear();
    replay.holds.clear();
}

void writer_frame(ReplayWriter& w, Command command, unsigned first_holds, unsigned second_holds) {
    ++w.frame;
    if (command != COMMAND_NONE) {
        put_varint(w.replay->commands, w.frame - w.event_frame);
        w.replay->commands.push_back(command);
        w.event_frame = w.frame;
    }
    push_sample(w, first_holds);
    push_sample(w, second_holds);
}

void writer_pause(ReplayWriter& w, uint32_t frames) { put_varint(w.replay->commands, frames); }

void writer_finish(ReplayWriter& w) {
    // The last run is still open until now; without this its samples would be missing from the
    // stream.
    flush_run(w);
    w.replay->end.frames = w.frame;
}

void reader_begin(ReplayReader& r, const Replay& replay) {
    r = ReplayReader{};
    r.replay = &replay;
    read_event(r);
}

bool reader_frame(ReplayReader& r, Command& command, uint32_t& pause_frames, unsigned& first_holds,
                  unsigned& second_holds) {
    if (r.frame >= r.replay->end.frames) return false;
    // Frames count from 1, which leaves 0 free to mean no more events.
    ++r.frame;
    command = COMMAND_NONE;
    pause_frames = 0;
    if (r.next_event_frame == r.frame) {
        command = r.next_event;
        pause_frames = r.next_pause;
        read_event(r);
    }
    first_holds = read_sample(r);
    second_holds = read_sample(r);
    return true;
}
