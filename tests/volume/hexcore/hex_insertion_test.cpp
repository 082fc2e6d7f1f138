// The frontal insertion of hexahedra on a fixture main mesh: a lattice of cubes of side 4
// over [0, 16]^3 whose middle [4, 12]^3 is the finite domain 1 (the rest the infinite
// domain 2), every vertex of one size, and a front quadrangle of side 1 at z = 4.5 in the finite
// domain. Its inner targets (z = 5.5) lie far from every lattice vertex; its outer ones
// (z = 3.5) in the infinite domain. Also the shape measure and the movie script.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/complexes/complex_ops.hpp"
#include "foundation/connectivity/mesh_grids.hpp"
#include "foundation/connectivity/regions.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/grid/mesh_bucket_grid_ops.hpp"
#include "foundation/quality/element_measures.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "support/message_capture.hpp"
#include "volume/hexcore/hex_core_files.hpp"
#include "volume/hexcore/hex_core_fixtures.hpp"

namespace kyt::test {
namespace {

namespace KernelMesh = kernel::KernelMesh;
using hexcore_fixtures::InFolder;
using kernel::Kernel;
using volume::CrossFrame;
using volume::QuadFrontEntry;

constexpr double kShape = 249.41531628991834;

// The 1 x 1 x t box's score.
double BoxScore(double t) { return kShape * t / (48 * std::pow(2 + t * t, 1.5)); }

double HexQualityOf(const std::array<std::array<double, 3>, 8>& p) {
  const double* points[8];
  for (int i = 0; i < 8; ++i) points[i] = p[static_cast<std::size_t>(i)].data();
  return kernel::HexQuality(points);
}

std::array<std::array<double, 3>, 8> Box(double t) {
  return {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, t}, {1, 0, t}, {1, 1, t}, {0, 1, t}}};
}

TEST(HexCoreInsertion, HexQualityScoresCubesBoxesAndInvertedShapes) {
  EXPECT_NEAR(HexQualityOf(Box(1.0)), 1.0, 1e-12);
  for (const double t : {0.05, 0.5, 2.0, 7.0}) EXPECT_NEAR(HexQualityOf(Box(t)), BoxScore(t), 1e-12) << t;
  std::array<std::array<double, 3>, 8> inverted = Box(1.0);
  std::swap_ranges(inverted.begin(), inverted.begin() + 4, inverted.begin() + 4);
  EXPECT_LE(HexQualityOf(inverted), 0.0);
  EXPECT_LT(HexQualityOf(inverted), -1.0) << "not clamped";
  std::array<std::array<double, 3>, 8> flat = Box(0.0);
  EXPECT_EQ(HexQualityOf(flat), 0.0);
}

