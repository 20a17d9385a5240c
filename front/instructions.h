// The scrolling instructions.
#pragma once

#include <array>

constexpr int INSTRUCTION_LINES = 104;
extern const std::array<const char*, INSTRUCTION_LINES + 1> instructions_text; // ends with nullptr

void show_instructions();
