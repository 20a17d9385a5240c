// The fake joystick device of fake_pad.h. The program's own open, ioctl,
// read, close, stat and access come before the C library's (and a
// sanitizer's), so every caller in the process reaches these; anything not
// the pad goes on to the next definition.

// Fortified headers would make open an inline function of their own.
#undef _FORTIFY_SOURCE
#include "tests/support/fake_pad.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <deque>
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/input.h>
#include <linux/joystick.h>
#include <map>
#include <mutex>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// The state that decides each answer. NONE makes the names unknown (ENOENT). FAILING refuses
// openings and reads with `failure`. DENIED refuses new openings with EACCES. Only PRESENT lets an
// opening be read or queried, and stat finds the node in every state but NONE.
enum class Node { NONE, PRESENT, FAILING, DENIED };

// Each descriptor has its own queue, so two readers both see every event. The generation is the
// one it was opened under; once the global number moves on, the opening is dead for good.
struct Opening {
    int generation;
    std::deque<js_event> queue;
};

// Guards the state below. It is not recursive, so the hook runs before it is taken: a hook that
// calls fake_pad_axis, say, would otherwise deadlock.
std::mutex lock;
Node node = Node::NONE;
int failure = ENODEV;
int generation = 0; // a new one for every plugging in
FakePad shape;
// Kept apart from the shape, so that a control can be set before any pad is plugged in.
std::vector<int> axis_value, button_value;
// Only close removes an entry, so openings of a pad that is gone stay here and keep failing.
std::map<int, Opening> openings; // by descriptor

