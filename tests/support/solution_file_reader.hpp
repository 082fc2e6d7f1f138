#pragma once
// The tests read the debug exports' ".sol" files with the tools' reader.
#include "tools/solution_file.hpp"

namespace kyt::test {

using tools::ReadSolutionFile;

}  // namespace kyt::test
