// Replays: the file's bytes, recording a game as it is played, and playing
// it back to the same end whatever the keys are bound to.
#include "tests/replay_fixture.h"

#include "game/controls.h"
#include "game/modes.h"
#include "game/replay_varint.h"
#include "present/frame.h"
#include "present/particles.h"
#include "front/hiscores.h"
#include "present/text.h"
#include "shell/resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A replay made by hand: `frames` frames of which some give commands.
struct HandFrame {
    Command command;
    // Handed to the writer with COMMAND_PAUSE alone. The other rows keep it 0, which is also what
    // the reader must give back for them.
    uint32_t pause;
    // The frame's two sets of held controls, one bit a control: 16 is a single control, 31 is five
    // of them together.
    unsigned first, second;
};

Replay hand_made(const std::vector<HandFrame>& frames) {
    Replay r;
    r.setup = {MODE_COLUMNS, 4, 9, 1, 0, {}};
    // The product wraps round in 32 bits. The factor is odd, so the words all differ, and one lost
    // or swapped on its way through the file shows.
    for (int i = 0; i < GENERATOR_WORDS; ++i) r.setup.generator[i] = 0x9e3779b9u * uint32_t(i + 1);
    r.initials = {'A', 'B', 0, 0};
    ReplayWriter w;
    // The writer fills `r` itself from here on: its commands, its held controls and its count of
    // frames. That is why the count is not set below with the rest of the end.
    writer_begin(w, r);
    for (const HandFrame& f : frames) {
        writer_frame(w, f.command, f.first, f.second);
        // The length belongs to the frame just written, so this has to come after `writer_frame`.
        if (f.command == COMMAND_PAUSE) writer_pause(w, f.pause);
    }
    writer_finish(w);
    r.end.score = 123456;
    // A negative level shows that the sign survives the file. The two hashes below are made of
    // differing bytes, so a wrong byte order shows too.
    r.end.level = -7;
    r.end.pit_hash = 0x0123456789abcdefull;
    r.end.generator_hash = 0xfedcba9876543210ull;
    return r;
}

// Ten frames with the edges in them: a long pause and one of a single frame, five controls held
// together, frames whose two sets differ, a run of equal frames, and giving up on the last one.
// Tests below rely on the pause coming first among the commands, and on the count.
const std::vector<HandFrame> SOME_FRAMES = {
    {COMMAND_NONE, 0, 0, 0},    {COMMAND_NONE, 0, 1, 1},       {COMMAND_PAUSE, 5000, 1, 0},
    {COMMAND_NONE, 0, 31, 31},  {COMMAND_NEXT_LEVEL, 0, 2, 6}, {COMMAND_PAUSE, 1, 0, 0},
    {COMMAND_NONE, 0, 16, 16},  {COMMAND_NONE, 0, 16, 16},     {COMMAND_NONE, 0, 16, 0},
    {COMMAND_GIVE_UP, 0, 4, 4},
};

bool same_replay(const Replay& a, const Replay& b) {
    return std::memcmp(&a.setup, &b.setup, sizeof a.setup) == 0 && a.initials == b.initials &&
           std::memcmp(&a.end, &b.end, sizeof a.end) == 0 && a.commands == b.commands &&
           a.holds == b.holds;
}

TEST(ReplayFile, EncodedAndDecodedItIsTheSameToTheByte) {
    const Replay r = hand_made(SOME_FRAMES);
    const std::vector<uint8_t> bytes = encode_replay(r);
    Replay back;
    std::string why;
    ASSERT_TRUE(decode_replay(bytes.data(), bytes.size(), back, why)) << why;
    EXPECT_TRUE(same_replay(r, back));
    // 123456 is 0x0001E240, so from offset 138 the bytes run 40 E2 01 00, lowest first.
    EXPECT_EQ(encode_replay(back), bytes);
    // The header is little-endian whatever the machine: the score's bytes.
    EXPECT_EQ(bytes[138], 0x40);
    EXPECT_EQ(bytes[139], 0xE2);
    EXPECT_EQ(bytes[140], 0x01);
    EXPECT_EQ(bytes[141], 0x00);
}

