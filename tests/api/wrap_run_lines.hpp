#pragma once
// What the wrap run tests of both engines read in a run's master lines.
#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kyt::test {

inline const std::string kWrapCreated = " Surface wrapper created ";

// The sum of the created-triangle counts the wrap logged.
inline int CreatedTriangles(const std::vector<std::string>& lines) {
  int n = 0;
  for (const std::string& d : lines) {
    const std::size_t at = d.find(kWrapCreated);
    if (at != std::string::npos) n += std::stoi(d.substr(at + kWrapCreated.size()));
  }
  return n;
}

// Whether `wanted` appear among the lines in that order (each within a master line).
inline ::testing::AssertionResult InOrder(const std::vector<std::string>& lines,
                                          const std::vector<std::string>& wanted) {
  std::size_t at = 0;
  for (const std::string& w : wanted) {
    const auto found = std::find_if(lines.begin() + static_cast<std::ptrdiff_t>(at), lines.end(),
                                    [&](const std::string& d) { return d.find(w) != std::string::npos; });
    if (found == lines.end()) return ::testing::AssertionFailure() << "\"" << w << "\" missing or out of order";
    at = static_cast<std::size_t>(found - lines.begin()) + 1;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace kyt::test
