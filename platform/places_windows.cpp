// %APPDATA% is the folder Windows backs up and roams with the player's
// profile; the program's own folder may be read-only (Program Files, a
// zip opened in place) and is shared by every player of the machine.
#include "platform/places.h"
#include "platform/windows_text.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <vector>

namespace {

constexpr const wchar_t* PLAYER_FOLDER = L"zerurada";

std::wstring roaming_folder() {
    wchar_t* known = nullptr;
    std::wstring dir;
    if (SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_CREATE, nullptr, &known) == S_OK)
        dir = known;
    CoTaskMemFree(known);
    if (!dir.empty()) return dir;
    const DWORD n = GetEnvironmentVariableW(L"APPDATA", nullptr, 0);
    if (n == 0) return dir;
    std::wstring env(n, L'\0');
    const DWORD got = GetEnvironmentVariableW(L"APPDATA", &env[0], n);
    env.resize(got < n ? got : 0);
    return env;
}

} // namespace

std::string platform_game_file(const char* name) {
    const std::string dir = platform_program_directory();
    return dir.empty() ? std::string(name) : dir + "\\" + name;
}

bool platform_enter_player_directory(std::string& why) {
    const std::wstring roaming = roaming_folder();
    if (roaming.empty()) {
        why = "Windows names no application data folder (%APPDATA%) for the scores";
        return false;
    }
    const std::wstring dir = roaming + L"\\" + PLAYER_FOLDER;
    if (!CreateDirectoryW(dir.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        const DWORD error = GetLastError();
        why = "cannot make " + utf8_of(dir) + " for the scores: " + windows_error_text(error);
        return false;
    }
    if (!SetCurrentDirectoryW(dir.c_str())) {
        const DWORD error = GetLastError();
        why = "cannot use " + utf8_of(dir) + " for the scores: " + windows_error_text(error);
        return false;
    }
    return true;
}

std::string platform_program_directory() {
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (n == 0) return "";
        if (n < path.size()) {
            std::wstring exe(path.data(), n);
            const size_t slash = exe.find_last_of(L"\\/");
            return slash == std::wstring::npos ? "" : utf8_of(exe.substr(0, slash));
        }
        path.resize(path.size() * 2); // cut short: a longer path
    }
}

// The C library's open() takes names in the ANSI code page, which cannot
// name every folder a player unzips into; its wide twin takes them all.
int platform_open_for_reading(const char* path) {
    std::wstring wide;
    if (!utf16_of(path, wide) || wide.empty()) {
        errno = ENOENT;
        return -1;
    }
    const int fd = _wopen(wide.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    // A folder is refused as a file the player may not read.
    if (fd < 0 && errno == EACCES) {
        const DWORD attributes = GetFileAttributesW(wide.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            errno = EISDIR;
    }
    return fd;
}

void platform_show_fatal(const char* message) {
    // Started from a terminal (or by the tests) the line has been read.
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (error && error != INVALID_HANDLE_VALUE && GetFileType(error) != FILE_TYPE_UNKNOWN) return;
    const int n = MultiByteToWideChar(CP_UTF8, 0, message, -1, nullptr, 0);
    std::wstring text(size_t(n > 0 ? n : 1), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, message, -1, &text[0], n);
    MessageBoxW(nullptr, text.c_str(), L"ZERURADA", MB_OK | MB_ICONERROR);
}
