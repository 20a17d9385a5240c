// The built datafile and patch set: every position holds what the game draws
// and plays, and the art agrees with the rules it illustrates.
#include "shell/resources.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

class Assets : public ::testing::Test {
protected:
    void SetUp() override { start_headless_game(); }
};

// Brightness of a palette entry, 0..63.
double brightness(const RGB& c) { return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b; }

// The pixels of an RLE sprite, colour 0 where it is transparent.
BITMAP* unpack(ResourceId id) {
    const RLE_SPRITE* rle = sprite(id);
    BITMAP* b = create_bitmap_ex(8, rle->w, rle->h);
    clear_to_color(b, 0);
    draw_rle_sprite(b, rle, 0, 0);
    return b;
}

// Copper, gold and solder: the colours a trace or a contact is drawn in.
bool is_metal(int colour) { return colour >= 24 && colour <= 32; }

// A side carries a wire when both pixels at its middle are metal, and is
// bare when neither is.
enum SideLook { BARE, WIRED, MIXED };
SideLook side_at(BITMAP* b, int side) {
    int x0, y0, x1, y1;
    switch (side) {
    case 0: x0 = 0, y0 = 3, x1 = 0, y1 = 4; break;  // left
    case 1: x0 = 3, y0 = 0, x1 = 4, y1 = 0; break;  // top
    case 2: x0 = 7, y0 = 3, x1 = 7, y1 = 4; break;  // right
    default: x0 = 3, y0 = 7, x1 = 4, y1 = 7; break; // bottom
    }
    const bool a = is_metal(getpixel(b, x0, y0)), c = is_metal(getpixel(b, x1, y1));
    return a && c ? WIRED : (!a && !c ? BARE : MIXED);
}

TEST_F(Assets, EveryPositionHoldsItsTypeAndTheGameAcceptsTheFile) {
    EXPECT_EQ(check_datafile(game_datafile), nullptr);
    for (ResourceId id = 0; id < RESOURCE_COUNT; ++id) {
        ASSERT_NE(game_datafile[id].type, DAT_END) << "position " << id;
        if (resource_type(id)) {
            EXPECT_EQ(game_datafile[id].type, resource_type(id)) << "position " << id;
        }
        EXPECT_NE(game_datafile[id].dat, nullptr) << "position " << id;
    }
    // The never-read positions are filled, so nothing after them moves.
    EXPECT_NE(game_datafile[3].type, DAT_END);
    EXPECT_NE(game_datafile[36].type, DAT_END);
}

TEST_F(Assets, ImagesHaveTheirSizesAndAreEightBit) {
    for (ResourceId id = 10; id <= 37; ++id) {
        if (id == 36) continue;
        const RLE_SPRITE* s = sprite(id);
        const int want = id <= 12 ? 14 : 8;
        EXPECT_EQ(s->w, want) << "sprite " << id;
        EXPECT_EQ(s->h, want) << "sprite " << id;
        EXPECT_EQ(s->color_depth, 8) << "sprite " << id;
    }
    BITMAP* pause = static_cast<BITMAP*>(resource(RES_PAUSE_PICTURE));
    EXPECT_EQ(pause->w, 200);
    EXPECT_EQ(pause->h, 60);
    EXPECT_EQ(bitmap_color_depth(pause), 8);
}

TEST_F(Assets, GridSpritesCoverTheirCellAndTheCursorFramesOnlySurroundIt) {
    // A grid sprite with holes would let the cell beneath show through.
    for (ResourceId id = 13; id <= 37; ++id) {
        if (id == 36) continue;
        BITMAP* b = unpack(id);
        int holes = 0;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) holes += getpixel(b, x, y) == 0;
        EXPECT_EQ(holes, 0) << "sprite " << id;
        destroy_bitmap(b);
    }
    // The chosen character is drawn at +3,+3 and must stay visible; the
    // three frames must differ, or the cursor would not animate.
    std::set<std::string> looks;
    for (ResourceId id = RES_CURSOR_FIRST; id < RES_CURSOR_FIRST + 3; ++id) {
        BITMAP* b = unpack(id);
        std::string look;
        int ink = 0;
        for (int y = 0; y < 14; ++y)
            for (int x = 0; x < 14; ++x) {
                const int c = getpixel(b, x, y);
                look += char(c);
                if (x >= 3 && x <= 10 && y >= 3 && y <= 10) {
                    EXPECT_EQ(c, 0) << "cursor " << id << " at " << x << "," << y;
                }
                ink += c != 0;
            }
        EXPECT_GT(ink, 20) << "cursor " << id;
        looks.insert(look);
        destroy_bitmap(b);
    }
    EXPECT_EQ(looks.size(), 3u);
}

