#include "platform/shared_lib.h"

#include <gtest/gtest.h>

#include "platform/curses_api.h"
#include "platform/line_telnet.h"

namespace {

TEST(SharedLib, AMissingLibraryOrSymbolIsReportedByName) {
  std::string error;
  EXPECT_EQ(OpenSharedLib("libkabloom-none.so.9", &error), nullptr);
  EXPECT_NE(error.find("libkabloom-none.so.9"), std::string::npos) << error;

  void* libc = OpenSharedLib("libc.so.6", &error);
  ASSERT_NE(libc, nullptr) << error;
  int (*no_such)(int) = nullptr;
  EXPECT_FALSE(BindSymbol(libc, "kabloom_no_such_function", &no_such, &error));
  EXPECT_EQ(no_such, nullptr);
  EXPECT_NE(error.find("kabloom_no_such_function"), std::string::npos) << error;

  int (*abs_of)(int) = nullptr;
  ASSERT_TRUE(BindSymbol(libc, "abs", &abs_of, &error)) << error;
  EXPECT_EQ(abs_of(-7), 7);
}

// The libraries loaded on first use are the ones the headers were built against: every
// function and variable is found.
TEST(SharedLib, CursesAndTelnetLoadWhole) {
  ASSERT_NE(Curses(), nullptr);
  EXPECT_NE(Curses()->stdscr, nullptr);
  EXPECT_NE(Curses()->COLOR_PAIRS, nullptr);
  std::string error;
  EXPECT_TRUE(TelnetAvailable(&error)) << error;
  std::string wire;
  TelnetCodec codec;
  codec.Start(&wire);
  EXPECT_EQ(wire, "\xFF\xFB\x01\xFF\xFB\x03");  // IAC WILL ECHO, IAC WILL SUPPRESS-GO-AHEAD
}

}  // namespace