TEST(ReplayFile, FramesComeBackAsTheyWereWritten) {
    const Replay r = hand_made(SOME_FRAMES);
    ReplayReader reader;
    reader_begin(reader, r);
    for (size_t i = 0; i < SOME_FRAMES.size(); ++i) {
        Command c;
        uint32_t pause;
        unsigned first, second;
        ASSERT_TRUE(reader_frame(reader, c, pause, first, second)) << "frame " << i;
        EXPECT_EQ(c, SOME_FRAMES[i].command) << "frame " << i;
        EXPECT_EQ(pause, SOME_FRAMES[i].pause) << "frame " << i;
        EXPECT_EQ(first, SOME_FRAMES[i].first) << "frame " << i;
        EXPECT_EQ(second, SOME_FRAMES[i].second) << "frame " << i;
    }
    Command c;
    uint32_t pause;
    unsigned first, second;
    // The tenth frame was the last, so the eleventh call must say there are no more.
    EXPECT_FALSE(reader_frame(reader, c, pause, first, second));
    EXPECT_TRUE(replay_given_up(r));
    // 5000 and 1, the lengths of the two pauses.
    EXPECT_EQ(replay_pause_frames(r), 5001u);
    EXPECT_EQ(replay_commands(r, COMMAND_PAUSE), 2);
}

// Ten minutes of a key held, let go and held again every second cost a
// byte or two a change; an unchanging hold, nothing a frame.
TEST(ReplayFile, HeldControlsAreRunsNotFrames) {
    // 42000 frames are ten minutes at 70 frames a second.
    std::vector<HandFrame> steady(42000, HandFrame{COMMAND_NONE, 0, 1, 1});
    EXPECT_LE(hand_made(steady).holds.size(), 4u);
    std::vector<HandFrame> busy;
    for (int i = 0; i < 42000; ++i) {
        // The control changes every 70 frames: up for frames 0 to 69, held for 70 to 139, and so
        // on. That makes 600 runs, and the limit below allows two bytes for each.
        const unsigned h = (i / 70) % 2 ? 16u : 0u;
        busy.push_back({COMMAND_NONE, 0, h, h});
    }
    EXPECT_LE(hand_made(busy).holds.size(), 2u * 600u);
}

// Writes the number lowest byte first, as the file keeps it. The checksum is left alone, so
// callers seal the replay afterwards.
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

