// PC keyboard scan codes: the only key numbers the game knows. The library's
// own key numbers are translated at the platform boundary (platform/keymap.h).
#pragma once

constexpr int SCAN_ESC = 1;
constexpr int SCAN_ENTER = 28;
constexpr int SCAN_W = 17;
constexpr int SCAN_R = 19;
constexpr int SCAN_I = 23;
constexpr int SCAN_P = 25;
constexpr int SCAN_A = 30;
constexpr int SCAN_ALT = 56;
constexpr int SCAN_SPACE = 57;
constexpr int SCAN_F1 = 59;
constexpr int SCAN_F2 = 60;
constexpr int SCAN_F3 = 61;
constexpr int SCAN_F4 = 62;
constexpr int SCAN_F5 = 63;
constexpr int SCAN_F9 = 67;
constexpr int SCAN_UP = 72;
constexpr int SCAN_LEFT = 75;
constexpr int SCAN_RIGHT = 77;
constexpr int SCAN_DOWN = 80;
constexpr int SCAN_CODE_COUNT = 128; // codes 0..127
