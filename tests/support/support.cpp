/*
 * Brings the game's globals to a known state on the headless platform, and lets tests set up a
 * situation and check what came of it. start_headless_game goes before the helpers that touch the
 * game, since they build on the settings, pit and score it resets. Scenes are written straight
 * into those globals or into files in the current directory, which a ScratchDir swaps for an empty
 * one. Keys go in through the headless frame hook, and results come back as pixels, file bytes and
 * logged sound events.
 */
#include "shell/random.h"
#include "tests/support/support.h"

#include "front/hiscores.h"
#include "game/pit.h"
#include "platform/headless.h"
#include "platform/scancodes.h"
#include "present/frame.h"
#include "present/text.h"
#include "shell/resources.h"
#include "shell/cycle.h"
#include "shell/settings.h"
#include "shell/sound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

void start_headless_game() {
    headless_start();
    platform_set_quit_handler(end_program);
    set_music_available(true); // as with the game's own patch set
    // The datafile pointer doubles as the once-only flag: later calls keep the loaded data and the
    // same bitmaps, and only reset what follows.
    if (!game_datafile) {
        load_resources(ZERU_DATAFILE);
        create_screen_bitmaps();
    }
    settings = Settings{};
    game_keys = GameKeys{};
    fill_blocked_keys();
    clear(back_buffer);
    clear(save_buffer);
    // Allegro keeps the text background as a global, so a mode left by another test would change
    // how later text is drawn.
    text_mode(0);
    empty_pit();
    score = 0;
    level = 1;
    game_srand(1);
}

#ifdef _WIN32
// No mkdtemp or rm -rf on Windows: the C++ library's own, in the user's
// temporary folder.
ScratchDir::ScratchDir() {
    namespace fs = std::filesystem;
    previous = fs::current_path().string();
    // create_directory returns false without an error when the directory already exists, so a
    // taken number moves on to the next, while a real error aborts.
    for (unsigned n = unsigned(std::rand());; ++n) {
        const fs::path made = fs::temp_directory_path() / ("zerurada-test-" + std::to_string(n));
        std::error_code error;
        if (fs::create_directory(made, error)) {
            path = made.string();
            break;
        }
        if (error) std::abort();
    }
    fs::current_path(path);
}

ScratchDir::~ScratchDir() {
    // Windows does not remove a directory that is a process's current one, so the way out comes
    // first.
    std::filesystem::current_path(previous);
    std::error_code error;
    std::filesystem::remove_all(path, error);
    if (error) std::fprintf(stderr, "cannot remove %s\n", path.c_str());
}
#else
ScratchDir::ScratchDir() {
    // mkdtemp writes the chosen name over the six X's, so this has to be a writable array.
    char tmpl[] = "/tmp/zerurada-test-XXXXXX";
    const char* made = mkdtemp(tmpl);
    if (!made) std::abort();
    path = made;
    char cwd[4096];
    // Read before the chdir below, or the destructor would return to the scratch directory itself.
    if (!getcwd(cwd, sizeof cwd)) std::abort();
    previous = cwd;
    if (chdir(path.c_str()) != 0) std::abort();
}

ScratchDir::~ScratchDir() {
    if (chdir(previous.c_str()) != 0) std::abort();
    const std::string command = "rm -rf '" + path + "'";
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "cannot remove %s\n", path.c_str());
}
#endif

void pit_from_picture(const char* const* rows, int row_count, const char* legend, int owner) {
    empty_pit();
    // Aligns the picture with the floor: in a pit of 17 rows, a picture of two fills rows 15 and
    // 16.
    const int top = PIT_ROWS - row_count;
    for (int i = 0; i < row_count; ++i) {
        const char* text = rows[i];
        // Characters past the pit's width are ignored, so settings.pit_width has to be set before
        // the call.
        for (int c = 0; text[c] && c < settings.pit_width; ++c) {
            if (text[c] == '.') continue;
            // The cell's code is the number right after its character, and atoi stops at the next
            // non-digit: with "|22-23+21", '-' finds "23+21" and gives 23. A character the legend
            // lacks aborts.
            const char* at = std::strchr(legend, text[c]);
            if (!at) std::abort();
            pit.cells[top + i][c] = std::atoi(at + 1);
            pit.owner[top + i][c] = owner;
        }
    }
}

std::vector<unsigned char> read_file(const char* name) {
    std::vector<unsigned char> b;
    FILE* f = std::fopen(name, "rb");
    if (!f) return b;
    // An int, so that a byte of 255 stays distinct from EOF.
    int c;
    while ((c = std::fgetc(f)) != EOF) b.push_back(static_cast<unsigned char>(c));
    std::fclose(f);
    return b;
}

std::vector<unsigned char> score_file_bytes(const HiScoreFileTable& table) {
    std::vector<unsigned char> b;
    // Lowest byte first, whatever the machine's own order: 258 becomes 2, 1, 0, 0. The unsigned
    // cast makes -1 come out as four bytes of 255.
    auto put32 = [&b](int32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(uint32_t(v) >> (8 * i)));
    };
    // Written field by field, so no struct padding gets in: two 32-bit numbers, then the initials,
    // row after row with no header.
    for (const auto& mode : table)
        for (const HiScore& row : mode) {
            put32(row.score);
            put32(row.level);
            for (char c : row.initials) b.push_back(static_cast<unsigned char>(c));
        }
    return b;
}

void write_score_table(const HiScoreFileTable& table) {
    const std::vector<unsigned char> b = score_file_bytes(table);
    FILE* f = std::fopen(HISCORE_FILE, "wb");
    if (!f) return;
    std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
}

