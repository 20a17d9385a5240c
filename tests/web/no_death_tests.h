// A page's program has no other process to die in: a test that would end
// the program in one is reported skipped here, the rest of the test with it.
// Put in front of every test built for node (cmake/web.cmake).
#pragma once

#include <gtest/gtest.h>

#undef EXPECT_EXIT
#undef ASSERT_EXIT
#undef EXPECT_DEATH
#undef ASSERT_DEATH
#define ZERU_NO_DEATH_TEST GTEST_SKIP() << "ends the program: needs another process"
#define EXPECT_EXIT(statement, predicate, regex) ZERU_NO_DEATH_TEST
#define ASSERT_EXIT(statement, predicate, regex) ZERU_NO_DEATH_TEST
#define EXPECT_DEATH(statement, regex) ZERU_NO_DEATH_TEST
#define ASSERT_DEATH(statement, regex) ZERU_NO_DEATH_TEST
