// Edge split on a shell: interior edges of a perturbed lattice, boundary edges with and
// without the surface split, refusals and failed volume checks that change nothing, the
// failed-tetrahedra record, and an allocation failure before any change.
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/mesh/mesh_access.hpp"
#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/connectivity/work_sets.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "kernel/operations/shell_split/shell_split_fixture.hpp"

namespace kyt::kernel::shellsplit {
namespace {

int LatticeId(int n, int i, int j, int l) { return 1 + i + (n + 1) * (j + (n + 1) * l); }

// A new vertex at a + t (b - a) + offset.
int AddPointOnEdge(Kernel& k, int a, int b, double t, const double* offset = nullptr, int kind = kKindVolume) {
  double p[3];
  for (int j = 0; j < 3; ++j) p[j] = P(k, a)[j] + t * (P(k, b)[j] - P(k, a)[j]) + (offset ? offset[j] : 0.0);
  return test::AddVertex(k, p[0], p[1], p[2], kind);
}

void MarkAllUntouched(Kernel& k) {
  for (int v = 1; v <= k.mesh.vertexCount; ++v) k.mesh.vertexFlags[v - 1] |= kVertexUntouched;
}

// Every edge from the centre of a perturbed 2-lattice is interior: its closed shell of m
// tetrahedra becomes 2m tetrahedra around v, m slots are freed, the volume is kept, and
// every derived array (neighbours closing around v, links, counts, caches) is exact.
TEST(ShellEdgeSplit, InteriorEdgeOfAClosedShellGivesTwiceTheTetrahedra) {
  const int centre = LatticeId(2, 1, 1, 1);
  int edgesSplit = 0;
  for (int other = 1; other <= 27; ++other) {
    ShellKernel sk;
    Kernel& k = sk.k();
    test::BuildLatticeMesh(k, 2, 0.2);
    if (other == centre || !HasTetraWithEdge(k, centre, other)) continue;
    SCOPED_TRACE(other);
    PrepareVolume(k);
    ASSERT_EQ(sk.Build(centre, other), 1);
    ASSERT_FALSE(sk.s().flags & kShellIsOpen);
    const int m = sk.s().shellTetras->count;
    const std::vector<int> ring = sk.List(sk.s().ringVertices);
    const double offset[3] = {0.01, -0.02, 0.015};
    const int v = AddPointOnEdge(k, centre, other, 0.45, offset);
    MarkAllUntouched(k);
    const int live = LiveTetraCount(k), freed = k.mesh.deletedTetraCount;
    const double volume = TotalVolume6(k);

    const ShellSwapOptions options{};
    int done = -1;
    ASSERT_EQ(sk.s().ProcessEdge(v, &options, &done), 0);
    ASSERT_EQ(done, 1);
    ++edgesSplit;
    EXPECT_EQ(LiveTetraCount(k), live + m);
    EXPECT_EQ(k.mesh.deletedTetraCount, freed + m);
    EXPECT_EQ(k.mesh.incidentTetraCounts[v - 1], 2 * m);
    EXPECT_FALSE(HasTetraWithEdge(k, centre, other));
    EXPECT_NEAR(TotalVolume6(k), volume, 1e-9);
    const std::vector<int> split = sk.List(sk.s().splitTetras);
    ASSERT_EQ(static_cast<int>(split.size()), 2 * m);
    for (std::size_t i = 0; i < split.size(); ++i) {
      const int* tv = TV(k, split[i]);
      EXPECT_TRUE(Live(k, split[i]));
      EXPECT_EQ(std::count(tv, tv + 4, v), 1);
      // Pairs (T1, T2): T1 holds the first end, T2 the second.
      EXPECT_EQ(std::count(tv, tv + 4, i % 2 == 0 ? centre : other), 1);
      EXPECT_GT(Volume6(k, tv), 0.0);
    }
    for (int u : {centre, other, v}) EXPECT_FALSE(k.mesh.vertexFlags[u - 1] & kVertexUntouched) << u;
    for (int u : ring) EXPECT_FALSE(k.mesh.vertexFlags[u - 1] & kVertexUntouched) << u;
    EXPECT_TRUE(k.mesh.vertexFlags[LatticeId(2, 0, 2, 0) - 1] & kVertexUntouched);
    EXPECT_MESH_VALID(k);
  }
  EXPECT_GE(edgesSplit, 6);
}

// The unit cube of six tetrahedra with its hull surface; a topological edge on the cube
// edge (0,0,0)-(1,0,0), whose open shell has two tetrahedra and two surface triangles.
struct BoundaryEdge : ShellKernel {
  int a = 1, b = 2;
  int e = 0, topoEdge = 0, topoFace = 0;
  int v = 0;
  BoundaryEdge() {
    test::BuildLatticeBox(k(), 1, 1, 1);
    PrepareVolume(k());
    AddHullSurface(k());
    e = KernelMesh::FindEdgeByIds(k(), a, b);
    topoEdge = TopoModel::NewEmptyTopoEdge(k());
    TopoModel::Edge(k(), topoEdge)->inserted = true;
    KernelMesh::SetEdgeTopoEdge(k(), e, topoEdge);
    topoFace = TopoModel::NewEmptyTopoFace(k());
    TopoModel::Face(k(), topoFace)->inserted = true;
    for (int i = 1; i <= KernelMesh::CountEdgeTriangles(k(), e); ++i) {
      KernelMesh::SetTriangleTopoFace(k(), KernelMesh::GetEdgeTriangle(k(), e, i), topoFace);
    }
    v = AddPointOnEdge(k(), a, b, 0.5, nullptr, kKindSurface);
  }
};

// Under the surface option the two triangles become four and the edge two halves that
// carry its topological edge, for an implicit edge (made by the hash builder) and for an
// explicit one (whose flags and label the halves copy). The outer sides of the first and
// last pairs stay on the hull.
TEST(ShellEdgeSplit, BoundaryEdgeSplitsItsTrianglesUnderTheSurfaceOption) {
  for (const bool implicit : {true, false}) {
    SCOPED_TRACE(implicit);
    BoundaryEdge f;
    Kernel& k = f.k();
    ASSERT_NE(f.e, 0);
    ASSERT_EQ(KernelMesh::CountEdgeTriangles(k, f.e), 2);
    ASSERT_TRUE(k.mesh.edgeFlags[f.e - 1] & kEdgeImplicit);
    if (!implicit) {
      k.mesh.edgeFlags[f.e - 1] = static_cast<std::uint8_t>((k.mesh.edgeFlags[f.e - 1] & ~kEdgeImplicit) | kEdgeFrozen);
      KernelMesh::SetEdgeAuxLabel(k, f.e, 7);
    }
    ASSERT_EQ(f.Build(f.a, f.b, kShellOpenAllowed), 1);
    ASSERT_TRUE(f.s().flags & kShellIsOpen);
    ASSERT_TRUE(f.s().flags & kShellSwappable);
    const int m = f.s().shellTetras->count;
    const int triangles = LiveTriangleCount(k);

    const ShellSwapOptions options{.flags = kShellFlipSurfaceEdge};
    int done = -1;
    ASSERT_EQ(f.s().ProcessEdge(f.v, &options, &done), 0);
    ASSERT_EQ(done, 1);
    EXPECT_EQ(LiveTetraCount(k), 6 + m);
    EXPECT_EQ(k.mesh.incidentTetraCounts[f.v - 1], 2 * m);
    EXPECT_EQ(LiveTriangleCount(k), triangles + 2);
    EXPECT_EQ(KernelMesh::FindEdgeByIds(k, f.a, f.b), 0);
    int aroundV = 0;
    for (int t = 1; t <= k.mesh.triangleCount; ++t) {
      const int* tv = TriangleVertices(k.mesh, t);
      if (!LiveTriangle(k, t) || std::count(tv, tv + 3, f.v) == 0) continue;
      ++aroundV;
      EXPECT_EQ(KernelMesh::GetTriangleTopoFace(k, t), f.topoFace);
    }
    EXPECT_EQ(aroundV, 4);
    for (int end : {f.a, f.b}) {
      const int half = KernelMesh::FindEdgeOfSurfaceVertices(k, end, f.v);
      ASSERT_NE(half, 0) << end;
      EXPECT_EQ(KernelMesh::GetEdgeTopoEdge(k, half), f.topoEdge);
      EXPECT_EQ(KernelMesh::CountEdgeTriangles(k, half), 2);
      EXPECT_EQ((k.mesh.edgeFlags[half - 1] & kEdgeImplicit) != 0, implicit);
      if (!implicit) {
        EXPECT_TRUE(k.mesh.edgeFlags[half - 1] & kEdgeFrozen);
        EXPECT_EQ(KernelMesh::GetEdgeAuxLabel(k, half), 7);
      }
    }
    // The halves still represent the topological edge and face.
    EXPECT_TRUE(TopoModel::Edge(k, f.topoEdge)->inserted);
    EXPECT_TRUE(TopoModel::Face(k, f.topoFace)->inserted);
    ExpectSurfaceIsOrientedHull(k);
    EXPECT_MESH_VALID(k);
  }
}

// Without the surface option a boundary edge is split in the volume only (its triangles
// and edge stay); with kShellRefuseSurfaceEdge it is refused; a vertex that is not a
// surface vertex cannot take the surface split.
TEST(ShellEdgeSplit, BoundaryEdgeWithoutTheSurfaceSplit) {
  {
    BoundaryEdge f;
    Kernel& k = f.k();
    ASSERT_EQ(f.Build(f.a, f.b, kShellOpenAllowed), 1);
    const int triangles = LiveTriangleCount(k);
    const ShellSwapOptions options{};
    int done = -1;
    ASSERT_EQ(f.s().ProcessEdge(f.v, &options, &done), 0);
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(HasTetraWithEdge(k, f.a, f.b));
    EXPECT_EQ(LiveTriangleCount(k), triangles);
    EXPECT_EQ(KernelMesh::FindEdgeByIds(k, f.a, f.b), f.e);
    EXPECT_EQ(KernelMesh::CountEdgeTriangles(k, f.e), 2);
    EXPECT_MESH_VALID(k);
  }
  {
    BoundaryEdge f;
    ASSERT_EQ(f.Build(f.a, f.b, kShellOpenAllowed), 1);
    const MeshSnapshot before(f.k());
    const ShellSwapOptions options{.flags = kShellFlipSurfaceEdge | kShellRefuseSurfaceEdge};
    int done = -1;
    ASSERT_EQ(f.s().ProcessEdge(f.v, &options, &done), 0);
    EXPECT_EQ(done, 0);
    EXPECT_TRUE(MeshSnapshot(f.k()) == before);
  }
  {
    BoundaryEdge f;
    ASSERT_EQ(f.Build(f.a, f.b, kShellOpenAllowed), 1);
    f.k().mesh.vertexFlags[f.v - 1] = kKindVolume;
    const MeshSnapshot before(f.k());
    const ShellSwapOptions options{.flags = kShellFlipSurfaceEdge};
    int done = -1;
    EXPECT_EQ(f.s().ProcessEdge(f.v, &options, &done), -1);
    EXPECT_EQ(done, 0);
    EXPECT_TRUE(MeshSnapshot(f.k()) == before);
  }
}

// A candidate that would invert a tetrahedron is refused with nothing changed; with
// kShellRecordFailures the failed list (emptied first) holds the first shell tetrahedron
// whose split fails, as recomputed here.
TEST(ShellEdgeSplit, InvertingCandidateIsRefusedAndRecorded) {
  const int centre = LatticeId(2, 1, 1, 1), other = LatticeId(2, 2, 1, 1);
  for (const bool record : {false, true}) {
    SCOPED_TRACE(record);
    ShellKernel sk;
    Kernel& k = sk.k();
    test::BuildLatticeMesh(k, 2, 0.2);
    PrepareVolume(k);
    ASSERT_EQ(sk.Build(centre, other, record ? kShellRecordFailures : 0), 1);
    const int m = sk.s().shellTetras->count;
    // Past the ring vertex across from r1: some of the new tetrahedra turn over, not the first.
    const int far = IntList::At(sk.s().ringVertices, m / 2 + 1);
    double offset[3];
    for (int j = 0; j < 3; ++j) offset[j] = 1.3 * (P(k, far)[j] - 0.5 * (P(k, centre)[j] + P(k, other)[j]));
    const int v = AddPointOnEdge(k, centre, other, 0.5, offset);
    int expected = 0;
    for (int i = 1; i <= m && expected == 0; ++i) {
      const int r0 = IntList::At(sk.s().ringVertices, i), r1 = IntList::At(sk.s().ringVertices, i % m + 1);
      const int t1[4] = {centre, v, r0, r1}, t2[4] = {v, other, r0, r1};
      if (Volume6(k, t1) < 0.0 || Volume6(k, t2) < 0.0) expected = IntList::At(sk.s().shellTetras, i);
    }
    ASSERT_NE(expected, 0);
    ASSERT_NE(expected, IntList::At(sk.s().shellTetras, 1)) << "the fixture should fail past the first tetrahedron";
    IntList::Append(sk.s().failedTetras, 99);  // a stale entry
    const MeshSnapshot before(k);
    const ShellSwapOptions options{};
    int done = -1;
    ASSERT_EQ(sk.s().ProcessEdge(v, &options, &done), 0);
    EXPECT_EQ(done, 0);
    EXPECT_TRUE(MeshSnapshot(k) == before);
    if (record) {
      EXPECT_EQ(sk.List(sk.s().failedTetras), std::vector<int>{expected});
    } else {
      EXPECT_EQ(sk.List(sk.s().failedTetras), std::vector<int>{99});
    }
    EXPECT_TRUE(sk.s().splitTetras->count == 0);
    EXPECT_MESH_VALID(k);
  }
}

// With quality in use the new tetrahedra must beat factor x the shell's worst quality
// (recomputed here): a factor the midpoint split cannot reach is refused and recorded, a
// small one lets it through.
TEST(ShellEdgeSplit, QualityFactorDecidesTheSplit) {
  const int centre = LatticeId(2, 1, 1, 1), other = LatticeId(2, 1, 1, 2);
  for (const double factor : {1.0, 0.05}) {
    SCOPED_TRACE(factor);
    ShellKernel sk;
    Kernel& k = sk.k();
    test::BuildLatticeMesh(k, 2, 0.2);
    PrepareVolume(k);
    ASSERT_EQ(sk.Build(centre, other, kShellRecordFailures), 1);
    const int m = sk.s().shellTetras->count;
    const int v = AddPointOnEdge(k, centre, other, 0.5);
    auto quality = [&](const int* t) { return k.measures.tetraQuality(k, t[0], t[1], t[2], t[3], Volume6(k, t)); };
    double minQ = 2.0;
    for (int i = 1; i <= m; ++i) minQ = std::min(minQ, quality(TV(k, IntList::At(sk.s().shellTetras, i))));
    int expected = 0;
    for (int i = 1; i <= m && expected == 0; ++i) {
      const int r0 = IntList::At(sk.s().ringVertices, i), r1 = IntList::At(sk.s().ringVertices, i % m + 1);
      const int t1[4] = {centre, v, r0, r1}, t2[4] = {v, other, r0, r1};
      if (!(quality(t1) > factor * minQ) || !(quality(t2) > factor * minQ)) expected = IntList::At(sk.s().shellTetras, i);
    }
    ASSERT_EQ(expected != 0, factor == 1.0) << "halving the edge should lower the worst quality";
    const MeshSnapshot before(k);
    const ShellSwapOptions options{.qualityFactor = factor};
    int done = -1;
    ASSERT_EQ(sk.s().ProcessEdge(v, &options, &done), 0);
    EXPECT_EQ(done, expected == 0 ? 1 : 0);
    if (expected != 0) {
      EXPECT_EQ(sk.List(sk.s().failedTetras), std::vector<int>{expected});
      EXPECT_TRUE(MeshSnapshot(k) == before);
    } else {
      EXPECT_EQ(sk.s().failedTetras->count, 0);
    }
    EXPECT_MESH_VALID(k);
  }
}

// Refusals of the edge and of its shell tetrahedra, and bad arguments: nothing changes.
TEST(ShellEdgeSplit, RefusalsAndBadArgumentsChangeNothing) {
  const int centre = LatticeId(2, 1, 1, 1), other = LatticeId(2, 1, 2, 1);
  struct Case {
    const char* name;
    int code;
    void (*prepare)(Kernel& k, ShellSwapper& s, ShellSwapOptions& o, int& v);
  };
  const Case cases[] = {
      {"not swappable", 0, [](Kernel&, ShellSwapper& s, ShellSwapOptions&, int&) { s.flags &= ~kShellSwappable; }},
      {"locked tetrahedron", 0,
       [](Kernel& k, ShellSwapper& s, ShellSwapOptions&, int&) {
         ASSERT_EQ(KernelMesh::RequestTetraFlags(k), 0);
         k.mesh.tetraFlags[IntList::At(s.shellTetras, 2) - 1] |= kTetraLocked;
       }},
      {"tag filter", 0,
       [](Kernel& k, ShellSwapper& s, ShellSwapOptions&, int&) {
         ASSERT_EQ(KernelMesh::RequestTetraByteStamps(k), 0);
         for (int i = 1; i <= s.shellTetras->count; ++i) k.mesh.tetraByteStamps[IntList::At(s.shellTetras, i)] = 3;
         k.mesh.tetraByteStamps[IntList::At(s.shellTetras, s.shellTetras->count)] = 4;
         s.tagFilter = 3;
       }},
      {"edge in the work set", 0,
       [](Kernel& k, ShellSwapper& s, ShellSwapOptions& o, int&) {
         ASSERT_EQ(KernelMesh::CreateWorkSets(k, 10, 10, 10), 0);
         ASSERT_EQ(KernelMesh::AddWorkSetEdgeIds(k, s.b, s.a), 0);
         o.flags = kShellRefuseWorkSetEdge;
       }},
      {"quality target reached", 0,
       [](Kernel&, ShellSwapper&, ShellSwapOptions& o, int&) { o.qualityTarget = 0.01; }},
      {"split vertex is a ring vertex", -1,
       [](Kernel&, ShellSwapper& s, ShellSwapOptions&, int& v) { v = IntList::At(s.ringVertices, 2); }},
      {"split vertex is an end", -1, [](Kernel&, ShellSwapper& s, ShellSwapOptions&, int& v) { v = s.a; }},
      {"split vertex out of range", -1, [](Kernel& k, ShellSwapper&, ShellSwapOptions&, int& v) {
         v = k.mesh.vertexCount + 1;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShellKernel sk;
    Kernel& k = sk.k();
    test::BuildLatticeMesh(k, 2, 0.2);
    PrepareVolume(k);
    ASSERT_EQ(sk.Build(centre, other), 1);
    int v = AddPointOnEdge(k, centre, other, 0.5);
    ShellSwapOptions options{};
    c.prepare(k, sk.s(), options, v);
    const MeshSnapshot before(k);
    int done = -1;
    EXPECT_EQ(sk.s().ProcessEdge(v, &options, &done), c.code);
    EXPECT_EQ(done, 0);
    EXPECT_TRUE(MeshSnapshot(k) == before);
  }
  ShellKernel sk;
  test::BuildLatticeMesh(sk.k(), 2, 0.2);
  PrepareVolume(sk.k());
  ASSERT_EQ(sk.Build(centre, other), 1);
  const int v = AddPointOnEdge(sk.k(), centre, other, 0.5);
  const ShellSwapOptions options{};
  int done = -1;
  EXPECT_EQ(sk.s().ProcessEdge(v, nullptr, &done), -1);
  EXPECT_EQ(sk.s().ProcessEdge(v, &options, nullptr), -1);
}

// When the split list cannot grow, -5 comes back before the mesh changes.
TEST(ShellEdgeSplit, AllocationFailureBeforeAnyChange) {
  const int centre = LatticeId(2, 1, 1, 1), other = LatticeId(2, 2, 2, 2);
  ShellKernel sk(1);
  Kernel& k = sk.k();
  test::BuildLatticeMesh(k, 2, 0.2);
  PrepareVolume(k);
  ASSERT_EQ(sk.Build(centre, other), 1);
  const int v = AddPointOnEdge(k, centre, other, 0.5);
  const MeshSnapshot before(k);
  const ShellSwapOptions options{};
  int done = -1;
  {
    ScopedAllocFailure failure(1);
    EXPECT_EQ(sk.s().ProcessEdge(v, &options, &done), -5);
  }
  EXPECT_EQ(done, 0);
  EXPECT_TRUE(MeshSnapshot(k) == before);
  ASSERT_EQ(sk.s().ProcessEdge(v, &options, &done), 0);
  EXPECT_EQ(done, 1);
  EXPECT_MESH_VALID(k);
}

}  // namespace
}  // namespace kyt::kernel::shellsplit
