// The wire modes' settle: special matches, circuits and loops.
#pragma once

#include "game/pit.h"
#include "wire/connectors.h"

void settle_wire();
bool find_circuit(CellList& list);
bool trace_circuit(int column, int row, Direction entry, CellList& list);
bool find_loop(CellList& list);
bool trace_loop(int column, int row, CellList& list);
void collect_special(CellList& list);
void collect_code(int code, CellList& list);
