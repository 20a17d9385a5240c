#include "fuzz/trial.h"

#include "front/hiscores.h"
#include "front/title.h"
#include "game/pit.h"
#include "game/play.h"
#include "game/replay.h"
#include "platform/headless.h"
#include "platform/scancodes.h"
#include "present/effects.h"
#include "present/frame.h"
#include "present/text.h"
#include "shell/cycle.h"
#include "shell/datafile_shape.h"
#include "shell/random.h"
#include "shell/replay_play.h"
#include "shell/resources.h"
#include "shell/settings.h"
#include "tests/support/synth.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Far more than any of the short scripts here needs; a hang aborts.
constexpr long TRIAL_FRAME_LIMIT = 5000;

bool write_file(const char* path, const uint8_t* data, size_t size) {
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return false;
    size_t put = 0;
    while (put < size) {
        const ssize_t n = write(fd, data + put, size - put);
        if (n <= 0) break;
        put += size_t(n);
    }
    close(fd);
    return put == size;
}

// Taps the next key of `keys` after every frame, the last one over and over.
void script_keys(std::initializer_list<int> keys) {
    std::vector<int> list(keys);
    headless_reset();
    headless_set_frame_limit(TRIAL_FRAME_LIMIT);
    headless_on_frame([list](int frame) {
        if (frame == 0) return;
        headless_tap(list[size_t(frame - 1) < list.size() ? size_t(frame - 1) : list.size() - 1]);
    });
}

struct Resources {
    DATAFILE* datafile;
    PALETTE palette;
    FONT* font;
    MIDI* title;
    MIDI* game;
    MIDI* hiscore;
};

Resources current_resources() {
    Resources r{game_datafile, {}, game_font, title_music, game_music, hiscore_music};
    std::memcpy(r.palette, game_palette, sizeof(PALETTE));
    return r;
}

void use_resources(const Resources& r) {
    game_datafile = r.datafile;
    std::memcpy(game_palette, r.palette, sizeof(PALETTE));
    game_font = r.font;
    title_music = r.title;
    game_music = r.game;
    hiscore_music = r.hiscore;
}

// What load_resources takes from a datafile that passed its check.
Resources resources_of(DATAFILE* data) {
    Resources r{data,
                {},
                static_cast<FONT*>(data[RES_FONT].dat),
                static_cast<MIDI*>(data[RES_TITLE_MUSIC].dat),
                static_cast<MIDI*>(data[RES_GAME_MUSIC].dat),
                static_cast<MIDI*>(data[RES_HISCORE_MUSIC].dat)};
    std::memcpy(r.palette, data[RES_PALETTE].dat, sizeof(PALETTE));
    return r;
}

void draw_everything() {
    clear(back_buffer);
    // Every sprite inside the screen, on its edges and half off it.
    const int places[][2] = {{0, 0},   {W / 2, H / 2}, {W - 4, H - 4},
                             {-5, -5}, {W - 1, 0},     {0, H - 1}};
    for (ResourceId id = 0; id < RESOURCE_COUNT; ++id) {
        if (resource_type(id) != DAT_RLE_SPRITE) continue;
        for (const auto& at : places) draw_rle_sprite(back_buffer, sprite(id), at[0], at[1]);
    }
    // Every character of the font, opaque and see-through, and its widths.
    char all[96];
    for (int c = 32; c < 127; ++c) all[c - 32] = char(c);
    all[95] = 0;
    text_mode(0);
    textout(back_buffer, game_font, all, -8, 0, 1);
    text_mode(-1);
    textout_centre(back_buffer, game_font, all, W / 2, H - 4, 255);
    (void)text_length(game_font, all);
}

// A short game: pause and back, Esc, then Space through the game-over zoom.
void play_short_game() {
    settings = Settings{};
    reset_high_scores(); // a score of 0 never takes a row: nothing is saved
    settings.pit_width = 6;
    game_srand(1);
    script_keys({SCAN_P, SCAN_P, SCAN_ESC, SCAN_SPACE});
    // The game of run_one_game, without its replay kept in the directory.
    prepare_game();
    play_game();
    show_game_over();
    // The title screen for one frame, as slow mode draws it and with the melt.
    for (int slow = 0; slow < 2; ++slow) {
        settings.slow_mode = slow;
        script_keys({SCAN_ESC});
        title_screen();
    }
    headless_on_frame(nullptr);
    settings = Settings{};
}

} // namespace