TEST(ReplayFile, EveryBadFileIsOneLine) {
    const std::vector<uint8_t> good = encode_replay(hand_made(SOME_FRAMES));
    // Where the commands start in this replay. The first is the pause on the third frame: its
    // frame comes first, then its kind, then its length, and the cases below change these at
    // offsets 0, 1 and 2 from here.
    const size_t commands_at = 174;
    struct Case {
        const char* what;
        std::function<std::vector<uint8_t>()> bytes;
        const char* says;
    };
    // The inner function copies what it uses, because the parameters are gone by the time the case
    // calls it. `sealed` is true where a check behind the checksum is meant to answer. It is false
    // where the checksum itself is, and for the version, which must be named even though the
    // checksum is wrong as well.
    auto changed = [&](size_t at, uint8_t value, bool sealed) {
        return [=] {
            std::vector<uint8_t> b = good;
            b[at] = value;
            if (sealed) seal_replay(b);
            return b;
        };
    };
    // `says` need only be part of the line. The version is two bytes, lowest first: a 2 in the
    // second one, over the 1 of the good file, reads as 1 + 2 * 256 = 513. The commas after the
    // versions keep a longer number from matching.
    const Case cases[] = {
        {"empty", [] { return std::vector<uint8_t>{}; }, "empty"},
        {"a picture", [] { return std::vector<uint8_t>{'G', 'I', 'F', '8', '9', 'a', 1, 2}; },
         "not a replay"},
        {"three bytes of the mark",
         [&] { return std::vector<uint8_t>(good.begin(), good.begin() + 3); }, "cut short"},
        {"cut in the header",
         [&] { return std::vector<uint8_t>(good.begin(), good.begin() + 100); }, "cut short"},
        {"cut before its checksum",
         [&] { return std::vector<uint8_t>(good.begin(), good.end() - 1); }, "cut short"},
        {"a byte after its end",
         [&] {
             std::vector<uint8_t> b = good;
             b.push_back(0);
             return b;
         },
         "bytes after its end"},
        {"a held control changed", changed(good.size() - 6, good[good.size() - 6] ^ 1, false),
         "checksum"},
        {"the score changed", changed(140, 9, false), "checksum"},
        {"version 2", changed(4, 2, false), "version 2,"},
        {"version 513", changed(5, 2, false), "version 513,"},
        {"mode 3", changed(6, 3, true), "settings"},
        {"start level 0", changed(7, 0, true), "settings"},
        {"start level 11", changed(7, 11, true), "settings"},
        {"width 5", changed(8, 5, true), "settings"},
        {"width 13", changed(8, 13, true), "settings"},
        {"a flag of no meaning", changed(9, 4, true), "settings"},
        {"no frames",
         [&] {
             std::vector<uint8_t> b = good;
             // The count of frames is the four bytes at offset 146.
             put32(b, 146, 0);
             seal_replay(b);
             return b;
         },
         "no frames"},
        {"fewer frames than its held controls",
         [&] {
             std::vector<uint8_t> b = good;
             // Nine frames are claimed while the held controls still run to ten.
             put32(b, 146, uint32_t(SOME_FRAMES.size() - 1));
             seal_replay(b);
             return b;
         },
         "damaged"},
        {"more frames than its held controls",
         [&] {
             std::vector<uint8_t> b = good;
             // Eleven frames are claimed, so the held controls run out one frame early.
             put32(b, 146, uint32_t(SOME_FRAMES.size() + 1));
             seal_replay(b);
             return b;
         },
         "end before its frames"},
        {"a command of no kind", changed(commands_at + 1, 9, true), "no known kind"},
        {"a command at frame 0", changed(commands_at, 0, true), "outside its frames"},
        {"a pause of no length", changed(commands_at + 2, 0, true), "no length"},
        {"too large",
         [] {
             std::vector<uint8_t> b(REPLAY_MAX_BYTES + 1, 0);
             // Behind the mark there are just zeros, the version among them, so the size has to be
             // judged before the version is.
             std::memcpy(b.data(), "ZRPL", 4);
             return b;
         },
         "too large"},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> b = c.bytes();
        Replay r;
        std::string why;
        // The empty case may hand over a null pointer along with its size of 0, so the size must
        // be looked at before the bytes.
        EXPECT_FALSE(decode_replay(b.data(), b.size(), r, why)) << c.what;
        EXPECT_NE(why.find(c.says), std::string::npos) << c.what << ": " << why;
        EXPECT_EQ(why.find('\n'), std::string::npos) << c.what;
    }
}

