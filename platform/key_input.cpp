#include "platform/key_input.h"

#include <array>
#include <mutex>

namespace {

// Room for a second or more of the fastest tapping: the game takes one press
// a frame, 70 a second.
constexpr int BUFFER_SIZE = 256;

// Events arrive on the library's input thread; the game reads on its own.
std::mutex guard;
std::array<bool, KEY_INPUT_IDS> down{};
std::array<int, BUFFER_SIZE> buffer{};
int read_at = 0, write_at = 0;

} // namespace

bool key_input_event(int id, bool pressed) {
    if (id < 0 || id >= KEY_INPUT_IDS) return false;
    std::lock_guard<std::mutex> lock(guard);
    const bool was_down = down[id];
    down[id] = pressed;
    return pressed && !was_down;
}

bool key_input_down(int id) {
    if (id < 0 || id >= KEY_INPUT_IDS) return false;
    std::lock_guard<std::mutex> lock(guard);
    return down[id];
}

void key_input_push(int scan) {
    if (scan <= 0) return;
    std::lock_guard<std::mutex> lock(guard);
    const int next = (write_at + 1) % BUFFER_SIZE;
    if (next == read_at) return; // full: the press is lost, as on a full BIOS buffer
    buffer[write_at] = scan;
    write_at = next;
}

int key_input_next() {
    std::lock_guard<std::mutex> lock(guard);
    if (read_at == write_at) return -1;
    const int scan = buffer[read_at];
    read_at = (read_at + 1) % BUFFER_SIZE;
    return scan;
}

void key_input_clear() {
    std::lock_guard<std::mutex> lock(guard);
    read_at = write_at;
}

void key_input_reset() {
    std::lock_guard<std::mutex> lock(guard);
    down.fill(false);
    read_at = write_at;
}
