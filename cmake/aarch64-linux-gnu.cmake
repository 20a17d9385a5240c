# Builds for arm64 with Debian's cross tool chain (crossbuild-essential-arm64)
# against the arm64 libraries and headers unpacked into a sysroot of their
# own, ZERU_SYSROOT (scripts/cross-arm64.sh makes one): liballegro4-dev
# cannot be installed for two architectures at once. The programs built run
# under qemu-user, with the sysroot as their root for the libraries.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

if(NOT ZERU_SYSROOT OR NOT EXISTS ${ZERU_SYSROOT}/usr/include/allegro.h)
  message(FATAL_ERROR "-DZERU_SYSROOT=DIR must name the unpacked arm64 packages "
    "(scripts/cross-arm64.sh makes it)")
endif()
# The compiler checks run in projects of their own, which see only these.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZERU_SYSROOT ZERU_PACKAGES_DIR)

# Headers and libraries from the sysroot only; programs from this machine.
set(CMAKE_FIND_ROOT_PATH ${ZERU_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR}
  ${ZERU_SYSROOT}/usr/lib/aarch64-linux-gnu/pkgconfig:${ZERU_SYSROOT}/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_SYSROOT_DIR} ${ZERU_SYSROOT})
# SDL's configuration header includes its part for the architecture
# (SDL2/_real_SDL_config.h) from the multiarch include directory, which the
# cross compiler does not search in the sysroot. And the libraries the
# library and SDL link are found there too (PulseAudio's client finds its
# private one in a directory of its own). Both as a platform's standard
# ones, which flags given on the command line (scripts/package.sh gives
# Debian's) leave in place.
set(sysroot_lib ${ZERU_SYSROOT}/usr/lib/aarch64-linux-gnu)
foreach(lang C CXX)
  set(CMAKE_${lang}_STANDARD_INCLUDE_DIRECTORIES ${ZERU_SYSROOT}/usr/include/aarch64-linux-gnu)
  set(CMAKE_${lang}_STANDARD_LIBRARIES
    "-Wl,-rpath-link,${ZERU_SYSROOT}/lib/aarch64-linux-gnu:${sysroot_lib}:${sysroot_lib}/pulseaudio")
endforeach()

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static -L ${ZERU_SYSROOT})

# The Debian package: its architecture, and the unpacked packages (each with
# its DEBIAN/ control files) where dpkg-shlibdeps finds the libraries' own.
set(ZERU_DEB_ARCH arm64)
if(ZERU_PACKAGES_DIR)
  file(GLOB ZERU_SHLIBS_DIRS LIST_DIRECTORIES true
    ${ZERU_PACKAGES_DIR}/*/lib/aarch64-linux-gnu ${ZERU_PACKAGES_DIR}/*/usr/lib/aarch64-linux-gnu)
endif()
