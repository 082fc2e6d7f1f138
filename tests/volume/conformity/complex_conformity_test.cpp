// The complex stage of the conformization on lattice kernels: no complex, a hexahedron
// among plain tetrahedra that gets a pyramid on each face, a layer of prisms meeting each
// other, a hexahedron on surface triangles that nothing can repair, with and without a
// trial vertex to clean up, the same next to a second hexahedron that gets a pyramid from
// the removed one's centre, and failed allocations.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "foundation/complexes/complex_local_tables.hpp"
#include "foundation/complexes/complex_ops.hpp"
#include "foundation/containers/allocator.hpp"
#include "support/conformity_checks.hpp"
#include "support/region_fixtures.hpp"
#include "volume/complexes/complex_fixtures.hpp"
#include "volume/conformity/complex_conformity.hpp"
#include "volume/conformity/conformization.hpp"

namespace kyt::volume {
namespace {

using kernel::Kernel;
using test::complex_fixtures::Scene;
namespace KernelMesh = kernel::KernelMesh;
namespace fx = test::complex_fixtures;

// A lattice box of nx x ny x nz unit cells made ready for the step; `surface` registers
// the faces on the sides of that box first.
struct Lattice : Scene {
  Lattice(int nx, int ny, int nz, const test::Box* surface = nullptr) : nx(nx), ny(ny) {
    test::BuildLatticeBox(k(), nx, ny, nz);
    Prepare();
    if (surface != nullptr) {
      EXPECT_FALSE(test::RegisterBoxFaces(k(), *surface).empty());
    }
    PrepareConformization(k());
  }
  std::vector<int> Cell(int i, int j, int l) const { return fx::LatticeCell(nx, ny, i, j, l); }
  int Hexahedron(int i, int j, int l) { return fx::AddComplex(k(), kernel::kComplexHexahedron, Cell(i, j, l)); }
  // The cell's two prisms x - i >= y - j and x - i <= y - j.
  void Prisms(int i, int j, int l) {
    const std::vector<int> c = Cell(i, j, l);
    fx::AddComplex(k(), kernel::kComplexPrism, {c[0], c[1], c[2], c[4], c[5], c[6]});
    fx::AddComplex(k(), kernel::kComplexPrism, {c[0], c[2], c[3], c[4], c[6], c[7]});
  }
  void InsertAll() {
    ComplexInserter inserter(k());
    inserter.ClearTetraMark();
    inserter.InsertPass(0, 0);
    EXPECT_EQ(inserter.Progress(), 100.0);
  }
  std::vector<std::string> StageLines() const { return Lines("Complex conformity enforcement "); }
  // The live inserted complexes of `kind`.
  std::vector<int> Inserted(int kind) {
    std::vector<int> out;
    for (int c = 1; c <= KernelMesh::ComplexCount(k()); ++c) {
      if (!KernelMesh::IsComplexDeleted(k(), c) && fx::Inserted(k(), c) && KernelMesh::GetComplexKind(k(), c) == kind) {
        out.push_back(c);
      }
    }
    return out;
  }
  int LiveKind7() const {
    int n = 0;
    for (int v = 1; v <= kernel->mesh.vertexCount; ++v) {
      n += !IsVertexDeleted(kernel->mesh, v) && VertexKind(kernel->mesh, v) == kernel::kKindProvisional ? 1 : 0;
    }
    return n;
  }
  int nx, ny;
};

std::string Pass(int s, int faces, int complexes, int pct) {
  return "Complex conformity enforcement (s=" + std::to_string(s) + ") : " + std::to_string(faces) + " faces " +
         std::to_string(complexes) + " complexes " + std::to_string(pct) + " % done";
}

TEST(ComplexConformity, WithoutComplexesOnePassIsLogged) {
  Lattice s(1, 1, 1);
  EnforceComplexConformity(s.k());
  EXPECT_EQ(s.Lines("Enforcing complex conformity ...").size(), 1u);
  EXPECT_EQ(s.StageLines(), std::vector<std::string>{Pass(0, 0, 0, 0)});
}

TEST(ComplexConformity, AHexahedronAmongPlainTetrahedraGetsAPyramidOnEachFace) {
  Lattice s(3, 3, 3);
  const int hex = s.Hexahedron(1, 1, 1);
  s.InsertAll();
  EnforceComplexConformity(s.k());
  EXPECT_EQ(s.StageLines(), (std::vector<std::string>{Pass(0, 12, 1, 0), Pass(1, 0, 0, 100)}));
  EXPECT_TRUE(fx::Inserted(s.k(), hex));
  const std::vector<int> pyramids = s.Inserted(kernel::kComplexPyramid);
  EXPECT_EQ(pyramids.size(), 6u);
  kernel::IntList* vertices = kernel::IntList::Create(8);
  for (const int p : pyramids) {
    EXPECT_COMPLEX_FILLED(s.k(), p);
    ASSERT_EQ(KernelMesh::GetComplexVertices(s.k(), p, vertices), 0);
    const int apex = kernel::IntList::At(vertices, 5);
    EXPECT_EQ(VertexKind(s.k().mesh, apex), kernel::kKindVolume) << apex;
    EXPECT_NE(VertexTetra(s.k().mesh, apex), 0) << apex;
  }
  kernel::IntList::Free(vertices);
  EXPECT_EQ(s.LiveKind7(), 0);
  EXPECT_MESH_CONFORMAL(s.k());
  EXPECT_MESH_VALID(s.k());
}

// The middle layer of cells, each split into two prisms: every quadrangular face meets
// the same face of a neighbouring prism or lies on the outside without triangles, every
// triangular face meets plain tetrahedra.
TEST(ComplexConformity, PrismsMeetingEachOtherAndTheOutsideAreConformal) {
  Lattice s(3, 3, 3);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) s.Prisms(i, j, 1);
  }
  s.InsertAll();
  const int vertices = s.k().mesh.vertexCount;
  EnforceComplexConformity(s.k());
  EXPECT_EQ(s.StageLines(), std::vector<std::string>{Pass(0, 0, 0, 0)});
  EXPECT_EQ(s.Inserted(kernel::kComplexPrism).size(), 18u);
  EXPECT_EQ(s.k().mesh.vertexCount, vertices);
  EXPECT_MESH_CONFORMAL(s.k());
}

