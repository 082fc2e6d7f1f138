// The message of each exception kind: its tag, " : " and the text it was built from.
#include <gtest/gtest.h>

#include <string>

#include "foundation/errors/exceptions.hpp"

namespace kyt::kernel {
namespace {

TEST(ExceptionsTest, KindsFormatTagAndText) {
  const std::pair<std::string, std::string> rows[] = {
      {ImportException("x").what(), "KYTKernelImport-Exception : x"},
      {UserConstraintsException("x").what(), "KYTKernelUserConstraints-Exception : x"},
      {UserParamsException("SurfaceMaxEdgeLenth").what(), "KYTKernelUserParams-Exception : SurfaceMaxEdgeLenth"},
      {BridgeException(std::string("QORFace not imported")).what(),
       "KYTKernelBridge-Exception : QORFace not imported"},
      {ImportException("").what(), "KYTKernelImport-Exception : "},
      {BaseException().what(), ""},
  };
  for (const auto& [got, expected] : rows) EXPECT_EQ(got, expected);

  // All are kernel exceptions for a catch clause of the interface.
  try {
    throw UserConstraintsException("bad face list");
  } catch (const BaseException& e) {
    EXPECT_STREQ(e.what(), "KYTKernelUserConstraints-Exception : bad face list");
  }
}

}  // namespace
}  // namespace kyt::kernel
