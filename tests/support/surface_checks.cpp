// The closed-manifold check of the live surface triangles.
#include <algorithm>
#include <map>
#include <sstream>
#include <utility>

#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_store.hpp"
#include "support/mesh_validator.hpp"

namespace kyt::test {

// Counts how many live triangles use each side, whatever its direction, and reports every side
// whose count is not 2. A count of 1 is an open border, 3 or more a branching. At most ten sides
// are listed and one line sums up the rest, so 14 failures give ten lines and "... 4 more".
// Orientation is not compared, and an empty surface passes.
void CheckClosedSurfaceManifold(const kernel::Kernel& k, ValidationReport& r) {
  const kernel::MeshStore& m = k.mesh;
  std::map<std::pair<int, int>, int> sides;
  for (int t = 1; t <= m.triangleCount; ++t) {
    if (kernel::IsTriangleDeleted(m, t)) continue;
    const int* tv = kernel::TriangleVertices(m, t);
    for (int s = 0; s < 3; ++s) {
      const int a = tv[s], b = tv[(s + 1) % 3];
      ++sides[{std::min(a, b), std::max(a, b)}];
    }
  }
  long failures = 0;
  for (const auto& [side, count] : sides) {
    if (count == 2) continue;
    if (++failures <= 10) {
      std::ostringstream line;
      line << "surface side (" << side.first << ", " << side.second << ") is a side of " << count
           << " triangles, not 2";
      r.problems.push_back(line.str());
    }
  }
  if (failures > 10) {
    r.problems.push_back("... " + std::to_string(failures - 10) + " more surface sides not shared by two triangles");
  }
}

}  // namespace kyt::test
