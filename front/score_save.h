// The high-score file at the start and after an entry: read, merged with
// what other games saved or left pending meanwhile, and written (by
// front/score_file.cpp's rules); what went wrong is said on one line and on
// the title. See front/hiscores.h for load_high_scores and save_high_scores.
#pragma once

#include "front/score_codec.h"

// The entry's new row stands at `row` of `mode` in high_scores: it is one
// of the rows to save, with its initials as they stand at the save.
void row_entered(int mode, int row);
// Its initials are typed: as they stand now.
void row_typed();

// The pending files' names begin with this, after the table's own name.
constexpr const char* PENDING_MARK_NAME = ".pending-";