// A hexahedron whose six faces lie on surface triangles without surface quad: no pyramid
// can repair it and it has no neighbouring complex, so the remove stage only drops it;
// with `planted`, a trial vertex left in the mesh beside it, which the optimize stage
// collapses.
TEST(ComplexConformity, AHexahedronNothingCanRepairIsDroppedAndTrialVerticesCollapse) {
  for (const bool planted : {false, true}) {
    SCOPED_TRACE(planted ? "with a trial vertex" : "alone");
    const test::Box cell{0, 0, 0, 1, 1, 1};
    Lattice s(2, 1, 1, &cell);
    int trial = 0;
    if (planted) {
      trial = test::InsertPlainPoint(s.k(), {1.5, 0.4, 0.6}, kernel::kKindProvisional);
      ASSERT_NE(trial, 0);
      s.StampInside();
    }
    const int hex = s.Hexahedron(0, 0, 0);
    s.InsertAll();
    const int tetras = test::LiveTetraCount(s.k());
    EnforceComplexConformity(s.k());
    const std::string optimize = planted ? "1/1" : "0/0";
    EXPECT_EQ(s.StageLines(),
              (std::vector<std::string>{Pass(0, 12, 1, 0), Pass(1, 12, 1, 0),
                                        "Complex conformity enforcement (remove) : 0/1 done",
                                        "Complex conformity enforcement (optimize) : " + optimize + " done",
                                        Pass(0, 0, 0, 0)}));
    EXPECT_TRUE(KernelMesh::IsComplexDeleted(s.k(), hex));
    if (planted) {
      EXPECT_TRUE(IsVertexDeleted(s.k().mesh, trial) || VertexTetra(s.k().mesh, trial) == 0);
    } else {
      EXPECT_EQ(test::LiveTetraCount(s.k()), tetras);  // the hexahedron's tetrahedra stay
    }
    for (int t = 1; t <= s.k().mesh.tetraCount; ++t) {
      if (IsLiveTetra(s.k().mesh, t)) {
        EXPECT_EQ(KernelMesh::GetTetraComplex(s.k(), t), 0) << t;
      }
    }
    EXPECT_MESH_VALID(s.k());
  }
}

// Two hexahedra side by side; the first one's face x = 0 lies on surface triangles
// without surface quad. It is removed: a centre goes into its cell and a pyramid from it
// onto the second one's face x = 1, which stays conformal.
TEST(ComplexConformity, ARemovedHexahedronLeavesACentreAndAPyramidOnItsNeighbour) {
  const test::Box side{0, 0, 0, 0, 1, 1};
  Lattice s(2, 1, 1, &side);
  const int first = s.Hexahedron(0, 0, 0);
  const int second = s.Hexahedron(1, 0, 0);
  s.InsertAll();
  const int vertices = s.k().mesh.vertexCount;
  EnforceComplexConformity(s.k());
  EXPECT_EQ(s.StageLines(), (std::vector<std::string>{Pass(0, 2, 1, 0), Pass(1, 2, 1, 0),
                                                      "Complex conformity enforcement (remove) : 1/1 done",
                                                      "Complex conformity enforcement (optimize) : 0/0 done",
                                                      Pass(0, 0, 0, 0)}));
  EXPECT_TRUE(KernelMesh::IsComplexDeleted(s.k(), first));
  EXPECT_TRUE(fx::Inserted(s.k(), second));
  ASSERT_EQ(s.k().mesh.vertexCount, vertices + 1);
  const int centre = vertices + 1;
  const double* p = VertexPoint(s.k().mesh, centre);
  EXPECT_DOUBLE_EQ(p[0], 0.5);
  EXPECT_DOUBLE_EQ(p[1], 0.5);
  EXPECT_DOUBLE_EQ(p[2], 0.5);
  EXPECT_EQ(VertexKind(s.k().mesh, centre), kernel::kKindVolume);
  const std::vector<int> pyramids = s.Inserted(kernel::kComplexPyramid);
  ASSERT_EQ(pyramids.size(), 1u);
  EXPECT_TRUE(KernelMesh::ComplexHasVertex(s.k(), pyramids[0], centre));
  EXPECT_COMPLEX_FILLED(s.k(), pyramids[0]);
  EXPECT_MESH_CONFORMAL(s.k());
  EXPECT_MESH_VALID(s.k());
}

TEST(ComplexConformity, AFailedAllocationWhileBuildingTheWorkThrowsAndLeaksNothing) {
  Lattice s(1, 1, 1);
  int succeeded = 0;
  for (int i = 1; i < 10000 && succeeded == 0; ++i) {
    kernel::ScopedAllocFailure fail(i);
    try {
      ComplexConformityWork work(s.k());
      succeeded = i;
    } catch (const std::bad_alloc&) {
    }
  }
  EXPECT_GT(succeeded, 1);
  // The stage itself: its first allocations are the work's.
  kernel::ScopedAllocFailure fail(1);
  EXPECT_THROW(EnforceComplexConformity(s.k()), std::bad_alloc);
}

}  // namespace
}  // namespace kyt::volume
