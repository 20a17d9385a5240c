// A game recorded from its first random number to its end, and played back:
// the same settings, the same generator, and every command and held control
// answered from the replay, through the same prepare_game and play_game.
#include "shell/replay_play.h"

#include "front/hiscores.h"
#include "front/replay_store.h"
#include "front/title.h"
#include "game/controls.h"
#include "game/pit.h"
#include "game/play.h"
#include "platform/platform.h"
#include "platform/scancodes.h"
#include "present/effects.h"
#include "present/frame.h"
#include "present/particles.h"
#include "present/stars.h"
#include "present/text.h"
#include "shell/cycle.h"
#include "shell/random.h"
#include "shell/settings.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>

namespace {

constexpr int FAST_FRAMES = 4; // Space held: four frames made for one shown

struct How {
    bool drawn;
    bool heard;
    bool watched;
    bool answers; // an unseen check that still answers Esc, the close button and signals
};

// An unseen check answers as a frame would, once at its start and then
// about every 1/70 s: the platform's idle carries out a close or a signal,
// and Esc stops the check.
constexpr int POLL_EVERY = 256; // frames between looks at the clock
constexpr auto POLL_PERIOD = std::chrono::nanoseconds(1000000000 / 70);
std::chrono::steady_clock::time_point last_poll;
int poll_count = 0;

bool check_stopped() {
    if (++poll_count < POLL_EVERY) return false;
    poll_count = 0;
    const auto now = std::chrono::steady_clock::now();
    if (now - last_poll < POLL_PERIOD) return false;
    last_poll = now;
    platform_idle();
    bool stop = false;
    for (int key; (key = platform_next_key()) >= 0;)
        if (key == SCAN_ESC) stop = true;
    return stop;
}

void start_polling() {
    last_poll = std::chrono::steady_clock::now() - POLL_PERIOD;
    poll_count = POLL_EVERY - 1;
}

// Bitmaps of the screen's size for a check that draws nothing, so that the
// sparks it still lets live never touch the screen's own.
BITMAP* scratch(int which) {
    // Made on first use and kept for the life of the program, so checking many replays in a row
    // allocates only these two.
    static BITMAP* bitmaps[2] = {nullptr, nullptr};
    if (!bitmaps[which]) {
        bitmaps[which] = create_bitmap_ex(8, W, H);
        if (!bitmaps[which]) fatal_error("Cannot create a bitmap (out of memory)");
    }
    return bitmaps[which];
}

// Asked at every command of a watched replay: Esc leaves, Space held runs
// it faster. Every other key is thrown away.
bool watcher_leaves() {
    // Set afresh at every command, so letting go of Space brings back one frame for each one
    // shown.
    set_frames_per_present(platform_key_held(SCAN_SPACE) ? FAST_FRAMES : 1);
    bool leave = false;
    // The queue is emptied even after an Esc is found, so that no key pressed during the replay is
    // left for whatever reads keys next.
    for (int key; (key = platform_next_key()) >= 0;)
        if (key == SCAN_ESC) leave = true;
    return leave;
}

ReplayOutcome play_back(const Replay& replay, How how) {
    const Settings kept = settings;
    const RandomState kept_random = random_state;
    const int kept_text_mode = current_text_mode(); // the game sets its own
    BITMAP* const kept_back = back_buffer;
    BITMAP* const kept_save = save_buffer;
    if (!how.drawn) {
        back_buffer = scratch(0);
        save_buffer = scratch(1);
    }
    settings.game_mode = replay.setup.mode;
    settings.start_level = replay.setup.start_level;
    settings.pit_width = replay.setup.pit_width;
    settings.motion_sickness = replay.setup.motion_sickness;
    settings.slow_mode = replay.setup.slow_mode;
    if (!how.heard) {
        settings.sound_on = 0;
        settings.music_on = 0;
    }
    set_generator_words(replay.setup.generator);
    set_drawing(how.drawn);
    // The player's own starfield setting decides what is seen.
    set_stars_hidden(how.watched && !kept.motion_sickness);
    start_polling();
    start_playback(replay,
                   how.watched   ? watcher_leaves
                   : how.answers ? check_stopped
                                 : nullptr,
                   how.watched);

    prepare_game();
    if (how.watched) draw_replay_label();
    play_game();
    ReplayOutcome outcome;
    outcome.score = score;
    outcome.level = level;
    outcome.frames = playback_frames();
    outcome.pit_hash = pit_hash();
    outcome.generator_hash = generator_hash();
    outcome.stopped = playback_stopped();
    outcome.reads = playback_reads();

    controls_live();
    set_frames_per_present(1);
    set_drawing(true);
    if (how.watched && !outcome.stopped) show_game_over();
    set_stars_hidden(false);
    free_particles();
    settings = kept;
    random_state = kept_random;
    text_mode(kept_text_mode);
    back_buffer = kept_back;
    save_buffer = kept_save;
    return outcome;
}

// Adds nothing when the two agree. With score 900 against a recorded 950, then level 4 against 5,
// `out` becomes "score 900 where it was 950, level 4 where it was 5". As long long, both signed
// scores and unsigned frame counts fit.
void differs(std::string& out, const char* what, long long now, long long was) {
    if (now == was) return;
    char text[96];
    std::snprintf(text, sizeof text, "%s%s %lld where it was %lld", out.empty() ? "" : ", ", what,
                  now, was);
    out += text;
}

// For hashes, whose values would tell a reader nothing: only the name of what differs is added.
void differs(std::string& out, const char* what, bool same) {
    if (same) return;
    if (!out.empty()) out += ", ";
    out += what;
}

} // namespace

