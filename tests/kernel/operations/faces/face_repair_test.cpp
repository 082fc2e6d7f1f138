// The repair of a face pair before its swap: a pair made unswappable by its inner apex
// lying just past a plane is repaired by moving that apex and then swapped, the same way
// from the same generator state; a valid pair swaps without moving or drawing; a pair
// whose vertices may not move is left alone; hull faces and bad arguments.
#include <gtest/gtest.h>

#include <vector>

#include "foundation/mesh/mesh_access.hpp"
#include "foundation/geometry/orientation.hpp"
#include "kernel/operations/faces/face_fixture.hpp"
#include "kernel/operations/faces/face_ops.hpp"

namespace kyt::kernel::facetest {
namespace {

// Apex 8 just beyond the octahedron's face (+x, +y, +z), placed so that the segment from
// the centre to it passes 0.013 below the face's edge (+x, +y): one of the three
// tetrahedra of the swap is inverted.
const std::array<double, 3> kOrigin = {0.0, 0.0, 0.0};
const std::array<double, 3> kApexPastEdge = {0.8, 0.8, -0.02};
const std::array<double, 3> kApexThroughFace = {0.6, 0.6, 0.6};

struct RepairRun {
  int code = 0, done = -1, swapped = -1;
  std::array<double, 3> centre{};
  std::uint32_t rng = 0;
  std::vector<int> tetras;
};

RepairRun Repair(const std::array<double, 3>& apex, std::uint32_t seed, int centreKind = kKindVolume) {
  FaceKernel fk;
  Kernel& k = fk.k();
  StarPair pair(k, kOrigin, apex, centreKind);
  PrepareVolume(k);
  k.mesh.options.rngState = seed;
  RepairRun run;
  const MeshSnapshot before(k);
  ShellSwapOptions options{.volumeFloor = 1e-3};
  run.code = KernelMesh::RepairAndSwapFace(&fk.ref, pair.pairTetra, pair.face, nullptr, nullptr, &options, &run.done,
                                           &run.swapped);
  run.centre = {P(k, 1)[0], P(k, 1)[1], P(k, 1)[2]};
  run.rng = k.mesh.options.rngState;
  run.tetras.assign(k.mesh.tetraVertices, k.mesh.tetraVertices + 4L * k.mesh.tetraCount);
  for (int v = 2; v <= 8; ++v) {
    for (int i = 0; i < 3; ++i) EXPECT_EQ(P(k, v)[i], before.coordinates[3 * (v - 1) + i]) << "vertex " << v;
  }
  ExpectAllPositive(k);
  EXPECT_MESH_VALID(k);
  return run;
}

TEST(FaceRepair, ApexJustPastThePlaneIsMovedAndSwapped) {
  {
    // The premise: as it stands the swap is refused.
    FaceKernel fk;
    Kernel& k = fk.k();
    StarPair pair(k, kOrigin, kApexPastEdge);
    PrepareVolume(k);
    ShellSwapOptions options{.volumeFloor = 1e-3};
    int swapped = -1;
    ASSERT_EQ(KernelMesh::SwapTetraFaceDefault(&fk.ref, pair.pairTetra, pair.face, &options, &swapped), 0);
    ASSERT_EQ(swapped, 0);
  }
  const RepairRun first = Repair(kApexPastEdge, 4321);
  EXPECT_EQ(first.code, 0);
  EXPECT_EQ(first.done, 1);
  EXPECT_EQ(first.swapped, 1);
  EXPECT_NE(first.centre, kOrigin);
  EXPECT_GT(first.centre[2], 0.0);  // lifted toward the face's far side of the edge
  EXPECT_EQ(first.tetras.size(), 4u * 10);

  const RepairRun again = Repair(kApexPastEdge, 4321);
  EXPECT_EQ(again.centre, first.centre);
  EXPECT_EQ(again.rng, first.rng);
  EXPECT_EQ(again.tetras, first.tetras);
}

TEST(FaceRepair, ValidPairSwapsWithoutMovingOrDrawing) {
  const RepairRun run = Repair(kApexThroughFace, 99);
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.done, 1);
  EXPECT_EQ(run.swapped, 1);
  EXPECT_EQ(run.centre, kOrigin);
  EXPECT_EQ(run.rng, 99u);
}

TEST(FaceRepair, SurfaceVerticesAreNotMoved) {
  const RepairRun run = Repair(kApexPastEdge, 4321, kKindSurface);
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.done, 0);
  EXPECT_EQ(run.swapped, 0);
  EXPECT_EQ(run.centre, kOrigin);
  EXPECT_EQ(run.tetras.size(), 4u * 9);
}

