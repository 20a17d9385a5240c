// Text between the game (UTF-8) and Windows (UTF-16), and the system's
// words for its error codes. Windows only.
#pragma once

#include <windows.h>

#include <string>

// UTF-8 to UTF-16; false (and `out` empty) for bytes that are no UTF-8,
// which name no file at all.
bool utf16_of(const std::string& text, std::wstring& out);

std::string utf8_of(const std::wstring& text);

// The system's words for an error code, on one line and without a full
// stop (they end a line of ours); "system error N" where it has none.
std::string windows_error_text(DWORD code);
