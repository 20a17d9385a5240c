// The datafile's objects, by position. A cell code is also the position of
// the sprite that draws it.
#pragma once

#include <allegro.h>

using ResourceId = int;

constexpr ResourceId RES_SAMPLE_FALL = 0; // piece moves down; initials cursor moves
constexpr ResourceId RES_GAME_MUSIC = 1;
constexpr ResourceId RES_SAMPLE_GAME_OVER = 2;
constexpr ResourceId RES_FONT = 4;
constexpr ResourceId RES_PALETTE = 5;
constexpr ResourceId RES_SAMPLE_BURN = 6;
constexpr ResourceId RES_PAUSE_PICTURE = 7;
constexpr ResourceId RES_SAMPLE_LOCK = 8; // piece locks; initials character chosen
constexpr ResourceId RES_HISCORE_MUSIC = 9;
constexpr ResourceId RES_CURSOR_FIRST = 10; // 10, 11, 12
constexpr ResourceId RES_WALL_LEFT_TOP = 13;
constexpr ResourceId RES_WALL_LEFT = 14;
constexpr ResourceId RES_BOTTOM_LEFT = 15;
constexpr ResourceId RES_BOTTOM = 16;
constexpr ResourceId RES_BOTTOM_RIGHT = 17;
constexpr ResourceId RES_WALL_RIGHT = 18;
constexpr ResourceId RES_WALL_RIGHT_TOP = 19;
constexpr ResourceId RES_SPECIAL = 20;
constexpr ResourceId RES_WIRE_FIRST = 21; // 21..27
constexpr ResourceId RES_BURNING = 28;
constexpr ResourceId RES_CLASSIC_FIRST = 29; // 29..35
constexpr ResourceId RES_CLASSIC_WALL = 37;
constexpr ResourceId RES_TITLE_MUSIC = 38;
constexpr int RESOURCE_COUNT = 39;

constexpr const char* DATAFILE_NAME = "zerurada.dat";
// The software synth's instruments, built beside the datafile.
constexpr const char* PATCH_SET_NAME = "patches.dat";

extern DATAFILE* game_datafile;
extern PALETTE game_palette;
extern FONT* game_font;
extern MIDI* title_music;
extern MIDI* game_music;
extern MIDI* hiscore_music;

// The library's type of each position (0: any type, never read).
int resource_type(ResourceId id);

// Null when `data` has at least RESOURCE_COUNT objects of the right types,
// else a one-line message naming the first wrong position.
const char* check_datafile(const DATAFILE* data);

// Loads `path` and checks it: the datafile, or null with `problem` set to
// the one line the start-up stops with.
DATAFILE* load_checked_datafile(const char* path, const char** problem);

// Loads and checks `path` and takes the palette, the font and the tunes;
// every failure ends the program through fatal_error.
void load_resources(const char* path);

inline void* resource(ResourceId id) { return game_datafile[id].dat; }
inline RLE_SPRITE* sprite(ResourceId id) { return static_cast<RLE_SPRITE*>(game_datafile[id].dat); }
