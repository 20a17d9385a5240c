// How big the window is and whether the game starts in full screen, from the
// environment and the desktop's size.
#pragma once

#include <string>

constexpr int LOGICAL_W = 320;
constexpr int LOGICAL_H = 200;
constexpr int MAX_SCALE = 16;
constexpr int FALLBACK_SCALE = 3;
constexpr const char* SCALE_VARIABLE = "ZERURADA_SCALE";
constexpr const char* FULLSCREEN_VARIABLE = "ZERURADA_FULLSCREEN";

struct DisplayOptions {
    int scale = 0; // 0: choose from the desktop
    bool fullscreen = false;
};

// Reads the two variables; on a bad value answers false with a one-line
// message naming the variable and what it accepts.
bool read_display_options(const char* scale_value, const char* fullscreen_value,
                          DisplayOptions& options, std::string& message);

// The largest whole multiple of 320 x 200 that fits the desktop with room to
// spare for the window's frame and the desktop's panels; FALLBACK_SCALE when
// the desktop's size is unknown (zero or negative).
int window_scale_for_desktop(int desktop_w, int desktop_h);

// The largest whole multiple that fits the screen exactly (full screen).
int fullscreen_scale(int screen_w, int screen_h);
