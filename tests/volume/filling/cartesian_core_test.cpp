// The Cartesian core's grid on lattice boxes: block counts and offsets, points outside
// the domain, the hexahedra made and recovered, the outermost layer dropped, the debug
// exports and the refused grids.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "foundation/complexes/complex_ops.hpp"
#include "host/tarnvelt/gamma_reader.h"
#include "support/per_test_folder.hpp"
#include "volume/complexes/complex_fixtures.hpp"
#include "volume/filling/cartesian_core.hpp"

namespace kyt::volume {
namespace {

using kernel::Kernel;
using test::complex_fixtures::Scene;
namespace KernelMesh = kernel::KernelMesh;

// A lattice box of nx x ny x nz cells, each cell `scale` long in every direction, with
// its hull vertices as the surface, every tetrahedron in one finite domain, unit sizes,
// and the step h.
struct Box : Scene {
  Box(int nx, int ny, int nz, double h, double scale = 1.0) {
    test::BuildLatticeBox(k(), nx, ny, nz);
    for (int v = 1; v <= k().mesh.vertexCount; ++v) {
      for (int a = 0; a < 3; ++a) VertexPoint(k().mesh, v)[a] *= scale;
    }
    Prepare();
    Kernel& m = k();
    m.params.version.Set(5);
    m.params.volumeMinSize.Set(0.01);
    m.params.volumeMaxSize.Set(h);
    m.mesh.options.metricSize = 1;
    m.mesh.options.volumeGradation = 1.0;
    m.mesh.options.volumeMinSize = 0.01;
    m.mesh.options.volumeMaxSize = 100.0;
    EXPECT_EQ(KernelMesh::RequestVertexMetric(m), 0);
    for (int v = 1; v <= m.mesh.vertexCount; ++v) m.mesh.metric[v - 1] = 1.0;
    EXPECT_EQ(KernelMesh::BuildComplexes(m), 0);
  }
  int Inserted() const {
    int n = 0;
    for (int c = 1; c <= KernelMesh::ComplexCount(kernel_()); ++c) {
      n += !KernelMesh::IsComplexDeleted(kernel_(), c) && KernelMesh::GetFirstTetraOfComplex(kernel_(), c) != 0;
    }
    return n;
  }
  const Kernel& kernel_() const { return *kernel; }
  std::string Line(const std::string& start) const {
    const std::vector<std::string> lines = Lines(start);
    return lines.empty() ? "" : lines.back();
  }
};

TEST(CartesianGrid, BlockCountsAndOffsetsCentreTheGridInTheBox) {
  struct Case {
    int nx, ny, nz;
    double h;
    int bx, by, bz;
    double ox;
  };
  for (const Case& c : {Case{5, 2, 2, 2.0, 2, 1, 1, 0.5},  // 2.5 steps in x: a quarter step each side
                        Case{4, 4, 1, 2.0, 2, 2, 0, 0.0}}) {  // thinner than h in z: one layer, no cell
    SCOPED_TRACE(testing::Message() << c.nx << "x" << c.ny << "x" << c.nz << " h " << c.h);
    Box b(c.nx, c.ny, c.nz, c.h);
    CartesianGrid grid(b.k());
    ASSERT_TRUE(grid.ComputeGrid());
    EXPECT_EQ(grid.nX, c.bx);
    EXPECT_EQ(grid.nY, c.by);
    EXPECT_EQ(grid.nZ, c.bz);
    EXPECT_DOUBLE_EQ(grid.ox, c.ox);
    EXPECT_DOUBLE_EQ(grid.step, c.h);
    EXPECT_EQ(b.Line("nBlocX : "), "nBlocX : " + std::to_string(c.bx));
    if (c.bz == 0) {
      grid.CreateHexComplexes();
      EXPECT_EQ(grid.complexesProposed, 0);
      EXPECT_EQ(KernelMesh::ComplexCount(b.k()), 0);
    }
  }
}

TEST(CartesianGrid, AThreeByThreeBlockKeepsItsMiddleHexahedron) {
  Box b(1, 1, 1, 1.2, 4.0);  // one cube [0, 4]^3; grid points at 0.2, 1.4, 2.6, 3.8
  const int vertices = b.k().mesh.vertexCount;
  CartesianGrid grid(b.k());
  grid.InsertCore();
  EXPECT_EQ(b.k().mesh.vertexCount, vertices + 64);
  EXPECT_EQ(b.Line("vertex inserted : "), "vertex inserted : 64");
  EXPECT_EQ(b.Line("complex proposed : "), "complex proposed : 27");
  EXPECT_EQ(b.Line("complex created : "), "complex created : 27");
  EXPECT_EQ(b.Line("complex inserted : "), "complex inserted : 27");
  EXPECT_EQ(b.Line("outermost complex removed : "), "outermost complex removed : 26");
  ASSERT_EQ(b.Inserted(), 1);
  const int middle = 14;  // cell (1, 1, 1) of the 3 x 3 x 3 block, i then j then k
  EXPECT_FALSE(KernelMesh::IsComplexDeleted(b.k(), middle));
  EXPECT_COMPLEX_FILLED(b.k(), middle);
  EXPECT_MESH_VALID(b.k());
}

TEST(CartesianGrid, PointsOutsideTheDomainAreAppendedButNotInserted) {
  Box b(2, 2, 2, 1.2, 2.0);  // [0, 4]^3 in cubes of 2
  // The tetrahedra above z = 2 go to an infinite domain: the upper grid points stay out.
  Kernel& k = b.k();
  for (int t = 1; t <= k.mesh.tetraCount; ++t) {
    const int* tv = TetraVertices(k.mesh, t);
    double z = 0;
    for (int j = 0; j < 4; ++j) z += VertexPoint(k.mesh, tv[j])[2] / 4;
    if (z > 2.0) TetraDomain(k.mesh, t) = b.infinite;
  }
  KernelMesh::ResetByteStamps(k);
  ASSERT_EQ(KernelMesh::MarkInsideTetras(k), 0);
  const int vertices = k.mesh.vertexCount;
  CartesianGrid grid(k);
  grid.InsertCore();
  EXPECT_EQ(k.mesh.vertexCount, vertices + 64);  // every grid point has its id
  EXPECT_EQ(grid.verticesInserted, 32);          // z = 0.2 and 1.4 only
  for (int i = 0; i <= 3; ++i) {
    EXPECT_NE(VertexTetra(k.mesh, grid.GridVertex(i, i, 1)), 0);
    EXPECT_EQ(VertexTetra(k.mesh, grid.GridVertex(i, i, 2)), 0);
  }
  EXPECT_EQ(grid.complexesProposed, 27);
  EXPECT_EQ(grid.complexesCreated, 9);  // the lowest layer only
  EXPECT_MESH_VALID(k);
}

class CartesianGridFiles : public test::PerTestFolder {
 protected:
  CartesianGridFiles() : PerTestFolder("cartesian") {}
};

TEST_F(CartesianGridFiles, DebugModeExportsTheComplexesAroundTheRemoval) {
  Box b(1, 1, 1, 1.2, 4.0);
  b.k().params.debug.Set(true);
  b.k().params.debugPrefix.Set(PathOf("run"));
  CartesianGrid grid(b.k());
  grid.InsertCore();
  for (const char* stage : {"_cc_before_outermost_removal.meshb", "_cc_after_outermost_removal.meshb"}) {
    const std::string name = PathOf(std::string("run") + stage);
    ASSERT_TRUE(std::filesystem::exists(name)) << name;
    EXPECT_NO_THROW(tarnvelt_gamma::ReadGammaFile(name)) << name;
    EXPECT_EQ(b.Lines("Exporting complexes : " + name).size(), 1u);
  }
  // Without a prefix the first export throws.
  Box bare(1, 1, 1, 1.2, 4.0);
  bare.k().params.debug.Set(true);
  CartesianGrid second(bare.k());
  EXPECT_THROW(second.InsertCore(), kernel::KernelException);
}

TEST(CartesianGrid, AGridThatCannotBeNumberedIsRefusedBeforeAnyPoint) {
  struct Case {
    const char* name;
    double h;
    const char* text;
  };
  for (const Case& c : {Case{"zero step", 0.0, "Cartesian core: the grid step VolumeMaxSize must be positive"},
                        Case{"negative step", -1.0, "Cartesian core: the grid step VolumeMaxSize must be positive"},
                        Case{"not a number", std::numeric_limits<double>::quiet_NaN(),
                             "Cartesian core: the grid step VolumeMaxSize must be positive"},
                        Case{"too fine", 1e-7, "Cartesian core: grid of "}}) {
    SCOPED_TRACE(c.name);
    Box b(2, 2, 2, 1.0);
    b.k().params.volumeMaxSize.Set(c.h);
    const int vertices = b.k().mesh.vertexCount;
    CartesianGrid grid(b.k());
    try {
      grid.InsertCore();
      ADD_FAILURE() << "no exception";
    } catch (const VolumeException& e) {
      EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << e.what();
    }
    EXPECT_EQ(b.k().mesh.vertexCount, vertices);
  }
}

TEST(CartesianGrid, NoSurfaceVertexLaysNoGrid) {
  Box b(2, 2, 2, 1.0);
  Kernel& k = b.k();
  for (int v = 1; v <= k.mesh.vertexCount; ++v) {
    VertexFlags(k.mesh, v) =
        static_cast<std::uint8_t>((VertexFlags(k.mesh, v) & ~kernel::kVertexKindMask) | kernel::kKindVolume);
  }
  const int vertices = k.mesh.vertexCount;
  CartesianGrid grid(k);
  grid.InsertCore();
  EXPECT_EQ(k.mesh.vertexCount, vertices);
  EXPECT_EQ(KernelMesh::ComplexCount(k), 0);
  EXPECT_EQ(b.Lines("Insert Cartesian Core").size(), 1u);
  EXPECT_TRUE(b.Lines("nBlocX").empty());
}

}  // namespace
}  // namespace kyt::volume