const char* trial_file(const char* suffix) {
    // In a directory of the process's own: a name of its own in the shared
    // temporary directory could be somebody else's file already.
    static std::string directory, path;
    if (directory.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zerurada-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        directory = pattern;
        std::atexit([] {
            unlink(path.c_str());
            rmdir(directory.c_str());
        });
    }
    path = directory + "/trial" + suffix;
    return path.c_str();
}

void trial_start(const char* datafile_path) {
    headless_start();
    if (datafile_path && !game_datafile) load_resources(datafile_path);
    if (!back_buffer) create_screen_bitmaps();
}

const char* try_datafile(const uint8_t* data, size_t size, const char* path) {
    if (!write_file(path, data, size)) return "cannot write the trial file";
    const char* problem = nullptr;
    DATAFILE* loaded = load_checked_datafile(path, &problem);
    if (!loaded) return problem;
    const Resources before = current_resources();
    use_resources(resources_of(loaded));
    draw_everything();
    play_short_game();
    use_resources(before);
    unload_datafile(loaded);
    return nullptr;
}

bool try_score_file(const uint8_t* data, size_t size) {
    reset_high_scores();
    if (!write_file(HISCORE_FILE, data, size)) return false;
    load_high_scores();

    settings = Settings{};
    settings.slow_mode = 1; // the title without its melt: only the rows matter here
    for (int mode = 0; mode < 3; ++mode) {
        settings.game_mode = mode;
        script_keys({SCAN_ESC});
        title_screen();
        settings.quit_requested = 0;
        // A score one above the fifth row takes a row, when there is room above.
        const int32_t fifth = high_scores[mode][HISCORE_ROWS - 1].score;
        if (fifth == INT32_MAX) continue;
        score = fifth + 1;
        settings.start_level = 1 + mode;
        // From 'A', Left wraps round to '>', and Space there ends the entry.
        script_keys({SCAN_LEFT, SCAN_SPACE});
        if (score_qualifies(score, mode)) enter_high_score();
    }
    headless_on_frame(nullptr);
    settings = Settings{};
    score = 0;

    save_high_scores();
    const auto saved = high_scores;
    reset_high_scores();
    load_high_scores();
    return std::memcmp(&saved, &high_scores, sizeof saved) == 0;
}

const char* try_replay(const uint8_t* data, size_t size, bool& same) {
    // Enough for every frame of a short game; a longer one is only decoded.
    constexpr uint32_t MOST_FRAMES = 20000;
    static std::string why;
    same = true;
    Replay replay;
    if (!decode_replay(data, size, replay, why)) return why.c_str();
    same = encode_replay(replay) == std::vector<uint8_t>(data, data + size);
    if (replay.end.frames <= MOST_FRAMES && replay_pause_frames(replay) <= MOST_FRAMES) {
        const ReplayOutcome outcome = check_replay(replay);
        const std::string line = replay_summary(replay, replay_differences(replay, outcome));
        if (line.find('\n') != std::string::npos) same = false;
    }
    return nullptr;
}

const char SYNTH_FAILED[] = "the synth failed on a patch set the check let through";

const char* try_patch_set(const uint8_t* data, size_t size, const char* path) {
    if (!write_file(path, data, size)) return "cannot write the trial file";
    const char* problem = patch_set_problem(path);
    if (problem) return problem;
    // What the check lets through, the synth must read and play unharmed:
    // in a process of its own, since the library keeps voices and notes from
    // one installation of its sound to the next, which a game never has.
    constexpr int NOT_STARTED = 2;
    const pid_t child = fork();
    if (child == 0) {
        if (!synth_start(path)) std::_Exit(NOT_STARTED);
        synth_play_every_instrument();
        std::_Exit(0);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return "cannot start a trial";
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return nullptr;
    if (WIFEXITED(status) && WEXITSTATUS(status) == NOT_STARTED) return "the synth would not start";
    return SYNTH_FAILED;
}
