// The files of the high scores, byte by byte: "osscores" itself (15 records
// of 12 bytes, little-endian, mode 0 first) and the pending rows a game
// could not save, kept beside it until a save puts them in.
#pragma once

#include "front/hiscores.h"

#include <cstddef>
#include <vector>

using ScoreImage = std::array<unsigned char, HISCORE_FILE_SIZE>;

ScoreTable built_in_table();

ScoreImage encode_table(const ScoreTable& table);
void decode_table(const ScoreImage& image, ScoreTable& table);
// A short file replaces only the bytes it holds, a cut record included: the
// file is laid over `under`'s own image and the whole decoded.
void lay_file_over(const std::vector<unsigned char>& file, ScoreTable& under);

// A row entered and not yet in the file.
struct PendingRow {
    int mode;
    HiScore row;
};
// The pending file: "ZRPN", the count, then per row its mode, score, level
// (little-endian, 32 bits each) and initials' four bytes.
constexpr size_t PENDING_MAX_ROWS = 64;
std::vector<unsigned char> encode_pending(const std::vector<PendingRow>& rows);
// False when the bytes are no whole pending file (one still being written,
// or damaged).
bool decode_pending(const std::vector<unsigned char>& bytes, std::vector<PendingRow>& rows);
