// The title screen: what its frames show, its counters, its keys, its music.
#include "front/hiscores.h"
#include "front/title.h"
#include "platform/headless.h"
#include "platform/scancodes.h"
#include "present/frame.h"
#include "present/text.h"
#include "shell/resources.h"
#include "shell/settings.h"
#include "shell/sound.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// A caption's colour on frame f (counted from 1): 1 on even counters, 255 on odd.
int colour_of(int f) { return (f - 1) % 2 ? 255 : 1; }

// Fixture for the title tests. SetUp gives each test a newly started game with the high scores
// reset, run() drives title_screen() from a frame hook, and keep() holds on to pictures for
// checking afterwards.
class Title : public ::testing::Test {
protected:
    // The fixture owns these bitmaps and frees them in TearDown, so they are released even when an
    // ASSERT leaves a test early.
    std::vector<BITMAP*> kept;

    void SetUp() override {
        start_headless_game();
        reset_high_scores();
        headless_set_frame_limit(5000);
    }
    void TearDown() override {
        for (BITMAP* b : kept) destroy_bitmap(b);
    }

    // Runs the title; after frame f the keys of taps[f] are tapped and
    // watch(f) is called; Esc after frame `last`.
    void run(const std::map<int, std::vector<int>>& taps, int last,
             const std::function<void(int)>& watch = {}) {
        // The lambda captures by reference. That works because title_screen() runs inside this
        // call, while the arguments are still alive.
        headless_on_frame([&](int f) {
            if (f == 0) return;
            // The watcher runs before this frame's keys are tapped, so it sees the settings as the
            // keys of earlier frames left them.
            if (watch) watch(f);
            auto at = taps.find(f);
            if (at != taps.end())
                for (int k : at->second) headless_tap(k);
            // Esc is queued after the frame's own taps. A test that leaves by another key passes a
            // `last` which the run does not reach.
            if (f == last) headless_tap(SCAN_ESC);
        });
        title_screen();
        // The hook refers to this call's arguments, so it must be gone before they are.
        headless_on_frame(nullptr);
    }

    // Stores a copy, so a picture can still be compared after the title has drawn further frames.
    // The returned pointer belongs to `kept`, and the caller must not destroy it.
    BITMAP* keep(BITMAP* b) {
        kept.push_back(copy_of(b));
        return kept.back();
    }
};

// Draws the expected screen with the game's own font and compares it with frame 1 pixel by pixel,
// so a stray or missing pixel anywhere fails.
TEST_F(Title, FirstFrameShowsEverythingInColourOne) {
    settings.game_mode = 1;
    HiScore& best = high_scores[1][0];
    best.score = 12345;
    // Four bytes: the three letters and the closing zero.
    std::memcpy(best.initials, "ABC", 4);
    BITMAP* first = nullptr;
    run({}, 1, [&](int f) {
        if (f == 1) first = keep(headless_last_frame());
    });
    ASSERT_NE(first, nullptr);

    BITMAP* want = create_bitmap_ex(8, W, H);
    // Handed straight to `kept` without a copy, so TearDown frees this one too.
    kept.push_back(want);
    // A new Allegro bitmap has undefined contents, so it has to be cleared before it can serve as
    // a reference.
    clear(want);
    // Mode -1 draws letters without a background box, leaving the pixels between them at 0.
    text_mode(-1);
    // Each entry is a top row and its text. The score rows start at 134 and are 8 apart; the first
    // holds the score set above, the other four come from the reset table.
    const std::pair<int, const char*> items[] = {
        {8, top_captions[0]},
        {42, "ZERURADA"},
        {70, "GAME MODE - DOROROZ IVIR"},
        {78, "LEVEL - 1    WIDTH - 12"},
        {86, "MOTION SICKNESS - YES   MUSIC - YES"},
        {100, "PRESS SPACE TO PLAY"},
        {116, "BEST DOROROZ IVIR SCORES"},
        {134, "1  ABC    5    12345"},
        {142, "2  X.Y    4      250"},
        {150, "3  X.Y    3      200"},
        {158, "4  X.Y    2      150"},
        {166, "5  X.Y    1      100"},
        {188, bottom_captions[0]},
    };
    for (const auto& item : items)
        textout_centre(want, game_font, item.second, W / 2, item.first, 1);
    line(want, 0, 198, W - 1, 198, 1);
    // The ASSERT stops at the first row that differs, so a failure reports one row number rather
    // than a long list.
    for (int y = 0; y < H; ++y)
        ASSERT_EQ(std::memcmp(first->line[y], want->line[y], W), 0) << "row " << y;
    EXPECT_EQ(settings.quit_requested, 1);
}