// Works out the whole key sequence first, then lets the entry screen run and feeds it one key per
// frame. A failed ASSERT leaves only this function, so the caller goes on.
void enter_and_save_row(int mode, int32_t points, int start_level, const char* initials) {
    settings.game_mode = mode;
    settings.start_level = start_level;
    score = points;
    ASSERT_TRUE(score_qualifies(points, mode)) << points << " in mode " << mode;
    // The cursor starts on the first letter and moves right to each; after
    // the third it stands on ">" already.
    const int letters = int(std::strlen(initials_alphabet));
    const int end = letters - 1;
    std::vector<int> keys;
    int at = 0, typed = 0;
    for (const char* c = initials; *c && typed < 3; ++c, ++typed) {
        const char* found = std::strchr(initials_alphabet, *c);
        ASSERT_TRUE(found && found - initials_alphabet < end - 1) << "no letter " << *c;
        const int to = int(found - initials_alphabet);
        // The cursor is only moved right and wraps at the end: among 28 characters, going from
        // index 5 back to 2 takes 25 presses.
        for (; at != to; at = (at + 1) % letters) keys.push_back(SCAN_RIGHT);
        keys.push_back(SCAN_SPACE);
    }
    if (typed < 3)
        for (; at != end; at = (at + 1) % letters) keys.push_back(SCAN_RIGHT);
    keys.push_back(SCAN_SPACE);
    size_t next = 0;
    // The hook holds references to `keys` and `next`, so it must be taken off again before this
    // function returns.
    headless_on_frame([&](int frame) {
        if (frame > 0 && next < keys.size()) headless_tap(keys[next++]);
    });
    enter_high_score();
    headless_on_frame(nullptr);
    save_high_scores();
}

Replay replay_of_a_game(int mode, int32_t points, int start_level) {
    Replay r;
    r.setup = {mode, start_level, 12, 1, 0, {}};
    ReplayWriter w;
    writer_begin(w, r);
    // One frame that gives up is all the input there is; the score and level below are filled in
    // by hand, not reached by play.
    writer_frame(w, COMMAND_GIVE_UP, 0, 0);
    writer_finish(w);
    r.end.score = points;
    r.end.level = start_level;
    return r;
}

int samples_played(int id) {
    const std::vector<int> s = headless_samples();
    return int(std::count(s.begin(), s.end(), id));
}

// The caller owns the copy and frees it with destroy_bitmap.
BITMAP* copy_of(BITMAP* frame) {
    BITMAP* c = create_bitmap_ex(8, frame->w, frame->h);
    blit(frame, c, 0, 0, 0, 0, frame->w, frame->h);
    return c;
}

// The size comes from `a` alone, and a row's width is its byte count only because both bitmaps are
// 8-bit.
bool same_pixels(BITMAP* a, BITMAP* b) {
    for (int y = 0; y < a->h; ++y)
        if (std::memcmp(a->line[y], b->line[y], size_t(a->w)) != 0) return false;
    return true;
}

// Draws the expected band afresh and compares all of it, so a stray pixel beside the text fails
// too. `frame` must be at least W wide and reach row y + 7.
bool band_shows(BITMAP* frame, int y, const char* text, int colour, int background) {
    BITMAP* want = create_bitmap_ex(8, W, 8);
    clear_to_color(want, background);
    const int old = text_mode(background);
    textout_centre(want, game_font, text, W / 2, 0, colour);
    text_mode(old);
    bool same = true;
    for (int r = 0; r < 8 && same; ++r)
        same = std::memcmp(frame->line[y + r], want->line[r], W) == 0;
    destroy_bitmap(want);
    return same;
}

bool operator==(const HeadlessEvent& a, const HeadlessEvent& b) {
    // The library reads a loop argument as a flag.
    return a.kind == b.kind && a.value == b.value && a.volume == b.volume && a.pan == b.pan &&
           a.frequency == b.frequency && (a.loop != 0) == (b.loop != 0);
}

// GoogleTest calls this to show an event in a failure message. The names are indexed by `kind`, so
// their order must follow the enum's.
void PrintTo(const HeadlessEvent& e, std::ostream* out) {
    static const char* const kinds[] = {"frame", "sample", "tune", "stop", "idle"};
    *out << kinds[e.kind] << " " << e.value;
    if (e.kind == HeadlessEvent::SAMPLE)
        *out << " (volume " << e.volume << ", pan " << e.pan << ", frequency " << e.frequency
             << ", loop " << e.loop << ")";
    if (e.kind == HeadlessEvent::MIDI_PLAY) *out << " (loop " << e.loop << ")";
}

HeadlessEvent sample_event(int id) {
    HeadlessEvent e{HeadlessEvent::SAMPLE, id};
    e.volume = 200;
    e.pan = 128;
    e.frequency = 1000;
    e.loop = 0;
    return e;
}

// Volume, pan and frequency keep their defaults here, and operator== compares them as well.
HeadlessEvent tune_event(int id) {
    HeadlessEvent e{HeadlessEvent::MIDI_PLAY, id};
    e.loop = 1;
    return e;
}

HeadlessEvent stop_event() { return {HeadlessEvent::MIDI_STOP, 0}; }
HeadlessEvent frame_event(int frame) { return {HeadlessEvent::FRAME, frame}; }

std::vector<HeadlessEvent> sound_events() {
    std::vector<HeadlessEvent> out;
    for (const HeadlessEvent& e : headless_events())
        if (e.kind != HeadlessEvent::FRAME && e.kind != HeadlessEvent::IDLE) out.push_back(e);
    return out;
}
