// Building shells (closed and open) and replacing them: slot reuse, outer neighbours,
// caches, labels, counters, surface flips on the boundary and on an interface, and the
// shrinking driver.
#include <gtest/gtest.h>

#include <map>

#include "foundation/mesh/mesh_access.hpp"
#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"
#include "kernel/operations/shells/shell_fixture.hpp"

namespace kyt::kernel::shelltest {
namespace {

// Per domain, the total volume of its tetrahedra.
std::map<int, double> DomainVolumes(const Kernel& k) {
  std::map<int, double> out;
  for (int t = 1; t <= k.mesh.tetraCount; ++t) {
    if (Live(k, t)) out[k.mesh.tetraDomains[t - 1]] += test::TetraVolume6(k, t);
  }
  return out;
}

// The domain of the tetrahedron on the positive side ((b - a) x (c - a)) of triangle t.
int PositiveSideDomain(Kernel& k, int tri) {
  const int* v = TriangleVertices(k.mesh, tri);
  int pos = 0, neg = 0;
  EXPECT_EQ(KernelMesh::FindTetrasOfTriangle(k, v[0], v[1], v[2], 0, &pos, &neg), 0);
  return pos == 0 ? 0 : k.mesh.tetraDomains[pos - 1];
}

std::vector<int> LiveTriangles(const Kernel& k) {
  std::vector<int> out;
  for (int t = 1; t <= k.mesh.triangleCount; ++t) {
    if (!KernelMesh::IsTriangleDeleted(k, t)) out.push_back(t);
  }
  return out;
}

// A stored triangle faces out of the mesh: the tetrahedron holding it lies on its
// negative side.
void ExpectTrianglesOutward(Kernel& k) {
  for (int tri : LiveTriangles(k)) {
    const int* v = TriangleVertices(k.mesh, tri);
    int pos = 0, neg = 0;
    ASSERT_EQ(KernelMesh::FindTetrasOfTriangle(k, v[0], v[1], v[2], 0, &pos, &neg), 0);
    EXPECT_EQ(pos, 0) << "triangle " << tri;
    EXPECT_NE(neg, 0) << "triangle " << tri;
  }
}

TEST(ShellSwap, ClosedShellsBecomeTwiceRingMinusTwoTetrahedra) {
  for (int n = 3; n <= 11; ++n) {
    ShellKernel s;
    std::mt19937 rng(31 * n);
    BuildClosedShell(s.k(), n, rng);
    Prepare(s.k());
    ASSERT_EQ(KernelMesh::RequestTetraByteStamps(s.k()), 0);
    ASSERT_EQ(KernelMesh::RequestTetraByteMarks(s.k()), 0);
    for (int t = 1; t <= n; ++t) s.k().mesh.tetraByteStamps[t] = 5;
    for (int v = 1; v <= s.k().mesh.vertexCount; ++v) s.k().mesh.vertexFlags[v - 1] |= kVertexUntouched;
    s.Bind();
    s.swapper->tagFilter = 5;
    s.swapper->tetraLabel = 9;
    s.swapper->a = 1;
    s.swapper->b = 2;
    int built = 0;
    ASSERT_EQ(s.swapper->BuildShell(&built), 0);
    ASSERT_EQ(built, 1);
    EXPECT_EQ(s.swapper->shellSize, n);
    EXPECT_EQ(s.swapper->flags & (kShellIsOpen | kShellSwappable), kShellSwappable);
    const OperationCounters before = s.k().mesh.counters;
    ASSERT_EQ(s.Swap({.qualityFactor = 1e-6, .maxRing = 11}), 1) << n;
    const int made = 2 * (n - 2);
    EXPECT_EQ(LiveTetraCount(s.k()), made);
    EXPECT_EQ(s.k().mesh.tetraCount, std::max(n, made));
    EXPECT_EQ(s.k().mesh.deletedTetraCount, n == 3 ? 1 : 0);
    EXPECT_EQ(s.swapper->shellTetras->count, made);
    EXPECT_EQ(s.swapper->shellSize, made);
    EXPECT_EQ(s.k().mesh.counters.shellSwapTried, before.shellSwapTried + 1);
    EXPECT_EQ(s.k().mesh.counters.shellSwapDone, before.shellSwapDone + 1);
    EXPECT_FALSE(MeshHasEdge(s.k(), 1, 2));
    for (int i = 1; i <= made; ++i) {
      const int t = s.swapper->shellTetras->data[i - 1];
      EXPECT_TRUE(Live(s.k(), t));
      EXPECT_EQ(s.k().mesh.tetraByteStamps[t], 5);
      EXPECT_EQ(s.k().mesh.tetraByteMarks[t], 9);
      // The caches hold the search's measures (the validator checks the volumes).
      EXPECT_NE(s.k().mesh.tetraVolumes[t - 1], kVolumeNotComputed);
      EXPECT_NE(s.k().mesh.tetraQualities[t - 1], kQualityNotComputed);
    }
    for (int v = 1; v <= s.k().mesh.vertexCount; ++v) EXPECT_EQ(s.k().mesh.vertexFlags[v - 1] & kVertexUntouched, 0);
    ExpectAllPositive(s.k());
    EXPECT_MESH_VALID(s.k());
  }
}

// Swapping edges inside a lattice: the outer neighbours are rewired both ways, slots are
// reused, and the validator stays green after every swap.
TEST(ShellSwap, InteriorEdgesOfALatticeSwapWithOuterNeighboursWired) {
  auto k = test::NewQuietKernel();
  test::BuildLatticeMesh(*k, 3, 0.2, 77);
  Prepare(*k);
  ShellSwapper s(*k, 11);
  int swaps = 0;
  const int tetras = k->mesh.tetraCount;
  for (int t = 1; t <= tetras && swaps < 25; ++t) {
    if (!Live(*k, t)) continue;
    for (int e = 1; e <= 6 && swaps < 25; ++e) {
      if (!Live(*k, t)) break;
      s.Reset();
      s.a = TV(*k, t)[kEdgeTable[e][0] - 1];
      s.b = TV(*k, t)[kEdgeTable[e][1] - 1];
      s.seedTetra = t;
      int built = 0;
      ASSERT_EQ(s.BuildShell(&built), 0);
      if (built == 0) continue;
      int swapped = 0;
      const ShellSwapOptions o{.qualityFactor = 0.5, .maxRing = 11};
      ASSERT_EQ(s.SwapShell(&o, &swapped), 0);
      if (swapped == 0) continue;
      ++swaps;
      EXPECT_FALSE(MeshHasEdge(*k, s.a, s.b));
      ExpectAllPositive(*k);
      EXPECT_MESH_VALID(*k);
    }
  }
  EXPECT_GE(swaps, 5);
}

// A build handed the answer of its own first look-up gives what the build that looks it
// up gives: every pair of lattice vertices (edges inside, edges on the hull with and
// without open shells, and pairs that are no edge), as lists, flags and counters, and
// without a look-up of its own. So does a build whose lists start with room for one entry
// and grow at every step of the walk.
TEST(ShellSwap, BuildWithTheLookUpDoneByTheCallerMatchesTheOwnLookUp) {
  auto k = test::NewQuietKernel();
  test::BuildLatticeMesh(*k, 2, 0.2, 5);
  Prepare(*k);
  ShellSwapper own(*k, 11), told(*k, 11), grown(*k, 1);
  int pairs = 0, built = 0;
  for (const std::uint8_t flags : {std::uint8_t{0}, kShellOpenAllowed}) {
    for (int a = 1; a <= k->mesh.vertexCount; ++a) {
      for (int b = 1; b <= k->mesh.vertexCount; ++b) {
        if (a == b) continue;
        SCOPED_TRACE(testing::Message() << a << " " << b << " flags " << int(flags));
        int found = -1;
        ASSERT_EQ(KernelMesh::FindTetraWithEdge(*k, a, b, 0, &found), 0);
        const OperationCounters before = k->mesh.counters;
        for (ShellSwapper* s : {&own, &told, &grown}) {
          s->Reset();
          s->flags = flags;
          s->a = a;
          s->b = b;
        }
        int viaTold = -1, viaOwn = -1;
        const int stamp = k->mesh.tetraStamp;
        ASSERT_EQ(told.BuildShellFound(found, &viaTold), 0);
        EXPECT_EQ(k->mesh.tetraStamp, stamp) << "a look-up of its own";
        ASSERT_EQ(own.BuildShell(&viaOwn), 0);
        ++pairs;
        built += viaOwn;
        // The same shell as the own look-up's: lists, flags, size and seed.
        const auto expectSameShell = [&own](const ShellSwapper& other) {
          EXPECT_EQ(std::vector<int>(other.shellTetras->data, other.shellTetras->data + other.shellTetras->count),
                    std::vector<int>(own.shellTetras->data, own.shellTetras->data + own.shellTetras->count));
          EXPECT_EQ(Ring(other), Ring(own));
          EXPECT_EQ(other.flags, own.flags);
          EXPECT_EQ(other.shellSize, own.shellSize);
          EXPECT_EQ(other.seedTetra, own.seedTetra);
        };
        EXPECT_EQ(viaTold, viaOwn);
        expectSameShell(told);
        EXPECT_EQ(k->mesh.counters.shellBuildTried, before.shellBuildTried + 2);
        EXPECT_EQ(k->mesh.counters.shellBuildDone, before.shellBuildDone + 2 * viaOwn);
        int viaGrown = -1;
        ASSERT_EQ(grown.BuildShell(&viaGrown), 0);
        EXPECT_EQ(viaGrown, viaOwn);
        expectSameShell(grown);
      }
    }
  }
  EXPECT_GT(built, 0);
  EXPECT_LT(built, pairs);
}

TEST(ShellSwap, OpenShellsFollowTheBoundaryRules) {
  // Without the open-shell bit a boundary edge has no shell.
  {
    ShellKernel s;
    std::mt19937 rng(3);
    BuildOpenShell(s.k(), 5, rng);
    Prepare(s.k());
    AddHullSurface(s.k());
    s.Bind();
    EXPECT_EQ(s.Build(), 0);
    EXPECT_EQ(s.k().mesh.counters.shellBuildTried, 1);
    EXPECT_EQ(s.k().mesh.counters.shellBuildDone, 0);
    // With it: open, n - 1 tetrahedra, hull faces (a, b, r1) and (a, b, rn) at the ends.
    EXPECT_EQ(s.Build(1, 2, kShellOpenAllowed), 1);
    EXPECT_EQ(s.swapper->flags & (kShellIsOpen | kShellSwappable), kShellIsOpen | kShellSwappable);
    ASSERT_EQ(s.swapper->ringVertices->count, 5);
    ASSERT_EQ(s.swapper->shellSize, 4);
    const std::vector<int> ring = Ring(*s.swapper);
    const int ends[2][2] = {{s.swapper->shellTetras->data[0], ring[0]}, {s.swapper->shellTetras->data[3], ring[4]}};
    for (const auto& e : ends) {
      int face = 0;
      for (int f = 1; f <= 4; ++f) {
        const int opposite = TV(s.k(), e[0])[f - 1];
        if (opposite != 1 && opposite != 2 && opposite != e[1]) face = f;
      }
      EXPECT_EQ(TetraNeighbours(s.k().mesh, e[0])[face - 1], 0);
    }
    for (int i = 0; i < 4; ++i) {
      const int* tv = TV(s.k(), s.swapper->shellTetras->data[i]);
      const int ids[4] = {1, 2, ring[i], ring[i + 1]};
      int pos[4];
      for (int j = 0; j < 4; ++j) pos[j] = static_cast<int>(std::find(tv, tv + 4, ids[j]) - tv);
      EXPECT_GT(OrientedVolume(P(s.k(), ids[0]), P(s.k(), ids[1]), P(s.k(), ids[2]), P(s.k(), ids[3])), 0.0);
      for (int j = 0; j < 4; ++j) EXPECT_LT(pos[j], 4);
    }
    // Without the flip option the boundary shell is refused; with it the surface flips.
    EXPECT_EQ(s.Swap({.qualityFactor = 1e-6, .maxRing = 11}), 0);
    const int triangles = static_cast<int>(LiveTriangles(s.k()).size());
    EXPECT_EQ(s.Swap({.qualityFactor = 1e-6, .maxRing = 11, .flags = kShellFlipSurfaceEdge}), 1);
    EXPECT_FALSE(MeshHasEdge(s.k(), 1, 2));
    EXPECT_EQ(KernelMesh::FindEdgeOfSurfaceVertices(s.k(), 1, 2), 0);
    EXPECT_NE(KernelMesh::FindEdgeOfSurfaceVertices(s.k(), ring[0], ring[4]), 0);
    EXPECT_EQ(static_cast<int>(LiveTriangles(s.k()).size()), triangles);
    EXPECT_EQ(LiveTetraCount(s.k()), 2 * 3);
    ExpectTrianglesOutward(s.k());
    ExpectAllPositive(s.k());
    EXPECT_MESH_VALID(s.k());
  }
  // Built but not swappable: no edge -> triangle lists, or a third triangle on (a, b).
  {
    ShellKernel s;
    std::mt19937 rng(4);
    BuildOpenShell(s.k(), 4, rng);
    Prepare(s.k());
    s.Bind();
    EXPECT_EQ(s.Build(1, 2, kShellOpenAllowed), 1);
    EXPECT_EQ(s.swapper->flags & (kShellIsOpen | kShellSwappable), kShellIsOpen);
    EXPECT_EQ(s.Swap({.maxRing = 11, .flags = kShellFlipSurfaceEdge}), 0);
  }
  {
    ShellKernel s;
    std::mt19937 rng(5);
    BuildOpenShell(s.k(), 4, rng);
    Prepare(s.k());
    const int extra = KernelMesh::AppendTriangle(s.k());
    const int triple[3] = {1, 2, 4};
    std::copy(triple, triple + 3, TriangleVertices(s.k().mesh, extra));
    s.k().mesh.triangleFlags[extra - 1] = 0;
    AddHullSurface(s.k());
    s.Bind();
    EXPECT_EQ(s.Build(1, 2, kShellOpenAllowed), 1);
    EXPECT_EQ(s.swapper->flags & kShellSwappable, 0);
  }
}

// An internal interface through the edge, in the plane y = 0: the tetrahedra on either
// side carry different domains, separated by the stored triangles (a, b, 3) and (a, b, 6).
// A planar interface keeps each domain's volume through the flip.
TEST(ShellSwap, InterfaceFlipKeepsDomainsAndOrientation) {
  for (int orientation = 0; orientation < 2; ++orientation) {
    ShellKernel s;
    std::mt19937 rng(90 + orientation);
    std::uniform_real_distribution<double> radius(0.7, 1.3), height(-0.3, 0.3), jitter(-0.15, 0.15);
    test::AddVertex(s.k(), 0, 0, -1, kKindSurface);
    test::AddVertex(s.k(), 0, 0, 1, kKindSurface);
    for (int i = 0; i < 6; ++i) {
      const double angle = M_PI / 3 * (i + (i % 3 == 0 ? 0.0 : jitter(rng)));
      const double r = radius(rng);
      test::AddVertex(s.k(), r * std::cos(angle), i % 3 == 0 ? 0.0 : r * std::sin(angle), height(rng), kKindSurface);
    }
    GiveDomains(s.k());
    for (int i = 0; i < 6; ++i) {
      const int t = test::AddTetra(s.k(), 1, 2, 3 + i, 3 + (i + 1) % 6);
      s.k().mesh.tetraDomains[t - 1] = i < 3 ? 1 : 2;
    }
    Prepare(s.k());
    s.Bind();
    // One stored each way round, to check both signs.
    const int stored[2][3] = {{1, 2, 3}, {orientation ? 2 : 1, orientation ? 1 : 6, orientation ? 6 : 2}};
    for (const auto& tri : stored) {
      const int t = KernelMesh::AppendTriangle(s.k());
      std::copy(tri, tri + 3, TriangleVertices(s.k().mesh, t));
      s.k().mesh.triangleFlags[t - 1] = 0;
    }
    ASSERT_EQ(KernelMesh::BuildEdgeFaceHashes(s.k()), 0);
    ASSERT_EQ(KernelMesh::BuildVertexEdgeLists(s.k()), 0);
    ASSERT_EQ(KernelMesh::BuildEdgeTriangleLists(s.k()), 0);
    std::map<int, int> sideDomain;  // old triangle -> domain on its positive side
    for (int tri : LiveTriangles(s.k())) sideDomain[tri] = PositiveSideDomain(s.k(), tri);
    const std::map<int, double> volumes = DomainVolumes(s.k());

    ASSERT_EQ(s.Build(), 1);
    EXPECT_EQ(s.Swap({.maxRing = 11}), 0);  // two domains: refused without the flip
    ASSERT_EQ(s.Build(), 1);
    const int before = s.k().mesh.triangleCount;
    ASSERT_EQ(s.Swap({.qualityFactor = 1e-6, .maxRing = 11, .flags = kShellFlipSurfaceEdge}), 1) << orientation;
    EXPECT_TRUE(MeshHasEdge(s.k(), 3, 6));
    EXPECT_EQ(KernelMesh::FindEdgeOfSurfaceVertices(s.k(), 1, 2), 0);
    const std::vector<int> now = LiveTriangles(s.k());
    ASSERT_EQ(now.size(), 2u);
    // N1 replaces the first stored triangle, N2 the second, each with its sense kept.
    EXPECT_EQ(now[0], before + 1);
    EXPECT_EQ(now[1], before + 2);
    EXPECT_EQ(PositiveSideDomain(s.k(), now[0]), sideDomain[1]);
    EXPECT_EQ(PositiveSideDomain(s.k(), now[1]), sideDomain[2]);
    const std::map<int, double> after = DomainVolumes(s.k());
    ASSERT_EQ(after.size(), volumes.size());
    for (const auto& [d, v] : volumes) EXPECT_NEAR(after.at(d), v, 1e-12) << "domain " << d;
    ExpectAllPositive(s.k());
    EXPECT_MESH_VALID(s.k());
  }
}

TEST(ShellSwap, ShrinkAndSwapDrivesFaceSwapsUntilTheShellFits) {
  const ShellSwapOptions o{.qualityFactor = 1e-6, .maxRing = 11};
  // Small enough and not forced: nothing is done.
  {
    ShellKernel s;
    std::mt19937 rng(8);
    BuildClosedShell(s.k(), 6, rng);
    Prepare(s.k());
    s.Bind();
    ASSERT_EQ(s.Build(), 1);
    int count = -1, swapped = -1;
    EXPECT_EQ(s.swapper->ShrinkAndSwapShell(&o, 0, 5, &count, &swapped), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(swapped, 0);
    EXPECT_EQ(LiveTetraCount(s.k()), 6);
    EXPECT_EQ(s.swapper->BuildAndSwapShell(nullptr, 1, 5, &count, &swapped), -1);
    // Forced: the final swap counts as the one operation.
    EXPECT_EQ(s.swapper->BuildAndSwapShell(&o, 1, 5, &count, &swapped), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(swapped, 1);
    EXPECT_EQ(LiveTetraCount(s.k()), 8);
    EXPECT_MESH_VALID(s.k());
  }
  // Twelve ring vertices: face swaps inside the shell first.
  {
    ShellKernel s;
    std::mt19937 rng(12);
    BuildClosedShell(s.k(), 12, rng);
    Prepare(s.k());
    s.Bind();
    ASSERT_EQ(s.Build(), 1);
    ASSERT_EQ(s.swapper->shellSize, 12);
    int count = -1, swapped = -1;
    EXPECT_EQ(s.swapper->ShrinkAndSwapShell(&o, 0, 6, &count, &swapped), 0);
    EXPECT_EQ(swapped, 1);
    EXPECT_GE(count, 2);
    EXPECT_FALSE(MeshHasEdge(s.k(), 1, 2));
    ExpectAllPositive(s.k());
    EXPECT_MESH_VALID(s.k());
  }
}

TEST(ShellSwap, BuildRefusalsAndBadArguments) {
  ShellKernel s;
  std::mt19937 rng(2);
  BuildClosedShell(s.k(), 5, rng);
  Prepare(s.k());
  s.Bind();
  EXPECT_EQ(s.swapper->BuildShell(nullptr), -1);
  EXPECT_EQ(s.Build(1, 1), 0);  // a = b
  EXPECT_EQ(s.Build(3, 5), 0);  // no tetrahedron holds the pair
  // A tetrahedron above the max id, or without the tag filter, refuses the shell.
  s.swapper->Reset();
  s.swapper->a = 1;
  s.swapper->b = 2;
  s.swapper->maxTetra = 4;
  int built = -1;
  EXPECT_EQ(s.swapper->BuildShell(&built), 0);
  EXPECT_EQ(built, 0);
  s.swapper->maxTetra = 0;
  ASSERT_EQ(KernelMesh::RequestTetraByteStamps(s.k()), 0);
  s.swapper->tagFilter = 2;
  EXPECT_EQ(s.swapper->BuildShell(&built), 0);
  EXPECT_EQ(built, 0);
  // Reset keeps only the open-shell bit.
  s.swapper->flags = 0x1f;
  s.swapper->Reset();
  EXPECT_EQ(s.swapper->flags, kShellOpenAllowed);
  EXPECT_EQ(s.swapper->tagFilter, 0);
  int swapped = -1;
  EXPECT_EQ(s.swapper->SwapShell(nullptr, &swapped), -1);
  // Nothing chosen: the commit does nothing.
  EXPECT_EQ(s.swapper->CommitTriangulation(), 0);
  EXPECT_EQ(LiveTetraCount(s.k()), 5);
}

TEST(ShellSwap, ConstructorThrowsWhenItsStorageCannotBeAllocated) {
  auto k = test::NewQuietKernel();
  for (int fail = 1; fail <= 7; ++fail) {
    ScopedAllocFailure failure(fail);
    EXPECT_THROW(ShellSwapper(*k, 11), std::bad_alloc) << fail;
  }
}

}  // namespace
}  // namespace kyt::kernel::shelltest
