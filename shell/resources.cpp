#include "shell/resources.h"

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

} // namespace

int resource_type(ResourceId id) { return (id >= 0 && id < RESOURCE_COUNT) ? TYPES[id] : 0; }

const char* check_datafile(const DATAFILE* data) {
    static char message[160];
    int count = 0;
    while (count < RESOURCE_COUNT && data[count].type != DAT_END) ++count;
    if (count < RESOURCE_COUNT) {
        std::snprintf(message, sizeof message,
                      "Datafile %s holds %d objects; the game needs %d", DATAFILE_NAME, count,
                      RESOURCE_COUNT);
        return message;
    }
    for (int id = 0; id < RESOURCE_COUNT; ++id) {
        const int want = TYPES[id];
        if (want == 0) continue;
        if (data[id].type != want || data[id].dat == nullptr) {
            char found[5], wanted[5];
            std::snprintf(message, sizeof message,
                          "Datafile %s: object %d is of type %s, the game needs %s",
                          DATAFILE_NAME, id, type_name(data[id].type, found),
                          type_name(want, wanted));
            return message;
        }
    }
    const BITMAP* pause = static_cast<const BITMAP*>(data[RES_PAUSE_PICTURE].dat);
    for (int id = 0; id < RESOURCE_COUNT; ++id) {
        int depth = 0;
        if (TYPES[id] == DAT_RLE_SPRITE) depth = static_cast<const RLE_SPRITE*>(data[id].dat)->color_depth;
        if (TYPES[id] == DAT_BITMAP) depth = bitmap_color_depth(const_cast<BITMAP*>(pause));
        if (depth != 0 && depth != 8) {
            std::snprintf(message, sizeof message,
                          "Datafile %s: object %d is a %d-bit image, the game needs 8-bit",
                          DATAFILE_NAME, id, depth);
            return message;
        }
    }
    if (data[RES_PALETTE].size < int(sizeof(PALETTE))) {
        std::snprintf(message, sizeof message, "Datafile %s: the palette (object %d) is short",
                      DATAFILE_NAME, RES_PALETTE);
        return message;
    }
    return nullptr;
}

void load_resources(const char* path) {
    game_datafile = load_datafile(path);
    if (!game_datafile) fatal_error("Error reading datafile ZERURADA.DAT");
    if (const char* problem = check_datafile(game_datafile)) fatal_error(problem);
    std::memcpy(game_palette, game_datafile[RES_PALETTE].dat, sizeof(PALETTE));
    game_font = static_cast<FONT*>(resource(RES_FONT));
    title_music = static_cast<MIDI*>(resource(RES_TITLE_MUSIC));
    game_music = static_cast<MIDI*>(resource(RES_GAME_MUSIC));
    hiscore_music = static_cast<MIDI*>(resource(RES_HISCORE_MUSIC));
}
