/*
 * Drives single kernel operations on the mesh of a recovery run and reads the outcome back from
 * the mesh store. Vertex, triangle and tetrahedron ids start at 1, so array accesses subtract 1
 * and an id of 0 means none. Unexpected kernel codes are reported through gtest, while a refused
 * insertion is an ordinary result.
 */
#include "support/insertion_helpers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "foundation/containers/allocator.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/cavity/cavity_ops.hpp"
#include "kernel/operations/cavity/index_map.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"
#include "support/recovery_checker.hpp"
#include "surface/insertion/context/recovery_params.hpp"

namespace kyt::test {

namespace km = kernel::KernelMesh;

// Multiplying by run.scale takes the input's resolution into the normalised mesh's units, so the
// run must already be set up: 1e-4 at a scale of 0.125 becomes 1.25e-5.
void Resolve(RecoveryRun& run) { run.kernel().mesh.options.numericalResolution = run.input.resolution * run.scale; }

std::unique_ptr<RecoveryRun> ResolvedSetUp(const RecoveryInput& input) {
  std::unique_ptr<RecoveryRun> run = SetUpRecovery(input);
  Resolve(*run);
  return run;
}

void UseSideDomains(kernel::Kernel& k) {
  kernel::MeshStore& m = k.mesh;
  m.domainMode = kernel::kDomainModeBrep;
  for (int*& side : m.triangleSideDomains) {
    // Sized by capacity, not count, so the array covers every triangle slot; the slots past
    // triangleCount stay zero. An array that exists already is kept and overwritten below.
    if (side == nullptr) side = kernel::Allocator::AllocZeroed<int>(static_cast<std::size_t>(m.triangleCapacity));
    ASSERT_NE(side, nullptr);
  }
  for (int t = 1; t <= m.triangleCount; ++t) {
    m.triangleSideDomains[0][t - 1] = 1;
    m.triangleSideDomains[1][t - 1] = 2;
  }
}

bool IsFace(kernel::Kernel& k, const int* t) {
  // Stays 0 unless the query writes an id, which is how a missing face is told from a found one.
  int tetra = 0;
  EXPECT_EQ(km::CollectVertexBall(k, t[0], t[1], t[2], 1, &tetra), 0);
  return tetra != 0;
}

std::array<int, 3> TriangleIds(const kernel::Kernel& k, int t) {
  const int* tv = k.mesh.triangleVertices + 3L * (t - 1);
  return {tv[0], tv[1], tv[2]};
}

int LooseSteinerVertices(const kernel::Kernel& k) {
  int n = 0;
  for (int v = 1; v <= k.mesh.vertexCount; ++v) {
    if (km::IsVertexDeleted(k, v) || km::VertexKind(k, v) != kernel::kKindFreePoint) continue;
    n += k.mesh.vertexTetra[v - 1] == 0;
  }
  return n;
}

std::vector<std::string> LinesStartingWith(const RecoveryRun& run, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& text : run.messages.TextsOf("")) {
    if (text.compare(0, prefix.size(), prefix) == 0) out.push_back(text);
  }
  return out;
}

void ExpectFilledAndConnected(const RecoveryRun& run, const std::string& where) {
  const InvariantReport report = CheckFilledAndConnected(run);
  EXPECT_TRUE(report.ok()) << where << "\n" << report.Text();
}

int InsertNearCentroid(kernel::Kernel& k, int t, double lift, const surface::RecoveryParams& p) {
  const std::array<int, 3> tv = TriangleIds(k, t);
  const double* q[3] = {VertexPoint(k.mesh, tv[0]), VertexPoint(k.mesh, tv[1]), VertexPoint(k.mesh, tv[2])};
  double n[3];
  // The root turns the returned value into a length, so `lift` is relative to the triangle's size,
  // and its sign picks the side of the plane.
  const double side = std::sqrt(kernel::TriangleUnitNormal(q[0], q[1], q[2], n));
  // Placed before the vertex is appended: appending may move the coordinates.
  double at[3];
  for (int d = 0; d < 3; ++d) at[d] = (q[0][d] + q[1][d] + q[2][d]) / 3.0 + lift * side * n[d];
  const int x = km::AppendVertex(k, kernel::kKindFreePoint);
  std::copy(at, at + 3, VertexPoint(k.mesh, x));
  kernel::IndexMap map(k, 111);
  map.vertex = x;
  kernel::BallOperatorCriteria criteria = p.cavityOptions;
  // Cleared on a copy, so the caller's parameters keep their protections.
  criteria.options &= ~(kernel::kCavityProtectSurfaceTriangles | kernel::kCavityProtectWorkSetTriangles);
  int ok = 0;
  EXPECT_EQ(km::InsertVertex(k, map, &criteria, &ok), 0);
  if (ok != 0) return x;
  // A refusal leaves the appended vertex without a tetrahedron; unless retired, it would be
  // counted by LooseSteinerVertices.
  km::RetireVertex(k, x);
  return 0;
}

VertexInTriangleInput BuildVertexInTriangleInput() {
  RecoveryInput in;
  in.name = "vertex in triangle";
  in.resolution = 1e-4;
  const int a = in.AddVertex(0, 0, 0), b = in.AddVertex(8, 0, 0), c = in.AddVertex(3, 7, 0);
  const int v = in.AddVertex(4, 1, 0);
  // The middle of (v, c) is (3.5, 4, 0) and its half-length about 3.04. With points one unit above
  // and below, any sphere through v and c holds at least one of them.
  in.AddVertex(3.5, 4, 1, kernel::kKindVolume);
  in.AddVertex(3.5, 4, -1, kernel::kKindVolume);
  in.AddTriangle(a, b, c);
  in.freeEdges = {{a, v}, {v, b}};
  return {in, {a, b, c}, v};
}

}  // namespace kyt::test
