// The surface quad stage of the conformization on small kernels: a quad on the hull, a quad
// facing only the outside, a quad between two hexahedra, quads of a boundary layer, a quad
// that is not two triangles, and a dart-shaped quad no pyramid can stand on.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "foundation/complexes/complex_local_tables.hpp"
#include "foundation/complexes/complex_ops.hpp"
#include "foundation/containers/allocator.hpp"
#include "optimization/volume_optimizer.hpp"
#include "support/conformity_checks.hpp"
#include "support/region_fixtures.hpp"
#include "volume/complexes/complex_fixtures.hpp"
#include "volume/conformity/conformization.hpp"
#include "volume/conformity/surface_quad_conformity.hpp"

namespace kyt::volume {
namespace {

using kernel::Kernel;
using test::complex_fixtures::Scene;
namespace KernelMesh = kernel::KernelMesh;
namespace fx = test::complex_fixtures;

// The live triangles whose three vertices satisfy `on`.
template <class On>
std::vector<int> TrianglesWhere(const Kernel& k, On on) {
  // Triangle ids start at 1 and deleted entries keep their slot, so they have to be skipped. The
  // predicate receives a pointer to the coordinates of one vertex and has to hold for all three.
  std::vector<int> out;
  for (int t = 1; t <= k.mesh.triangleCount; ++t) {
    if (KernelMesh::IsTriangleDeleted(k, t)) continue;
    const int* tv = TriangleVertices(k.mesh, t);
    if (on(VertexPoint(k.mesh, tv[0])) && on(VertexPoint(k.mesh, tv[1])) && on(VertexPoint(k.mesh, tv[2]))) {
      out.push_back(t);
    }
  }
  return out;
}

// Exactly four corner ids are read, so the vector must hold at least that many. The triangles are
// attached by hand, so no insertion pass is needed before the conformity stage runs.
int AddQuad(Kernel& k, const std::vector<int>& corners, const std::vector<int>& triangles) {
  const int c = KernelMesh::NewSurfaceComplex(k, kernel::kSurfaceComplexQuadrangle, corners.data(), 4);
  EXPECT_GT(c, 0);
  EXPECT_EQ(KernelMesh::SetSurfaceComplexTriangles(k, c, triangles.data(), static_cast<int>(triangles.size())), 0);
  return c;
}

// The cube of five tetrahedra with its hull stored and its bottom face a quad.
struct HullQuad : Scene {
  // `reversed`: the quad's cycle runs against its triangles.
  explicit HullQuad(bool reversed = false) {
    test::BuildCubeFiveTets(k());
    Prepare();
    test::AddHullTriangles(k());
    // The hull triangles have to exist before they can be searched. The exact comparison works
    // because the bottom corners are stored with z equal to 0.
    bottom = TrianglesWhere(k(), [](const double* p) { return p[2] == 0.0; });
    EXPECT_EQ(bottom.size(), 2u);
    // Both cycles start at corner 1 and visit the same ring in opposite directions: 1, 3, 4, 2
    // against 1, 2, 4, 3.
    quad = AddQuad(k(), reversed ? std::vector<int>{1, 2, 4, 3} : std::vector<int>{1, 3, 4, 2}, bottom);
    PrepareConformization(k());
  }
  std::vector<int> bottom;
  int quad = 0;
};

std::string LastPassLine(const Scene& s) {
  const std::vector<std::string> lines = s.Lines("Surface complex conformity enforcement : ");
  // An empty string stands for no logged pass, so a test then fails on the comparison instead of
  // calling back() on an empty vector.
  return lines.empty() ? "" : lines.back();
}

TEST(SurfaceQuadConformity, AHullQuadGetsAPyramidOnItsInnerSide) {
  for (const bool reversed : {false, true}) {
  SCOPED_TRACE(reversed ? "cycle against the triangles" : "cycle with the triangles");
  HullQuad s(reversed);
  EXPECT_TRUE(EnforceSurfaceComplexConformity(s.k(), true, false));
  int pyramids = 0;
  for (int c = 1; c <= KernelMesh::ComplexCount(s.k()); ++c) {
    // Deleted and uninserted complexes are passed over, so the count covers only pyramids that are
    // really in the mesh. One is expected, because the quad has tetrahedra on a single side.
    if (KernelMesh::IsComplexDeleted(s.k(), c) || !fx::Inserted(s.k(), c)) continue;
    ++pyramids;
    EXPECT_EQ(KernelMesh::GetComplexKind(s.k(), c), kernel::kComplexPyramid);
    EXPECT_COMPLEX_FILLED(s.k(), c);
  }
  EXPECT_EQ(pyramids, 1);
  EXPECT_EQ(LastPassLine(s), "Surface complex conformity enforcement : 0 - 0 unconform oriented quad faces (0-0)");
  EXPECT_MESH_CONFORMAL(s.k());
  EXPECT_MESH_VALID(s.k());
  }
}

TEST(SurfaceQuadConformity, AQuadFacingOnlyTheOutsideIsRemoved) {
  HullQuad s;
  // Moving each tetrahedron to the infinite domain leaves the quad with the outside on both sides,
  // so it no longer bounds anything that needs a pyramid.
  for (int t = 1; t <= s.k().mesh.tetraCount; ++t) TetraDomain(s.k().mesh, t) = s.infinite;
  EXPECT_TRUE(EnforceSurfaceComplexConformity(s.k(), true, false));
  EXPECT_TRUE(KernelMesh::IsSurfaceComplexDeleted(s.k(), s.quad));
  EXPECT_EQ(s.Lines("1 unused quad have been removed").size(), 1u);
}

// Two lattice cells side by side as hexahedra, their common face x = 1 a quad.
struct SharedFace : Scene {
  explicit SharedFace(bool complexes) {
    test::BuildLatticeBox(k(), 2, 1, 1);
    Prepare();
    // The box has no thickness in x, which selects just the two triangles on the plane x = 1. The
    // corners 1, 2, 6 and 5 of the first cell then go round that same face.
    const std::vector<int> face = test::RegisterBoxFaces(k(), {1, 0, 0, 1, 1, 1});
    EXPECT_EQ(face.size(), 2u);
    const std::vector<int> cell = fx::LatticeCell(2, 1, 0, 0, 0);
    quad = AddQuad(k(), {cell[1], cell[2], cell[6], cell[5]}, face);
    PrepareConformization(k());
    if (complexes) {
      for (int i = 0; i < 2; ++i) fx::AddComplex(k(), kernel::kComplexHexahedron, fx::LatticeCell(2, 1, i, 0, 0));
      ComplexInserter inserter(k());
      inserter.ClearTetraMark();
      inserter.InsertPass(0, 0);
      // Full progress is a precondition of the test using this scene: both cells must be real
      // hexahedra, or the quad would meet plain tetrahedra on one side.
      EXPECT_EQ(inserter.Progress(), 100.0);
    }
  }
  int quad = 0;
};

TEST(SurfaceQuadConformity, AQuadBetweenTwoHexahedraIsConformalAtOnce) {
  SharedFace s(true);
  const int vertices = s.k().mesh.vertexCount;
  EXPECT_TRUE(EnforceSurfaceComplexConformity(s.k(), true, false));
  // A single pass line shows that the stage stops as soon as a pass finds no unconform face,
  // without trying further strategies.
  EXPECT_EQ(s.Lines("Surface complex conformity enforcement : ").size(), 1u);
  EXPECT_EQ(LastPassLine(s), "Surface complex conformity enforcement : 0 - 0 unconform oriented quad faces (0-0)");
  // Both sides' apexes were made and never entered the mesh.
  ASSERT_EQ(s.k().mesh.vertexCount, vertices + 2);
  for (int v = vertices + 1; v <= vertices + 2; ++v) EXPECT_EQ(VertexTetra(s.k().mesh, v), 0);
  EXPECT_FALSE(KernelMesh::IsSurfaceComplexDeleted(s.k(), s.quad));
  EXPECT_MESH_CONFORMAL(s.k());
}

TEST(SurfaceQuadConformity, BoundaryLayerQuadsOnPlainTetrahedraAreRemoved) {
  for (const bool tagged : {true, false}) {
    SCOPED_TRACE(tagged ? "layer tags" : "no layer array");
    SharedFace s(false);
    if (tagged) {
      Kernel& k = s.k();
      // The array is sized by capacity and not by the current count, because the stage can add
      // vertices, and these need a slot too. Zeroed memory leaves all vertices untagged at first.
      k.mesh.vertexLayerTags = kernel::Allocator::AllocZeroed<int>(static_cast<std::size_t>(k.mesh.vertexCapacity));
      ASSERT_NE(k.mesh.vertexLayerTags, nullptr);
      // A nonzero tag on one of the four corners is enough to have the quad treated as part of a
      // layer. Without the array the same quad is kept.
      VertexLayerTag(k.mesh, fx::LatticeCell(2, 1, 0, 0, 0)[1]) = 3;
    }
    EnforceSurfaceComplexConformity(s.k(), true, false);
    EXPECT_EQ(KernelMesh::IsSurfaceComplexDeleted(s.k(), s.quad), tagged);
    EXPECT_EQ(s.Lines("1 unused quad have been removed").size(), tagged ? 1u : 0u);
  }
}

TEST(SurfaceQuadConformity, AQuadThatIsNotTwoTrianglesIsAnInternalError) {
  HullQuad s;
  // The bottom and the side x = 0 together supply at least three triangles. Recording three on the
  // quad breaks the rule that a quadrangle consists of exactly two.
  const std::vector<int> three = TrianglesWhere(s.k(), [](const double* p) { return p[2] == 0.0 || p[0] == 0.0; });
  ASSERT_GE(three.size(), 3u);
  ASSERT_EQ(KernelMesh::SetSurfaceComplexTriangles(s.k(), s.quad, three.data(), 3), 0);
  // The exception is caught by hand so that its text can be checked as well as its type. An
  // exception of another type is not caught here and fails the test.
  try {
    EnforceSurfaceComplexConformity(s.k(), true, false);
    ADD_FAILURE() << "no exception";
  } catch (const VolumeException& e) {
    EXPECT_NE(std::string(e.what()).find("internal error"), std::string::npos) << e.what();
  }
}

// A dart-shaped quad (0,0,0), (2,0,0), (0.5,0.5,0), (0,2,0) on an inner face between two
// pairs of tetrahedra: its reflex corner inverts a corner tetrahedron of every pyramid.
struct Dart : Scene {
  Dart() {
    // The third point makes the dart. The turn there, from (-1.5, 0.5) to (-0.5, 1.5), is -2.25 +
    // 0.25 = -2, while the other three corners turn the positive way.
    const double p[6][3] = {{0, 0, 0}, {2, 0, 0}, {0.5, 0.5, 0}, {0, 2, 0}, {0.6, 0.6, 1}, {0.6, 0.6, -1}};
    for (int i = 0; i < 6; ++i) test::AddVertex(k(), p[i][0], p[i][1], p[i][2], i < 4 ? kernel::kKindSurface : kernel::kKindVolume);
    test::AddTetra(k(), 1, 2, 3, 5);
    test::AddTetra(k(), 1, 3, 4, 5);
    // The lower tetrahedra list their base vertices in the opposite order to the upper ones. Their
    // apex has z = -1, so the swap keeps the signed volume positive.
    test::AddTetra(k(), 1, 3, 2, 6);
    test::AddTetra(k(), 1, 4, 3, 6);
    Prepare();
    const int a = test::AddTriangle(k(), 1, 2, 3);
    const int b = test::AddTriangle(k(), 1, 3, 4);
    PrepareConformization(k());
    quad = AddQuad(k(), {1, 2, 3, 4}, {a, b});
  }
  int quad = 0;
};

TEST(SurfaceQuadConformity, ADartGetsNoApexAndTheStepWarnsOnceAfterTheLastChance) {
  Dart s;
  int calls = 0;
  // The callback stands in for the volume optimization of the last chance. Its code 3 is only
  // logged and the step goes on to a second round of passes.
  ConformizeMesh(s.k(), [&calls](VolumeOptimizer&) {
    ++calls;
    return 3;
  });
  EXPECT_EQ(calls, 1);
  const std::vector<std::string> lines = s.Lines("Surface complex conformity enforcement : ");
  ASSERT_EQ(lines.size(), 16u);  // four strategies, two passes each, twice
  // The single quad counts twice because it has tetrahedra on both sides and each side is an
  // oriented face of its own.
  for (const std::string& line : lines) EXPECT_NE(line.find("2 unconform oriented quad faces (0-2)"), std::string::npos) << line;
  EXPECT_EQ(s.Lines("Last chance for surface conformisation").size(), 1u);
  EXPECT_EQ(s.Lines("Volume optimization ended early (code 3)").size(), 1u);
  EXPECT_EQ(s.Lines("Non conformal quad").size(), 2u);
  EXPECT_EQ(s.Lines("Cannot build a conformal mesh").size(), 1u);
  // The purge keeps the quad: it still has its triangles.
  EXPECT_FALSE(KernelMesh::IsSurfaceComplexDeleted(s.k(), s.quad));
}

TEST(SurfaceQuadConformity, OutOfMemoryInTheLastChanceLeavesTheStep) {
  Dart s;
  // Code -5 is turned into std::bad_alloc and ends the step, unlike the code 3 of the previous
  // test, which leads to a warning.
  EXPECT_THROW(ConformizeMesh(s.k(), [](VolumeOptimizer&) { return -5; }), std::bad_alloc);
}

TEST(SurfaceQuadConformity, AFailedAllocationWhileBuildingTheWorkThrowsAndLeaksNothing) {
  HullQuad s;
  int succeeded = 0;
  // The loop stops at the first construction that completes, and the one kernel is reused
  // throughout, so a failed attempt must leave it fit for the next one.
  for (int i = 1; i < 10000 && succeeded == 0; ++i) {
    kernel::ScopedAllocFailure fail(i);
    try {
      QuadConformityWork work(s.k());
      succeeded = i;
    } catch (const std::bad_alloc&) {
    }
  }
  EXPECT_GT(succeeded, 1);
}

}  // namespace
}  // namespace kyt::volume
