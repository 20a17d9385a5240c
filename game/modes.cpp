#include "game/modes.h"
// placeholder until the rules land
namespace { void no_piece(int) {} void no_settle() {} }
const std::array<GameMode, MODE_COUNT> game_modes = {{{no_piece, no_piece, no_settle, 40}, {no_piece, no_piece, no_settle, 60}, {no_piece, no_piece, no_settle, 99}}};
const GameMode& current_mode() { return game_modes[0]; }