// Checks both sides of the caption changes. Frames count from 1 and the title's counter from 0, so
// a text with a period of 30 changes on frame 31, not 30.
TEST_F(Title, CaptionsAndScoresChangeOnTheirPeriods) {
    settings.slow_mode = 1; // each frame drawn afresh on black
    struct Shown {
        int frame, y;
        std::string text;
        bool fixed_colour; // the bottom captions are always colour 1
    };
    // The index is the counter divided by the period, wrapped at the table's length. Frame 241 has
    // counter 240, and 240 / 30 gives top caption 8; frame 511 has counter 510, and 510 / 30 = 17
    // wraps to caption 0. The middle captions change every 50 frames, the bottom ones every 75 and
    // the score tables every 150.
    const Shown cases[] = {
        {30, 8, top_captions[0], false},
        {31, 8, "Press SPACE to start", false},
        {61, 8, "This game helped along by", false},
        {241, 8, "This game not at ALL helped by", false},
        {510, 8, " ", false},
        {511, 8, top_captions[0], false},
        {50, 100, "PRESS SPACE TO PLAY", false},
        {51, 100, "PRESS I FOR INSTRUCTIONS", false},
        {101, 100, "PRESS R TO REDFINE KEYS", false},
        {151, 100, "PRESS SPACE TO PLAY", false},
        {75, 188, bottom_captions[0], true},
        {76, 188, bottom_captions[1], true},
        {151, 188, bottom_captions[0], true},
        {150, 116, "BEST GRAVIX WIRE SCORES", false},
        {151, 116, "BEST DOROROZ IVIR SCORES", false},
        {301, 116, "BEST GRAVIX CLASSIC SCORES", false},
        {451, 116, "BEST GRAVIX WIRE SCORES", false},
    };
    // Keyed by frame because several cases look at the same one, such as 151. The null entries
    // mark which frames the watcher has to copy.
    std::map<int, BITMAP*> frames;
    for (const Shown& c : cases) frames[c.frame] = nullptr;
    run({}, 511, [&](int f) {
        if (frames.count(f)) frames[f] = keep(headless_last_frame());
    });
    for (const Shown& c : cases) {
        const int colour = c.fixed_colour ? 1 : colour_of(c.frame);
        EXPECT_TRUE(band_shows(frames[c.frame], c.y, c.text.c_str(), colour))
            << "frame " << c.frame << " y " << c.y << " should show \"" << c.text << "\"";
    }
}

TEST_F(Title, CaptionTablesKeepTheirLengths) {
    // Counts the entries before the null pointer that ends a table, so each table passed here must
    // have one.
    auto rows = [](const auto& table) {
        int n = 0;
        while (table[n]) ++n;
        return n;
    };
    // The caption timing depends on these lengths: 17 top captions of 30 frames each make the
    // 510-frame cycle that the period test expects.
    EXPECT_EQ(rows(top_captions), 17);
    EXPECT_EQ(rows(middle_captions), 3);
    EXPECT_EQ(rows(bottom_captions), 2);
    EXPECT_EQ(rows(mode_names), 3);
    const std::map<int, std::string> fixed = {{1, "Press SPACE to start"},
                                              {2, "This game helped along by"},
                                              {8, "This game not at ALL helped by"},
                                              {12, " "},
                                              {13, "Shaken, not stirred..."},
                                              {14, " "},
                                              {15, "Hello to anyone who may know me"},
                                              {16, " "}};
    // One side is a std::string, so this compares the characters and not the pointers.
    for (const auto& row : fixed) EXPECT_EQ(top_captions[row.first], row.second) << row.first;
}

