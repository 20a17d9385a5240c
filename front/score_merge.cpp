/*
 * Ranks new rows into tables already sorted highest first, tracking each one's place as later rows
 * push it down.
 */
#include "front/score_merge.h"

#include <cstddef>

int place_of(const std::array<HiScore, HISCORE_ROWS>& rows, int32_t score) {
    // Passing equal scores puts a tie last: 40 into 50, 40, 40, 30, 20 gives 3.
    int r = 0;
    while (r < HISCORE_ROWS && rows[r].score >= score) ++r;
    return r;
}

int insert_row(std::array<HiScore, HISCORE_ROWS>& rows, const HiScore& row) {
    const int r = place_of(rows, row.score);
    if (r == HISCORE_ROWS) return r;
    // Bottom up, so no row is overwritten before it is copied.
    for (int j = HISCORE_ROWS - 2; j >= r; --j) rows[j + 1] = rows[j];
    rows[r] = row;
    return r;
}

std::vector<int> merge_rows(ScoreTable& table, const std::vector<PendingRow>& rows) {
    std::vector<int> at(rows.size(), HISCORE_ROWS);
    for (size_t i = 0; i < rows.size(); ++i) {
        const int mode = rows[i].mode;
        // A row skipped here keeps HISCORE_ROWS as its place.
        if (mode < 0 || mode > 2) continue;
        const int r = insert_row(table[mode], rows[i].row);
        if (r == HISCORE_ROWS) continue;
        // The rows already in of this mode at or below it move down one.
        for (size_t j = 0; j < i; ++j)
            if (rows[j].mode == mode && at[j] != HISCORE_ROWS && at[j] >= r) ++at[j];
        for (size_t j = 0; j < i; ++j)
            if (at[j] >= HISCORE_ROWS) at[j] = HISCORE_ROWS;
        at[i] = r;
    }
    return at;
}
