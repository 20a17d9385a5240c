// Reading the text sources: lines with '#' comments stripped (a '#' at the
// start or after a blank), split into words, errors reported with file and
// line.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

struct SourceLine {
    int number;       // 1-based line in the file
    std::string text; // comment removed, trailing blanks trimmed
};

struct Source {
    std::string path;
    std::vector<SourceLine> lines; // blank lines dropped
};

// False (after a message) when the file cannot be read.
bool read_source(const char* path, Source& out);

std::vector<std::string> split_words(const std::string& text);

// Prints "path:line: message" and returns 1, for `return source_error(...)`.
int source_error(const Source& src, int line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Whole-word number parsing; false on junk.
bool parse_int(const std::string& word, int& out);
bool parse_double(const std::string& word, double& out);
