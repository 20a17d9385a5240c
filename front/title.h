// The title screen: settings, captions, best scores; Space plays, Esc quits.
#pragma once

#include <array>

extern const std::array<const char*, 4> mode_names;      // ends with nullptr
extern const std::array<const char*, 18> top_captions;   // ends with nullptr
extern const std::array<const char*, 4> middle_captions; // ends with nullptr
extern const std::array<const char*, 3> bottom_captions; // ends with nullptr

// What the player chose on leaving the title.
enum TitleChoice {
    TITLE_PLAY,  // Space: a game
    TITLE_QUIT,  // Esc: `quit_requested` is set
    TITLE_WATCH, // W: the best kept game of the mode F1 shows, watched
};
TitleChoice title_screen();
