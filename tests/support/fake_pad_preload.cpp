// The fake joystick device for a program started with it preloaded
// (LD_PRELOAD), driven from outside through a file named by ZERU_FAKE_PAD:
// before each opening and read of the pad the file is read again, and what
// it says now is what the pad does. Whole-state lines, any order:
//
//   pad present        (or: absent, denied, failing ERRNO)
//   axes 0 1 16 17     the kernel's codes, in decimal
//   buttons 304 305
//   axis 3 -32767      a control away from rest; every other one at rest
//   button 1 1
//
// A writer should replace the file (write another, rename it over) so that
// it is never read half written.
#include "tests/support/fake_pad.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

struct Wanted {
    std::string pad = "absent";
    int error = 0;
    FakePad shape;
    std::map<int, int> axes, buttons;
};

std::string last_text;
Wanted now;
bool have_now = false;

Wanted parse(const std::string& text) {
    Wanted w;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string what;
        words >> what;
        int a = 0, b = 0;
        if (what == "pad") {
            words >> w.pad;
            if (w.pad == "failing") words >> w.error;
        } else if (what == "axes") {
            while (words >> a) w.shape.axes.push_back(a);
        } else if (what == "buttons") {
            while (words >> a) w.shape.buttons.push_back(a);
        } else if (what == "axis" && words >> a >> b) {
            w.axes[a] = b;
        } else if (what == "button" && words >> a >> b) {
            w.buttons[a] = b;
        }
    }
    return w;
}

int value_in(const std::map<int, int>& values, int index) {
    auto found = values.find(index);
    return found == values.end() ? 0 : found->second;
}

void apply(const Wanted& w) {
    const bool same_pad = have_now && now.pad == w.pad && now.error == w.error &&
                          now.shape.axes == w.shape.axes && now.shape.buttons == w.shape.buttons;
    // The controls first: a pad plugged in with a control held says so at
    // its opening.
    for (size_t a = 0; a < w.shape.axes.size(); ++a) {
        const int v = value_in(w.axes, int(a));
        if (!same_pad || v != value_in(now.axes, int(a))) fake_pad_axis(int(a), v);
    }
    for (size_t b = 0; b < w.shape.buttons.size(); ++b) {
        const int v = value_in(w.buttons, int(b));
        if (!same_pad || v != value_in(now.buttons, int(b))) fake_pad_button(int(b), v != 0);
    }
    if (!same_pad) {
        if (w.pad == "present")
            fake_pad_plug(w.shape);
        else if (w.pad == "denied")
            fake_pad_deny();
        else if (w.pad == "failing")
            fake_pad_fail(w.error);
        else
            fake_pad_unplug();
    }
    now = w;
    have_now = true;
}

void read_the_file() {
    const char* path = std::getenv("ZERU_FAKE_PAD");
    if (!path) return;
    std::ifstream in(path);
    if (!in) return;
    std::stringstream text;
    text << in.rdbuf();
    if (have_now && text.str() == last_text) return;
    last_text = text.str();
    apply(parse(last_text));
}

struct Install {
    Install() {
        fake_pad_before_use = read_the_file;
        read_the_file();
    }
} install;

} // namespace
