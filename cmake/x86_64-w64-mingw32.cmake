# Builds for 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64),
# its POSIX thread flavour: the game's threads are the C++ library's, which
# the Win32 flavour of GCC 12 leaves out. The libraries it links (the
# Allegro library and SDL 2, built by scripts/windows.sh) are found under
# the prefixes ZERU_WINDOWS_PREFIX lists; everything is linked statically, so the programs need
# no DLL beside them. The programs built run under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZERU_WINDOWS_PREFIX)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${ZERU_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(zeru_pkg_dirs ${ZERU_WINDOWS_PREFIX})
list(TRANSFORM zeru_pkg_dirs APPEND /lib/pkgconfig)
string(REPLACE ";" ":" zeru_pkg_dirs "${zeru_pkg_dirs}")
# Only these: never the build machine's own .pc files.
set(ENV{PKG_CONFIG_LIBDIR} "${zeru_pkg_dirs}")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# The C and C++ runtimes and winpthread inside the programs.
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
endforeach()

set(CMAKE_CROSSCOMPILING_EMULATOR wine)
