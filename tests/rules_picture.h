// Pits drawn as text for the rules' tests: one character per cell, the last
// row of a picture on pit row 16.
//
//   .  empty           +  cross (21)        |  vertical (22)    -  horizontal (23)
//   T  left-down (24)  r  right-down (25)   L  right-up (26)    J  left-up (27)
//   *  burning (28)    a..g  classic blocks 29..35
//
// Owners are a second picture of the same shape: a digit is the owner id,
// '.' (or '0') is a loose cell.
#pragma once

#include "game/pit.h"

#include <cstdlib>
#include <string>
#include <vector>

using Picture = std::vector<std::string>;

inline CellCode code_of(char ch) {
    switch (ch) {
    case '.': return CELL_EMPTY;
    case '+': return WIRE_CROSS;
    case '|': return WIRE_VERTICAL;
    case '-': return WIRE_HORIZONTAL;
    case 'T': return WIRE_LEFT_DOWN;
    case 'r': return WIRE_RIGHT_DOWN;
    case 'L': return WIRE_RIGHT_UP;
    case 'J': return WIRE_LEFT_UP;
    case '*': return CELL_BURNING;
    default:
        if (ch >= 'a' && ch <= 'g') return CELL_CLASSIC_FIRST + (ch - 'a');
        std::abort();
    }
}

inline char char_of(CellCode code) {
    const std::string wires = "+|-TrLJ";
    if (code == CELL_EMPTY) return '.';
    if (code >= WIRE_CROSS && code <= WIRE_LEFT_UP) return wires[code - WIRE_CROSS];
    if (code == CELL_BURNING) return '*';
    if (code >= CELL_CLASSIC_FIRST && code < CELL_CLASSIC_FIRST + 7)
        return char('a' + code - CELL_CLASSIC_FIRST);
    return '?';
}

// Empties the pit and draws `cells` (and `owners`, when given) with their
// first row on pit row `top`.
inline void draw_pit_rows(int top, const Picture& cells, const Picture& owners = {}) {
    empty_pit();
    for (int i = 0; i < int(cells.size()); ++i) {
        for (int c = 0; c < int(cells[i].size()); ++c) {
            pit.cells[top + i][c] = code_of(cells[i][c]);
            if (!owners.empty()) {
                const char o = owners[i][c];
                pit.owner[top + i][c] = (o >= '0' && o <= '9') ? o - '0' : 0;
            }
        }
    }
}

// The same, with the picture's last row on row 16.
inline void draw_pit_picture(const Picture& cells, const Picture& owners = {}) {
    draw_pit_rows(PIT_ROWS - int(cells.size()), cells, owners);
}

// The bottom `rows` rows of the pit's cells in use, in the same text.
inline Picture pit_picture(int rows) {
    Picture out;
    for (int r = PIT_ROWS - rows; r < PIT_ROWS; ++r) {
        std::string line;
        for (int c = 0; c < pit_columns(); ++c) line += char_of(pit.cells[r][c]);
        out.push_back(line);
    }
    return out;
}

inline Picture owner_picture(int rows) {
    Picture out;
    for (int r = PIT_ROWS - rows; r < PIT_ROWS; ++r) {
        std::string line;
        for (int c = 0; c < pit_columns(); ++c) {
            const int o = pit.owner[r][c];
            line += o == 0 ? '.' : (o < 10 ? char('0' + o) : '?');
        }
        out.push_back(line);
    }
    return out;
}

// A list's entries as "(column,row)" pairs, for readable comparisons.
inline std::string entries_of(const CellList& list) {
    std::string s;
    for (const CellEntry& e : list.entries)
        s += "(" + std::to_string(e.column) + "," + std::to_string(e.row) + ")";
    return s;
}
