#include "shell/resources.h"

#include "shell/datafile_shape.h"
#include "shell/settings.h"

#include <array>
#include <cstdio>
#include <cstring>

DATAFILE* game_datafile = nullptr;
PALETTE game_palette;
FONT* game_font = nullptr;
MIDI* title_music = nullptr;
MIDI* game_music = nullptr;
MIDI* hiscore_music = nullptr;

namespace {

// clang-format off
constexpr std::array<int, RESOURCE_COUNT> TYPES = {
    DAT_SAMPLE,     DAT_MIDI,       DAT_SAMPLE,     0,              DAT_FONT,
    DAT_PALETTE,    DAT_SAMPLE,     DAT_BITMAP,     DAT_SAMPLE,     DAT_MIDI,
    DAT_RLE_SPRITE, DAT_RLE_SPRITE, DAT_RLE_SPRITE, DAT_RLE_SPRITE, DAT_RLE_SPRITE,
    DAT_RLE_SPRITE, DAT_RLE_SPRITE, DAT_RLE_SPRITE, DAT_RLE_SPRITE, DAT_RLE_SPRITE,
    DAT_RLE_SPRITE, DAT_RLE_SPRITE, DAT_RLE_SPRITE, DAT_RLE_SPRITE, DAT_RLE_SPRITE,
    DAT_RLE_SPRITE, DAT_RLE_SPRITE, DAT_RLE_SPRITE, DAT_RLE_SPRITE, DAT_RLE_SPRITE,
    DAT_RLE_SPRITE, DAT_RLE_SPRITE, DAT_RLE_SPRITE, DAT_RLE_SPRITE, DAT_RLE_SPRITE,
    DAT_RLE_SPRITE, 0,              DAT_RLE_SPRITE, DAT_MIDI,
};
// clang-format on

// "RLE " and the like, for messages.
const char* type_name(int type, char* out) {
    for (int i = 0; i < 4; ++i) {
        const char c = char((type >> (24 - 8 * i)) & 0xff);
        out[i] = (c >= 32 && c < 127) ? c : '?';
    }
    out[4] = '\0';
    int end = 4;
    while (end > 0 && out[end - 1] == ' ') out[--end] = '\0';
    return out;
}

// An 8-bit RLE sprite is lines of signed counts (n > 0: n pixels follow,
// n < 0: skip -n), each line ended by a 0. The library trusts them: it cuts a
// line off at the sprite's width but reads on from there, so a count that
// does not fit or a missing line end sends it reading past the sprite's data.
bool rle_lines_fit(const RLE_SPRITE* s) {
    const signed char* at = s->dat;
    const signed char* end = s->dat + s->size;
    for (int line = 0; line < s->h; ++line) {
        int x = 0;
        for (;;) {
            if (at == end) return false;
            const int count = *at++;
            if (count == 0) break;
            const int pixels = count > 0 ? count : -count;
            if (pixels > s->w - x) return false;
            x += pixels;
            if (count > 0) {
                if (end - at < count) return false;
                at += count;
            }
        }
    }
    return true;
}

} // namespace

int resource_type(ResourceId id) { return (id >= 0 && id < RESOURCE_COUNT) ? TYPES[id] : 0; }

const char* check_datafile(const DATAFILE* data) {
    static char message[160];
    int count = 0;
    while (count < RESOURCE_COUNT && data[count].type != DAT_END) ++count;
    if (count < RESOURCE_COUNT) {
        std::snprintf(message, sizeof message, "Datafile %s holds %d objects; the game needs %d",
                      DATAFILE_NAME, count, RESOURCE_COUNT);
        return message;
    }
    for (int id = 0; id < RESOURCE_COUNT; ++id) {
        const int want = TYPES[id];
        if (want == 0) continue;
        if (data[id].type != want || data[id].dat == nullptr) {
            char found[5], wanted[5];
            std::snprintf(message, sizeof message,
                          "Datafile %s: object %d is of type %s, the game needs %s", DATAFILE_NAME,
                          id, type_name(data[id].type, found), type_name(want, wanted));
            return message;
        }
    }
    const BITMAP* pause = static_cast<const BITMAP*>(data[RES_PAUSE_PICTURE].dat);
    for (int id = 0; id < RESOURCE_COUNT; ++id) {
        int depth = 0;
        if (TYPES[id] == DAT_RLE_SPRITE)
            depth = static_cast<const RLE_SPRITE*>(data[id].dat)->color_depth;
        if (TYPES[id] == DAT_BITMAP) depth = bitmap_color_depth(const_cast<BITMAP*>(pause));
        if (depth != 0 && depth != 8) {
            std::snprintf(message, sizeof message,
                          "Datafile %s: object %d is a %d-bit image, the game needs 8-bit",
                          DATAFILE_NAME, id, depth);
            return message;
        }
        if (TYPES[id] == DAT_RLE_SPRITE &&
            !rle_lines_fit(static_cast<const RLE_SPRITE*>(data[id].dat))) {
            std::snprintf(message, sizeof message, "Datafile %s: object %d is a damaged sprite",
                          DATAFILE_NAME, id);
            return message;
        }
    }
    // The pause turns and zooms the picture in the library's 16.16 fixed
    // point, up to twice its size: a side of 16384 or more overflows there.
    constexpr int PAUSE_PICTURE_LARGEST = 16383;
    if (pause->w > PAUSE_PICTURE_LARGEST || pause->h > PAUSE_PICTURE_LARGEST) {
        std::snprintf(message, sizeof message,
                      "Datafile %s: the pause picture (object %d) is too large", DATAFILE_NAME,
                      RES_PAUSE_PICTURE);
        return message;
    }
    if (data[RES_PALETTE].size < int(sizeof(PALETTE))) {
        std::snprintf(message, sizeof message, "Datafile %s: the palette (object %d) is short",
                      DATAFILE_NAME, RES_PALETTE);
        return message;
    }
    return nullptr;
}

DATAFILE* load_checked_datafile(const char* path, const char** problem) {
    static const char* const unreadable = "Error reading datafile ZERURADA.DAT";
    // A damaged file crashes the library's loader rather than failing it, so
    // only a whole one gets there.
    DATAFILE* data = datafile_is_whole(path) ? load_datafile(path) : nullptr;
    *problem = data ? check_datafile(data) : unreadable;
    if (data && *problem) {
        unload_datafile(data);
        data = nullptr;
    }
    return data;
}

void load_resources(const char* path) {
    const char* problem = nullptr;
    game_datafile = load_checked_datafile(path, &problem);
    if (!game_datafile) fatal_error(problem);
    std::memcpy(game_palette, game_datafile[RES_PALETTE].dat, sizeof(PALETTE));
    game_font = static_cast<FONT*>(resource(RES_FONT));
    title_music = static_cast<MIDI*>(resource(RES_TITLE_MUSIC));
    game_music = static_cast<MIDI*>(resource(RES_GAME_MUSIC));
    hiscore_music = static_cast<MIDI*>(resource(RES_HISCORE_MUSIC));
}
