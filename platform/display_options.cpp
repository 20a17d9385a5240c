/*
 * Turns the text of three settings and the size of a desktop or screen into a whole-number scale,
 * a full-screen flag and a picture shape. read_display_options checks the text and fills a
 * DisplayOptions; its scale, 0 when none was given, is what window_scale takes as `asked`, and 0
 * there hands the choice to window_scale_for_desktop. The scale functions all get the picture's
 * height from picture_lines, so the shape has to be known first. Nothing is kept between calls.
 */
#include "platform/display_options.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A whole number, with blanks allowed on either side alike (strtol itself
// skips leading ones only).
bool parse_whole(const char* text, long& value) {
    if (!text) return false;
    while (is_blank(*text)) ++text;
    if (!*text) return false;
    char* end = nullptr;
    // strtol sets errno on overflow but never clears it, so an error left from earlier would make
    // a good number fail below.
    errno = 0;
    value = std::strtol(text, &end, 10);
    if (end == text) return false;
    while (is_blank(*end)) ++end;
    // Refuses a number too large for a long, and anything but blanks after the digits: "3 "
    // passes, "3x" does not.
    return errno == 0 && *end == '\0';
}

// The text without the blanks on either side.
std::string trimmed(const char* text) {
    while (is_blank(*text)) ++text;
    std::string out(text);
    while (!out.empty() && is_blank(out.back())) out.pop_back();
    return out;
}

} // namespace

bool read_display_options(const char* scale_value, const char* fullscreen_value,
                          const char* aspect_value, DisplayOptions& options, std::string& message) {
    // An unset or empty variable keeps its default from here. On a bad value, the options read
    // before it stay filled in.
    options = DisplayOptions{};
    if (scale_value && *scale_value) {
        long scale = 0;
        // The range is checked while the value is still a long, so the narrowing to int below
        // loses nothing. An explicit 0 is refused.
        if (!parse_whole(scale_value, scale) || scale < 1 || scale > MAX_SCALE) {
            message = std::string(SCALE_VARIABLE) + " must be a whole number from 1 to " +
                      std::to_string(MAX_SCALE) + ", not \"" + scale_value + "\"";
            return false;
        }
        options.scale = int(scale);
    }
    if (fullscreen_value && *fullscreen_value) {
        if (!std::strcmp(fullscreen_value, "1")) {
            options.fullscreen = true;
        } else if (!std::strcmp(fullscreen_value, "0")) {
            options.fullscreen = false;
        } else {
            message = std::string(FULLSCREEN_VARIABLE) +
                      " must be 0 (window) or 1 (full screen), not \"" + fullscreen_value + "\"";
            return false;
        }
    }
    if (aspect_value && *aspect_value) {
        const std::string aspect = trimmed(aspect_value);
        if (aspect == "4:3") {
            options.four_three = true;
        } else if (aspect != "16:10") {
            message = std::string(ASPECT_VARIABLE) +
                      " must be 4:3 (the VGA screen's shape) or 16:10 (square pixels, the "
                      "default), not \"" +
                      aspect_value + "\"";
            return false;
        }
    }
    return true;
}

int picture_lines(bool four_three) { return four_three ? FOUR_THREE_H : LOGICAL_H; }

int window_scale_for_desktop(int desktop_w, int desktop_h, bool four_three) {
    if (desktop_w <= 0 || desktop_h <= 0) return FALLBACK_SCALE;
    // Leave room for the title bar, the desktop's panels and a border.
    const int room_w = desktop_w - desktop_w / 10;
    // For 1920 x 1080 the room is 1728 x 945: min(5, 4) gives 4, or min(5, 3) gives 3 in the 4:3
    // shape.
    const int room_h = desktop_h - std::max(120, desktop_h / 8);
    int scale = std::min(room_w / LOGICAL_W, room_h / picture_lines(four_three));
    // A tiny desktop can leave no room, or less than none, so the scale is raised to 1.
    return std::clamp(scale, 1, MAX_SCALE);
}

int window_scale(int asked, int desktop_w, int desktop_h, bool four_three, std::string& said) {
    said.clear();
    if (!asked) return window_scale_for_desktop(desktop_w, desktop_h, four_three);
    const int lines = picture_lines(four_three);
    if (!four_three || desktop_w <= 0 || desktop_h <= 0) return asked;
    if (LOGICAL_W * asked <= desktop_w && lines * asked <= desktop_h) return asked;
    // No margin is kept here: 5 asked on 1920 x 1080 needs 1200 lines, so min(6, 4) gives 4.
    const int fits = std::max(1, std::min(desktop_w / LOGICAL_W, desktop_h / lines));
    said = std::string(SCALE_VARIABLE) + "=" + std::to_string(asked) + " in the 4:3 shape is " +
           std::to_string(LOGICAL_W * asked) + " x " + std::to_string(lines * asked) +
           ", larger than the " + std::to_string(desktop_w) + " x " + std::to_string(desktop_h) +
           " screen: the window is " + std::to_string(fits) + "x, " +
           std::to_string(LOGICAL_W * fits) + " x " + std::to_string(lines * fits);
    return fits;
}

int fullscreen_scale(int screen_w, int screen_h, bool four_three) {
    if (screen_w <= 0 || screen_h <= 0) return 1;
    return std::clamp(std::min(screen_w / LOGICAL_W, screen_h / picture_lines(four_three)), 1,
                      MAX_SCALE);
}
