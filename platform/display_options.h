// How big the window is, whether the game starts in full screen and the
// picture's shape, from the environment and the desktop's size.
#pragma once

#include <string>

constexpr int LOGICAL_W = 320;
constexpr int LOGICAL_H = 200;
constexpr int MAX_SCALE = 16;
constexpr int FALLBACK_SCALE = 3;
constexpr const char* SCALE_VARIABLE = "ZERURADA_SCALE";
constexpr const char* FULLSCREEN_VARIABLE = "ZERURADA_FULLSCREEN";
constexpr const char* ASPECT_VARIABLE = "ZERURADA_ASPECT";
// The VGA screen showed its 320 x 200 on a 4:3 tube: 240 lines a scale.
constexpr int FOUR_THREE_H = 240;

struct DisplayOptions {
    int scale = 0; // 0: choose from the desktop
    bool fullscreen = false;
    bool four_three = false; // pixels a fifth taller than wide, as on the VGA screen
};

// Reads the three variables; on a bad value answers false with a one-line
// message naming the variable and what it accepts.
bool read_display_options(const char* scale_value, const char* fullscreen_value,
                          const char* aspect_value, DisplayOptions& options, std::string& message);

// The picture's height at scale 1: 200 lines, or 240 in the 4:3 shape.
int picture_lines(bool four_three);

// The largest whole multiple of the picture (320 x 200, or 320 x 240 in the
// 4:3 shape) that fits the desktop with room to spare for the window's
// frame and the desktop's panels; FALLBACK_SCALE when the desktop's size is
// unknown (zero or negative).
int window_scale_for_desktop(int desktop_w, int desktop_h, bool four_three = false);

// The window's scale: `asked` (ZERURADA_SCALE, 0 when not set), or else the
// desktop's choice above. A 4:3 window asked for that the desktop (of a
// known size) cannot hold gets the largest scale it can, and `said` one line
// saying so; otherwise `said` is left empty.
int window_scale(int asked, int desktop_w, int desktop_h, bool four_three, std::string& said);

// The largest whole multiple that fits the screen exactly (full screen).
int fullscreen_scale(int screen_w, int screen_h, bool four_three = false);
