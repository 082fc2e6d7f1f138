// The 2-3 face swap: slot order, neighbours and links of the result, counters and caches,
// the refusals with the mesh untouched, the argument and memory errors, and a sweep of
// swaps over a perturbed lattice. Also the option record's effective limits.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "foundation/mesh/mesh_access.hpp"
#include "foundation/complexes/complex_ops.hpp"
#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/work_sets.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/geometry/exact_predicates.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/quality/measure_set_ops.hpp"
#include "kernel/operations/faces/face_fixture.hpp"
#include "kernel/operations/faces/face_ops.hpp"

namespace kyt::kernel::facetest {
namespace {

TEST(ShellSwapOptions, EffectiveLimits) {
  ShellSwapOptions o;
  o.maxRing = 20;
  EXPECT_EQ(EffectiveMaxRing(o), 11);
  o.maxRing = 7;
  EXPECT_EQ(EffectiveMaxRing(o), 7);
  const std::uint32_t expected[4] = {0, 1, 2, 1};
  for (std::uint32_t mode = 0; mode < 4; ++mode) {
    o.flags = mode | kShellRefuseKeyEdge;
    EXPECT_EQ(EffectiveSearchMode(o), expected[mode]) << "mode " << mode;
  }
}

TEST(FaceSwap, TwoTetrahedraBecomeThreeInSlotOrder) {
  FaceKernel fk;
  Kernel& k = fk.k();
  BuildFacePair(k);
  PrepareVolume(k);
  ASSERT_EQ(Tetra(k, 1), (std::array<int, 4>{1, 2, 3, 4}));
  for (int v = 1; v <= 5; ++v) k.mesh.vertexFlags[v - 1] |= kVertexUntouched;
  const double before = TotalVolume(k);

  // Face 4 of tetra 1 is (x, y, z) = (1, 2, 3): a = 2, b = 3, c = 1, d = 4, e = 5.
  ShellSwapOptions options;
  int swapped = -1;
  ASSERT_EQ(KernelMesh::SwapTetraFace(&fk.ref, 1, 4, 0, 0, &options, &swapped), 0);
  EXPECT_EQ(swapped, 1);
  ASSERT_EQ(k.mesh.tetraCount, 3);
  EXPECT_EQ(Tetra(k, 1), (std::array<int, 4>{2, 4, 3, 5}));
  EXPECT_EQ(Tetra(k, 2), (std::array<int, 4>{3, 4, 1, 5}));
  EXPECT_EQ(Tetra(k, 3), (std::array<int, 4>{1, 4, 2, 5}));
  // Around the new edge (4, 5) each tetrahedron meets the next across the face opposite
  // its first vertex and the previous across the face opposite its third.
  const int* n = k.mesh.tetraNeighbours;
  EXPECT_EQ((std::array<int, 4>{n[0], n[1], n[2], n[3]}), (std::array<int, 4>{2, 0, 3, 0}));
  EXPECT_EQ((std::array<int, 4>{n[4], n[5], n[6], n[7]}), (std::array<int, 4>{3, 0, 1, 0}));
  EXPECT_EQ((std::array<int, 4>{n[8], n[9], n[10], n[11]}), (std::array<int, 4>{1, 0, 2, 0}));
  EXPECT_EQ(k.mesh.incidentTetraCounts[3], 3);
  EXPECT_EQ(k.mesh.incidentTetraCounts[4], 3);
  for (int v = 1; v <= 5; ++v) EXPECT_FALSE(k.mesh.vertexFlags[v - 1] & kVertexUntouched) << "vertex " << v;
  EXPECT_EQ(k.mesh.counters.faceSwapTried, 1);
  EXPECT_EQ(k.mesh.counters.faceSwapDone, 1);
  // The caches hold the new measures (the validator compares volumes with the function).
  for (int t = 1; t <= 3; ++t) EXPECT_NE(k.mesh.tetraVolumes[t - 1], kVolumeNotComputed) << "tetra " << t;
  EXPECT_NEAR(TotalVolume(k), before, 1e-12);
  ExpectAllPositive(k);
  EXPECT_MESH_VALID(k);
}

// Old qualities 0.76, new ones 0.33: a factor of 0.3 lets the swap through.
TEST(FaceSwap, QualityBarStoresTheNewQualities) {
  FaceKernel fk;
  Kernel& k = fk.k();
  BuildFacePair(k);
  PrepareVolume(k);
  ShellSwapOptions options{.qualityFactor = 0.3};
  double volumes[3], qualities[3];
  const int face[3] = {2, 3, 1}, apexes[2] = {4, 5};
  ASSERT_EQ(KernelMesh::FindFaceSwap(&fk.ref, face, apexes, 1, 2, &options, volumes, qualities), 1);
  int swapped = 0;
  ASSERT_EQ(KernelMesh::SwapTetraFace(&fk.ref, 1, 4, 0, 0, &options, &swapped), 0);
  ASSERT_EQ(swapped, 1);
  for (int t = 1; t <= 3; ++t) {
    EXPECT_DOUBLE_EQ(k.mesh.tetraVolumes[t - 1], volumes[t - 1]);
    EXPECT_DOUBLE_EQ(k.mesh.tetraQualities[t - 1], qualities[t - 1]);
    EXPECT_GT(qualities[t - 1], 0.0);
  }
  EXPECT_MESH_VALID(k);
}

TEST(FaceSwap, FindFaceSwapWithoutTetrahedraJudgesTheVertices) {
  FaceKernel fk;
  Kernel& k = fk.k();
  BuildFacePair(k);
  PrepareVolume(k);
  ShellSwapOptions options;
  const int face[3] = {2, 3, 1}, apexes[2] = {4, 5};
  EXPECT_EQ(KernelMesh::FindFaceSwapDefault(&fk.ref, face, apexes, &options), 1);
  // Exchanged apexes invert old and new tetrahedra alike; the new ones are no thinner than
  // the old, which is all the volume rule asks.
  const int wrongSide[2] = {5, 4};
  EXPECT_EQ(KernelMesh::FindFaceSwapDefault(&fk.ref, face, wrongSide, &options), 1);
  // Moving the lower apex beside the face inverts one new tetrahedron only.
  k.mesh.coordinates[3 * 4 + 0] = k.mesh.coordinates[3 * 4 + 1] = 1.5;
  EXPECT_EQ(KernelMesh::FindFaceSwapDefault(&fk.ref, face, apexes, &options), 0);
  EXPECT_EQ(KernelMesh::FindFaceSwapDefault(&fk.ref, nullptr, apexes, &options), 0);
  EXPECT_EQ(KernelMesh::FindFaceSwapDefault(&fk.ref, face, apexes, nullptr), 0);
}

// Regression: at the kernel's scale (coordinates of 1e7) the regular fill's front swaps
// met face pairs whose segment between the apexes crosses an edge of the face, with
// vertices 2, 3, 4, 5 exactly on one plane (anc101's coplanar neighbouring triangles).
// The plain measure read the new tetrahedron (2, 4, 3, 5) as a rounding residue of either
// sign, and a positive one passed the fill's volume floor: a flat tetrahedron. The
// measure reads it as 0 and the swap is refused.
TEST(FaceSwap, NoFlatTetrahedronFromCoplanarPointsAtKernelScale) {
  int positiveResidues = 0;
  for (int i = 0; i < 40; ++i) {
    SCOPED_TRACE(i);
    FaceKernel fk;
    Kernel& k = fk.k();
    const double base = 10000019.0 + 7919.0 * i;
    // On the plane z = x + y through (base, 3 base, 4 base).
    auto onPlane = [&](double x, double y) { test::AddVertex(k, base + x, 3 * base + y, 4 * base + x + y, kKindVolume); };
    test::AddVertex(k, base + 500000.0, 3 * base - 300000.0, 4 * base - 800000.0, kKindVolume);
    onPlane(0.0, 0.0);
    onPlane(1000003.0 + i, 0.0);
    onPlane(500009.5, 700001.25 - i);
    onPlane(400007.75 + i, -600011.5);
    test::AddTetra(k, 1, 2, 3, 4);
    test::AddTetra(k, 1, 3, 2, 5);
    PrepareVolume(k);
    KernelMesh::UseAlternateQualityMeasures(k);
    ASSERT_EQ(OrientationSign(P(k, 2), P(k, 4), P(k, 3), P(k, 5)), 0);
    ASSERT_GT(OrientationSign(P(k, 1), P(k, 2), P(k, 3), P(k, 4)), 0);
    ASSERT_GT(OrientationSign(P(k, 1), P(k, 3), P(k, 2), P(k, 5)), 0);
    positiveResidues += OrientedVolume(P(k, 2), P(k, 4), P(k, 3), P(k, 5)) > 0.0 ? 1 : 0;
    // The last row of the fill's front enforcement: a volume floor and no quality bar.
    const ShellSwapOptions options{.volumeFloor = 1e-8, .minRing = 3, .maxRing = 6};
    const int face[3] = {2, 3, 1}, apexes[2] = {4, 5};
    double volumes[3], qualities[3];
    EXPECT_EQ(KernelMesh::FindFaceSwap(&fk.ref, face, apexes, 1, 2, &options, volumes, qualities), 0);
    EXPECT_EQ(KernelMesh::FindFaceSwapDefault(&fk.ref, face, apexes, &options), 0);
    int swapped = -1;
    ASSERT_EQ(KernelMesh::SwapTetraFace(&fk.ref, 1, 4, 0, 0, &options, &swapped), 0);
    EXPECT_EQ(swapped, 0);
    ExpectAllPositive(k);
  }
  EXPECT_GT(positiveResidues, 0) << "the fixture must show a positive rounding residue";
}

// Each case prepares the pair (and the options) so that the swap of face 4 of tetra 1 is
// refused; the mesh must stay exactly as it was.
TEST(FaceSwap, RefusalsLeaveTheMeshUntouched) {
  struct Case {
    const char* name;
    double ex, ey;  // the lower apex
    std::function<void(Kernel&, ShellSwapOptions&, int& tag)> setup;
    int face = 4;
  };
  const Case cases[] = {
      {"a hull face has no neighbour", 0.3, 0.3, [](Kernel&, ShellSwapOptions&, int&) {}, 1},
      {"the segment between the apexes passes beside the face", 1.5, 1.5, [](Kernel&, ShellSwapOptions&, int&) {}},
      {"a locked tetrahedron", 0.3, 0.3,
       [](Kernel& k, ShellSwapOptions&, int&) {
         ASSERT_EQ(KernelMesh::RequestTetraFlags(k), 0);
         k.mesh.tetraFlags[1] = kTetraLocked;
       }},
      {"different domain labels", 0.3, 0.3,
       [](Kernel& k, ShellSwapOptions&, int&) {
         k.mesh.tetraDomains = Allocator::AllocZeroed<int>(k.mesh.tetraCapacity);
         k.mesh.tetraDomains[0] = 1;
         k.mesh.tetraDomains[1] = 2;
       }},
      {"a tetrahedron of a complex", 0.3, 0.3,
       [](Kernel& k, ShellSwapOptions&, int&) {
         const int ids[4] = {1, 3, 2, 5};
         const int c = KernelMesh::NewComplex(k, 0, ids, 4);
         ASSERT_NE(c, 0);
         const int tetra = 2;
         ASSERT_EQ(KernelMesh::SetComplexTetras(k, c, &tetra, 1), 0);
       }},
      {"a tetrahedron without the tag filter", 0.3, 0.3,
       [](Kernel& k, ShellSwapOptions&, int& tag) {
         ASSERT_EQ(KernelMesh::RequestTetraByteStamps(k), 0);
         k.mesh.tetraByteStamps[1] = 7;
         k.mesh.tetraByteStamps[2] = 6;
         tag = 7;
       }},
      {"the new edge is a key edge", 0.3, 0.3,
       [](Kernel& k, ShellSwapOptions& o, int&) {
         ASSERT_EQ(KernelMesh::ResetKeyTables(k), 0);
         const int pair[2] = {5, 4};
         ASSERT_EQ(KernelMesh::AddEdgeKey(k, pair), 0);
         o.flags |= kShellRefuseKeyEdge;
       }},
      {"a new face is a key face", 0.3, 0.3,
       [](Kernel& k, ShellSwapOptions& o, int&) {
         ASSERT_EQ(KernelMesh::ResetKeyTables(k), 0);
         const int triple[3] = {3, 5, 4};
         ASSERT_NE(KeyTable3::FindOrInsert(k.mesh.triangleKeys, triple), 0);
         o.flags |= kShellRefuseKeyFace;
       }},
      {"the face is in the triangle work set", 0.3, 0.3,
       [](Kernel& k, ShellSwapOptions&, int&) {
         ASSERT_EQ(KernelMesh::CreateWorkSets(k, 5, 5, 5), 0);
         const int triple[3] = {3, 1, 2};
         ASSERT_EQ(KernelMesh::AddWorkSetTriangle(k, triple), 0);
       }},
      {"the new edge is longer than the upper bound", 0.3, 0.3,
       [](Kernel& k, ShellSwapOptions& o, int&) {
         k.mesh.options.volumeMaxEdgeLength2 = 3.9;  // |e - d|^2 = 4
         o.flags |= kShellUpperEdgeLength;
       }},
      {"the new edge is shorter than the lower bound", 0.3, 0.3,
       [](Kernel& k, ShellSwapOptions& o, int&) {
         k.mesh.options.volumeMinEdgeLength2 = 4.1;
         o.flags |= kShellLowerEdgeLength;
       }},
      {"the volume factor asks for more than the pair has", 0.3, 0.3,
       [](Kernel&, ShellSwapOptions& o, int&) { o.volumeFactor = 2.0; }},
      {"the new tetrahedra fall below the quality factor's bar", 0.3, 0.3,
       [](Kernel&, ShellSwapOptions& o, int&) { o.qualityFactor = 0.5; }},
      {"the quality floor is out of reach", 0.3, 0.3,
       [](Kernel&, ShellSwapOptions& o, int&) { o.qualityFloor = 0.999; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaceKernel fk;
    Kernel& k = fk.k();
    BuildFacePair(k, c.ex, c.ey);
    PrepareVolume(k);
    ShellSwapOptions options;
    int tag = 0;
    c.setup(k, options, tag);
    const MeshSnapshot before(k);
    int swapped = -1;
    EXPECT_EQ(KernelMesh::SwapTetraFace(&fk.ref, 1, c.face, tag, 0, &options, &swapped), 0);
    EXPECT_EQ(swapped, 0);
    EXPECT_TRUE(MeshSnapshot(k) == before);
    EXPECT_EQ(k.mesh.counters.faceSwapTried, 1);
    EXPECT_EQ(k.mesh.counters.faceSwapDone, 0);
    EXPECT_MESH_VALID(k);
  }
}

// At a twentieth of the size every new volume is within the vertices' volume tolerance,
// so the swap first makes sure the edge (4, 5) does not exist yet. Here it does: a third
// tetrahedron (1, 4, 2, 5) is glued on the pair's hull faces (1, 2, 4) and (1, 2, 5), and
// swapping would make a second copy of it.
TEST(FaceSwap, NearlyFlatSwapLooksForTheNewEdge) {
  auto build = [](Kernel& k, bool third) {
    BuildFacePair(k);
    for (int i = 0; i < 3 * k.mesh.vertexCount; ++i) k.mesh.coordinates[i] *= 0.05;
    if (third) test::AddTetra(k, 1, 4, 2, 5);
  };
  {
    FaceKernel fk;
    Kernel& k = fk.k();
    build(k, true);
    PrepareVolume(k);
    const int* n3 = k.mesh.tetraNeighbours + 4 * 2;
    ASSERT_EQ(std::set<int>(n3, n3 + 4), (std::set<int>{0, 1, 2}));  // glued to both
    const MeshSnapshot before(k);
    ShellSwapOptions options;
    int swapped = -1;
    ASSERT_EQ(KernelMesh::SwapTetraFace(&fk.ref, 1, 4, 0, 0, &options, &swapped), 0);
    EXPECT_EQ(swapped, 0);
    EXPECT_TRUE(MeshSnapshot(k) == before);
  }
  for (bool marks : {true, false}) {
    SCOPED_TRACE(marks ? "with marks" : "without vertex marks");
    FaceKernel fk;
    Kernel& k = fk.k();
    build(k, false);
    PrepareVolume(k);
    if (!marks) {
      Allocator::Free(k.mesh.vertexMarks);
      k.mesh.vertexMarks = nullptr;
    }
    ShellSwapOptions options;
    int swapped = -1;
    ASSERT_EQ(KernelMesh::SwapTetraFace(&fk.ref, 1, 4, 0, 0, &options, &swapped), 0);
    EXPECT_EQ(swapped, marks ? 1 : 0);  // without marks the search cannot run
    EXPECT_MESH_VALID(k);
  }
}

// The controls of the refusals above: the same bits with nothing to refuse.
TEST(FaceSwap, OptionBitsWithNothingToRefuseStillSwap) {
  FaceKernel fk;
  Kernel& k = fk.k();
  BuildFacePair(k);
  PrepareVolume(k);
  ASSERT_EQ(KernelMesh::ResetKeyTables(k), 0);
  const int otherPair[2] = {1, 2};
  ASSERT_EQ(KernelMesh::AddEdgeKey(k, otherPair), 0);
  ASSERT_EQ(KernelMesh::RequestTetraByteStamps(k), 0);
  k.mesh.tetraByteStamps[1] = k.mesh.tetraByteStamps[2] = 9;
  ASSERT_EQ(KernelMesh::RequestTetraByteMarks(k), 0);
  k.mesh.options.volumeMaxEdgeLength2 = 4.1;
  k.mesh.options.volumeMinEdgeLength2 = 3.9;
  ShellSwapOptions options{.volumeFactor = 0.1,
                           .flags = kShellRefuseKeyEdge | kShellRefuseKeyFace | kShellRefuseSurfaceFace |
                                    kShellUpperEdgeLength | kShellLowerEdgeLength | kShellCountFaceDefects};
  int swapped = 0;
  ASSERT_EQ(KernelMesh::SwapTetraFace(&fk.ref, 1, 4, 9, 5, &options, &swapped), 0);
  EXPECT_EQ(swapped, 1);
  EXPECT_EQ(k.mesh.tetraByteStamps[3], 9);  // the new tetrahedron takes the filter
  for (int t = 1; t <= 3; ++t) EXPECT_EQ(k.mesh.tetraByteMarks[t], 5) << "tetra " << t;
  EXPECT_MESH_VALID(k);
}

TEST(FaceSwap, StoredSurfaceTriangleIsKeptOnlyWithItsBit) {
  for (bool refuse : {false, true}) {
    SCOPED_TRACE(refuse ? "with the bit" : "without the bit");
    FaceKernel fk;
    Kernel& k = fk.k();
    BuildFacePair(k, 0.3, 0.3, kKindSurface);
    PrepareVolume(k);
    const int tri = KernelMesh::AppendTriangle(k);
    ASSERT_NE(tri, 0);
    const int ids[3] = {1, 2, 3};
    std::copy(ids, ids + 3, k.mesh.triangleVertices);
    k.mesh.triangleFlags[0] = 0;
    ASSERT_EQ(KernelMesh::BuildEdgeFaceHashes(k), 0);
    ShellSwapOptions options{.flags = refuse ? kShellRefuseSurfaceFace : 0u};
    int swapped = -1;
    ASSERT_EQ(KernelMesh::SwapTetraFaceDefault(&fk.ref, 1, 4, &options, &swapped), 0);
    EXPECT_EQ(swapped, refuse ? 0 : 1);
  }
}

TEST(FaceSwap, ArgumentAndMemoryErrors) {
  FaceKernel fk;
  Kernel& k = fk.k();
  BuildFacePair(k);
  PrepareVolume(k);
  ShellSwapOptions options;
  int swapped = -1;
  EXPECT_EQ(KernelMesh::SwapTetraFace(&fk.ref, 1, 4, 0, 0, nullptr, &swapped), -1);
  EXPECT_EQ(KernelMesh::SwapTetraFace(&fk.ref, 1, 4, 0, 0, &options, nullptr), -1);
  EXPECT_EQ(KernelMesh::SwapTetraFace(nullptr, 1, 4, 0, 0, &options, &swapped), -1);
  EXPECT_EQ(KernelMesh::SwapTetraFace(&fk.ref, 3, 4, 0, 0, &options, &swapped), -1);
  EXPECT_EQ(KernelMesh::SwapTetraFace(&fk.ref, 1, 5, 0, 0, &options, &swapped), -1);
  EXPECT_EQ(k.mesh.counters.faceSwapTried, 0);

  // A full tetra store must grow for the new slot.
  ASSERT_EQ(KernelMesh::ReallocEntities(k, 0, 0, 0, k.mesh.tetraCount), 0);
  ASSERT_EQ(k.mesh.tetraCapacity, 2);
  const MeshSnapshot before(k);
  {
    ScopedAllocFailure fail(1, 1000);
    EXPECT_EQ(KernelMesh::SwapTetraFace(&fk.ref, 1, 4, 0, 0, &options, &swapped), -5);
  }
  EXPECT_EQ(swapped, 0);
  EXPECT_TRUE(MeshSnapshot(k) == before);
  EXPECT_MESH_VALID(k);
  ASSERT_EQ(KernelMesh::SwapTetraFace(&fk.ref, 1, 4, 0, 0, &options, &swapped), 0);
  EXPECT_EQ(swapped, 1);
  EXPECT_MESH_VALID(k);
}

// Every interior face of a perturbed lattice, in turn: each accepted swap keeps the mesh
// valid, positive and of the same volume; refused ones change nothing.
TEST(FaceSwap, SweepOverAPerturbedLattice) {
  FaceKernel fk;
  Kernel& k = fk.k();
  test::BuildLatticeMesh(k, 3, 0.2);
  PrepareVolume(k);
  const double volume = TotalVolume(k);
  ShellSwapOptions options{.volumeFloor = 1e-6};
  int done = 0, tried = 0;
  const int initial = k.mesh.tetraCount;
  for (int t = 1; t <= initial; ++t) {
    for (int f = 1; f <= 4; ++f) {
      if (!Live(k, t) || TetraNeighbours(k.mesh, t)[(f - 1)] == 0) continue;
      int swapped = 0;
      ASSERT_EQ(KernelMesh::SwapTetraFace(&fk.ref, t, f, 0, 0, &options, &swapped), 0);
      ++tried;
      done += swapped;
    }
  }
  EXPECT_GT(done, 10);
  EXPECT_EQ(k.mesh.counters.faceSwapTried, tried);
  EXPECT_EQ(k.mesh.counters.faceSwapDone, done);
  EXPECT_EQ(LiveTetraCount(k), 162 + done);
  EXPECT_NEAR(TotalVolume(k), volume, 1e-9);
  ExpectAllPositive(k);
  EXPECT_MESH_VALID(k);
}

}  // namespace
}  // namespace kyt::kernel::facetest
