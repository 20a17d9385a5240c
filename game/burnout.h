// Removing what a settle found: burning, collapse, loose cells dropping.
#pragma once

#include "game/pit.h"

void burn_out(const CellList& list, bool drop_loose);
void burn_cells(const CellList& list);
void release_owner(int id);
void collapse_burnt();
bool nearest_is_loose(int column, int row);
void drop_loose_cells();
