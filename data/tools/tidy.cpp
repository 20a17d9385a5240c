#include "tools/tidy.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

std::uint32_t be32(const std::vector<std::uint8_t>& b, size_t at) {
    return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}

bool is(const std::vector<std::uint8_t>& b, size_t at, const char* id) {
    return at + 4 <= b.size() && std::memcmp(&b[at], id, 4) == 0;
}

} // namespace

int tidy_datafile(const char* path) {
    std::vector<std::uint8_t> file;
    {
        FILE* f = std::fopen(path, "rb");
        if (!f) {
            std::fprintf(stderr, "%s: cannot read\n", path);
            return 1;
        }
        std::uint8_t buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) file.insert(file.end(), buf, buf + n);
        std::fclose(f);
    }
    // "slh." is the library's mark for an uncompressed packfile.
    if (!is(file, 0, "slh.") || !is(file, 4, "ALL.") || file.size() < 12) {
        std::fprintf(stderr, "%s: not an uncompressed datafile\n", path);
        return 1;
    }
    const std::uint32_t count = be32(file, 8);
    size_t at = 12;
    for (std::uint32_t i = 0; i < count; ++i) {
        while (is(file, at, "prop")) {
            if (at + 12 > file.size()) break;
            at += 12 + be32(file, at + 8);
        }
        if (at + 12 > file.size()) {
            std::fprintf(stderr, "%s: object %u runs past the end\n", path, i);
            return 1;
        }
        const bool palette = is(file, at, "PAL ");
        const std::uint32_t size = be32(file, at + 4);
        const std::uint32_t unpacked = be32(file, at + 8);
        at += 12;
        if (at + size > file.size() || size != unpacked) {
            std::fprintf(stderr, "%s: object %u is damaged or compressed\n", path, i);
            return 1;
        }
        if (palette)
            for (std::uint32_t k = 3; k < size; k += 4) file[at + k] = 0;
        at += size;
    }
    FILE* f = std::fopen(path, "wb");
    if (!f || std::fwrite(file.data(), 1, file.size(), f) != file.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "%s: cannot write\n", path);
        return 1;
    }
    return 0;
}
