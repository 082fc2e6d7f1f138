// Delaunay insertion of the point sets that real meshing produces (uniform, exactly
// cospherical, lattice, tight clusters, thin slabs, far offsets, duplicates): the mesh is
// valid, holds every distinct point and is Delaunay face by face in exact arithmetic; and
// the cavity builder's plain and general paths build the same mesh.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/ball_operator_criteria.hpp"
#include "kernel/operations/cavity/cavity_ops.hpp"
#include "kernel/operations/cavity/index_map.hpp"
#include "support/mesh_validator.hpp"
#include "tools/point_insertion.hpp"

namespace kyt::kernel {
namespace {

using tools::Points;

// Integer points of the sphere x^2 + y^2 + z^2 = r^2: every five of them are cospherical.
Points IntegerSphere(int r) {
  Points out;
  for (int x = -r; x <= r; ++x) {
    for (int y = -r; y <= r; ++y) {
      for (int z = -r; z <= r; ++z) {
        if (x * x + y * y + z * z == r * r) out.insert(out.end(), {double(x), double(y), double(z)});
      }
    }
  }
  return out;
}

// Every point twice, in a shuffled order.
Points Doubled(Points p) {
  const std::size_t n = p.size() / 3;
  Points out = p;
  out.insert(out.end(), p.begin(), p.end());
  std::vector<std::size_t> order(2 * n);
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), std::mt19937_64(5));
  Points shuffled;
  for (std::size_t i : order) shuffled.insert(shuffled.end(), {out[3 * i], out[3 * i + 1], out[3 * i + 2]});
  return shuffled;
}

long DistinctPoints(const Points& p) {
  std::vector<std::array<double, 3>> v;
  for (std::size_t i = 0; i < p.size(); i += 3) v.push_back({p[i], p[i + 1], p[i + 2]});
  std::sort(v.begin(), v.end());
  return static_cast<long>(std::unique(v.begin(), v.end()) - v.begin());
}

struct Kind {
  std::string name;
  Points points;
};

std::vector<Kind> Kinds() {
  return {
      {"uniform", tools::GeneratedPoints("uniform", 600, 0, 1)},
      {"cospherical", IntegerSphere(15)},
      {"nearly cospherical", tools::GeneratedPoints("sphere", 500, 0, 2)},
      {"lattice", tools::GeneratedPoints("lattice", 0, 8, 3)},
      {"cluster 1e-6", tools::GeneratedPoints("cluster", 600, 1e-6, 4)},
      {"cluster 1e-4", tools::GeneratedPoints("cluster", 600, 1e-4, 5)},
      {"slab 1e-8", tools::GeneratedPoints("slab", 600, 1e-8, 6)},
      {"offset 1e5", tools::GeneratedPoints("offset", 600, 1e5, 7)},
      {"duplicates", Doubled(tools::GeneratedPoints("uniform", 300, 0, 8))},
  };
}

TEST(DelaunayPointSets, EveryKindGivesAValidDelaunayMeshHoldingEveryPoint) {
  for (const Kind& kind : Kinds()) {
    SCOPED_TRACE(kind.name);
    tools::BoxInsertion insertion;
    const tools::InsertionReport r = insertion.Run(kind.points);
    ASSERT_EQ(r.failedIndex, -1) << "code " << r.failedCode << ", reason " << r.failedReason;
    EXPECT_EQ(r.inserted, DistinctPoints(kind.points));
    EXPECT_EQ(r.lost, 0);
    const Kernel& k = insertion.kernel();
    EXPECT_MESH_VALID(k);
    EXPECT_MESH_DELAUNAY(k);
  }
}

// The plain path, the general path (its growth pairing the boundary locally, as the plain
// one does) and the general path paired through the cavity's edge map: the same mesh.
TEST(DelaunayPointSets, PlainAndGeneralPathsBuildTheSameMesh) {
  for (const Kind& kind : Kinds()) {
    SCOPED_TRACE(kind.name);
    tools::BoxInsertion plain, general, edgeMap;
    general.withTetraFlags = true;
    edgeMap.withTetraFlags = true;
    edgeMap.pairLocally = false;
    ASSERT_EQ(plain.Run(kind.points).failedIndex, -1);
    const MeshStore& a = plain.kernel().mesh;
    for (tools::BoxInsertion* other : {&general, &edgeMap}) {
      ASSERT_EQ(other->Run(kind.points).failedIndex, -1);
      const MeshStore& b = other->kernel().mesh;
      ASSERT_NE(b.tetraFlags, nullptr);
      ASSERT_EQ(a.tetraCount, b.tetraCount);
      ASSERT_EQ(a.vertexCount, b.vertexCount);
      EXPECT_TRUE(std::equal(a.tetraVertices, a.tetraVertices + 4L * a.tetraCount, b.tetraVertices));
      EXPECT_TRUE(std::equal(a.tetraNeighbours, a.tetraNeighbours + 4L * a.tetraCount, b.tetraNeighbours));
      EXPECT_TRUE(std::equal(a.vertexTetra, a.vertexTetra + a.vertexCount, b.vertexTetra));
      EXPECT_TRUE(std::equal(a.incidentTetraCounts, a.incidentTetraCounts + a.vertexCount, b.incidentTetraCounts));
    }
  }
}

