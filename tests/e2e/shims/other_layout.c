/* Preloaded into the game, gives the library an X record larger than the one
 * the game was built against, as another build of the library might have:
 * the library uses this one (its own is bound to the first definition), with
 * the contents its own started with. */
#define _GNU_SOURCE
#include <allegro.h>
#include <xalleg.h>

#include <dlfcn.h>
#include <string.h>

unsigned char other_xwin[sizeof(struct _xwin_type) + 64] __asm__("_xwin");

__attribute__((constructor)) static void copy_the_real_one(void) {
    const void* real = dlsym(RTLD_NEXT, "_xwin");
    if (real) memcpy(other_xwin, real, sizeof(struct _xwin_type));
}
