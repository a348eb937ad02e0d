/*
 * Prints the screen after each of four key sequences, every one extending the last, and asserts
 * nothing of its own.
 */
#include "menu/menu_test_support.h"
namespace torv {
using menu_testing::MenuSuite;
using Dbg = MenuSuite;
TEST_F(Dbg, Dump) {
  create_books();
  p.keys("x\r8\r3\r"); suite(); std::cout << picture();
  p.keys("x\r8\r3\rA"); suite(); std::cout << picture();
  p.keys("x\r8\r3\rA\x1b\x1b\x1b\x1b\r\r\r"); suite(); std::cout << picture();
  p.keys("x\r8\r3\rA\x1b\x1b\x1b\x1b\r\r\r2\r"); suite(); std::cout << picture();
}
}
