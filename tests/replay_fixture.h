// Shared by the replay tests: a short game played on the headless double
// from a script of keys and recorded as the main cycle records it.
#pragma once

#include "game/pit.h"
#include "game/play.h"
#include "game/replay.h"
#include "platform/headless.h"
#include "platform/scancodes.h"
#include "shell/cycle.h"
#include "shell/random.h"
#include "shell/replay_play.h"
#include "shell/settings.h"
#include "tests/support/support.h"

#include <functional>
#include <vector>

// A replay file's checksum made right again after a change to its bytes,
// so that the checks behind it are what must catch the change.
inline void seal_replay(std::vector<uint8_t>& b) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i + 4 < b.size(); ++i) {
        c ^= b[i];
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    c ^= 0xFFFFFFFFu;
    for (int i = 0; i < 4; ++i) b[b.size() - 4 + i] = uint8_t(c >> (8 * i));
}

struct GameSettings {
    int mode, width, start_level, slow_mode, motion_sickness;
};

inline void use_settings(const GameSettings& g) {
    settings.game_mode = g.mode;
    settings.pit_width = g.width;
    settings.start_level = g.start_level;
    settings.slow_mode = g.slow_mode;
    settings.motion_sickness = g.motion_sickness;
}

// A busy player: moves held and tapped, both turns, the drop held and
// tapped, keys that mean nothing, F9, three pauses (one long), and from
// frame 600 the drop held until the pit overflows (or Esc at `give_up`).
// It presses the keys bound at the time.
inline void busy_keys(int frame, int give_up = 0) {
    enum Key { LEFT, RIGHT, UP, DOWN, DROP, PAUSE, F9, ENTER, I };
    struct Step {
        int frame;
        Key key;
        enum { PRESS, RELEASE, TAP } what;
    };
    static const Step steps[] = {
        {3, LEFT, Step::PRESS},      {40, LEFT, Step::RELEASE},  {41, UP, Step::TAP},
        {45, UP, Step::PRESS},       {70, UP, Step::RELEASE},    {71, RIGHT, Step::TAP},
        {73, RIGHT, Step::TAP},      {74, ENTER, Step::TAP},     {80, DROP, Step::PRESS},
        {200, DROP, Step::RELEASE},  {201, DOWN, Step::PRESS},   {202, PAUSE, Step::TAP},
        {230, PAUSE, Step::TAP},     {231, DOWN, Step::RELEASE}, {250, F9, Step::TAP},
        {260, LEFT, Step::PRESS},    {261, RIGHT, Step::PRESS},  {300, LEFT, Step::RELEASE},
        {301, RIGHT, Step::RELEASE}, {310, DROP, Step::TAP},     {312, DROP, Step::TAP},
        {320, PAUSE, Step::TAP},     {333, I, Step::TAP},        {400, DOWN, Step::TAP},
        {420, PAUSE, Step::TAP},     {421, PAUSE, Step::TAP},    {600, DROP, Step::PRESS},
        {700, PAUSE, Step::TAP},
    };
    const int scans[] = {game_keys.key_left,
                         game_keys.key_right,
                         game_keys.key_rotate_up,
                         game_keys.key_rotate_down,
                         game_keys.key_drop,
                         game_keys.key_pause,
                         SCAN_F9,
                         SCAN_ENTER,
                         SCAN_I};
    for (const Step& s : steps) {
        if (s.frame != frame) continue;
        const int scan = scans[s.key];
        if (s.what == Step::PRESS) headless_press(scan);
        if (s.what == Step::RELEASE) headless_release(scan);
        if (s.what == Step::TAP) headless_tap(scan);
    }
    if (give_up && frame == give_up) headless_tap(SCAN_ESC);
}

// Plays and records one game (prepare_game and play_game, as the main cycle
// runs them) with `keys(frame)` after every presented frame; `each_frame`,
// when given, sees every frame presented during play.
inline Replay record_game(
    const GameSettings& g, unsigned seed,
    std::function<void(int)> keys = [](int f) { busy_keys(f); },
    std::function<void(int)> each_frame = nullptr, bool fresh = true) {
    if (fresh) start_headless_game();
    use_settings(g);
    game_srand(seed);
    for (int i = 0; i < int(seed % 97); ++i) game_rand(); // somewhere along the sequence
    headless_set_frame_limit(200000);
    headless_on_frame([&](int frame) {
        if (frame == 0) return;
        if (each_frame) each_frame(frame);
        keys(frame);
    });
    Replay replay;
    begin_game_record(replay);
    prepare_game();
    play_game();
    end_game_record(replay);
    headless_on_frame(nullptr);
    headless_release_all();
    return replay;
}
