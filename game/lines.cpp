#include "game/lines.h"

#include "game/burnout.h"
#include "game/pit.h"
#include "present/messages.h"

#include <array>

namespace {

CellList full_rows;

constexpr std::array<const char*, 4> line_texts = {"Single", "Double", "Triple", "GRAVIX!"};

bool row_is_full(int row, int width) {
    for (int c = 0; c < width; ++c)
        if (pit.cells[row][c] == CELL_EMPTY) return false;
    return true;
}

} // namespace

void settle_classic() {
    add_score(level); // every locked piece, lines or not

    const int width = pit_columns();
    full_rows.clear();
    int lines = 0;
    for (int r = 0; r < PIT_ROWS; ++r) {
        if (!row_is_full(r, width)) continue;
        ++lines;
        for (int c = 0; c < width; ++c) full_rows.append(c, r);
    }
    if (lines == 0) return;

    // 10 x level, doubled for every further line; 64 bits, then saturated.
    const long long value = static_cast<long long>(level) * (1LL << (lines - 1)) * 10;
    add_score(value);
    // A four-cell piece cannot fill more than four rows, so no other count
    // has a message.
    if (lines <= int(line_texts.size()))
        push_score_message(line_texts[lines - 1], clamp_points(value));
    burn_out(full_rows, false);
}
