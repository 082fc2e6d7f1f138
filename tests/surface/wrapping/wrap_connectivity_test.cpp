// The connectivity step of the wrap on the wrap grid (which tetrahedra the region takes,
// what the whole step leaves behind) and on fandisk after the surface step of a real run.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "api/mesher_run.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"
#include "support/mesh_validator.hpp"
#include "support/message_capture.hpp"
#include "support/region_fixtures.hpp"
#include "support/wrap_run_fixtures.hpp"
#include "surface/wrapping/connectivity.hpp"

namespace kyt::test {
namespace {

using kernel::Kernel;
using kernel::MeshStore;
using kernel::TopoModel;
namespace KernelMesh = kernel::KernelMesh;
namespace NewWrap = kernel::NewWrap;

const Box kInner = {1, 1, 1, 3, 3, 3};

struct Enclosure {
  bool implicit = false;
  bool infinite = false;
  int originalId = 1;
};

// A 4 x 4 x 4 grid holding the closed box kInner, whose inside is a domain of its own
// (and the outside domain 0); resolution 1/16, the stored box the lattice's.
WrapRun NewEnclosure(const Enclosure& e) {
  return NewWrapRun(4, 4, 4, kernel::NewWrapMode::External, 0, [&](Kernel& k) {
    const int d = AddWrapDomain(k, {.originalId = e.originalId, .implicit = e.implicit});
    TopoModel::Domain(k, d)->flags[kernel::kDomainInfinite] = e.infinite ? 1 : 0;
    AddClosedBox(k, kInner, AddWrapTopoFace(k, 1), d, 0);
    k.mesh.options.numericalResolution = 0.0625;
    k.params.version.Set(6);
  });
}

// Which live tetrahedra inside and outside kInner carry the byte stamp.
struct Marked {
  int inside = 0, insideTotal = 0, outside = 0, outsideTotal = 0;
};
Marked MarkedTetras(const Kernel& k, int stamp) {
  const MeshStore& m = k.mesh;
  Marked out;
  for (int t = 1; t <= m.tetraCount; ++t) {
    if (!kernel::IsLiveTetra(m, t)) continue;
    const bool marked = kernel::TetraByteStamp(m, t) == stamp;
    if (TetraInside(k, t, kInner)) {
      ++out.insideTotal;
      out.inside += marked ? 1 : 0;
    } else {
      ++out.outsideTotal;
      out.outside += marked ? 1 : 0;
    }
  }
  return out;
}

TEST(WrapConnectivity, TheRegionIsTheBoxSideAndTheImplicitDomains) {
  struct Row {
    const char* name;
    Enclosure enclosure;
    double lowerX;  // the stored box's lower x
    bool insideMarked;
  };
  // Inside kInner the only vertex that is no surface vertex is (2, 2, 2); the stored box
  // widened by 10 x 1/16 starts at x = 2 exactly for a lower x of 2.625.
  const Row rows[] = {
      {"explicit domain closed by input triangles", {}, 0.0, false},
      {"implicit domain", {.implicit = true}, 0.0, true},
      {"infinite implicit domain", {.implicit = true, .infinite = true}, 0.0, false},
      {"implicit domain without an original id", {.implicit = true, .originalId = 0}, 0.0, false},
      {"a vertex exactly on the widened box", {}, 2.625, false},
      {"a vertex just outside the widened box", {}, 2.75, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    WrapRun run = NewEnclosure(row.enclosure);
    Kernel& k = run.k();
    k.mesh.boxMin[0] = row.lowerX;
    NewWrap::JobContext job(k, nullptr);
    int stamp = 0;
    ASSERT_EQ(NewWrap::MarkConnectivityRegion(job, &stamp), 0);
    ASSERT_GT(stamp, 0);
    const Marked marked = MarkedTetras(k, stamp);
    EXPECT_EQ(marked.outside, marked.outsideTotal) << "every tetrahedron connected to the box";
    EXPECT_EQ(marked.inside, row.insideMarked ? marked.insideTotal : 0);
  }
}

void ExpectEverySlotLive(const Kernel& k) {
  const MeshStore& m = k.mesh;
  int deleted = 0;
  for (int v = 1; v <= m.vertexCount; ++v) deleted += kernel::IsVertexDeleted(m, v) ? 1 : 0;
  for (int e = 1; e <= m.edgeCount; ++e) deleted += kernel::IsEdgeDeleted(m, e) ? 1 : 0;
  for (int f = 1; f <= m.triangleCount; ++f) deleted += kernel::IsTriangleDeleted(m, f) ? 1 : 0;
  for (int t = 1; t <= m.tetraCount; ++t) deleted += kernel::IsTetraDeleted(m, t) ? 1 : 0;
  EXPECT_EQ(deleted, 0) << "deleted slots left after the compressions";
}

using Point = std::array<double, 3>;
using TrianglePoints = std::array<Point, 3>;

std::vector<TrianglePoints> LiveTrianglePoints(const Kernel& k) {
  const MeshStore& m = k.mesh;
  std::vector<TrianglePoints> out;
  for (int f = 1; f <= m.triangleCount; ++f) {
    if (kernel::IsTriangleDeleted(m, f)) continue;
    TrianglePoints p;
    for (int i = 0; i < 3; ++i) {
      const double* x = kernel::VertexPoint(m, kernel::TriangleVertices(m, f)[i]);
      p[i] = {x[0], x[1], x[2]};
    }
    out.push_back(p);
  }
  return out;
}

// Every triangle, found by its vertex positions, is still a stored triangle and a face of
// a tetrahedron.
void ExpectTrianglesKept(Kernel& k, const std::vector<TrianglePoints>& triangles) {
  const MeshStore& m = k.mesh;
  std::map<Point, int> byPosition;
  for (int v = 1; v <= m.vertexCount; ++v) {
    if (kernel::IsVertexDeleted(m, v)) continue;
    const double* x = kernel::VertexPoint(m, v);
    byPosition[{x[0], x[1], x[2]}] = v;
  }
  int missing = 0;
  for (const TrianglePoints& p : triangles) {
    int v[3];
    for (int i = 0; i < 3; ++i) v[i] = byPosition.count(p[i]) != 0 ? byPosition[p[i]] : 0;
    if (v[0] == 0 || v[1] == 0 || v[2] == 0 || KernelMesh::FindTriangleOfSurfaceVertices(k, v[0], v[1], v[2]) == 0) {
      ++missing;
      continue;
    }
    int first = 0, second = 0;
    if (KernelMesh::FindTetrasOfTriangle(k, v[0], v[1], v[2], 1, &first, &second) != 0 ||
        (first == 0 && second == 0)) {
      ++missing;
    }
  }
  EXPECT_EQ(missing, 0) << "of " << triangles.size() << " triangles";
}

TEST(WrapConnectivity, TheStepLeavesADenseValidKernel) {
  WrapRun run = NewEnclosure({});
  Kernel& k = run.k();
  const std::vector<TrianglePoints> triangles = LiveTrianglePoints(k);
  NewWrap::JobContext job(k, nullptr);
  ASSERT_EQ(NewWrap::OptimizeConnectivity(job), 0);
  EXPECT_EQ(k.mesh.tetraByteStamps, nullptr) << "the byte stamps are freed";
  EXPECT_MESH_VALID(k);
  ExpectEverySlotLive(k);
  ExpectTrianglesKept(k, triangles);
}

TEST(WrapConnectivity, FandiskAfterTheSurfaceStep) {
  MessageCapture capture;
  MesherRun run(1);
  run.Import("fandisk.off");
  ASSERT_EQ(run.Helper().CreateMesh([&] {
    run.Helper().DispatchCADAlgorithms();
    run.Helper().DispatchVertexAlgorithms();
    run.Helper().DispatchSurfaceAlgorithms();
  }),
            QOR_S_OK);
  Kernel& k = run.MasterKernel();
  capture.Attach(k);
  const std::vector<TrianglePoints> triangles = LiveTrianglePoints(k);
  ASSERT_FALSE(triangles.empty());
  NewWrap::JobContext job(k, nullptr);
  ASSERT_EQ(NewWrap::OptimizeConnectivity(job), 0);
  EXPECT_MESH_VALID(k);
  ExpectEverySlotLive(k);
  ExpectTrianglesKept(k, triangles);
}

}  // namespace
}  // namespace kyt::test