// The melt: colour 255 leaves a fading trail; colour 1 and slow_mode leave none.
TEST_F(Title, BrightTextMeltsUnlessSlow) {
    for (int slow : {0, 1}) {
        // Starting again inside the loop keeps the first pass's picture and settings out of the
        // second.
        start_headless_game();
        settings.slow_mode = slow;
        BITMAP* third = nullptr;
        run({}, 3, [&](int f) {
            // Frame 3 draws its text in colour 1, while frame 2 drew it in 255. Bright pixels
            // found here are therefore what remains of frame 2.
            if (f == 3) third = keep(headless_last_frame());
        });
        ASSERT_NE(third, nullptr);
        int trail = 0, other = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const int c = third->line[y][x];
                // A trail pixel lies in 201..254. A pixel still at 255 counts as `other`, so text
                // that has not faded at all fails the test too.
                if (c > 200 && c < 255)
                    ++trail;
                else if (c != 0 && c != 1)
                    ++other;
            }
        if (slow) {
            EXPECT_EQ(trail, 0);
        } else {
            EXPECT_GT(trail, 100);
        }
        EXPECT_EQ(other, 0) << "slow " << slow;
    }
}

// Brightness of a palette entry, 0..63, weighing the components as the eye does.
double brightness(int colour) {
    // The weights add up to 1, so the result stays within the range of the components: an entry of
    // 63, 63, 63 gives 63.
    const RGB& c = game_palette[colour];
    return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
}

// Around the letters of every line, at every frame, hardly a pixel of the
// flames is even half as bright as the letters: the fire crowns the text
// instead of drowning it.
TEST_F(Title, TheTextReadsThroughItsFlames) {
    // Scores that differ between the modes, so the rows change as the block cycles.
    for (int m = 0; m < 3; ++m)
        for (int i = 0; i < HISCORE_ROWS; ++i)
            high_scores[m][i].score = 1000 * (m + 1) * (5 - i) + 37 * m;
    struct Line {
        const char* name;
        int y;
        int period; // frames between changes of its text; 0: it never changes
    };
    const Line lines[] = {{"top caption", 8, 30},      {"name", 42, 0},
                          {"game mode", 70, 0},        {"level and width", 78, 0},
                          {"motion and music", 86, 0}, {"middle caption", 100, 50},
                          {"best scores", 116, 150},   {"row 1", 134, 150},
                          {"row 2", 142, 150},         {"row 3", 150, 150},
                          {"row 4", 158, 150},         {"row 5", 166, 150},
                          {"bottom caption", 188, 75}};
    // The dimmer of the two text colours sets the limit, which makes the test the stricter one for
    // both.
    const double text = std::min(brightness(1), brightness(255));
    // Lives outside the frame hook because the mask taken on an even counter is used again on the
    // odd one after it. Counter 0 fills it before its first use.
    std::vector<unsigned char> letter(W * H);
    std::map<std::string, std::pair<double, int>> worst; // share, frame
    // 900 frames take each line through its whole cycle: 510 for the top captions, 450 for the
    // scores, 150 for the middle and bottom ones.
    run({}, 900, [&](int f) {
        BITMAP* frame = headless_last_frame();
        const int counter = f - 1;
        // An even counter draws the text in colour 1, which the flames
        // never are; the next frame draws the same letters in 255.
        if (counter % 2 == 0)
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) letter[y * W + x] = frame->line[y][x] == 1;
        for (const Line& line : lines) {
            // Letters just replaced stay behind in 255 until the flames cover
            // them, which takes a frame or three.
            if (line.period && counter % line.period < 4) continue;
            // The skip also covers a stale mask. The bottom caption changes at counter 75, when
            // the mask still holds the letters of 74; measuring resumes at 79, with the mask of
            // 78.
            int letters = 0, bright = 0;
            for (int y = line.y; y < line.y + 8; ++y)
                for (int x = 0; x < W; ++x) {
                    if (letter[y * W + x])
                        ++letters;
                    else if (brightness(frame->line[y][x]) >= text / 2)
                        ++bright;
                }
            // Some top captions are a single space. They have no letter pixels, and the share
            // below would divide by zero.
            if (!letters) continue;
            // Bright pixels are measured against the letter pixels, not the area of the band: 12
            // bright ones around 400 letter pixels give 0.03.
            const double share = double(bright) / letters;
            auto& w = worst[line.name];
            if (share > w.first) w = {share, f};
        }
    });
    for (const Line& line : lines) {
        const auto w = worst[line.name];
        // At most one bright pixel for every twenty letter pixels, even on the line's worst frame.
        EXPECT_LE(w.first, 0.05) << line.name << " at frame " << w.second;
    }
}

