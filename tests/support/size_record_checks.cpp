// Validator check of the per-vertex size records: an eigen form keeps its sizes in
// increasing order, and a record whose two forms are both marked valid holds the same
// tensor in both. A setter that forgets to invalidate the other form shows up here.
#include <algorithm>
#include <cmath>
#include <string>

#include "foundation/metric/metric_ops.hpp"
#include "foundation/metric/vertex_size_record.hpp"
#include "support/mesh_validator.hpp"

namespace kyt::test {

void CheckSizeRecords(const kernel::Kernel& k, ValidationReport& r) {
  using kernel::VertexSizeRecord;
  const kernel::MeshStore& m = k.mesh;
  if (m.options.metricSize != 6 || m.sizeRecords == nullptr) return;
  for (int v = 1; v <= m.vertexCount; ++v) {
    if ((m.vertexFlags[v - 1] & kernel::kVertexDeleted) != 0) continue;
    const VertexSizeRecord& s = m.sizeRecords[v - 1];
    const std::string who = "vertex " + std::to_string(v) + " size record: ";
    if ((s.flags & VertexSizeRecord::kEigenValid) == 0) continue;
    if (!(s.h[0] <= s.h[1] && s.h[1] <= s.h[2])) {
      r.problems.push_back(who + "sizes not increasing");
      continue;
    }
    // Both forms valid: compare, unless a size stands for "no bound" (a non-positive
    // eigenvalue, which the eigen form cannot give back).
    if ((s.flags & VertexSizeRecord::kTensorValid) == 0 || !(s.h[0] > 0.0) || s.h[2] >= 1e30) continue;
    double rebuilt[6];
    kernel::KernelMesh::MetricFromEigenSystem(s.e1, s.e2, s.e3, s.h[0], s.h[1], s.h[2], rebuilt);
    double scale = 0.0, diff = 0.0;
    for (int i = 0; i < 6; ++i) {
      scale = std::max(scale, std::fabs(s.tensor[i]));
      diff = std::max(diff, std::fabs(s.tensor[i] - rebuilt[i]));
    }
    if (!(diff <= 1e-6 * scale)) r.problems.push_back(who + "tensor and eigen form disagree");
  }
}

}  // namespace kyt::test