TEST_F(Assets, WireSpritesShowTracesOnExactlyTheirConnectedSides) {
    // left, top, right, bottom
    struct Case {
        ResourceId id;
        std::array<bool, 4> wired;
    };
    const Case cases[] = {
        {21, {true, true, true, true}},   // cross
        {22, {false, true, false, true}}, // vertical
        {23, {true, false, true, false}}, // horizontal
        {24, {true, false, false, true}}, // left, down
        {25, {false, false, true, true}}, // right, down
        {26, {false, true, true, false}}, // right, up
        {27, {true, true, false, false}}, // left, up
    };
    for (const Case& c : cases) {
        BITMAP* b = unpack(c.id);
        for (int side = 0; side < 4; ++side)
            EXPECT_EQ(side_at(b, side), c.wired[side] ? WIRED : BARE)
                << "sprite " << c.id << " side " << side;
        destroy_bitmap(b);
    }
}

TEST_F(Assets, CrossKeepsItsTwoWiresApart) {
    // Walking the horizontal wire's middle row from the left, the vertical
    // wire's copper must not touch it: a gap of non-metal separates them.
    BITMAP* b = unpack(21);
    bool gap = false;
    for (int x = 0; x < 8; ++x) gap |= !is_metal(getpixel(b, x, 3)) || !is_metal(getpixel(b, x, 4));
    EXPECT_TRUE(gap);
    destroy_bitmap(b);
}

TEST_F(Assets, WallsAndBottomOfferAContactToThePit) {
    // Each side facing the pit carries a contact, so a wire can end there.
    struct Case {
        ResourceId id;
        int facing;
    };
    const Case cases[] = {
        {RES_WALL_LEFT_TOP, 2}, {RES_WALL_LEFT, 2},      {RES_BOTTOM, 1},
        {RES_WALL_RIGHT, 0},    {RES_WALL_RIGHT_TOP, 0},
    };
    for (const Case& c : cases) {
        BITMAP* b = unpack(c.id);
        EXPECT_EQ(side_at(b, c.facing), WIRED) << "sprite " << c.id;
        destroy_bitmap(b);
    }
}

TEST_F(Assets, FontIsFixedWidthEightByEightWithADistinctGlyphPerCharacter) {
    EXPECT_EQ(text_length(game_font, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123"), 240);
    EXPECT_EQ(text_length(game_font, "i"), 8);
    EXPECT_EQ(text_length(game_font, "W"), 8);
    EXPECT_EQ(text_height(game_font), 8);
    std::set<std::string> glyphs;
    BITMAP* b = create_bitmap_ex(8, 8, 8);
    for (int c = 33; c <= 126; ++c) {
        clear_to_color(b, 0);
        const char text[2] = {char(c), 0};
        textout_ex(b, game_font, text, 0, 0, 1, 0);
        std::string look;
        int ink = 0;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                look += getpixel(b, x, y) ? 'X' : '.';
                ink += getpixel(b, x, y) != 0;
            }
        EXPECT_GT(ink, 0) << "character " << c;
        EXPECT_TRUE(glyphs.insert(look).second) << "character " << c << " looks like another";
    }
    destroy_bitmap(b);
}

TEST_F(Assets, FadeRampFallsFromWhiteHotToNearlyBlack) {
    const RGB* pal = static_cast<const RGB*>(resource(RES_PALETTE));
    for (int i = 255; i > 201; --i)
        EXPECT_GT(brightness(pal[i]), brightness(pal[i - 1]))
            << "entries " << i << " and " << i - 1;
    EXPECT_GT(brightness(pal[255]), 55.0);
    EXPECT_LT(brightness(pal[201]), 4.0);
}

// A score message starts at 254 and steps down one entry every 20 frames:
// for its first four seconds it must still read on the black play screen.
TEST_F(Assets, ANewScoreMessageStaysReadableForSeconds) {
    const RGB* pal = static_cast<const RGB*>(resource(RES_PALETTE));
    constexpr int FRAMES_A_STEP = 20, READABLE_FRAMES = 4 * 70;
    for (int i = 254; i > 254 - READABLE_FRAMES / FRAMES_A_STEP; --i)
        EXPECT_GE(brightness(pal[i]), 8.0) << "entry " << i;
}

// The burning cell is on the screen for a single frame: it must be a flash,
// brighter than any piece around it and with nothing dark in it.
TEST_F(Assets, TheBurningCellIsAFlash) {
    const RGB* pal = static_cast<const RGB*>(resource(RES_PALETTE));
    auto mean_and_darkest = [&](ResourceId id) {
        BITMAP* b = unpack(id);
        double sum = 0, darkest = 63;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const double v = brightness(pal[getpixel(b, x, y)]);
                sum += v;
                darkest = std::min(darkest, v);
            }
        destroy_bitmap(b);
        return std::make_pair(sum / 64, darkest);
    };
    const auto burning = mean_and_darkest(RES_BURNING);
    EXPECT_GE(burning.second, 20.0);
    for (ResourceId id = RES_SPECIAL; id <= RES_CLASSIC_FIRST + 6; ++id) {
        if (id == RES_BURNING) continue;
        EXPECT_GT(burning.first, 1.15 * mean_and_darkest(id).first) << "sprite " << id;
    }
}