struct CycleCase {
    const char* name;
    int key;
    // A pointer to member lets one loop set and read a different setting for each case.
    int Settings::*field;
    int start;
    // The value expected after each press, in order. Its length also decides how many times the
    // key is pressed.
    std::vector<int> after_each;
};

TEST_F(Title, SettingsKeysCycleBack) {
    // Each list runs through the wrap: the level climbs to 10 and returns to 1, the width falls to
    // 6 and returns to 12. The case starting from 5 shows that a nonzero value other than 1 also
    // turns to 0.
    const CycleCase cases[] = {
        {"F1", SCAN_F1, &Settings::game_mode, 0, {1, 2, 0}},
        {"F1 from 2", SCAN_F1, &Settings::game_mode, 2, {0, 1, 2}},
        {"F2", SCAN_F2, &Settings::start_level, 1, {2, 3, 4, 5, 6, 7, 8, 9, 10, 1}},
        {"F3", SCAN_F3, &Settings::pit_width, 12, {11, 10, 9, 8, 7, 6, 12}},
        {"F4", SCAN_F4, &Settings::motion_sickness, 1, {0, 1}},
        {"F4 from 5", SCAN_F4, &Settings::motion_sickness, 5, {0, 1}},
    };
    for (const CycleCase& c : cases) {
        start_headless_game();
        settings.*c.field = c.start;
        const int presses = int(c.after_each.size());
        std::map<int, std::vector<int>> taps;
        for (int f = 1; f <= presses; ++f) taps[f] = {c.key};
        std::vector<int> seen;
        // A key tapped after frame f shows in the settings at frame f + 1, so reading starts at
        // frame 2 and one extra frame is run. Three presses of F1 are read at frames 2, 3 and 4,
        // giving 1, 2, 0.
        run(taps, presses + 1, [&](int f) {
            if (f >= 2) seen.push_back(settings.*c.field);
        });
        EXPECT_EQ(seen, c.after_each) << c.name;
        EXPECT_EQ(settings.quit_requested, 1) << c.name;
    }
}

TEST_F(Title, TheSettingsLinesFollowTheKeys) {
    settings.slow_mode = 1;
    // F5 changes the music setting only while sound is on, and the last line checked below relies
    // on that change.
    settings.sound_on = 1;
    BITMAP* after = nullptr;
    // Frame 2 shows the first key, ..., frame 7 all six (drawn in colour 1: counter 6).
    run({{1, {SCAN_F1, SCAN_F1, SCAN_F2, SCAN_F3, SCAN_F4, SCAN_F5}}}, 7, [&](int f) {
        if (f == 7) after = keep(headless_last_frame());
    });
    ASSERT_NE(after, nullptr);
    // Two presses of F1 move the mode from 0 to 2; one press each takes the level from 1 to 2 and
    // the width from 12 to 11.
    EXPECT_TRUE(band_shows(after, 70, "GAME MODE - GRAVIX CLASSIC", 1));
    EXPECT_TRUE(band_shows(after, 78, "LEVEL - 2    WIDTH - 11", 1));
    // "NO" is padded to the length of "YES", so the centred line keeps its place when a setting
    // changes.
    EXPECT_TRUE(band_shows(after, 86, "MOTION SICKNESS - NO    MUSIC - NO ", 1));
    // The best scores keep their own cycle: still the mode current on entry.
    EXPECT_TRUE(band_shows(after, 116, "BEST GRAVIX WIRE SCORES", 1));
}

TEST_F(Title, SpacePlaysAndEscQuitsAndOtherKeysAreSwallowed) {
    // The title takes one key per frame, so the three keys it ignores use up frames 2 to 4 and
    // Space ends it after the fourth. The Esc due at 100 is never reached.
    run({{1, {SCAN_A, SCAN_ENTER, SCAN_P, SCAN_SPACE}}}, 100);
    EXPECT_EQ(settings.quit_requested, 0);
    EXPECT_EQ(headless_frames(), 4);
    const Settings defaults;
    EXPECT_EQ(settings.game_mode, defaults.game_mode);
    EXPECT_EQ(settings.start_level, defaults.start_level);

    start_headless_game();
    run({}, 2);
    EXPECT_EQ(settings.quit_requested, 1);
    EXPECT_EQ(headless_frames(), 2);
}

