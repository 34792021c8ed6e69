/*
 * Runs a child role first and exits with its code unless that is negative; otherwise runs the
 * tests.
 */
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include "child_process.hpp"

int main(int argc, char** argv) {
  int wide_count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &wide_count);
  if (int code = win32_test::run_child_role(wide_count, wide); code >= 0) return code;
  LocalFree(wide);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