// Sparks are single pixels: each must be a hot, bright colour, never the
// grey or blue-white of a star.
TEST_F(Assets, SparksAreHotColours) {
    const RGB* pal = static_cast<const RGB*>(resource(RES_PALETTE));
    for (int i = 128; i <= 148; ++i) {
        EXPECT_GE(brightness(pal[i]), 35.0) << "entry " << i;
        EXPECT_EQ(pal[i].r, 63) << "entry " << i;
        EXPECT_GT(pal[i].g, pal[i].b + 10) << "entry " << i;
    }
}

TEST_F(Assets, TextColoursReadOnBlack) {
    const RGB* pal = static_cast<const RGB*>(resource(RES_PALETTE));
    EXPECT_EQ(pal[0].r + pal[0].g + pal[0].b, 0);
    for (int i = 1; i <= 16; ++i) EXPECT_GT(brightness(pal[i]), 28.0) << "entry " << i;
    // Black text sits on the instruction bands.
    EXPECT_GT(brightness(pal[2]), 40.0);
    // The title alternates 1 and 255 every frame: a shimmer, not a strobe.
    EXPECT_LT(std::abs(brightness(pal[1]) - brightness(pal[255])), 8.0);
    for (int i : {3, 5, 6, 12}) {
        const int d = std::abs(pal[i].r - pal[1].r) + std::abs(pal[i].g - pal[1].g) +
                      std::abs(pal[i].b - pal[1].b);
        EXPECT_GT(d, 12) << "entry " << i << " is too like the main text colour";
    }
}

TEST_F(Assets, SamplesAreShortAndDistinctInLength) {
    auto seconds = [](ResourceId id) {
        const SAMPLE* s = static_cast<const SAMPLE*>(resource(id));
        return double(s->len) / double(s->freq);
    };
    const double tick = seconds(RES_SAMPLE_FALL), lock = seconds(RES_SAMPLE_LOCK);
    const double burn = seconds(RES_SAMPLE_BURN), over = seconds(RES_SAMPLE_GAME_OVER);
    // The tick plays every row a piece falls, so it must end well before the
    // next one (a fast fall moves a row every frame or two).
    EXPECT_LT(tick, 0.05);
    EXPECT_LT(lock, 0.25);
    EXPECT_LT(burn, 1.0);
    EXPECT_LT(over, 3.0);
    EXPECT_LT(tick, lock);
    EXPECT_LT(lock, burn);
    EXPECT_LT(burn, over);
}

// Reads a variable-length MIDI number.
std::uint32_t var(const unsigned char*& p) {
    std::uint32_t v = 0;
    do v = (v << 7) | (*p & 0x7f);
    while (*p++ & 0x80);
    return v;
}