TEST(ReplayFile, OnlyARegularFileIsRead) {
    ScratchDir dir;
    Replay r;
    std::string why;
    EXPECT_FALSE(read_replay_file("none.zrp", r, why));
    EXPECT_EQ(why, "no such file");
    ASSERT_EQ(mkdir("a directory.zrp", 0700), 0);
    EXPECT_FALSE(read_replay_file("a directory.zrp", r, why));
    EXPECT_EQ(why, "not a regular file");
    // Opening a fifo for reading normally blocks until something opens it for writing, so a reader
    // that did not guard against this would hang the test here.
    ASSERT_EQ(mkfifo("fifo.zrp", 0600), 0);
    EXPECT_FALSE(read_replay_file("fifo.zrp", r, why)); // and does not wait for a writer
    EXPECT_EQ(why, "not a regular file");
    const int fd = open("huge.zrp", O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    // Sets the length without writing the data, one byte over the limit, so the refusal can be
    // tested cheaply.
    ASSERT_EQ(ftruncate(fd, off_t(REPLAY_MAX_BYTES) + 1), 0);
    close(fd);
    EXPECT_FALSE(read_replay_file("huge.zrp", r, why));
    EXPECT_NE(why.find("too large"), std::string::npos) << why;
}

// Playing back.

class ReplayPlay : public ::testing::Test {
protected:
    void SetUp() override { start_headless_game(); }
    void TearDown() override {
        // Frame callbacks hold references to locals of the test. A failed ASSERT leaves the test
        // before its own reset, so the callback is dropped here too.
        headless_on_frame(nullptr);
        controls_live();
    }
};

// In the order of GameSettings: mode, width, start level, slow mode, motion sickness. There are
// two games a mode, and tests below pick them by index, so a new game belongs at the end.
const GameSettings SOME_GAMES[] = {
    {MODE_WIRE, 6, 1, 0, 1},      {MODE_WIRE, 12, 9, 1, 0},   {MODE_COLUMNS, 7, 3, 0, 1},
    {MODE_COLUMNS, 10, 10, 1, 1}, {MODE_CLASSIC, 8, 2, 0, 0}, {MODE_CLASSIC, 6, 6, 1, 1},
};

TEST_F(ReplayPlay, AGameLeadsToItsEndUnseenAndDrawn) {
    unsigned seed = 11;
    for (const GameSettings& g : SOME_GAMES) {
        SCOPED_TRACE(testing::Message() << "mode " << g.mode << " width " << g.width);
        const Replay r = record_game(g, seed++);
        // The script starts holding the drop at shown frame 600, and the game is expected to go on
        // past that many frames of its own.
        EXPECT_GT(r.end.frames, 600u);
        EXPECT_FALSE(replay_given_up(r)); // it overflowed
        // Six taps of the pause key in the script, each pair opening and closing one pause.
        EXPECT_EQ(replay_commands(r, COMMAND_PAUSE), 3);
        EXPECT_EQ(replay_differences(r, check_replay(r)), "");
        EXPECT_EQ(replay_differences(r, check_replay_drawn(r)), "");
    }
}

// The file keeps the controls, not the keys: a replay goes the same way
// with other keys bound, and the same game played on other keys makes the
// same replay.
TEST_F(ReplayPlay, TheKeysBoundDoNotMatter) {
    const GameSettings g{MODE_WIRE, 8, 2, 0, 1};
    const Replay on_arrows = record_game(g, 5);
    const GameKeys elsewhere{44, 45, 46, 47, 48, 49}; // Z X C V B N
    // Changed after the recording, so the check runs with keys bound that the recorded game did
    // not use.
    game_keys = elsewhere;
    EXPECT_EQ(replay_differences(on_arrows, check_replay(on_arrows)), "");

    const Replay on_letters = [&] {
        start_headless_game();
        // Set after the start, and `fresh` is passed as false below so that `record_game` does not
        // start again over it. `busy_keys` looks up the bound keys on each call, so the same
        // script now presses these.
        game_keys = elsewhere;
        return record_game(
            g, 5, [](int f) { busy_keys(f); }, nullptr, false);
    }();
    // Compares whole files, so the settings, the generator, both streams and the end must agree to
    // the byte.
    EXPECT_EQ(encode_replay(on_letters), encode_replay(on_arrows));
}

// The picture of a frame with the panel's REPLAY mark left out.
uint64_t picture_hash(BITMAP* frame) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (int y = 0; y < frame->h; ++y)
        for (int x = 0; x < frame->w; ++x) {
            // Six letters of 8 by 8 pixels at 200, 70. They count as 0 in played and watched
            // frames alike, so the mark cannot make the two differ. Multiplying after each pixel
            // makes its place matter as well as its colour.
            const bool mark = x >= 200 && x < 248 && y >= 70 && y < 78;
            h = (h ^ (mark ? 0 : frame->line[y][x])) * 0x100000001b3ull;
        }
    return h;
}

// The frames presented before the game-over sound, and the sounds until it.
struct Seen {
    std::vector<uint64_t> pictures;
    std::vector<HeadlessEvent> sounds;
};

Seen seen_until_game_over() {
    Seen s;
    for (const HeadlessEvent& e : headless_events()) {
        // The comparison ends with play itself, and what is heard from the game-over sound on is
        // left out.
        if (e.kind == HeadlessEvent::SAMPLE && e.value == RES_SAMPLE_GAME_OVER) break;
        if (e.kind != HeadlessEvent::FRAME && e.kind != HeadlessEvent::IDLE) s.sounds.push_back(e);
    }
    return s;
}