// Music events as text: "P38" a tune started, "S" a stop.
std::string music_log() {
    std::string log;
    // The events are read in the order they happened. Each entry ends in a space, which is why the
    // expected logs do too.
    for (const HeadlessEvent& e : headless_events()) {
        if (e.kind == HeadlessEvent::MIDI_PLAY) log += "P" + std::to_string(e.value) + " ";
        if (e.kind == HeadlessEvent::MIDI_STOP) log += "S ";
    }
    return log;
}

struct MusicCase {
    const char* name;
    int sound_on, music_on;
    int presses;
    int leave_key;
    const char* log;
    int music_after;
    // Defaults to true, so just the cases without playable music have to state it.
    bool music_can_play = true; // a usable patch set and the synth up
};

TEST_F(Title, F5TogglesTheTitleTuneOnlyWithSound) {
    // The logs cover the whole visit. With music on and two presses, the tune starts, stops on the
    // first F5, starts again on the second and stops on leaving. With one press it is already
    // silent, so leaving adds no second stop.
    const MusicCase cases[] = {
        {"on, left as is", 1, 1, 0, SCAN_ESC, "P38 S ", 1},
        {"on, F5 twice restarts", 1, 1, 2, SCAN_ESC, "P38 S P38 S ", 1},
        {"on, F5 then play: no second stop", 1, 1, 1, SCAN_SPACE, "P38 S ", 0},
        {"-m, F5 starts it", 1, 0, 1, SCAN_SPACE, "P38 S ", 1},
        {"-q, F5 does nothing", 0, 0, 1, SCAN_ESC, "", 0},
        {"-q, F5 twice does nothing", 0, 0, 2, SCAN_ESC, "", 0},
        {"no music to play, F5 does nothing", 1, 0, 1, SCAN_ESC, "", 0, false},
        {"no music to play, F5 twice does nothing", 1, 0, 2, SCAN_ESC, "", 0, false},
    };
    for (const MusicCase& c : cases) {
        start_headless_game();
        settings.sound_on = c.sound_on;
        settings.music_on = c.music_on;
        // Has to be set before run(), because the title starts its tune ahead of the first frame.
        set_music_available(c.music_can_play);
        std::map<int, std::vector<int>> taps;
        for (int f = 1; f <= c.presses; ++f) taps[f] = {SCAN_F5};
        // The leaving key comes one frame after the last F5, or on frame 1 when there are no
        // presses.
        taps[c.presses + 1].push_back(c.leave_key);
        run(taps, 1000);
        EXPECT_EQ(music_log(), c.log) << c.name;
        EXPECT_EQ(settings.music_on, c.music_after) << c.name;
    }
}

TEST_F(Title, F5WithoutSoundLeavesTheWordNo) {
    settings.sound_on = 0;
    settings.music_on = 0;
    settings.slow_mode = 1;
    BITMAP* after = nullptr;
    run({{1, {SCAN_F5}}}, 3, [&](int f) {
        // Frame 3 rather than 2: the key has been handled by then, and the text is back in colour
        // 1, which the check below expects.
        if (f == 3) after = keep(headless_last_frame());
    });
    EXPECT_TRUE(band_shows(after, 86, "MOTION SICKNESS - YES   MUSIC - NO ", 1));
}

// The tune starts before the first frame and stops at once on F5.
TEST_F(Title, TheTuneStartsBeforeTheFirstFrameAndStopsAtOnce) {
    // F5 is tapped once frame 3 is out, so the stop must be logged before frame 4.
    run({{3, {SCAN_F5}}}, 5);
    std::vector<std::string> order;
    for (const HeadlessEvent& e : headless_events()) {
        if (e.kind == HeadlessEvent::FRAME) order.push_back("F" + std::to_string(e.value));
        if (e.kind == HeadlessEvent::MIDI_PLAY) order.push_back("P");
        if (e.kind == HeadlessEvent::MIDI_STOP) order.push_back("S");
    }
    // The tune was switched off, so leaving does not stop it again.
    const std::vector<std::string> want = {"P", "F1", "F2", "F3", "S", "F4", "F5"};
    EXPECT_EQ(order, want);
}

