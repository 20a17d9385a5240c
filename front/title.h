// The title screen: settings, captions, best scores; Space plays, Esc quits.
#pragma once

#include <array>

extern const std::array<const char*, 4> mode_names;      // ends with nullptr
extern const std::array<const char*, 18> top_captions;   // ends with nullptr
extern const std::array<const char*, 4> middle_captions; // ends with nullptr
extern const std::array<const char*, 3> bottom_captions; // ends with nullptr

void title_screen();