// Watching shows every frame of play as it was, pauses and all, and plays
// the same sounds.
TEST_F(ReplayPlay, WatchedItShowsTheFramesAndSoundsOfThePlay) {
    // One game of each mode.
    for (const GameSettings& g : {SOME_GAMES[0], SOME_GAMES[3], SOME_GAMES[4]}) {
        SCOPED_TRACE(testing::Message() << "mode " << g.mode << " width " << g.width);
        std::vector<uint64_t> played;
        const Replay r = record_game(
            g, 3, [](int f) { busy_keys(f); },
            [&](int) { played.push_back(picture_hash(headless_last_frame())); });
        // Taken before the next start, which empties the list of events.
        const std::vector<HeadlessEvent> heard = seen_until_game_over().sounds;
        ASSERT_GT(played.size(), r.end.frames); // pauses and burns show frames of their own

        start_headless_game();
        std::vector<uint64_t> watched;
        headless_on_frame([&](int f) {
            // Frame 0 is passed over here as `record_game` passes over it, so that the two lists
            // line up from their first entry.
            if (f > 0) watched.push_back(picture_hash(headless_last_frame()));
        });
        const ReplayOutcome out = watch_replay(r);
        headless_on_frame(nullptr);
        EXPECT_EQ(replay_differences(r, out), "");
        ASSERT_GE(watched.size(), played.size());
        // The check above has made sure that this can only shorten the list, not pad it with
        // zeros.
        watched.resize(played.size()); // the rest is the game-over effect
        EXPECT_TRUE(watched == played);
        EXPECT_EQ(seen_until_game_over().sounds, heard);
    }
}

// The player's starfield setting, not the recorded one, decides whether
// stars are seen: a game played with them, watched with them off, shows
// every frame as it was with its stars left out, and leads to its end (the
// field is seeded all the same: those random numbers are the game's).
// Watched with them on, it has its stars, and so has a game played after.
TEST_F(ReplayPlay, WatchedWithTheStarsOffItShowsTheGameWithoutThem) {
    auto is_star = [](int c) { return c >= 150 && c <= 198; };
    // The picture with the stars' colours taken for black, and how many it had.
    auto starless = [&](BITMAP* frame, long& stars) {
        uint64_t h = 0xcbf29ce484222325ull;
        for (int y = 0; y < frame->h; ++y)
            for (int x = 0; x < frame->w; ++x) {
                const bool mark = x >= 200 && x < 248 && y >= 70 && y < 78;
                int c = mark ? 0 : frame->line[y][x];
                if (is_star(c)) { ++stars, c = 0; }
                h = (h ^ uint64_t(c)) * 0x100000001b3ull;
            }
        return h;
    };
    const GameSettings g = SOME_GAMES[2]; // recorded with the stars
    ASSERT_EQ(g.motion_sickness, 1);
    std::vector<uint64_t> played;
    long stars_played = 0;
    // No pause: its silhouette of the frame shows the stars too.
    const Replay r = record_game(
        g, 5,
        [](int f) {
            for (int pause : {202, 230, 320, 420, 421, 700})
                if (f == pause) return;
            busy_keys(f);
        },
        [&](int) { played.push_back(starless(headless_last_frame(), stars_played)); });
    ASSERT_GT(stars_played, long(played.size())); // the game had its stars

    for (int player_stars : {1, 0}) {
        SCOPED_TRACE(testing::Message() << "the player's stars " << player_stars);
        start_headless_game();
        settings.motion_sickness = player_stars;
        std::vector<uint64_t> watched;
        long stars_watched = 0;
        headless_on_frame([&](int f) {
            long ignored = 0;
            if (f > 0 && watched.size() < played.size())
                watched.push_back(starless(headless_last_frame(), stars_watched));
            else if (f > 0)
                watched.push_back(starless(headless_last_frame(), ignored));
        });
        const ReplayOutcome out = watch_replay(r);
        headless_on_frame(nullptr);
        EXPECT_EQ(replay_differences(r, out), "");
        EXPECT_EQ(settings.motion_sickness, player_stars);
        ASSERT_GE(watched.size(), played.size());
        // (Counted in the frames of play: the game-over caption takes a
        // random colour, a star's at times.)
        if (player_stars)
            EXPECT_GT(stars_watched, long(played.size()));
        else
            EXPECT_EQ(stars_watched, 0);
        watched.resize(played.size());
        size_t first = 0;
        while (first < played.size() && watched[first] == played[first]) ++first;
        EXPECT_EQ(first, played.size()) << "the first frame that differs";
    }
    // A game played after that, the stars on, has them.
    long stars_after = 0;
    record_game(
        g, 6, [](int) {}, [&](int) { starless(headless_last_frame(), stars_after); });
    EXPECT_GT(stars_after, 1000);
}

