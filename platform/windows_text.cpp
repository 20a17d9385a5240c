/*
 * Converts text between UTF-8 and UTF-16, calling the system once to measure and once to fill, and
 * words system error codes in UTF-8.
 */
#include "platform/windows_text.h"

bool utf16_of(const std::string& text, std::wstring& out) {
    out.clear();
    if (text.empty()) return true;
    // Malformed UTF-8 gives a count of 0: the result is false and `out` stays empty.
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), int(text.size()),
                                      nullptr, 0);
    if (n <= 0) return false;
    out.resize(size_t(n));
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), int(text.size()), &out[0], n);
    return true;
}

std::string utf8_of(const std::wstring& text) {
    if (text.empty()) return {};
    // Failure here gives an empty string, the same as empty input.
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string out(size_t(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), &out[0], n, nullptr,
                            nullptr);
    return out;
}

std::string windows_error_text(DWORD code) {
    wchar_t* text = nullptr;
    // The system allocates the buffer and stores its address in `text`, hence the cast and the
    // LocalFree; inserts stay unexpanded, as no arguments are passed.
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                                       FORMAT_MESSAGE_ALLOCATE_BUFFER,
                                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string said = n && text ? utf8_of(std::wstring(text, n)) : std::string();
    if (text) LocalFree(text);
    // "Access is denied.\r\n" becomes "Access is denied".
    while (!said.empty() &&
           (said.back() == '\n' || said.back() == '\r' || said.back() == ' ' || said.back() == '.'))
        said.pop_back();
    return said.empty() ? "system error " + std::to_string(code) : said;
}