// Call it before prepare_game(): playback sets the generator words before that call, so they must
// be taken at the same point here.
void begin_game_record(Replay& replay) {
    replay = Replay{};
    ReplaySetup& s = replay.setup;
    s.mode = settings.game_mode;
    s.start_level = settings.start_level;
    s.pit_width = settings.pit_width;
    s.motion_sickness = settings.motion_sickness ? 1 : 0;
    s.slow_mode = settings.slow_mode ? 1 : 0;
    s.generator = generator_words();
    start_recording(replay);
}

// Call it before anything else draws a random number or changes the pit, since play_back() takes
// its hashes straight after play_game().
void end_game_record(Replay& replay) {
    finish_recording();
    replay.end.score = score;
    replay.end.level = level;
    replay.end.pit_hash = pit_hash();
    replay.end.generator_hash = generator_hash();
}

ReplayOutcome check_replay(const Replay& replay, bool answers) {
    return play_back(replay, {false, false, false, answers});
}

ReplayOutcome check_replay_drawn(const Replay& replay) {
    return play_back(replay, {true, false, false, false});
}

ReplayOutcome watch_replay(const Replay& replay) {
    return play_back(replay, {true, true, true, false});
}

// Empty means the replay still leads to its recorded end; callers test for just that.
std::string replay_differences(const Replay& replay, const ReplayOutcome& outcome) {
    std::string out;
    differs(out, "score", outcome.score, replay.end.score);
    differs(out, "level", outcome.level, replay.end.level);
    differs(out, "frames", outcome.frames, replay.end.frames);
    differs(out, "the pit", outcome.pit_hash == replay.end.pit_hash);
    differs(out, "the random numbers", outcome.generator_hash == replay.end.generator_hash);
    return out;
}

std::string replay_summary(const Replay& replay, const std::string& differences) {
    // The initials as the row has them, printable: the line is matched to
    // its row by mode, initials, start level and score.
    std::string initials;
    for (int i = 0; i < 4 && replay.initials[i]; ++i) {
        const unsigned char c = static_cast<unsigned char>(replay.initials[i]);
        initials += c >= 32 && c < 127 ? char(c) : '?';
    }
    char text[200];
    std::snprintf(text, sizeof text,
                  "%s, %s, start level %d, score %" PRId32 ", level reached %" PRId32 ", %" PRIu32
                  " frame%s",
                  mode_names[replay.setup.mode],
                  initials.empty() ? "no initials" : ("\"" + initials + "\"").c_str(),
                  replay.setup.start_level, replay.end.score, replay.end.level, replay.end.frames,
                  replay.end.frames == 1 ? "" : "s");
    return std::string(text) + (differences.empty() ? ": ok" : ": differs: " + differences);
}

bool watch_best_replay(int mode) {
    const std::string path = best_replay_path(high_scores, mode);
    if (path.empty()) return false;
    Replay replay;
    std::string why;
    // One that no longer plays is said on the title too, which stops
    // offering it.
    const auto does_not_play = [&path](const std::string& said) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), said.c_str());
        replay_does_not_play(path);
        set_replay_notice("THE BEST GAME'S REPLAY NO LONGER PLAYS");
        return false;
    };
    if (!read_replay_file(path.c_str(), replay, why)) return does_not_play(why);
    const ReplayOutcome checked = check_replay(replay, true);
    if (checked.stopped) return false; // Esc while it was checked
    const std::string differences = replay_differences(replay, checked);
    if (!differences.empty()) return does_not_play(replay_summary(replay, differences));
    watch_replay(replay);
    return true;
}
