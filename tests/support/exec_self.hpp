#pragma once
// Runs the current test program again in a new process image with a changed environment,
// so that a test can see what the library reads only once, when it is loaded.
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kyt::test {

// A variable of the child's environment: a value sets it, nullopt unsets it.
using EnvChange = std::pair<std::string, std::optional<std::string>>;

// Runs this test program again, in a new process image whose environment is the parent's
// without the override variables, changed by `env`, and returns its exit code (-1 when it
// did not exit normally). The child is killed after 60 seconds.
int ExecSelf(const std::vector<EnvChange>& env);

}  // namespace kyt::test
