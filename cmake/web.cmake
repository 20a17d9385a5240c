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
# -O2, as the desktop's release build.
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG")
set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG")

add_library(zeru_web_deps INTERFACE)
# SDL's headers as its own files name one another.
target_include_directories(zeru_web_deps INTERFACE ${ZERU_WEB_PREFIX}/include
  ${ZERU_WEB_PREFIX}/include/SDL2)
target_link_libraries(zeru_web_deps INTERFACE ${ZERU_WEB_PREFIX}/lib/liballeg.a m)

file(GLOB ZERU_SOURCES CONFIGURE_DEPENDS
  shell/*.cpp game/*.cpp wire/*.cpp present/*.cpp front/*.cpp)
list(REMOVE_ITEM ZERU_SOURCES ${CMAKE_SOURCE_DIR}/shell/main.cpp
  ${CMAKE_SOURCE_DIR}/shell/replay_main.cpp)
# The score file's and replays' file calls (platform/files.h) and where the
# game's files are (platform/places.h): emscripten's file system is POSIX
# enough for them.
list(APPEND ZERU_SOURCES ${CMAKE_SOURCE_DIR}/platform/files_posix.cpp
  ${CMAKE_SOURCE_DIR}/platform/files_common.cpp ${CMAKE_SOURCE_DIR}/platform/places_posix.cpp)
add_library(zerucore STATIC ${ZERU_SOURCES})
target_include_directories(zerucore PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(zerucore PUBLIC zeru_web_deps)

# What the platform shares with the desktop's, and the page's own.
set(ZERU_PORTABLE_PLATFORM key_input.cpp keymap.cpp pad_input.cpp frame_clock.cpp scale.cpp
  display_options.cpp sound_queue.cpp limiter.cpp hand_mixer.cpp)
list(TRANSFORM ZERU_PORTABLE_PLATFORM PREPEND ${CMAKE_SOURCE_DIR}/platform/)
add_library(zeruweb STATIC ${ZERU_PORTABLE_PLATFORM} platform/web_platform.cpp
  platform/web_pad.cpp)
target_include_directories(zeruweb PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(zeruweb PUBLIC zeru_web_deps ${ZERU_WEB_PREFIX}/lib/libSDL2.a)

# The headless double, for the tests and the replay tool.
set(ZERU_HEADLESS_SOURCES headless.cpp key_input.cpp keymap.cpp pad_input.cpp
  frame_clock.cpp scale.cpp changed_areas.cpp display_options.cpp sound_queue.cpp limiter.cpp
  hand_mixer.cpp)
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
  -sEXPORTED_FUNCTIONS=_main,_web_describe_replay,_web_page_goes,_malloc,_free
  # SDL's audio and pads call these from its own JavaScript.
  -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_SOURCE_DIR}/web/library-funcs.json
  -lidbfs.js --pre-js ${CMAKE_SOURCE_DIR}/web/fs_fix.js
  "SHELL:--preload-file ${ZERU_WEB_DATA}/zerurada.dat@/game/zerurada.dat"
  "SHELL:--preload-file ${ZERU_WEB_DATA}/patches.dat@/game/patches.dat")
set_property(TARGET zerurada APPEND PROPERTY LINK_DEPENDS
  ${ZERU_WEB_DATA}/zerurada.dat ${ZERU_WEB_DATA}/patches.dat ${CMAKE_SOURCE_DIR}/web/fs_fix.js)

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

# The unit tests, built with emscripten and run under node (ctest in this
# tree; scripts/test-web.sh). GoogleTest from Debian's own sources
# (libgtest-dev ships them). Two file systems: node's own (NODERAWFS), where
# the tests' files are the machine's, and the page's memory file system,
# where the score file and the replays live in a browser: there the
# datafile is built in.
set(ZERU_WEB_TESTS OFF CACHE BOOL "Build the unit tests for node")
if(ZERU_WEB_TESTS)
  enable_testing()
  set(CMAKE_CROSSCOMPILING_EMULATOR node;--no-experimental-fetch)
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

  set(ZERU_DATAFILE ${ZERU_WEB_DATA}/zerurada.dat)
  set(ZERU_PATCHES ${ZERU_WEB_DATA}/patches.dat)
  add_library(zerutestsupport STATIC tests/support/support.cpp tests/support/synth.cpp
    tests/support/mix.cpp)
  target_link_libraries(zerutestsupport PUBLIC zerucore zeruheadless zerucore gtest)
  target_compile_definitions(zerutestsupport PUBLIC
    ZERU_DATAFILE="${ZERU_DATAFILE}" ZERU_PATCHES="${ZERU_PATCHES}")
  target_compile_options(zerutestsupport PUBLIC
    "SHELL:-include ${CMAKE_SOURCE_DIR}/tests/web/no_death_tests.h")

  # What a page has none of: other processes and users, signals, threads, a
  # preloaded library in front of the C library's calls, the desktop's
  # platform, SDL's virtual pads, a blocking sleep (the page waits through
  # asyncify; its own file test is platform_files_test, with its skips
  # below).
  set(ZERU_NOT_IN_A_PAGE background_test front_hiscore_kill_test front_replay_kill_test
    front_score_file_test front_score_save_test pad_device_test pad_test platform_test
    replay_tool_test shell_test sound_output_test pad_sdl_test
    platform_file_system_test frame_sleep_test fake_card_test)
  # Cases of the other tests that need what a page has none of, by test.
  # The C library's rand() is not glibc's here: the game's own generator,
  # which gives glibc's sequence, is checked against it on Linux, and in
  # this build by the golden replays.
  set(ZERU_SKIP_random_test Random.SameSequenceAsTheCLibrary:Random.UnseededIsSeedOne
    Random.BatchesGiveTheSameNumbersAndLeaveTheSamePlace)
  # No file size limit (setrlimit), no FIFOs, no standard error to capture
  # at its descriptor.
  set(ZERU_SKIP_front_hiscores_test HiScores.AFailedWriteLeavesTheOldFileUntouched)
  set(ZERU_SKIP_replay_test ReplayFile.OnlyARegularFileIsRead)
  set(ZERU_SKIP_shell_patch_set_test PatchSet.NoSetOrNoFileIsNamed)
  set(ZERU_SKIP_front_watch_test Watch.ASpoiltOrOutdatedReplayIsNotShown)
  # Two threads at once.
  set(ZERU_SKIP_sound_queue_test SoundQueue.OneThreadPutsWhileAnotherTakes)
  # The synth's trials run in a process of their own.
  set(ZERU_SKIP_shell_datafile_damage_test DamagedPatchSet.FuzzCorpusGivesEachItsOutcome)
  # Compares the records' padding bytes too, which nothing sets.
  list(APPEND ZERU_SKIP_replay_test ReplayFile.EncodedAndDecodedItIsTheSameToTheByte)
  # A lock held by another process (flock always succeeds here), another
  # user's link, a FIFO.
  set(ZERU_SKIP_platform_files_test Files.ALockHeldElsewhereIsWaitedForAndGivenUp
    Files.AnotherUsersLinkIsNotFollowed Files.EachKindOfNameIsAnsweredForWhatItIs)
  set(ZERU_SKIP_front_replay_store_test ReplayStore.AGameStoppedWithTheReplaysLockStopsNoPicture
    ReplayStore.AtTheStartOtherVersionsStayAndDamagedReplaysGoAsideOnce)
  # On the memory file system standard error is captured, and no file
  # belongs to another user.
  set(ZERU_SKIP_front_replay_store_test_memfs
    ReplayStore.AGameStoppedWithTheReplaysLockStopsNoPicture)
  set(ZERU_SKIP_front_hiscores_test_memfs ${ZERU_SKIP_front_hiscores_test})
  set(ZERU_SKIP_platform_files_test_memfs ${ZERU_SKIP_platform_files_test}
    Files.ARemoveTakesOnlyThePlayersOwnFiles)
  file(GLOB ZERU_TEST_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/*_test.cpp)
  foreach(test_file ${ZERU_TEST_FILES} ${CMAKE_SOURCE_DIR}/tests/web/web_platform_test.cpp)
    get_filename_component(test_name ${test_file} NAME_WE)
    if(test_name IN_LIST ZERU_NOT_IN_A_PAGE)
      continue()
    endif()
    add_executable(${test_name} ${test_file})
    target_link_libraries(${test_name} PRIVATE zerutestsupport gtest_main)
    target_link_options(${test_name} PRIVATE -sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1
      -sENVIRONMENT=node -sEXIT_RUNTIME=1)
    set_target_properties(${test_name} PROPERTIES SUFFIX .js)
    set(skip "")
    if(ZERU_SKIP_${test_name})
      string(REPLACE ";" ":" skip "--gtest_filter=-${ZERU_SKIP_${test_name}}")
    endif()
    add_test(NAME ${test_name} COMMAND ${test_name} ${skip})
  endforeach()
  target_link_libraries(web_platform_test PRIVATE zeruweb)
  # As tests/CMakeLists.txt gives them: the golden replays, the fuzz
  # targets' trials.
  add_library(zerugolden STATIC tests/golden/golden.cpp)
  target_link_libraries(zerugolden PUBLIC zerutestsupport)
  target_compile_definitions(zerugolden PUBLIC ZERU_GOLDEN_DIR="${CMAKE_SOURCE_DIR}/tests/golden")
  target_link_libraries(replay_golden_test PRIVATE zerugolden)
  foreach(test_name replay_damage_test shell_datafile_damage_test)
    target_sources(${test_name} PRIVATE ${CMAKE_SOURCE_DIR}/fuzz/trial.cpp)
    target_compile_definitions(${test_name} PRIVATE ZERU_FUZZ_CORPUS="${CMAKE_SOURCE_DIR}/fuzz/corpus")
  endforeach()
  target_link_libraries(replay_damage_test PRIVATE zerugolden)
  add_library(zerusoak STATIC tests/soak/player.cpp)
  target_link_libraries(zerusoak PUBLIC zerutestsupport)
  target_link_libraries(soak_test PRIVATE zerusoak)

  # The score file and the replay store on the page's own file system, with
  # emscripten's checks of how its calls are made, as a debug build of the
  # page has them (a flag its file calls take none of aborts there).
  foreach(test_name front_hiscores_test front_replay_store_test platform_files_test)
    add_executable(${test_name}_memfs ${CMAKE_SOURCE_DIR}/tests/${test_name}.cpp)
    target_link_libraries(${test_name}_memfs PRIVATE zerutestsupport gtest_main)
    target_link_options(${test_name}_memfs PRIVATE -sALLOW_MEMORY_GROWTH=1 -sENVIRONMENT=node
      -sEXIT_RUNTIME=1 -sASSERTIONS=1 "SHELL:--embed-file ${ZERU_DATAFILE}@${ZERU_DATAFILE}"
      --pre-js ${CMAKE_SOURCE_DIR}/web/fs_fix.js)
    set_target_properties(${test_name}_memfs PROPERTIES SUFFIX .js)
    set(skip "")
    if(ZERU_SKIP_${test_name}_memfs)
      string(REPLACE ";" ":" skip "--gtest_filter=-${ZERU_SKIP_${test_name}_memfs}")
    endif()
    add_test(NAME ${test_name}_memfs COMMAND ${test_name}_memfs ${skip})
  endforeach()
endif()
