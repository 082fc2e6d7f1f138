// Fatal errors: abort in production, a catchable exception under the test hook.
#include <gtest/gtest.h>

#include <string>

#include "host/system/fatal_error.h"

namespace {

TEST(QORFatalErrorSimple, UnderTheHookThrowsTheThreeTexts) {
  const QORFatalErrorThrowScope scope;
  try {
    QORFatalErrorSimple("iPos > 0 && iPos <= _Size", "ListPOfQORIMshMesh", "15", 7);
    FAIL() << "returned";
  } catch (const QORFatalError& e) {
    EXPECT_EQ(e.Condition(), "iPos > 0 && iPos <= _Size");
    EXPECT_EQ(e.File(), "ListPOfQORIMshMesh");
    EXPECT_EQ(e.Line(), "15");
    EXPECT_EQ(e.Code(), 7);
    EXPECT_NE(std::string(e.what()).find("iPos > 0 && iPos <= _Size"), std::string::npos);
  }
}

TEST(QORFatalErrorSimple, NullTextsAreShownEmpty) {
  const QORFatalErrorThrowScope scope;
  try {
    QORFatalErrorSimple(nullptr, nullptr, nullptr, 0);
  } catch (const QORFatalError& e) {
    EXPECT_EQ(e.Condition(), "");
    EXPECT_EQ(e.File(), "");
    EXPECT_EQ(e.Line(), "");
  }
}

TEST(QORFatalErrorSimple, ScopesRestoreThePreviousMode) {
  EXPECT_FALSE(QORSetFatalErrorThrows(false));
  {
    const QORFatalErrorThrowScope outer;
    {
      const QORFatalErrorThrowScope inner;
    }
    // The inner scope restored "on", not "off".
    EXPECT_THROW(QORFatalErrorSimple("c", "f", "1", 0), QORFatalError);
  }
  EXPECT_FALSE(QORSetFatalErrorThrows(false));
}

TEST(QORFatalErrorSimpleDeathTest, WithoutTheHookAbortsAfterWritingTheCondition) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(QORFatalErrorSimple("iPos1 > 0", "QORLISTP_QORIMesh", "4", 0),
               "iPos1 > 0.*QORLISTP_QORIMesh:4");
}

}  // namespace
