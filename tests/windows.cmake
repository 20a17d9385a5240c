# The unit tests built for Windows and run under wine (the emulator the
# tool chain file names), one test per program: all of a program's cases in
# one start of it. The files the tests read are this machine's, which wine
# shows as drive Z:.
set(wine_drive Z:)

add_library(zerutestsupport STATIC support/support.cpp support/synth.cpp support/mix.cpp)
target_include_directories(zerutestsupport PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(zerutestsupport PUBLIC zerucore zeruheadless zerucore GTest::gtest)
target_compile_definitions(zerutestsupport PUBLIC
  ZERU_DATAFILE="${wine_drive}${ZERU_DATAFILE}" ZERU_PATCHES="${wine_drive}${ZERU_PATCHES}")
add_dependencies(zerutestsupport zerurada_data)

add_library(zerugolden STATIC golden/golden.cpp)
target_link_libraries(zerugolden PUBLIC zerutestsupport)
target_compile_definitions(zerugolden PUBLIC
  ZERU_GOLDEN_DIR="${wine_drive}${CMAKE_CURRENT_SOURCE_DIR}/golden")

# Left out: what stands on a POSIX system (fork, signals and alarms, a preloaded fake
# of the C library's calls, the kernel's joystick device) and what starts
# the Linux programs. The file operations have Windows tests of their own.
set(posix_only background_test front_hiscore_kill_test front_hiscores_test
  front_replay_kill_test front_replay_store_test front_score_file_test front_score_save_test
  pad_device_test pad_test replay_test replay_tool_test shell_datafile_damage_test
  shell_patch_set_test shell_test replay_damage_test platform_test soak_test segments_test
  platform_files_test fake_card_test)

file(GLOB ZERU_TEST_FILES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
foreach(test_file ${ZERU_TEST_FILES})
  get_filename_component(test_name ${test_file} NAME_WE)
  if(test_name IN_LIST posix_only)
    continue()
  endif()
  add_executable(${test_name} ${test_file})
  target_link_libraries(${test_name} PRIVATE zerutestsupport GTest::gtest_main)
  add_test(NAME ${test_name} COMMAND ${test_name})
  set_tests_properties(${test_name} PROPERTIES LABELS unit TIMEOUT 600)
endforeach()
target_link_libraries(replay_golden_test PRIVATE zerugolden)
target_sources(pad_sdl_test PRIVATE ${CMAKE_SOURCE_DIR}/platform/pad_sdl.cpp)
target_link_libraries(pad_sdl_test PRIVATE PkgConfig::SDL2)
# The sound output over SDL's disk output, the library without a system driver.
target_sources(sound_output_test PRIVATE ${CMAKE_SOURCE_DIR}/platform/sound_output.cpp)
target_link_libraries(sound_output_test PRIVATE PkgConfig::SDL2)