struct MainLattice {
  // Every vertex of the given size (1: the quadrangle's side).
  explicit MainLattice(double size = 1.0) : size(size) {
    capture.Attach(*main);
    Kernel& k = *main;
    k.params.verbose.Set(2);
    k.params.version.Set(6);
    BuildLatticeMesh(k, 4);
    for (int v = 1; v <= k.mesh.vertexCount; ++v) {
      for (int a = 0; a < 3; ++a) kernel::VertexPoint(k.mesh, v)[a] *= 4.0;
    }
    PrepareOperatorArrays(k);
    kernel::KernelOptions& o = k.mesh.options;
    o.metricSize = 1;
    o.volumeGradation = 1.05;
    o.volumeGradationLog = std::log(1.05);
    o.volumeMinSize = 0.01;
    o.volumeMaxSize = 100;
    EXPECT_EQ(KernelMesh::RequestVertexMetric(k), 0);
    for (int v = 1; v <= k.mesh.vertexCount; ++v) k.mesh.metric[v - 1] = size;
    for (int a = 0; a < 3; ++a) {
      k.mesh.boxMin[a] = -0.1;
      k.mesh.boxMax[a] = 16.1;
    }
    k.mesh.tetraDomains = kernel::Allocator::AllocZeroed<int>(static_cast<std::size_t>(k.mesh.tetraCapacity));
    Relabel();
    k.topology.topoDomains.resize(2);
    k.topology.topoDomains[0].toKeep = true;
    k.topology.topoDomains[1].flags[kernel::kDomainInfinite] = 1;
    EXPECT_EQ(KernelMesh::CreateVertexGrid(k), 0);
    EXPECT_EQ(KernelMesh::RequestTetraByteStamps(k), 0);
    EXPECT_EQ(KernelMesh::MarkInsideTetras(k), 0);
    EXPECT_EQ(KernelMesh::BuildComplexes(k), 0);
    for (int i = 0; i < 4; ++i) quad[i] = Insert({6.0 + (i == 1 || i == 2), 6.0 + (i >= 2), 4.5}, kernel::kKindVolume);
    builder = std::make_unique<volume::HexCoreBuilder>(k, NewQuietKernel());
    builder->insideStamp = k.mesh.insideStamp;
    builder->PrepareCornerInsertion();
  }
  // Each tetrahedron's domain by its centroid, and once the stamps exist the inside stamp
  // on those of domain 1 (the plain insertion of the fixture's points keeps neither).
  void Relabel() {
    Kernel& k = *main;
    for (int t = 1; t <= k.mesh.tetraCount; ++t) {
      if (kernel::IsTetraDeleted(k.mesh, t)) continue;
      double c[3] = {0, 0, 0};
      for (int i = 0; i < 4; ++i) {
        for (int a = 0; a < 3; ++a) c[a] += kernel::VertexPoint(k.mesh, kernel::TetraVertices(k.mesh, t)[i])[a] / 4;
      }
      const bool inside = c[0] > 4 && c[0] < 12 && c[1] > 4 && c[1] < 12 && c[2] > 4 && c[2] < 12;
      kernel::TetraDomain(k.mesh, t) = inside ? 1 : 2;
      if (k.mesh.tetraByteStamps != nullptr) {
        kernel::TetraByteStamp(k.mesh, t) = inside ? k.mesh.insideStamp : k.mesh.outsideStamp;
      }
    }
  }
  // A vertex of `kind` at x, in the mesh, in the grid and of the lattice's size.
  int Insert(const std::array<double, 3>& x, int kind) {
    const int v = InsertPlainPoint(*main, x, kind);
    Relabel();
    EXPECT_NE(v, 0);
    main->mesh.metric[v - 1] = size;
    EXPECT_EQ(KernelMesh::InsertVertexInGrid(*main, v), 0);
    return v;
  }
  // The four inner targets.
  static std::array<double, 3> Target(int i, double dz = 1.0) {
    return {6.0 + (i == 1 || i == 2), 6.0 + (i >= 2), 4.5 + dz};
  }
  int Propose(double side, std::vector<QuadFrontEntry>& next, int complex = 0) {
    const int before = KernelMesh::ComplexCount(*main);
    const std::array<CrossFrame, 4> frames{volume::kIdentityFrame, volume::kIdentityFrame, volume::kIdentityFrame,
                                           volume::kIdentityFrame};
    builder->ProposeHex({{quad[0], quad[1], quad[2], quad[3]}, complex}, 2, side, frames, next, 1);
    return KernelMesh::ComplexCount(*main) - before;
  }

  double size;
  std::unique_ptr<Kernel> main = NewQuietKernel();
  MessageCapture capture;
  int quad[4] = {0, 0, 0, 0};
  std::unique_ptr<volume::HexCoreBuilder> builder;
};

TEST(HexCoreInsertion, ProposalRules) {
  {
    SCOPED_TRACE("the outer side leaves the finite domain, the inner one makes four corners");
    MainLattice m;
    const int vertices = m.main->mesh.vertexCount;
    std::vector<QuadFrontEntry> next;
    EXPECT_EQ(m.Propose(-1.0, next), 0);
    EXPECT_EQ(m.main->mesh.vertexCount, vertices);
    EXPECT_TRUE(next.empty());
    EXPECT_EQ(m.Propose(+1.0, next), 1);
    EXPECT_EQ(m.main->mesh.vertexCount, vertices + 4);
    EXPECT_EQ(m.builder->completed, 1);
    EXPECT_EQ(m.builder->filtered, 0);
    ASSERT_EQ(next.size(), 5u);
    const int c = KernelMesh::ComplexCount(*m.main);
    for (const QuadFrontEntry& e : next) EXPECT_EQ(e.complex, c);
    const int top = vertices + 1;
    EXPECT_EQ(next[4].q[0], top);
    EXPECT_EQ(next[0].q[0], top);
    EXPECT_EQ(next[0].q[2], m.quad[1]);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(kernel::VertexKind(m.main->mesh, top + i), kernel::kKindVolume);
    // The new faces wait for their hexahedron's recovery: until it is inserted they
    // propose nothing, and once it is deleted neither.
    std::vector<QuadFrontEntry> later;
    m.builder->ProposeHex(next[4], 2, 1.0, {volume::kIdentityFrame, volume::kIdentityFrame, volume::kIdentityFrame,
                                            volume::kIdentityFrame},
                          later, 2);
    KernelMesh::DeleteComplex(*m.main, c);
    EXPECT_EQ(m.Propose(+1.0, later, c), 0);
    EXPECT_TRUE(later.empty());
    EXPECT_EQ(m.main->mesh.vertexCount, vertices + 4);
  }
  {
    SCOPED_TRACE("a kind-2 vertex within 0.7 of a size abandons the proposal");
    MainLattice m;
    m.Insert({6.2, 6.0, 5.5}, kernel::kKindAuxiliary);
    const int vertices = m.main->mesh.vertexCount;
    std::vector<QuadFrontEntry> next;
    EXPECT_EQ(m.Propose(+1.0, next), 0);
    EXPECT_EQ(m.main->mesh.vertexCount, vertices);
    EXPECT_TRUE(next.empty());
  }
  {
    SCOPED_TRACE("four snapped corners record the hexahedron once and extend no front");
    MainLattice m;
    for (int i = 0; i < 4; ++i) m.Insert(MainLattice::Target(i), kernel::kKindVolume);
    const int vertices = m.main->mesh.vertexCount;
    std::vector<QuadFrontEntry> next;
    EXPECT_EQ(m.Propose(+1.0, next), 1);
    EXPECT_EQ(m.builder->filtered, 4);
    EXPECT_TRUE(next.empty());
    EXPECT_EQ(m.Propose(+1.0, next), 0) << "the same eight vertices";
    EXPECT_EQ(m.builder->completed, 1);
    EXPECT_EQ(m.main->mesh.vertexCount, vertices);
  }
  {
    SCOPED_TRACE("a detached vertex found by the search leaves the grid and gives its slot back");
    MainLattice m;
    const int loose = KernelMesh::AppendVertex(*m.main, kernel::kKindVolume);
    const std::array<double, 3> at = MainLattice::Target(0);
    std::copy(at.begin(), at.end(), kernel::VertexPoint(m.main->mesh, loose));
    ASSERT_EQ(KernelMesh::InsertVertexInGrid(*m.main, loose), 0);
    m.Insert({10, 10, 10}, kernel::kKindVolume);  // so that the loose vertex is not the last
    std::vector<QuadFrontEntry> next;
    EXPECT_EQ(m.Propose(+1.0, next), 1);
    EXPECT_TRUE(kernel::IsVertexDeleted(m.main->mesh, loose));
    EXPECT_EQ(m.main->mesh.deletedVertexCount, 1);
    EXPECT_EQ(next.size(), 5u) << "its corner was made anew";
  }
}