TEST(FaceRepair, HullFacesAndArguments) {
  FaceKernel fk;
  Kernel& k = fk.k();
  StarPair pair(k, kOrigin, kApexPastEdge);
  PrepareVolume(k);
  ShellSwapOptions options;
  int done = -1, swapped = -1;
  // Tetra 9's faces other than the one on the octahedron are on the hull.
  int hullFace = 0;
  for (int f = 1; f <= 4; ++f) {
    if (k.mesh.tetraNeighbours[4 * 8 + (f - 1)] == 0) hullFace = f;
  }
  ASSERT_NE(hullFace, 0);
  const MeshSnapshot before(k);
  EXPECT_EQ(KernelMesh::RepairAndSwapFace(&fk.ref, 9, hullFace, nullptr, nullptr, &options, &done, &swapped), 0);
  EXPECT_EQ(done, 0);
  EXPECT_EQ(swapped, 0);
  EXPECT_TRUE(MeshSnapshot(k) == before);

  EXPECT_EQ(KernelMesh::RepairAndSwapFace(&fk.ref, 1, 1, nullptr, nullptr, nullptr, &done, &swapped), -1);
  EXPECT_EQ(KernelMesh::RepairAndSwapFace(&fk.ref, 1, 1, nullptr, nullptr, &options, nullptr, &swapped), -1);
  EXPECT_EQ(KernelMesh::RepairAndSwapFace(&fk.ref, 1, 1, nullptr, nullptr, &options, &done, nullptr), -1);
  EXPECT_EQ(KernelMesh::SwapFacesAlongSegment(&fk.ref, 10, 1, nullptr, nullptr, &options, &done, &swapped), -1);
}

// On the 2 x 2 x 2 lattice some faces through the centre vertex 14 (the only one free to
// move) have flat swaps, which the repair mends by moving 14. A segment given to the
// repair that pierces such a face 1% away from vertex 14 must still pierce the moved face;
// the same repair without the segment moves 14 so that it would not.
TEST(FaceRepair, GivenSegmentStaysAcrossTheFace) {
  const std::array<int, 2> pairs[] = {{1, 1}, {1, 3}, {2, 4}};  // (tetra, face)
  for (const auto& [t, f] : pairs) {
    FaceKernel fk;
    Kernel& k = fk.k();
    test::BuildLatticeMesh(k, 2);
    PrepareVolume(k);
    const int* tv = TV(k, t);
    const int fv[3] = {tv[kFaceTableA[f][0] - 1], tv[kFaceTableA[f][1] - 1], tv[kFaceTableA[f][2] - 1]};
    int slot = -1;
    for (int i = 0; i < 3; ++i) slot = fv[i] == 14 ? i : slot;
    ASSERT_GE(slot, 0);
    SCOPED_TRACE(testing::Message() << "tetra " << t << " face " << f);
    double normal[3];
    TriangleUnitNormal(P(k, fv[0]), P(k, fv[1]), P(k, fv[2]), normal);
    std::array<double, 3> p, q;
    for (int i = 0; i < 3; ++i) {
      const double x = 0.99 * P(k, 14)[i] + 0.005 * (P(k, fv[(slot + 1) % 3])[i] + P(k, fv[(slot + 2) % 3])[i]);
      p[i] = x + 0.5 * normal[i];
      q[i] = x - 0.5 * normal[i];
    }
    auto crossing = [&](Kernel& kk) {
      return SegmentTriangleIntersection(nullptr, p.data(), q.data(), P(kk, fv[0]), P(kk, fv[1]), P(kk, fv[2]));
    };
    ASSERT_EQ(crossing(k), 1.0);
    ShellSwapOptions options{.volumeFloor = 1e-3};
    int done = 0, swapped = 0;
    ASSERT_EQ(KernelMesh::RepairAndSwapFace(&fk.ref, t, f, p.data(), q.data(), &options, &done, &swapped), 0);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(swapped, 1);
    EXPECT_EQ(crossing(k), 1.0);
    ExpectAllPositive(k);
    EXPECT_MESH_VALID(k);

    FaceKernel free;
    test::BuildLatticeMesh(free.k(), 2);
    PrepareVolume(free.k());
    ASSERT_EQ(KernelMesh::RepairAndSwapFace(&free.ref, t, f, nullptr, nullptr, &options, &done, &swapped), 0);
    EXPECT_EQ(swapped, 1);
    EXPECT_EQ(crossing(free.k()), 0.0);
  }
}

}  // namespace
}  // namespace kyt::kernel::facetest