TEST_F(Title, InstructionsOwnTheirKeysAndTheCaptionsGoOn) {
    // Frame 3: I. Frames 4 and 5 are the instructions: F2 there is theirs,
    // Space leaves. Frame 6 is the title again, its counter at 3.
    BITMAP* back = nullptr;
    run({{3, {SCAN_I}}, {4, {SCAN_F2}}, {5, {SCAN_SPACE}}}, 6, [&](int f) {
        if (f == 6) back = keep(headless_last_frame());
    });
    ASSERT_NE(back, nullptr);
    // Still the starting level, so the F2 pressed in the instructions did not reach the title.
    EXPECT_EQ(settings.start_level, 1);
    EXPECT_EQ(settings.quit_requested, 1);
    EXPECT_EQ(current_text_mode(), -1);
    // Counter 3 is odd, so the name is drawn in 255, while the bottom caption keeps colour 1.
    EXPECT_TRUE(band_shows(back, 42, "ZERURADA", 255));
    EXPECT_TRUE(band_shows(back, 188, bottom_captions[0], 1));
    EXPECT_EQ(music_log(), "P38 S ") << "the tune plays on under the instructions";
}

TEST_F(Title, KeyRedefinitionReturnsToTheTitle) {
    settings.slow_mode = 1;
    // Frame 2: R. The redefinition takes one key each time it waits, then
    // Space; the Space after that leaves the title to play.
    std::vector<int> keys = {SCAN_A, SCAN_RIGHT, SCAN_UP, SCAN_DOWN, SCAN_P, SCAN_ENTER};
    size_t next = 0;
    bool redefining = false;
    // Sets its own hook instead of using run(), which ignores the calls with frame 0. Those calls
    // come while the redefinition waits for a key, and they are what feeds it here.
    headless_on_frame([&](int f) {
        if (f == 0) {
            if (next < keys.size()) headless_tap(keys[next++]);
            return;
        }
        if (f == 2) {
            headless_tap(SCAN_R);
            redefining = true;
        } else if (redefining && next == keys.size()) {
            // Space is tapped after each further frame once all six keys are used up: one closes
            // the redefinition, a later one starts play.
            headless_tap(SCAN_SPACE);
        }
    });
    title_screen();
    headless_on_frame(nullptr);
    EXPECT_EQ(settings.quit_requested, 0);
    // The keys are assigned in the order given, the first to left and the last to pause.
    EXPECT_EQ(game_keys.key_left, SCAN_A);
    EXPECT_EQ(game_keys.key_pause, SCAN_ENTER);
    EXPECT_EQ(current_text_mode(), 0);
    EXPECT_TRUE(band_shows(headless_last_frame(), 42, "ZERURADA", 1));
}

TEST_F(Title, ADamagedRowShowsAtMostThreeCharacters) {
    settings.slow_mode = 1;
    // All four bytes are filled, so reading the initials as a plain C string would run on into the
    // next row, whose score is set to 'E' below. The row must still show just "ABC".
    std::memcpy(high_scores[0][0].initials, "ABCD", 4); // no zero byte
    high_scores[0][1].score = 'E';                      // the bytes that follow: "E\0\0\0"
    // Bytes that are not printable ASCII appear as '?', so \x01, B, \xC3 comes out as "?B?", and
    // the Q in the fourth place is dropped.
    high_scores[0][2].initials[0] = '\x01';
    high_scores[0][2].initials[1] = 'B';
    high_scores[0][2].initials[2] = '\xC3';
    high_scores[0][2].initials[3] = 'Q';
    BITMAP* first = nullptr;
    run({}, 1, [&](int f) {
        if (f == 1) first = keep(headless_last_frame());
    });
    EXPECT_TRUE(band_shows(first, 134, "1  ABC    5      500", 1));
    // The 'E' is an ordinary score here: its character code, 69.
    EXPECT_TRUE(band_shows(first, 142, "2  X.Y    4       69", 1));
    EXPECT_TRUE(band_shows(first, 150, "3  ?B?    3      200", 1));
}

TEST_F(Title, TheCloseButtonEndsTheProgram) {
    // The block runs in a child process, which must end with code 0. If title_screen() merely
    // returned, the exit with code 3 after it would fail the test.
    EXPECT_EXIT(
        {
            headless_on_frame([](int f) {
                if (f == 2) headless_request_close();
            });
            title_screen();
            std::exit(3);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