// The time at which a tune repeats, and the notes in it, from its tracks.
struct TuneLength {
    double seconds;
    int notes;
};
TuneLength measure(const MIDI* midi) {
    double usec_per_quarter = 500000;
    std::uint32_t end = 0;
    int notes = 0;
    for (const auto& track : midi->track) {
        if (!track.data) continue;
        const unsigned char* p = track.data;
        const unsigned char* stop = p + track.len;
        std::uint32_t tick = 0;
        unsigned char status = 0;
        while (p < stop) {
            tick += var(p);
            if (*p == 0xff) {
                const unsigned char type = p[1];
                p += 2;
                const std::uint32_t len = var(p);
                if (type == 0x51) usec_per_quarter = (p[0] << 16) | (p[1] << 8) | p[2];
                p += len;
                if (type == 0x2f) break;
                continue;
            }
            if (*p & 0x80) status = *p++;
            const int kind = status >> 4;
            if (kind == 0x9 && p[1] > 0) ++notes;
            p += (kind == 0xC || kind == 0xD) ? 1 : 2;
        }
        end = std::max(end, tick);
    }
    return {end / double(midi->divisions) * usec_per_quarter / 1e6, notes};
}

TEST_F(Assets, TunesLastHalfAMinuteBeforeTheyRepeat) {
    for (ResourceId id : {RES_GAME_MUSIC, RES_HISCORE_MUSIC, RES_TITLE_MUSIC}) {
        const TuneLength t = measure(static_cast<const MIDI*>(resource(id)));
        EXPECT_GE(t.seconds, 30.0) << "tune " << id;
        EXPECT_GT(t.notes, 100) << "tune " << id;
    }
}

// Every General MIDI program (1-based) and drum key the tunes play.
void instruments_played(const MIDI* midi, std::set<int>& programs, std::set<int>& drums) {
    for (const auto& track : midi->track) {
        if (!track.data) continue;
        const unsigned char* p = track.data;
        const unsigned char* stop = p + track.len;
        unsigned char status = 0;
        while (p < stop) {
            var(p);
            if (*p == 0xff) {
                const unsigned char type = p[1];
                p += 2;
                p += var(p);
                if (type == 0x2f) break;
                continue;
            }
            if (*p & 0x80) status = *p++;
            const int kind = status >> 4, channel = status & 15;
            if (kind == 0xC && channel != 9) programs.insert(p[0] + 1);
            if (kind == 0x9 && channel == 9 && p[1] > 0) drums.insert(p[0]);
            p += (kind == 0xC || kind == 0xD) ? 1 : 2;
        }
    }
}

TEST_F(Assets, PatchSetHoldsEveryInstrumentTheTunesPlay) {
    DATAFILE* patches = load_datafile(ZERU_PATCHES);
    ASSERT_NE(patches, nullptr);
    std::set<std::string> names;
    std::string index;
    for (int i = 0; patches[i].type != DAT_END; ++i) {
        const std::string name = get_datafile_property(&patches[i], DAT_NAME);
        names.insert(name);
        if (name == "default_cfg")
            index.assign(static_cast<const char*>(patches[i].dat), size_t(patches[i].size));
    }
    ASSERT_FALSE(index.empty());
    // The index maps programs 1..128 ("12 vibes") and, between
    // begin_multipatch and end_multipatch, drum keys ("36 kick2") to names.
    std::map<int, std::string> melodic, kit;
    bool in_kit = false;
    size_t at = 0;
    while (at < index.size()) {
        const size_t end = std::min(index.find('\n', at), index.size());
        const std::string line = index.substr(at, end - at);
        at = end + 1;
        if (line.find("begin_multipatch") != std::string::npos) in_kit = true;
        if (line.find("end_multipatch") != std::string::npos) in_kit = false;
        int number = 0;
        char name[64];
        if (std::sscanf(line.c_str(), " %d %63s", &number, name) == 2)
            (in_kit ? kit : melodic)[number] = name;
    }
    std::set<int> programs, drums;
    for (ResourceId id : {RES_GAME_MUSIC, RES_HISCORE_MUSIC, RES_TITLE_MUSIC})
        instruments_played(static_cast<const MIDI*>(resource(id)), programs, drums);
    EXPECT_FALSE(programs.empty());
    for (int program : programs) {
        ASSERT_TRUE(melodic.count(program)) << "program " << program;
        EXPECT_TRUE(names.count(melodic[program]))
            << "program " << program << " (" << melodic[program] << ")";
    }
    for (int key : drums) {
        ASSERT_TRUE(kit.count(key)) << "drum key " << key;
        EXPECT_TRUE(names.count(kit[key])) << "drum key " << key << " (" << kit[key] << ")";
    }
    // A modest set: the patch set is loaded whole at start-up.
    EXPECT_LE(programs.size(), 8u);
    unload_datafile(patches);
}

} // namespace
