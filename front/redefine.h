// Redefining the six game keys, and the names of the keys.
#pragma once

#include <array>

struct KeyLabel {
    const char* caption; // 23 characters
    int* binding;
};
extern const std::array<KeyLabel, 6> key_labels;

// The display name of scan code 0..127 ("Code N" for a key with no name).
const char* key_names(int code);

void redefine_keys();