// The next definition of the call `name` after the program's own: the C
// library's, or a sanitizer's in front of it. Looked up once.
template <class F> F next_definition(const char* name) {
    // RTLD_NEXT searches only after this object; a plain call to open from here would come
    // straight back to the one below.
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
#define NEXT(call)                                                                                 \
    []() {                                                                                         \
        static const auto f = next_definition<decltype(&::call)>(#call);                           \
        return f;                                                                                  \
    }()

bool is_pad_name(const char* path) {
    // Both names are caught even if the pad sits at the other one; the later comparison with
    // shape.path then answers ENOENT.
    return path && (std::strcmp(path, "/dev/input/js0") == 0 || std::strcmp(path, "/dev/js0") == 0);
}

js_event event(unsigned char type, int number, int value) {
    js_event e{};
    e.type = type;
    e.number = static_cast<unsigned char>(number);
    e.value = static_cast<short>(value);
    return e;
}

// As the kernel's driver opens: every button's state, then every axis's.
int open_pad(const char* path) {
    // Before the lock and the checks, so a hook can plug the pad in just in time for this opening.
    if (fake_pad_before_use) fake_pad_before_use();
    std::lock_guard<std::mutex> hold(lock);
    if (node == Node::NONE || std::strcmp(path, shape.path) != 0) {
        errno = ENOENT;
        return -1;
    }
    if (node == Node::DENIED) {
        errno = EACCES;
        return -1;
    }
    if (node == Node::FAILING) {
        errno = failure;
        return -1;
    }
    // A descriptor of the system's own, so that its number is nobody else's.
    const int fd = NEXT(open)("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    Opening& o = openings[fd];
    o = Opening{generation, {}};
    // JS_EVENT_INIT marks these as the starting state, not changes. Two buttons and one axis give
    // three events, resting controls included.
    for (size_t b = 0; b < shape.buttons.size(); ++b)
        o.queue.push_back(event(JS_EVENT_BUTTON | JS_EVENT_INIT, int(b), button_value[b]));
    for (size_t a = 0; a < shape.axes.size(); ++a)
        o.queue.push_back(event(JS_EVENT_AXIS | JS_EVENT_INIT, int(a), axis_value[a]));
    return fd;
}

// The mode argument comes only with the flags that create a file.
int mode_of(int flags, va_list args) {
    // O_TMPFILE has several bits, one shared with O_DIRECTORY, so all of them must match. Reading
    // an argument the caller did not pass would be undefined.
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, int) : 0;
}

// The caller holds the lock. Openings of an earlier generation get nothing.
void send(const js_event& e) {
    for (auto& [fd, o] : openings)
        if (o.generation == generation && node == Node::PRESENT) o.queue.push_back(e);
}

void ensure_sizes() {
    // Values already set survive, new ones start at 0, and those past the pad's last control are
    // dropped: button 3 held before a two-button pad arrives is forgotten.
    axis_value.resize(shape.axes.size());
    button_value.resize(shape.buttons.size());
}

} // namespace

void (*fake_pad_before_use)() = nullptr;

void fake_pad_plug(const FakePad& pad) {
    std::lock_guard<std::mutex> hold(lock);
    shape = pad;
    ensure_sizes();
    node = Node::PRESENT;
    // Openings from before stay dead although the node is PRESENT again; the program has to open
    // the pad anew.
    ++generation;
}

void fake_pad_unplug() {
    std::lock_guard<std::mutex> hold(lock);
    node = Node::NONE;
    failure = ENODEV;
    ++generation;
}

void fake_pad_fail(int error) {
    std::lock_guard<std::mutex> hold(lock);
    node = Node::FAILING;
    failure = error;
    ++generation;
}

void fake_pad_deny() {
    std::lock_guard<std::mutex> hold(lock);
    node = Node::DENIED;
    ++generation;
}

void fake_pad_reset() {
    // Takes and releases the lock itself, so it has to come before the guard.
    fake_pad_unplug();
    std::lock_guard<std::mutex> hold(lock);
    shape = FakePad{};
    axis_value.clear();
    button_value.clear();
}

void fake_pad_axis(int axis, int value) {
    std::lock_guard<std::mutex> hold(lock);
    if (axis_value.size() <= size_t(axis)) axis_value.resize(size_t(axis) + 1);
    axis_value[size_t(axis)] = value;
    // A control the plugged pad lacks is remembered but sends no event.
    if (size_t(axis) < shape.axes.size()) send(event(JS_EVENT_AXIS, axis, value));
}

void fake_pad_button(int button, bool down) {
    std::lock_guard<std::mutex> hold(lock);
    if (button_value.size() <= size_t(button)) button_value.resize(size_t(button) + 1);
    button_value[size_t(button)] = down;
    if (size_t(button) < shape.buttons.size()) send(event(JS_EVENT_BUTTON, button, down));
}

int fake_pad_openings() {
    std::lock_guard<std::mutex> hold(lock);
    return int(openings.size());
}

extern "C" {

int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const int mode = mode_of(flags, args);
    va_end(args);
    return is_pad_name(path) ? open_pad(path) : NEXT(open)(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const int mode = mode_of(flags, args);
    va_end(args);
    return is_pad_name(path) ? open_pad(path) : NEXT(open64)(path, flags, mode);
}

ssize_t read(int fd, void* buffer, size_t count) {
    bool pad = false;
    {
        std::lock_guard<std::mutex> hold(lock);
        // Looked up under the lock, which is then let go so that the hook can run. Reads of other
        // files never call the hook.
        pad = openings.count(fd) != 0;
    }
    if (pad) {
        if (fake_pad_before_use) fake_pad_before_use();
        std::lock_guard<std::mutex> hold(lock);
        // Looked up again, since the descriptor may have been closed while the lock was free.
        auto found = openings.find(fd);
        if (found != openings.end()) {
            Opening& o = found->second;
            // Checked before the queue, so events still unread when the pad goes are never
            // delivered.
            if (o.generation != generation || node != Node::PRESENT) {
                errno = node == Node::FAILING ? failure : ENODEV;
                return -1;
            }
            if (count < sizeof(js_event)) {
                errno = EINVAL;
                return -1;
            }
            // An empty queue never blocks, whatever flags the pad was opened with.
            if (o.queue.empty()) {
                errno = EAGAIN;
                return -1;
            }
            size_t n = 0;
            auto* out = static_cast<js_event*>(buffer);
            // Whole events only: with 8-byte events, a 20-byte buffer takes two and the third
            // waits for the next read.
            while (!o.queue.empty() && (n + 1) * sizeof(js_event) <= count) {
                out[n++] = o.queue.front();
                o.queue.pop_front();
            }
            return ssize_t(n * sizeof(js_event));
        }
    }
    return NEXT(read)(fd, buffer, count);
}

int close(int fd) {
    {
        std::lock_guard<std::mutex> hold(lock);
        // Forgotten before the real close frees the number; the other way round, another thread's
        // new pad opening under the same number could be erased.
        openings.erase(fd);
    }
    return NEXT(close)(fd);
}

// The node, as the kernel's joystick driver makes it: a character device.
int stat(const char* path, struct stat* st) __THROW {
    if (!is_pad_name(path)) return NEXT(stat)(path, st);
    if (fake_pad_before_use) fake_pad_before_use();
    std::lock_guard<std::mutex> hold(lock);
    if (node == Node::NONE || std::strcmp(path, shape.path) != 0) {
        errno = ENOENT;
        return -1;
    }
    *st = {};
    st->st_mode = S_IFCHR | 0664;
    st->st_rdev = makedev(13, 0);
    st->st_nlink = 1;
    return 0;
}

int access(const char* path, int mode) __THROW {
    if (!is_pad_name(path)) return NEXT(access)(path, mode);
    if (fake_pad_before_use) fake_pad_before_use();
    std::lock_guard<std::mutex> hold(lock);
    if (node == Node::NONE || std::strcmp(path, shape.path) != 0) {
        errno = ENOENT;
        return -1;
    }
    // F_OK is 0, so a plain test for existence succeeds even on a denied node.
    if (node == Node::DENIED && (mode & (R_OK | W_OK))) {
        errno = EACCES;
        return -1;
    }
    return 0;
}

int ioctl(int fd, unsigned long request, ...) __THROW {
    va_list args;
    va_start(args, request);
    void* arg = va_arg(args, void*);
    va_end(args);
    {
        std::lock_guard<std::mutex> hold(lock);
        auto found = openings.find(fd);
        if (found != openings.end()) {
            // ENODEV here even when FAILING; the chosen error shows only in open and read.
            if (found->second.generation != generation || node != Node::PRESENT) {
                errno = ENODEV;
                return -1;
            }
            if (request == JSIOCGVERSION) {
                *static_cast<__u32*>(arg) = JS_VERSION;
                return 0;
            }
            // The request carries the caller's buffer size, so only its type and number are
            // compared.
            if (_IOC_TYPE(request) == 'j' && _IOC_NR(request) == _IOC_NR(JSIOCGNAME(0))) {
                const char name[] = "Fake pad";
                const size_t room = _IOC_SIZE(request);
                // The count includes the closing zero: a room of 128 gets 9 bytes, a room of 4
                // just "Fake".
                const size_t n = room < sizeof name ? room : sizeof name;
                std::memcpy(arg, name, n);
                return int(n);
            }
            if (request == JSIOCGAXES) {
                *static_cast<__u8*>(arg) = static_cast<__u8>(shape.axes.size());
                return 0;
            }
            if (request == JSIOCGBUTTONS) {
                *static_cast<__u8*>(arg) = static_cast<__u8>(shape.buttons.size());
                return 0;
            }
            if (request == JSIOCGAXMAP && shape.names) {
                auto* map = static_cast<__u8*>(arg);
                // Clears the full map, so the caller's buffer must hold ABS_CNT bytes however few
                // axes there are.
                std::memset(map, 0, ABS_CNT);
                for (size_t a = 0; a < shape.axes.size() && a < ABS_CNT; ++a)
                    map[a] = static_cast<__u8>(shape.axes[a]);
                return 0;
            }
            if (request == JSIOCGBTNMAP && shape.names) {
                auto* map = static_cast<__u16*>(arg);
                std::memset(map, 0, sizeof(__u16) * (KEY_MAX - BTN_MISC + 1));
                for (size_t b = 0; b < shape.buttons.size() && b < KEY_MAX - BTN_MISC + 1; ++b)
                    map[b] = static_cast<__u16>(shape.buttons[b]);
                return 0;
            }
            // Also reached by the two map requests when shape.names is false.
            errno = EINVAL;
            return -1;
        }
    }
    return NEXT(ioctl)(fd, request, arg);
}

} // extern "C"
