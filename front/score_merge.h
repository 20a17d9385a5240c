// Rows into a table by the entry's own rule: a new row goes below every row
// of an equal score, the old row 4 dropping out.
#pragma once

#include "front/score_codec.h"

#include <vector>

// The row a score would take among `rows`, or HISCORE_ROWS when none.
int place_of(const std::array<HiScore, HISCORE_ROWS>& rows, int32_t score);
// Puts `row` in; the row it took, or HISCORE_ROWS when none.
int insert_row(std::array<HiScore, HISCORE_ROWS>& rows, const HiScore& row);
// Puts every row in, in order; for each, the row it stands in once all are
// in (HISCORE_ROWS when it has no place or a later one pushed it out).
std::vector<int> merge_rows(ScoreTable& table, const std::vector<PendingRow>& rows);
