#include "menu/menu_test_support.h"
namespace torv {
using menu_testing::MenuSuite;
using Dbg = MenuSuite;
TEST_F(Dbg, Dump) {
  create_books();
  suite(); std::cout << picture();
  p.keys("x"); suite(); std::cout << picture();
  p.keys("x\r"); suite(); std::cout << picture();
  p.keys("x\r8\r"); suite(); std::cout << picture();
}
}
