// Environment variables: absent and empty are different answers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "host/system/env.h"

namespace {

TEST(QORGetEnv, TellsAbsentFromEmptyFromSet) {
  const char* name = "KYT_HOST_SYSTEM_TEST_VARIABLE";
  ::unsetenv(name);
  EXPECT_EQ(QORGetEnv(name), nullptr);

  ASSERT_EQ(::setenv(name, "", 1), 0);
  const char* empty = QORGetEnv(name);
  ASSERT_NE(empty, nullptr);
  EXPECT_STREQ(empty, "");

  ASSERT_EQ(::setenv(name, "2.5", 1), 0);
  ASSERT_NE(QORGetEnv(name), nullptr);
  EXPECT_STREQ(QORGetEnv(name), "2.5");

  ::unsetenv(name);
  EXPECT_EQ(QORGetEnv(name), nullptr);
}

TEST(QORGetEnv, NullOrEmptyNameIsAbsent) {
  EXPECT_EQ(QORGetEnv(nullptr), nullptr);
  EXPECT_EQ(QORGetEnv(""), nullptr);
}

}  // namespace
