#pragma once
// The model of the mode-run tests: a 5 x 5 x 5 wrap grid holding the box [1, 4]^3 (with a
// 1 x 1 hole in its top when `holed`), its inside an implicit to-wrap domain and its
// outside another domain, the operator arrays built and the kernel box the lattice's.
#include <memory>
#include <string>
#include <vector>

#include "foundation/kernel/single_kernel.hpp"
#include "support/operation_fixtures.hpp"
#include "support/region_fixtures.hpp"
#include "support/wrap_fixtures.hpp"

namespace kyt::test {

struct BoxGrid {
  std::unique_ptr<kernel::Kernel> kernel;
  std::vector<int> triangles;
  int inside = 0;
  int outside = 0;
};

// Whether a kernel exception's text (its origin, " : ", then the message) ends in `message`.
inline bool IsKernelMessage(const std::string& what, const std::string& message) {
  const std::string tail = " : " + message;
  return what.size() >= tail.size() && what.compare(what.size() - tail.size(), tail.size(), tail) == 0;
}

inline BoxGrid NewBoxGrid(int version, bool holed) {
  BoxGrid grid;
  grid.kernel = NewWrapGrid(5, 5, 5);
  kernel::Kernel& k = *grid.kernel;
  k.params.version.Set(version);
  k.mesh.options.numericalResolution = 1e-6;
  const int face = AddWrapTopoFace(k, 1);
  grid.inside = AddWrapDomain(k, {1, true, true, false});
  grid.outside = AddWrapDomain(k, {2});
  const Box box = {1, 1, 1, 4, 4, 4};
  grid.triangles = holed ? AddBoxWithHole(k, box, 1, face, grid.inside, grid.outside)
                         : AddClosedBox(k, box, face, grid.inside, grid.outside);
  PrepareOperatorArrays(k);
  for (int a = 0; a < 3; ++a) {
    k.mesh.boxMin[a] = 0;
    k.mesh.boxMax[a] = 5;
  }
  return grid;
}

}  // namespace kyt::test
