// The pad through SDL's game controllers, where there is no kernel device to
// read: SDL knows the usual pads' layouts (its database of mappings), so the
// south button is A and Start is Start on any of them. The first controller
// is used; one plugged in later is looked for every couple of seconds, and
// one pulled out lets go of everything at once.
#include "platform/pad.h"

#include "platform/pad_input.h"

#include <SDL.h>

namespace {

constexpr int LOOK_AGAIN_FRAMES = 140; // about two seconds
// How far a stick may lean and still be at rest: half its travel, as the
// kernel's pads have it (platform/pad_kernel.h).
constexpr Sint16 DEAD_ZONE = 16384;

bool started = false;
SDL_GameController* pad = nullptr;
int frames_to_look = 0;

void look_for_a_pad() {
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (!SDL_IsGameController(i)) continue;
        pad = SDL_GameControllerOpen(i);
        if (pad) return;
    }
}

bool held(SDL_GameControllerButton b) { return SDL_GameControllerGetButton(pad, b) != 0; }
Sint16 axis(SDL_GameControllerAxis a) { return SDL_GameControllerGetAxis(pad, a); }

} // namespace

void pad_start() {
    if (started) return;
    // Without the subsystem there is no pad: the keyboard plays.
    started = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    frames_to_look = 0;
}

PadState pad_read() {
    PadState s;
    if (!started) return s;
    if (pad && !SDL_GameControllerGetAttached(pad)) {
        SDL_GameControllerClose(pad);
        pad = nullptr;
        frames_to_look = LOOK_AGAIN_FRAMES;
    }
    if (!pad) {
        if (frames_to_look-- > 0) return s;
        frames_to_look = LOOK_AGAIN_FRAMES;
        // The joysticks are counted afresh only when SDL is told to.
        SDL_JoystickUpdate();
        look_for_a_pad();
        if (!pad) return s;
    }
    const Sint16 x = axis(SDL_CONTROLLER_AXIS_LEFTX), y = axis(SDL_CONTROLLER_AXIS_LEFTY);
    s.left = held(SDL_CONTROLLER_BUTTON_DPAD_LEFT) || x < -DEAD_ZONE;
    s.right = held(SDL_CONTROLLER_BUTTON_DPAD_RIGHT) || x > DEAD_ZONE;
    s.up = held(SDL_CONTROLLER_BUTTON_DPAD_UP) || y < -DEAD_ZONE;
    s.down = held(SDL_CONTROLLER_BUTTON_DPAD_DOWN) || y > DEAD_ZONE;
    s.drop = held(SDL_CONTROLLER_BUTTON_A);
    s.turn = held(SDL_CONTROLLER_BUTTON_B);
    s.start = held(SDL_CONTROLLER_BUTTON_START);
    s.back = held(SDL_CONTROLLER_BUTTON_BACK);
    return s;
}

void pad_stop() {
    if (pad) SDL_GameControllerClose(pad);
    pad = nullptr;
    if (started) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    started = false;
}
