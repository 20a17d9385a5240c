// The streams' numbers: seven bits a byte, lowest first, the top bit set
// when another byte follows (at most ten).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int MAX_VARINT_BYTES = 10;

inline void put_varint(std::vector<uint8_t>& out, uint64_t v) {
    while (v >= 0x80) {
        out.push_back(uint8_t(v | 0x80));
        v >>= 7;
    }
    out.push_back(uint8_t(v));
}

// False at the stream's end or past ten bytes.
inline bool get_varint(const std::vector<uint8_t>& in, size_t& at, uint64_t& v) {
    v = 0;
    for (int i = 0; i < MAX_VARINT_BYTES; ++i) {
        if (at >= in.size()) return false;
        const uint8_t b = in[at++];
        if (i == MAX_VARINT_BYTES - 1 && b > 1) return false; // past 64 bits
        v |= uint64_t(b & 0x7F) << (7 * i);
        if (!(b & 0x80)) return true;
    }
    return false;
}