TEST_F(ReplayPlay, AWatchedFrameShowsTheReplayMark) {
    const Replay r = record_game(SOME_GAMES[0], 9);
    start_headless_game();
    BITMAP* first = nullptr;
    headless_on_frame([&](int f) {
        // A copy, because the test looks at the picture after many more frames have been shown.
        // The test owns it and destroys it at the end.
        if (f == 1) first = copy_of(headless_last_frame());
    });
    watch_replay(r);
    headless_on_frame(nullptr);
    ASSERT_NE(first, nullptr);
    BITMAP* want = create_bitmap_ex(8, 48, 8);
    clear_bitmap(want);
    // The same word drawn alone on a black bitmap in colour 5, to be the pattern for the pixels
    // looked for.
    textout_ex(want, game_font, "REPLAY", 0, 0, 5, 0);
    // Stars may come out on the black around the letters.
    int lit = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 48; ++x) {
            if (want->line[y][x] != 5) continue;
            ++lit;
            EXPECT_EQ(first->line[70 + y][200 + x], 5) << x << "," << y;
        }
    // Without a least count, a font that drew nothing would pass the loop with no pixel compared.
    EXPECT_GT(lit, 40);
    destroy_bitmap(want);
    destroy_bitmap(first);
}

TEST_F(ReplayPlay, WatchingEscLeavesAtOnceAndSpaceHeldRunsItFourTimesAsFast) {
    const Replay r = record_game(SOME_GAMES[1], 21);
    // Counts the frames shown since the last start, so it has to be called before the next one.
    auto frames_to_game_over = [] {
        int frames = 0;
        for (const HeadlessEvent& e : headless_events()) {
            if (e.kind == HeadlessEvent::SAMPLE && e.value == RES_SAMPLE_GAME_OVER) break;
            frames += e.kind == HeadlessEvent::FRAME;
        }
        return frames;
    };
    start_headless_game();
    watch_replay(r);
    const int normal = frames_to_game_over();

    start_headless_game();
    headless_on_frame([](int f) {
        // Pressed once and not let go, so the key stays down until `headless_release_all` below.
        if (f == 1) headless_press(SCAN_SPACE);
    });
    EXPECT_EQ(replay_differences(r, watch_replay(r)), "");
    headless_on_frame(nullptr);
    headless_release_all();
    const int fast = frames_to_game_over();
    // The division drops the remainder and the margin takes up the frames at either end: 1000
    // frames at normal speed allow 247 to 253.
    EXPECT_NEAR(fast, normal / 4, 3) << "normal " << normal;

    start_headless_game();
    headless_on_frame([](int f) {
        if (f == 100) headless_tap(SCAN_ESC);
    });
    const ReplayOutcome left = watch_replay(r);
    headless_on_frame(nullptr);
    EXPECT_TRUE(left.stopped);
    EXPECT_LE(headless_frames(), 104); // the frame goes on; no game-over effect
    // A replay left early has not reached its end, so it must not pass for one that did.
    EXPECT_NE(replay_differences(r, left), "");
}

