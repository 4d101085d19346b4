/*
** Test entry point: death tests run in a re-executed child, and a child that
** ends through the fatal exit is not asked for a leak report (what it had
** allocated is gone with it; the status it exits with is what is tested).
*/
#include <gtest/gtest.h>

#include <cstring>

static bool g_death_test_child = false;

extern "C" __attribute__((visibility("default"))) int __lsan_is_turned_off() { return g_death_test_child ? 1 : 0; }

int main(int argc, char **argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--gtest_internal_run_death_test", 31) == 0) g_death_test_child = true;
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