// The 1 x 1 x t hexahedron with t around the value that scores 0.1: above it is recorded,
// below it is a bad proposal. Sizes of 2 let the targets snap to the flat top's corners.
TEST(HexCoreInsertion, TheShapeThresholdDecidesBetweenRecordAndBadProposal) {
  double lo = 1e-3, hi = 0.5;
  for (int i = 0; i < 200; ++i) {
    const double mid = 0.5 * (lo + hi);
    (BoxScore(mid) < 0.1 ? lo : hi) = mid;  // lo ends just below, hi just above
  }
  for (const double factor : {1.001, 0.999}) {
    SCOPED_TRACE(factor);
    MainLattice m(2.0);
    const double t = lo * factor;
    for (int i = 0; i < 4; ++i) m.Insert(MainLattice::Target(i, t), kernel::kKindVolume);
    std::vector<QuadFrontEntry> next;
    const bool accepted = factor > 1;
    EXPECT_EQ(m.Propose(+1.0, next), accepted ? 1 : 0);
    EXPECT_EQ(m.builder->bad, accepted ? 0 : 1);
    EXPECT_EQ(m.builder->filtered, 4);
  }
}

class HexCoreMovie : public InFolder {};

TEST_F(HexCoreMovie, WithoutQuadranglesTheLoopDoesNotRunAndTheScriptHasOneLine) {
  MainLattice m;
  m.builder->FrontalHexInsertion();
  EXPECT_EQ(m.builder->iterations, 0);
  const std::vector<std::string> texts = m.capture.Texts();
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "Starting hex insertion"), 1);
  EXPECT_TRUE(std::none_of(texts.begin(), texts.end(), [](const std::string& t) { return t.rfind("Iteration", 0) == 0; }));
  EXPECT_EQ(ReadLines("hexcore.movie"), (std::vector<std::string>{"./complex1.meshb ./complex1.sol ./complex1.jpg"}));
}

TEST_F(HexCoreMovie, TheScriptListsEachIterationsFiles) {
  volume::WriteMovieScript(dir_.string(), "complex", 3);
  const std::vector<std::string> lines = ReadLines(dir_ / "hexcore.movie");
  ASSERT_EQ(lines.size(), 3u);
  const std::string d = dir_.string();
  EXPECT_EQ(lines[1], d + "/complex2.meshb " + d + "/complex2.sol " + d + "/complex2.jpg");
  volume::WriteMovieScript(dir_.string(), "complex", 0);
  EXPECT_TRUE(ReadLines(dir_ / "hexcore.movie").empty()) << "truncated";
  const std::string missing = (dir_ / "missing").string();
  try {
    volume::WriteMovieScript(missing, "complex", 1);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "File '" + missing + "/hexcore.movie' could not be opened");
  }
}

}  // namespace
}  // namespace kyt::test
