/*
 * Reads the line-based text sources and offers the word splitting, number parsing and error
 * printing their parsers share. Lines keep their number from the file, so an error found much
 * later can still name the right place.
 */
#include "tools/text_source.h"

#include <cstdarg>
#include <cstdlib>
#include <fstream>

bool read_source(const char* path, Source& out) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read\n", path);
        return false;
    }
    out.path = path;
    out.lines.clear();
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Counted before any line is dropped, so numbers match the file.
        ++number;
        // '#' opens a comment at the start of a line or after a blank, so
        // a sharp (g#5) is not one.
        for (size_t i = 0; i < line.size(); ++i)
            if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) {
                line.erase(i);
                break;
            }
        // The carriage return is trimmed as well, so files with CRLF line ends read the same.
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
            line.pop_back();
        // Callers use the first word without checking that it exists, which holds only because
        // blank lines go no further.
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        out.lines.push_back({number, line});
    }
    return true;
}

// A run of blanks separates once, so no word is empty.
std::vector<std::string> split_words(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (char c : text) {
        if (c == ' ' || c == '\t') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(word);
    return words;
}

int source_error(const Source& src, int line, const char* format, ...) {
    std::fprintf(stderr, "%s:%d: ", src.path.c_str(), line);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    return 1;
}

bool parse_int(const std::string& word, int& out) {
    if (word.empty()) return false;
    char* end = nullptr;
    const long v = std::strtol(word.c_str(), &end, 10);
    // For 12x the parse stops at the x, so the word is refused and out stays untouched.
    if (*end != '\0') return false;
    out = int(v);
    return true;
}

bool parse_double(const std::string& word, double& out) {
    if (word.empty()) return false;
    char* end = nullptr;
    // Unlike parse_int, this writes out even when the word is refused.
    out = std::strtod(word.c_str(), &end);
    return *end == '\0';
}
