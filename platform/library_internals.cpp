/*
 * Reaches into the running library's private records, once a single cached check has found that
 * they match the headers compiled in here. Before the library starts, its background manager's
 * functions can be replaced; once it is up, our drivers can go ahead of its own, and its display,
 * lock, windows, input hook and picture are reached through the same check. When the check fails,
 * the code here leaves those records alone and its queries answer false, null or None.
 */
#include "platform/library_internals.h"

#include "platform/background.h"

#include <allegro.h>
#include <xalleg.h>

#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <vector>

// Exported by the library, declared in none of its headers.
extern "C" void _xwin_update_screen(int x, int y, int w, int h);

// Weak, so that a library without one of them still starts the game (which
// then finds it missing at the check). This file is built position
// independent: the records are reached through the library's own symbols,
// never through copies the program would make of them at its own size.
#pragma weak _xwin
#pragma weak _xwin_input_handler
#pragma weak _xwin_private_handle_input
#pragma weak _xwin_update_screen
#pragma weak _bg_man_pthreads

namespace {

constexpr const char* BUILT_AGAINST = "Allegro " ALLEGRO_VERSION_STR ", " ALLEGRO_PLATFORM_STR;

// The symbol at `object` is exactly an object of `size` bytes.
bool symbol_has_size(const void* object, std::size_t size) {
    if (!object) return false;
    Dl_info info{};
    ElfW(Sym)* symbol = nullptr;
    if (!dladdr1(object, &info, reinterpret_cast<void**>(&symbol), RTLD_DL_SYMENT) || !symbol)
        return false;
    // dladdr1 also answers for an address inside a larger symbol, so the symbol must start at
    // `object` as well as have the right size.
    return info.dli_saddr == object && symbol->st_size == size;
}

bool check() {
    // allegro_id comes from the running library, BUILT_AGAINST from the headers: another version
    // or platform ends the check before any record is measured.
    if (std::strcmp(allegro_id, BUILT_AGAINST) != 0) return false;
    if (!symbol_has_size(&_xwin, sizeof _xwin) ||
        !symbol_has_size(&_bg_man_pthreads, sizeof _bg_man_pthreads) ||
        !symbol_has_size(&_xwin_input_handler, sizeof _xwin_input_handler))
        return false;
    // Functions need only be present: a missing weak one has a null address, and calling it would
    // crash.
    return &_xwin_update_screen && &_xwin_private_handle_input;
}

} // namespace

bool library_internals_usable() {
    static const bool usable = check();
    return usable;
}

bool library_take_background_manager(const BackgroundManager& manager) {
    if (!library_internals_usable()) return false;
    bg_manager& m = _bg_man_pthreads;
    if (m.multi_threaded != 1 || !m.init || !m.exit || !m.register_func || !m.unregister_func ||
        !m.enable_interrupts || !m.disable_interrupts || !m.interrupts_disabled)
        return false;
    // Only the function pointers are copied, and only after every test has passed, so the record
    // never holds a mix of old and new functions.
    m.init = manager.init;
    m.exit = manager.exit;
    m.register_func = manager.register_func;
    m.unregister_func = manager.unregister_func;
    m.enable_interrupts = manager.enable_interrupts;
    m.disable_interrupts = manager.disable_interrupts;
    m.interrupts_disabled = manager.interrupts_disabled;
    return true;
}

namespace {

DIGI_DRIVER* offered_digi = nullptr;
TIMER_DRIVER* offered_timer = nullptr;
_DRIVER_INFO* (*library_digi_drivers)() = nullptr;
_DRIVER_INFO* (*library_timer_drivers)() = nullptr;

// `ours` (when offered) before the library's own, asked for afresh each
// time: its list grows as its sound modules register.
_DRIVER_INFO* with_ours(int id, void* ours, _DRIVER_INFO* (*theirs)(),
                        std::vector<_DRIVER_INFO>& list) {
    // Refilling makes the pointer from the previous call on this list stale. With one driver
    // offered and two of the library's, the result has four entries: ours, the two, and the zero
    // id that ends the list.
    list.clear();
    if (ours) list.push_back({id, ours, TRUE});
    for (_DRIVER_INFO* d = theirs ? theirs() : nullptr; d && d->id; ++d) list.push_back(*d);
    list.push_back({0, nullptr, 0});
    return list.data();
}

_DRIVER_INFO* digi_drivers() {
    static std::vector<_DRIVER_INFO> list;
    return with_ours(offered_digi ? offered_digi->id : 0, offered_digi, library_digi_drivers, list);
}

_DRIVER_INFO* timer_drivers() {
    static std::vector<_DRIVER_INFO> list;
    return with_ours(offered_timer ? offered_timer->id : 0, offered_timer, library_timer_drivers,
                     list);
}

} // namespace

bool library_offer_sound_drivers(DIGI_DRIVER* digi, TIMER_DRIVER* timer) {
    if (!library_internals_usable() || !system_driver) return false;
    // The hooks go in once for a system driver. Saving again would store digi_drivers as the
    // library's own function, and with_ours would then call it without end.
    if (system_driver->digi_drivers != digi_drivers) {
        library_digi_drivers = system_driver->digi_drivers;
        library_timer_drivers = system_driver->timer_drivers;
        system_driver->digi_drivers = digi_drivers;
        system_driver->timer_drivers = timer_drivers;
    }
    // Set on every call, so a later one can swap a driver, or withdraw it with null, while the
    // hooks stay in place.
    offered_digi = digi;
    offered_timer = timer;
    return true;
}

Display* library_display() { return library_internals_usable() ? _xwin.display : nullptr; }

// The check's answer is fixed after its first run, so a lock and its unlock either both act or
// both do nothing.
void library_lock_display() {
    if (library_internals_usable()) XLOCK();
}

void library_unlock_display() {
    if (library_internals_usable()) XUNLOCK();
}

Window library_outer_window() { return library_internals_usable() ? _xwin.wm_window : None; }
Window library_inner_window() { return library_internals_usable() ? _xwin.window : None; }

void library_take_input_tick(void (*tick)()) {
    if (library_internals_usable()) _xwin_input_handler = tick;
}

void library_handle_input() {
    if (library_internals_usable()) _xwin_private_handle_input();
}

void library_send_rectangle(int x, int y, int w, int h) {
    if (library_internals_usable()) _xwin_update_screen(x, y, w, h);
}

bool library_picture(LibraryPicture& picture) {
    picture = LibraryPicture{};
    if (!library_internals_usable() || !_xwin.display || !_xwin.ximage || !screen) return false;
    if (_xwin.screen_to_buffer || _xwin.scroll_x || _xwin.scroll_y) return false;
    // Equal addresses mean that drawing on the screen writes the image's own memory, so the image
    // needs no copying first.
    if (reinterpret_cast<unsigned char*>(_xwin.ximage->data) != screen->line[0]) return false;
    picture.display = _xwin.display;
    picture.window = _xwin.window;
    picture.image = _xwin.ximage;
    picture.segment = _xwin.use_shm ? &_xwin.shminfo : nullptr;
    return true;
}

void library_name_window(const char* name, const char* klass) {
    xwin_set_window_name(name, klass);
    // The call above is public and runs whatever the check says; the outer window is known only
    // from _xwin, so the rest depends on it.
    if (!library_internals_usable() || !_xwin.display || _xwin.wm_window == None) return;
    XLOCK();
    XClassHint hint;
    hint.res_name = const_cast<char*>(name);
    hint.res_class = const_cast<char*>(klass);
    XSetClassHint(_xwin.display, _xwin.wm_window, &hint);
    XUNLOCK();
}
