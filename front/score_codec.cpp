/*
 * Turns the score table and the list of pending rows into fixed byte layouts and back, touching no
 * file itself. Both directions go through the same pair of 32-bit helpers, so the bytes do not
 * depend on the machine's byte order. The table's image has no mark or count and rests on position
 * alone, while pending bytes carry both and are refused when they do not fit. An encoder and its
 * decoder must change together.
 */
#include "front/score_codec.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int RECORD_SIZE = 12;
constexpr char PENDING_MARK[4] = {'Z', 'R', 'P', 'N'};
constexpr size_t PENDING_HEADER = 8;
constexpr size_t PENDING_ROW = 16;

void put_le32(unsigned char* at, int32_t value) {
    // Shifting unsigned keeps negative values exact: -2 is stored as FE FF FF FF.
    const uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(v >> (8 * i));
}

int32_t get_le32(const unsigned char* at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(at[i]) << (8 * i);
    return static_cast<int32_t>(v);
}

} // namespace

ScoreTable built_in_table() {
    ScoreTable t{};
    constexpr int scores[HISCORE_ROWS] = {500, 250, 200, 150, 100};
    for (auto& mode : t)
        for (int r = 0; r < HISCORE_ROWS; ++r) {
            mode[r].score = scores[r];
            // Falls as the row goes down: 5 for row 0, 1 for row 4.
            mode[r].level = HISCORE_ROWS - r;
            std::memcpy(mode[r].initials, "X.Y", 4);
        }
    return t;
}

ScoreImage encode_table(const ScoreTable& table) {
    ScoreImage image{};
    unsigned char* at = image.data();
    for (const auto& mode : table)
        for (const HiScore& row : mode) {
            put_le32(at, row.score);
            put_le32(at + 4, row.level);
            std::memcpy(at + 8, row.initials, 4);
            at += RECORD_SIZE;
        }
    return image;
}

void decode_table(const ScoreImage& image, ScoreTable& table) {
    const unsigned char* at = image.data();
    for (auto& mode : table)
        for (HiScore& row : mode) {
            row.score = get_le32(at);
            row.level = get_le32(at + 4);
            std::memcpy(row.initials, at + 8, 4);
            at += RECORD_SIZE;
        }
}

void lay_file_over(const std::vector<unsigned char>& file, ScoreTable& under) {
    ScoreImage image = encode_table(under);
    // An empty vector's data() may be null, which memcpy must not get even for zero bytes. A
    // 14-byte file replaces row 0 and the low two bytes of row 1's score.
    if (!file.empty()) std::memcpy(image.data(), file.data(), std::min(file.size(), image.size()));
    decode_table(image, under);
}

std::vector<unsigned char> encode_pending(const std::vector<PendingRow>& rows) {
    // Rows past the limit are dropped from the end, as decode_pending refuses a larger count.
    const size_t n = std::min(rows.size(), PENDING_MAX_ROWS);
    std::vector<unsigned char> out(PENDING_HEADER + PENDING_ROW * n, 0);
    std::memcpy(out.data(), PENDING_MARK, 4);
    put_le32(&out[4], int32_t(n));
    for (size_t i = 0; i < n; ++i) {
        unsigned char* at = &out[PENDING_HEADER + PENDING_ROW * i];
        put_le32(at, rows[i].mode);
        put_le32(at + 4, rows[i].row.score);
        put_le32(at + 8, rows[i].row.level);
        std::memcpy(at + 12, rows[i].row.initials, 4);
    }
    return out;
}

bool decode_pending(const std::vector<unsigned char>& bytes, std::vector<PendingRow>& rows) {
    rows.clear();
    if (bytes.size() < PENDING_HEADER || std::memcmp(bytes.data(), PENDING_MARK, 4) != 0)
        return false;
    const int32_t n = get_le32(&bytes[4]);
    // The sign is tested before the cast, which would make -1 huge. Two rows need exactly 8 + 16 *
    // 2 = 40 bytes.
    if (n < 0 || size_t(n) > PENDING_MAX_ROWS ||
        bytes.size() != PENDING_HEADER + PENDING_ROW * size_t(n))
        return false;
    for (int32_t i = 0; i < n; ++i) {
        const unsigned char* at = &bytes[PENDING_HEADER + PENDING_ROW * size_t(i)];
        PendingRow p{};
        p.mode = get_le32(at);
        // One bad mode refuses the whole file, but rows decoded before it stay in `rows`.
        if (p.mode < 0 || p.mode > 2) return false;
        p.row.score = get_le32(at + 4);
        p.row.level = get_le32(at + 8);
        std::memcpy(p.row.initials, at + 12, 4);
        rows.push_back(p);
    }
    return true;
}
