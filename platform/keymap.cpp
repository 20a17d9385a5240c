/*
 * Translates between the library's key numbers and PC scan codes, both ways from one list of
 * pairs. The first lookup turns the list into two tables: one code for each library key, and a
 * list of library keys for each code, since several keys can share one. Later lookups only read
 * the tables, which last until the program exits, so a returned reference stays valid.
 */
#include "platform/keymap.h"

#include <allegro.h>

#include <array>

namespace {

// Both numbers index the tables unchecked, so library_key must lie below KEY_MAX and pc_scan
// within 0 to 127.
struct KeyPair {
    int library_key;
    int pc_scan;
};

// PC set-1 scan codes as DOS reported them. Keypad keys share the code of the
// grey key with the same role (keypad 8 is Up, 72); the extended keys take
// the codes the game's key names give them (Right Ctrl 120 ... Pause 123).
constexpr KeyPair KEY_PAIRS[] = {
    {KEY_ESC, 1},        {KEY_1, 2},          {KEY_2, 3},           {KEY_3, 4},
    {KEY_4, 5},          {KEY_5, 6},          {KEY_6, 7},           {KEY_7, 8},
    {KEY_8, 9},          {KEY_9, 10},         {KEY_0, 11},          {KEY_MINUS, 12},
    {KEY_EQUALS, 13},    {KEY_BACKSPACE, 14}, {KEY_TAB, 15},        {KEY_Q, 16},
    {KEY_W, 17},         {KEY_E, 18},         {KEY_R, 19},          {KEY_T, 20},
    {KEY_Y, 21},         {KEY_U, 22},         {KEY_I, 23},          {KEY_O, 24},
    {KEY_P, 25},         {KEY_OPENBRACE, 26}, {KEY_CLOSEBRACE, 27}, {KEY_ENTER, 28},
    {KEY_ENTER_PAD, 28}, {KEY_LCONTROL, 29},  {KEY_A, 30},          {KEY_S, 31},
    {KEY_D, 32},         {KEY_F, 33},         {KEY_G, 34},          {KEY_H, 35},
    {KEY_J, 36},         {KEY_K, 37},         {KEY_L, 38},          {KEY_COLON, 39},
    {KEY_QUOTE, 40},     {KEY_TILDE, 41},     {KEY_LSHIFT, 42},     {KEY_BACKSLASH, 43},
    {KEY_Z, 44},         {KEY_X, 45},         {KEY_C, 46},          {KEY_V, 47},
    {KEY_B, 48},         {KEY_N, 49},         {KEY_M, 50},          {KEY_COMMA, 51},
    {KEY_STOP, 52},      {KEY_SLASH, 53},     {KEY_RSHIFT, 54},     {KEY_ASTERISK, 55},
    {KEY_ALT, 56},       {KEY_SPACE, 57},     {KEY_CAPSLOCK, 58},   {KEY_F1, 59},
    {KEY_F2, 60},        {KEY_F3, 61},        {KEY_F4, 62},         {KEY_F5, 63},
    {KEY_F6, 64},        {KEY_F7, 65},        {KEY_F8, 66},         {KEY_F9, 67},
    {KEY_F10, 68},       {KEY_NUMLOCK, 69},   {KEY_SCRLOCK, 70},    {KEY_HOME, 71},
    {KEY_7_PAD, 71},     {KEY_UP, 72},        {KEY_8_PAD, 72},      {KEY_PGUP, 73},
    {KEY_9_PAD, 73},     {KEY_MINUS_PAD, 74}, {KEY_LEFT, 75},       {KEY_4_PAD, 75},
    {KEY_5_PAD, 76},     {KEY_RIGHT, 77},     {KEY_6_PAD, 77},      {KEY_PLUS_PAD, 78},
    {KEY_END, 79},       {KEY_1_PAD, 79},     {KEY_DOWN, 80},       {KEY_2_PAD, 80},
    {KEY_PGDN, 81},      {KEY_3_PAD, 81},     {KEY_INSERT, 82},     {KEY_0_PAD, 82},
    {KEY_DEL, 83},       {KEY_DEL_PAD, 83},   {KEY_PRTSCR, 84},     {KEY_BACKSLASH2, 86},
    {KEY_F11, 87},       {KEY_F12, 88},       {KEY_LWIN, 91},       {KEY_RWIN, 92},
    {KEY_MENU, 93},      {KEY_RCONTROL, 120}, {KEY_ALTGR, 121},     {KEY_SLASH_PAD, 122},
    {KEY_PAUSE, 123},
};

struct Tables {
    // A key with no pair keeps 0, a value key_input_push drops.
    std::array<int, KEY_MAX> to_pc{};
    std::array<std::vector<int>, 128> to_library;
    Tables() {
        for (const KeyPair& p : KEY_PAIRS) {
            to_pc[p.library_key] = p.pc_scan;
            // Keys that share a code collect in the order of the pairs: 28 holds KEY_ENTER, then
            // KEY_ENTER_PAD.
            to_library[p.pc_scan].push_back(p.library_key);
        }
    }
};

// Built on first use. The input thread and the game's thread both look keys up; the language lets
// one of them build a local static while the other waits.
const Tables& tables() {
    static const Tables t;
    return t;
}

} // namespace

int pc_scan_of_library_key(int library_key) {
    if (library_key <= 0 || library_key >= KEY_MAX) return 0;
    return tables().to_pc[library_key];
}

// A code outside 0 to 127 and a code without a pair, such as 85, both give an empty list, so a
// loop over the answer needs no check of its own.
const std::vector<int>& library_keys_of_pc_scan(int scan) {
    static const std::vector<int> none;
    if (scan < 0 || scan >= 128) return none;
    return tables().to_library[scan];
}
