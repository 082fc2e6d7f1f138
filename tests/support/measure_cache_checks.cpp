// Validator check of the per-tetrahedron measure caches: a cached value must be either
// "not computed" or what the kernel would compute now. A stale entry is the trace of an
// operator that changed a tetrahedron without invalidating it.
#include <cmath>
#include <string>

#include "foundation/mesh/mesh_access.hpp"
#include "support/mesh_validator.hpp"

namespace kyt::test {

void CheckMeasureCaches(const kernel::Kernel& k, ValidationReport& r) {
  const kernel::MeshStore& m = k.mesh;
  // The installed volume functions only read the kernel.
  kernel::Kernel& reader = const_cast<kernel::Kernel&>(k);
  for (int t = 1; t <= m.tetraCount; ++t) {
    const int* v = TetraVertices(m, t);
    if (v[0] == 0) continue;
    if (m.tetraQualities) {
      const double q = m.tetraQualities[t - 1];
      if (q != kernel::kQualityNotComputed && !(q >= -1.0 && q <= 1.0))
        r.problems.push_back("tetra " + std::to_string(t) + ": cached quality " + std::to_string(q) +
                             " outside [-1, 1]");
    }
    if (m.tetraVolumes && k.measures.volume) {
      const double cached = m.tetraVolumes[t - 1];
      if (cached == kernel::kVolumeNotComputed) continue;
      const double now = k.measures.volume(reader, v[0], v[1], v[2], v[3]);
      if (!(std::fabs(cached - now) <= 1e-9 * (1.0 + std::fabs(now))))
        r.problems.push_back("tetra " + std::to_string(t) + ": cached volume " + std::to_string(cached) +
                             " but the volume function gives " + std::to_string(now));
    }
  }
}

}  // namespace kyt::test