// Frozen vertices make the plain growth take the cavity counts part-way; a Delaunay
// insertion never encloses a vertex, so every point still goes in, the frozen vertices stay
// and the mesh stays Delaunay.
TEST(DelaunayPointSets, FrozenVerticesRefuseNothingAndStay) {
  tools::BoxInsertion insertion;
  ASSERT_EQ(insertion.Run(tools::GeneratedPoints("uniform", 300, 0, 10)).failedIndex, -1);
  Kernel& k = insertion.kernel();
  MeshStore& m = k.mesh;
  std::vector<int> frozen;
  for (int w = 9; w <= m.vertexCount; w += 3) {
    m.vertexFlags[w - 1] |= kVertexFrozen;
    frozen.push_back(w);
  }
  const Points more = tools::GeneratedPoints("uniform", 300, 0, 11);
  // The box spans the first points' box with a margin; the new points are scaled into it.
  double lo[3], hi[3];
  for (int c = 0; c < 3; ++c) {
    lo[c] = hi[c] = m.coordinates[c + 3 * 8];
  }
  for (int w = 9; w <= m.vertexCount; ++w) {
    for (int c = 0; c < 3; ++c) {
      lo[c] = std::min(lo[c], VertexPoint(m, w)[c]);
      hi[c] = std::max(hi[c], VertexPoint(m, w)[c]);
    }
  }
  IndexMap map(k, 64);
  BallOperatorCriteria criteria;
  criteria.minVolume = 0.0;
  criteria.maxAdditions = 1000;
  criteria.maxRemovals = 1000;
  for (std::size_t i = 0; i < more.size(); i += 3) {
    const int v = KernelMesh::AppendVertex(k, kKindVolume);
    for (int c = 0; c < 3; ++c) VertexPoint(m, v)[c] = lo[c] + (hi[c] - lo[c]) * more[i + c];
    map.vertex = v;
    int ok = 0;
    ASSERT_EQ(KernelMesh::InsertVertex(k, map, &criteria, &ok), 0);
    ASSERT_EQ(ok, 1) << "point " << i / 3 << ", reason " << map.reason;
  }
  for (int w : frozen) {
    const int t = m.vertexTetra[w - 1];
    ASSERT_GT(t, 0);
    const int* tv = TetraVertices(m, t);
    EXPECT_TRUE(tv[0] == w || tv[1] == w || tv[2] == w || tv[3] == w) << "vertex " << w;
  }
  EXPECT_MESH_VALID(k);
  EXPECT_MESH_DELAUNAY(k);
}

// The centre of 65 points spread over a sphere conflicts with every tetrahedron inside
// their hull: a cavity with 126 boundary faces on 65 vertices, one vertex more than the
// local pairing of the boundary edges numbers. The insertion still goes through, by the
// edge map, with the same mesh as the general path.
TEST(DelaunayPointSets, ACavityWithMoreBoundaryVerticesThanTheLocalPairingHoldsGoesIn) {
  Points sphere;
  const int n = 65;
  for (int i = 0; i < n; ++i) {
    const double z = 1.0 - (2.0 * i + 1.0) / n, r = std::sqrt(1.0 - z * z), phi = 2.399963229728653 * i;
    sphere.insert(sphere.end(), {0.5 + 0.4 * r * std::cos(phi), 0.5 + 0.4 * r * std::sin(phi), 0.5 + 0.4 * z});
  }
  for (const bool withFlags : {false, true}) {
    SCOPED_TRACE(withFlags ? "general path" : "plain path");
    tools::BoxInsertion insertion;
    insertion.withTetraFlags = withFlags;
    ASSERT_EQ(insertion.Run(sphere).failedIndex, -1);
    Kernel& k = insertion.kernel();
    MeshStore& m = k.mesh;
    double centre[3] = {0.0, 0.0, 0.0};
    for (int w = 9; w <= m.vertexCount; ++w) {
      for (int c = 0; c < 3; ++c) centre[c] += VertexPoint(m, w)[c] / n;
    }
    const int v = KernelMesh::AppendVertex(k, kKindVolume);
    std::copy(centre, centre + 3, VertexPoint(m, v));
    IndexMap map(k, 64);
    map.vertex = v;
    BallOperatorCriteria criteria;
    criteria.minVolume = 0.0;
    criteria.maxAdditions = 1000;
    criteria.maxRemovals = 1000;
    int ok = 0;
    ASSERT_EQ(KernelMesh::InsertVertex(k, map, &criteria, &ok), 0);
    ASSERT_EQ(ok, 1) << "reason " << map.reason;
    EXPECT_EQ(map.boundaryVertexCount, n);
    EXPECT_EQ(map.boundaryFaceCount, 2 * n - 4);
    EXPECT_EQ(m.incidentTetraCounts[v - 1], 2 * n - 4);
    EXPECT_MESH_VALID(k);
    EXPECT_MESH_DELAUNAY(k);
  }
}

TEST(DelaunayPointSets, APointOnAnExistingVertexIsRefusedAndChangesNothing) {
  const Points points = tools::GeneratedPoints("uniform", 50, 0, 9);
  tools::BoxInsertion insertion;
  ASSERT_EQ(insertion.Run(points).failedIndex, -1);
  Kernel& k = insertion.kernel();
  MeshStore& m = k.mesh;
  const int tetras = m.tetraCount;
  const std::vector<int> before(m.tetraVertices, m.tetraVertices + 4L * tetras);
  // Vertex 20 is one of the points; a new vertex at its position.
  const double* p = VertexPoint(m, 20);
  const double where[3] = {p[0], p[1], p[2]};
  const int v = KernelMesh::AppendVertex(k, kKindVolume);
  std::copy(where, where + 3, VertexPoint(m, v));
  IndexMap map(k, 64);
  map.vertex = v;
  BallOperatorCriteria criteria;
  int ok = 1;
  ASSERT_EQ(KernelMesh::InsertVertex(k, map, &criteria, &ok), 0);
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(map.reason, kCavityReasonDuplicatePoint);
  EXPECT_EQ(m.tetraCount, tetras);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), m.tetraVertices));
}

}  // namespace
}  // namespace kyt::kernel
