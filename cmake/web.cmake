# The game for a web page, built with emscripten (scripts/web.sh drives it):
# the same sources as the desktop's but for the platform, which is
# platform/web_*.cpp over SDL 2 and the library's core, both built for
# emscripten from Debian's sources into ZERU_WEB_PREFIX. The datafile and
# patch set come from a build for this machine (ZERU_WEB_DATA), whose tools
# made them.
set(ZERU_WEB_PREFIX "" CACHE PATH "Where SDL 2 and the library were installed for emscripten")
set(ZERU_WEB_DATA "" CACHE PATH "A directory holding zerurada.dat and patches.dat")
foreach(f include/allegro.h lib/liballeg.a lib/libSDL2.a)
  if(NOT EXISTS ${ZERU_WEB_PREFIX}/${f})
    message(FATAL_ERROR "ZERU_WEB_PREFIX (${ZERU_WEB_PREFIX}) has no ${f}: scripts/web.sh builds it")
  endif()
endforeach()

add_compile_options(-Wall -Wextra)
add_compile_definitions(ALLEGRO_NO_COMPATIBILITY)
# -O2 for size and speed alike; asyncify's own pass needs it to stay small.
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG")
set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG")

add_library(zeru_web_deps INTERFACE)
target_include_directories(zeru_web_deps INTERFACE ${ZERU_WEB_PREFIX}/include)
target_link_libraries(zeru_web_deps INTERFACE ${ZERU_WEB_PREFIX}/lib/liballeg.a m)

file(GLOB ZERU_SOURCES CONFIGURE_DEPENDS
  shell/*.cpp game/*.cpp wire/*.cpp present/*.cpp front/*.cpp)
list(REMOVE_ITEM ZERU_SOURCES ${CMAKE_SOURCE_DIR}/shell/main.cpp
  ${CMAKE_SOURCE_DIR}/shell/replay_main.cpp)
add_library(zerucore STATIC ${ZERU_SOURCES})
target_include_directories(zerucore PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(zerucore PUBLIC zeru_web_deps)

# What the platform shares with the desktop's, and the page's own.
set(ZERU_PORTABLE_PLATFORM key_input.cpp pad_input.cpp frame_clock.cpp scale.cpp
  display_options.cpp sound_queue.cpp)
list(TRANSFORM ZERU_PORTABLE_PLATFORM PREPEND ${CMAKE_SOURCE_DIR}/platform/)
add_library(zeruweb STATIC ${ZERU_PORTABLE_PLATFORM} platform/web_platform.cpp
  platform/web_keys.cpp)
target_include_directories(zeruweb PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(zeruweb PUBLIC zeru_web_deps ${ZERU_WEB_PREFIX}/lib/libSDL2.a)

# The headless double, for the tests and the replay tool.
set(ZERU_HEADLESS_SOURCES headless.cpp key_input.cpp keymap.cpp pad_input.cpp
  frame_clock.cpp scale.cpp changed_areas.cpp display_options.cpp sound_queue.cpp)
list(TRANSFORM ZERU_HEADLESS_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/platform/)
add_library(zeruheadless STATIC ${ZERU_HEADLESS_SOURCES})
target_include_directories(zeruheadless PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(zeruheadless PUBLIC zeru_web_deps)

# The page's program. The game's screens each loop and sleep to the next
# frame; asyncify lets those sleeps give the browser its turn.
add_executable(zerurada platform/web_main.cpp)
target_link_libraries(zerurada PRIVATE zerucore zeruweb zerucore)
set_target_properties(zerurada PROPERTIES SUFFIX .js)
target_link_options(zerurada PRIVATE
  -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=33554432
  -sENVIRONMENT=web -sEXIT_RUNTIME=0
  -sEXPORTED_RUNTIME_METHODS=FS,IDBFS,UTF8ToString,ccall,addRunDependency,removeRunDependency
  -sEXPORTED_FUNCTIONS=_main,_web_describe_replay,_malloc,_free
  # SDL's audio and pads call these from its own JavaScript.
  -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_SOURCE_DIR}/web/library-funcs.json
  -lidbfs.js
  "SHELL:--preload-file ${ZERU_WEB_DATA}/zerurada.dat@/game/zerurada.dat"
  "SHELL:--preload-file ${ZERU_WEB_DATA}/patches.dat@/game/patches.dat")
set_property(TARGET zerurada APPEND PROPERTY LINK_DEPENDS
  ${ZERU_WEB_DATA}/zerurada.dat ${ZERU_WEB_DATA}/patches.dat)

# The replay tool's check, as a program for node: the golden replays (and
# the tests' own) verified by the same code the page runs.
add_executable(zerurada-replay shell/replay_main.cpp)
target_compile_definitions(zerurada-replay PRIVATE ZERU_BIN_TO_SHARE=".")
target_link_libraries(zerurada-replay PRIVATE zerucore zeruheadless zerucore)
set_target_properties(zerurada-replay PROPERTIES SUFFIX .js)
target_link_options(zerurada-replay PRIVATE -sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1
  -sENVIRONMENT=node -sEXIT_RUNTIME=1)

# The page's own files beside the program.
set(ZERU_PAGE_FILES index.html page.js page.css)
list(TRANSFORM ZERU_PAGE_FILES PREPEND ${CMAKE_SOURCE_DIR}/web/)
add_custom_target(zerurada_page ALL
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${ZERU_PAGE_FILES} ${CMAKE_BINARY_DIR}
  DEPENDS ${ZERU_PAGE_FILES} VERBATIM)
