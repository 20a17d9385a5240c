// One game, frame by frame.
#pragma once

constexpr int KEY_REPEAT_FRAMES = 10;
constexpr int MIN_DROP_DELAY = 3;

int drop_delay(int level);
void play_game();