// Every pause of `r` made as long as a pause can be recorded: the game goes
// the same way, and a watcher would sit through 2^32 - 1 frames of each.
Replay with_endless_pauses(const Replay& r) {
    Replay out = r;
    out.commands.clear();
    size_t at = 0;
    while (at < r.commands.size()) {
        uint64_t delta = 0, pause = 0;
        get_varint(r.commands, at, delta);
        const uint8_t kind = r.commands[at++];
        put_varint(out.commands, delta);
        out.commands.push_back(kind);
        if (kind == COMMAND_PAUSE) {
            get_varint(r.commands, at, pause);
            put_varint(out.commands, UINT32_MAX);
        }
    }
    return out;
}

// What a check costs goes with the frames played, not the frames a pause
// claims; watched, the pause lasts and Esc still leaves it.
TEST_F(ReplayPlay, ACheckSkipsThePausesAndWatchingAPauseAnswersEsc) {
    const Replay r = with_endless_pauses(record_game(SOME_GAMES[3], 31));
    ASSERT_EQ(replay_pause_frames(r), 3ull * UINT32_MAX);
    std::vector<uint8_t> bytes = encode_replay(r);
    Replay read;
    std::string why;
    ASSERT_TRUE(decode_replay(bytes.data(), bytes.size(), read, why)) << why;
    for (const bool drawn : {false, true}) {
        SCOPED_TRACE(drawn ? "drawn" : "unseen");
        const ReplayOutcome checked = drawn ? check_replay_drawn(read) : check_replay(read, true);
        EXPECT_EQ(replay_differences(read, checked), "");
        // Each frame read once, each pause once more.
        EXPECT_LE(checked.reads, uint64_t(read.end.frames) + 3);
    }
    start_headless_game();
    headless_on_frame([](int f) {
        if (f == 600) headless_tap(SCAN_ESC); // well into the first pause
    });
    const ReplayOutcome left = watch_replay(read);
    headless_on_frame(nullptr);
    EXPECT_TRUE(left.stopped);
    EXPECT_LE(headless_frames(), 604);
}

// An unseen check on the title's behalf stops at Esc, and lets the platform
// carry out a close or a signal, about every 1/70 s of its work.
TEST_F(ReplayPlay, ACheckForTheTitleAnswersEscAndSignals) {
    const Replay r = record_game(SOME_GAMES[0], 3);
    const auto idles = [] {
        return std::count_if(headless_events().begin(), headless_events().end(),
                             [](const HeadlessEvent& e) { return e.kind == HeadlessEvent::IDLE; });
    };
    start_headless_game();
    const ReplayOutcome quiet = check_replay(r, true);
    EXPECT_EQ(replay_differences(r, quiet), "");
    EXPECT_GE(idles(), 1) << "the platform was let carry out a close or a signal";
    EXPECT_EQ(headless_frames(), 0) << "and nothing shown";

    start_headless_game();
    headless_on_frame([](int f) {
        if (f == 0) headless_tap(SCAN_ESC); // pressed while it checks
    });
    const ReplayOutcome stopped = check_replay(r, true);
    headless_on_frame(nullptr);
    EXPECT_TRUE(stopped.stopped);
    EXPECT_LT(stopped.reads, uint64_t(r.end.frames));
}

// Checking plays the game unseen and unheard, at once, and leaves what the
// title screen had as it was.
TEST_F(ReplayPlay, CheckingLeavesTheScreenTheSettingsAndTheGeneratorAlone) {
    const Replay r = record_game(SOME_GAMES[2], 8);
    start_headless_game();
    // These four differ from those of the recorded game, which has columns, width 7, start level 3
    // and motion sickness 1. A setting left behind by the check would therefore show.
    settings.game_mode = MODE_CLASSIC;
    settings.pit_width = 11;
    settings.start_level = 7;
    settings.motion_sickness = 0;
    game_srand(99);
    const Settings kept = settings;
    const RandomState kept_random = random_state;
    // One colour all over, so a single pixel drawn by the check is found below.
    clear_to_color(back_buffer, 201);
    EXPECT_EQ(replay_differences(r, check_replay(r)), "");
    EXPECT_EQ(std::memcmp(&settings, &kept, sizeof kept), 0);
    // The position in the table counts as well as its contents, or the next number drawn would be
    // another.
    EXPECT_TRUE(random_state.table == kept_random.table &&
                random_state.front == kept_random.front && random_state.rear == kept_random.rear);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) ASSERT_EQ(back_buffer->line[y][x], 201) << x << "," << y;
    EXPECT_TRUE(headless_events().empty()); // no frame shown, no sound
    EXPECT_EQ(particle_head, nullptr);
}

