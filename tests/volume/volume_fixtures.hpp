#pragma once
// Fixtures of the volume optimizer tests: a perturbed lattice of cubes with its hull
// triangles, a cube filled by the regular fill, and the tetrahedra of one domain stamp as
// sets of vertex positions.
#include <algorithm>
#include <array>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "foundation/connectivity/mesh_grids.hpp"
#include "foundation/connectivity/regions.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/quality/measure_set_ops.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/message_capture.hpp"
#include "support/operation_fixtures.hpp"
#include "support/volume_mesh_checks.hpp"
#include "volume/filling/regular_fill.hpp"

namespace kyt::test {

namespace volume_fixtures {
namespace KernelMesh = kernel::KernelMesh;
using kernel::Kernel;

// A quiet kernel at version 6 whose messages go to a capture.
struct CapturedKernel {
  std::unique_ptr<Kernel> kernel = NewQuietKernel();
  MessageCapture capture;
  CapturedKernel() {
    kernel->params.version.Set(6);
    capture.Attach(*kernel);
  }
  Kernel& k() { return *kernel; }
};

// A perturbed 3 x 3 x 3 lattice of cubes with its hull triangles and the arrays the
// operators read; messages go to a capture.
struct Lattice : CapturedKernel {
  explicit Lattice(int n = 3, double perturb = 0.3) {
    Kernel& k = *kernel;
    BuildLatticeMesh(k, n, perturb, 41);
    PrepareOperatorArrays(k);
    AddHullTriangles(k);
  }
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

// The cube [0, n]^3 (a lattice of n^3 unit cubes, its hull triangles, one finite domain to
// keep) filled by the regular fill at the isotropic size h, with the schedule's settings:
// no complexes, no repairs, internal points on, verbosity maximal. The optimizer's level
// is set on the kernel directly.
struct FilledCube : CapturedKernel {
  explicit FilledCube(int n = 2, double h = 0.5) {
    Kernel& k = *kernel;
    BuildLatticeMesh(k, n);
    kernel::KernelOptions& o = k.mesh.options;
    o.metricSize = 1;
    o.volumeGradation = 1.05;
    o.volumeMinSize = h;
    o.volumeMaxSize = h;
    o.internalLevel = 2;
    o.internalPoints = 1;
    PrepareOperatorArrays(k);
    AddHullTriangles(k);
    EXPECT_EQ(KernelMesh::RequestVertexMetric(k), 0);
    for (int v = 1; v <= k.mesh.vertexCount; ++v) k.mesh.metric[v - 1] = h;
    for (int a = 0; a < 3; ++a) {
      k.mesh.boxMin[a] = -0.1;
      k.mesh.boxMax[a] = n + 0.1;
    }
    EXPECT_EQ(KernelMesh::CreateVertexGrid(k), 0);
    EXPECT_EQ(KernelMesh::RequestTetraByteStamps(k), 0);
    k.mesh.tetraDomains = kernel::Allocator::AllocZeroed<int>(static_cast<std::size_t>(k.mesh.tetraCapacity));
    for (int t = 1; t <= k.mesh.tetraCount; ++t) k.mesh.tetraDomains[t - 1] = 1;
    k.topology.topoDomains.resize(1);
    k.topology.topoDomains[0].toKeep = true;
    EXPECT_EQ(KernelMesh::MarkInsideTetras(k), 0);
    const volume::Regular::RegularContext context{&k, k.mesh.insideStamp, k.mesh.middleStamp, k.mesh.outsideStamp};
    EXPECT_EQ(volume::Regular::InsertVolumeVertices(context), 0);
    k.params.verbose.Set(2);
    capture.Clear();
  }
};

// The tetrahedra as sets of vertex positions, for the comparison across compressions.
inline std::multiset<std::vector<double>> TetraPositions(const Kernel& k, int stamp) {
  const kernel::MeshStore& m = k.mesh;
  return TetraPositionsWhere(k, [&](int t) { return (m.tetraByteStamps ? m.tetraByteStamps[t] : 0) == stamp; });
}

// The messages' texts after the kernel's "pid - <ids> : " prefix.
inline std::vector<std::string> Texts(const MessageCapture& capture) {
  std::vector<std::string> out;
  for (const std::string& d : capture.Descriptions()) out.push_back(d.substr(d.find(" : ") + 3));
  return out;
}

}  // namespace volume_fixtures

using volume_fixtures::FilledCube;
using volume_fixtures::Lattice;
using volume_fixtures::TetraPositions;
using volume_fixtures::Texts;

}  // namespace kyt::test
