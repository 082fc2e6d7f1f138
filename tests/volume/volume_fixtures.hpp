#pragma once
// Fixtures of the volume optimizer tests: a perturbed lattice of cubes with its hull
// triangles, and the tetrahedra of one domain stamp as sets of vertex positions.
#include <algorithm>
#include <array>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "foundation/mesh/mesh_storage.hpp"
#include "foundation/quality/measure_set_ops.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/message_capture.hpp"
#include "support/operation_fixtures.hpp"

namespace kyt::test {

namespace volume_fixtures {
namespace KernelMesh = kernel::KernelMesh;
using kernel::Kernel;

// A perturbed 3 x 3 x 3 lattice of cubes with its hull triangles and the arrays the
// operators read; messages go to a capture.
struct Lattice {
  std::unique_ptr<Kernel> kernel = NewQuietKernel();
  MessageCapture capture;
  explicit Lattice(int n = 3, double perturb = 0.3) {
    Kernel& k = *kernel;
    k.params.version.Set(6);
    capture.Attach(k);
    BuildLatticeMesh(k, n, perturb, 41);
    PrepareOperatorArrays(k);
    AddHullTriangles(k);
  }
  Kernel& k() { return *kernel; }
  double MinQuality() {
    double q = 2.0;
    for (int t = 1; t <= k().mesh.tetraCount; ++t) {
      if (!KernelMesh::IsTetraDeleted(k(), t)) q = std::min(q, KernelMesh::CachedTetraQualityFromVertices(k(), t));
    }
    return q;
  }
  std::vector<std::string> PassLines() const {
    std::vector<std::string> out;
    for (const std::string& d : capture.Descriptions()) {
      // After the kernel's "pid - <ids> : " prefix.
      if (d.find(" : restar ") != std::string::npos) out.push_back(d.substr(d.find(" : ") + 3));
    }
    return out;
  }
};

// The tetrahedra as sets of vertex positions, for the comparison across compressions.
inline std::multiset<std::vector<double>> TetraPositions(const Kernel& k, int stamp) {
  std::multiset<std::vector<double>> out;
  const kernel::MeshStore& m = k.mesh;
  for (int t = 1; t <= m.tetraCount; ++t) {
    if (KernelMesh::IsTetraDeleted(k, t) || (m.tetraByteStamps ? m.tetraByteStamps[t] : 0) != stamp) continue;
    std::vector<std::array<double, 3>> corners;
    for (int i = 0; i < 4; ++i) {
      const double* p = &m.coordinates[3 * (m.tetraVertices[4 * (t - 1) + i] - 1)];
      corners.push_back({p[0], p[1], p[2]});
    }
    std::sort(corners.begin(), corners.end());
    std::vector<double> flat;
    for (const auto& c : corners) flat.insert(flat.end(), c.begin(), c.end());
    out.insert(flat);
  }
  return out;
}

// The messages' texts after the kernel's "pid - <ids> : " prefix.
inline std::vector<std::string> Texts(const MessageCapture& capture) {
  std::vector<std::string> out;
  for (const std::string& d : capture.Descriptions()) out.push_back(d.substr(d.find(" : ") + 3));
  return out;
}

}  // namespace volume_fixtures

using volume_fixtures::Lattice;
using volume_fixtures::TetraPositions;
using volume_fixtures::Texts;

}  // namespace kyt::test