// A replay that no longer leads to its end says what differs; one whose
// game would go on past its frames is given up there.
TEST_F(ReplayPlay, WhatDiffersIsNamed) {
    const Replay r = record_game(SOME_GAMES[0], 4);
    Replay other_score = r;
    other_score.end.score += 10;
    // The line gives the score reached first and the recorded one second. Nothing else is named,
    // so the rest of the end agreed.
    EXPECT_EQ(replay_differences(other_score, check_replay(other_score)),
              "score " + std::to_string(r.end.score) + " where it was " +
                  std::to_string(r.end.score + 10));
    Replay other_pit = r;
    // One bit is enough to make a hash differ. The parts are named in a fixed order with a comma
    // between them.
    other_pit.end.pit_hash ^= 1;
    other_pit.end.generator_hash ^= 1;
    EXPECT_EQ(replay_differences(other_pit, check_replay(other_pit)),
              "the pit, the random numbers");

    // The same frames without the drop held at the end: the game would
    // last longer than the frames recorded, and ends with them.
    Replay short_of_drops = r;
    ReplayReader reader;
    // Reads from `r`, not from the copy, whose streams are being written anew in the same loop.
    reader_begin(reader, r);
    ReplayWriter writer;
    writer_begin(writer, short_of_drops);
    Command c;
    uint32_t pause;
    unsigned first, second;
    while (reader_frame(reader, c, pause, first, second)) {
        // Clears all the held controls from here on, not just the drop. Commands and pauses are
        // passed on unchanged, and one frame is written for each one read, so the count stays that
        // of `r`.
        if (reader.frame > 620) first = second = 0;
        writer_frame(writer, c, first, second);
        if (c == COMMAND_PAUSE) writer_pause(writer, pause);
    }
    writer_finish(writer);
    const ReplayOutcome out = check_replay(short_of_drops);
    // One more than recorded is how an outcome shows that the game was still going when its frames
    // ran out.
    EXPECT_EQ(out.frames, r.end.frames + 1);
    EXPECT_NE(
        replay_differences(short_of_drops, out).find("frames " + std::to_string(r.end.frames + 1)),
        std::string::npos);
}

// Every game the main cycle plays is kept as the last game's replay.
TEST_F(ReplayPlay, TheMainCycleKeepsEveryGameAsTheLast) {
    ScratchDir dir;
    reset_high_scores();
    // The second game is written over the first in the same file, so its checks also show that the
    // old replay was replaced.
    for (int game = 0; game < 2; ++game) {
        start_headless_game();
        use_settings(SOME_GAMES[4 + game]);
        headless_set_frame_limit(200000);
        bool over = false;
        headless_on_frame([&](int f) {
            if (f == 0) return;
            // This has to be asked first, since the entry of a name needs keys of its own: left
            // and space by turns until it closes.
            if (high_score_entry_active())
                headless_tap(f % 2 ? SCAN_LEFT : SCAN_SPACE);
            else if (over || f > 900)
                headless_tap(SCAN_SPACE);
            else
                busy_keys(f, 800);
            // Set after the keys, so that frame 800 still reaches `busy_keys` and its Esc. From
            // 801 on, space leads through the screens that follow.
            over = over || f >= 800;
        });
        run_one_game();
        headless_on_frame(nullptr);
        Replay last;
        std::string why;
        ASSERT_TRUE(read_replay_file("replays/last.zrp", last, why)) << why;
        EXPECT_EQ(last.setup.mode, SOME_GAMES[4 + game].mode);
        // `score` still holds the result of the game just played, so the file is compared with the
        // game itself.
        EXPECT_EQ(last.end.score, score);
        EXPECT_TRUE(replay_given_up(last));
        EXPECT_EQ(replay_differences(last, check_replay(last)), "");
    }
}

} // namespace
