#pragma once
// What the tests of the front's move, ends and sizes share: a crack-front context on a
// remeshable cracked slab with the front read from its lattice order.
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "support/crack_fixtures.hpp"
#include "volume/morphing/crack_front_context.hpp"
#include "volume/morphing/crack_front_records.hpp"

namespace kyt::test {

using P3 = std::array<double, 3>;

inline P3 Position(const kernel::Kernel& k, int v) {
  const double* p = kernel::VertexPoint(k.mesh, v);
  return {p[0], p[1], p[2]};
}

inline double Distance(const double* a, const P3& b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

inline P3 Plus(const P3& a, const P3& d) { return {a[0] + d[0], a[1] + d[1], a[2] + d[2]}; }

// The slab's first crack read into a context: every front vertex a record with its own
// position as target (the tests set the targets they need), frontSize and the mean front
// edge length h.
struct FrontSetup {
  explicit FrontSetup(const CrackedSlabSpec& spec) : slab(BuildRemeshableSlab(spec)), context(*slab.kernel) {
    kernel::Kernel& k = *slab.kernel;
    for (const int v : slab.fronts[0]) {
      auto record = std::make_unique<volume::FrontTarget>();
      record->vertex = static_cast<std::uint32_t>(v);
      const P3 x = Position(k, v);
      for (int c = 0; c < 3; ++c) record->target[c] = x[c];
      context.front.push_back(std::move(record));
    }
    context.closedFront = spec.cracks.front().x0 == 1 ? 0 : 1;
    context.frontSize = slab.spec.h;
    context.meanFrontEdgeLength = slab.spec.h;
  }
  kernel::Kernel& k() { return *slab.kernel; }
  int Front(std::size_t i) const { return slab.fronts[0][i]; }
  volume::FrontTarget& Record(std::size_t i) { return *context.front[i]; }
  void SetTarget(std::size_t i, const P3& t) {
    for (int c = 0; c < 3; ++c) context.front[i]->target[c] = t[c];
  }
  int LiveVertices() const {
    int n = 0;
    for (int v = 1; v <= slab.kernel->mesh.vertexCount; ++v) n += kernel::IsLiveVertex(slab.kernel->mesh, v) ? 1 : 0;
    return n;
  }

  CrackedSlab slab;
  volume::CrackFrontContext context;
};

}  // namespace kyt::test
