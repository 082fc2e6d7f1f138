// The three armor levels on scaled kernels holding the five-tetrahedron cube: the lattice
// sizes and their log lines, the geometry of each level, the mends of levels 2 and 3, and
// allocation failures.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/algorithms/vertex_armor_lvl1.hpp"
#include "engine/algorithms/vertex_armor_lvl2.hpp"
#include "engine/algorithms/vertex_armor_lvl3.hpp"
#include "engine/scheduler.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/mesh_validator.hpp"
#include "support/message_capture.hpp"
#include "vertex/armor_points.hpp"
#include "vertex/initial_mesh.hpp"
#include "vertex/scaling_normalize.hpp"

namespace kyt::vertex {
namespace {

using kernel::Kernel;
namespace KernelMesh = kernel::KernelMesh;
using Point = std::array<double, 3>;

// Coordinates between 0 and 1 are drawn x, y, z in turn from a fixed seed, so each run sees the
// same input and a smaller n gives a prefix of a larger one: the 20 points of one test are the
// first 20 of another's 1000.
std::vector<Point> UnitCubePoints(int n) {
  std::mt19937 rng(2024);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<Point> out;
  for (int i = 0; i < n; ++i) out.push_back({u(rng), u(rng), u(rng)});
  return out;
}

// The input points as surface vertices, scaled with resolution 0 (L >= 2^31), the cube's
// five tetrahedra built and linked: the kernel as the armor levels find it.
void PrepareArmorKernel(Kernel& k, const std::vector<Point>& points, int version = 5) {
  k.params.debug.Set(false);
  k.params.debugDeep.Set(false);
  k.params.version.Set(version);
  k.mesh.options.metricSize = 1;
  k.mesh.options.level2ArmorAmplificationFactor = 1.0;
  for (const Point& p : points) test::AddVertex(k, p[0], p[1], p[2], kernel::kKindSurface);
  // Normalize works on the vertices already present, so the input has to be added first. The box
  // mesh follows and appends the cube's eight corners: 1000 input points end as 1008 vertices.
  Scaling::Normalize(k, 0.0);
  // A fatal assertion inside a helper returns from the helper alone: after a failed build
  // StopJobTask is skipped, yet the calling test runs on.
  ASSERT_EQ(InitialMesh::BuildBoxMesh(k), 0);
  InitialMesh::StopJobTask(k);
}

// Couples a prepared kernel with its log, which the tests read back to check sizes. The kernel is
// declared first and so destroyed last, which lets it outlive the capture attached to it.
struct ArmorKernel {
  Kernel k;
  test::MessageCapture capture;
  explicit ArmorKernel(const std::vector<Point>& points, int version = 5) {
    capture.Attach(k);
    PrepareArmorKernel(k, points, version);
  }
  // The texts of the lines that start with `head`.
  std::vector<std::string> Lines(const std::string& head) const {
    std::vector<std::string> out;
    // A prefix test: compare clamps its range to the text's length, so a line shorter than `head`
    // just counts as different.
    for (const std::string& d : capture.TextsOf("")) {
      if (d.compare(0, head.size(), head) == 0) out.push_back(d);
    }
    return out;
  }
  // The integer after `head` on the one line that starts with it.
  int Number(const std::string& head) const {
    const std::vector<std::string> lines = Lines(head);
    EXPECT_EQ(lines.size(), 1u) << head;
    // stoi stops at the first character that cannot belong to the number, so "4 (0 65536 4)" reads
    // as 4. Without a line the result is -1; with several, the first is read after the expectation
    // above has failed.
    return lines.empty() ? -1 : std::stoi(lines[0].substr(head.size()));
  }
  const double* P(int v) const { return VertexPoint(k.mesh, v); }
};

// The numbers of one insertion pass: its index, the points still outside the mesh, the points
// offered, and the lattice points along x, y and z.
struct PassLine {
  int pass, remaining, total, n[3];
};
std::vector<PassLine> PrimaryPassLines(const ArmorKernel& a) {
  std::vector<PassLine> out;
  for (const std::string& line : a.Lines("Armor vertices insertion ")) {
    // Zeroed because the check below is not fatal: a line that does not parse is still recorded,
    // with zeros for the fields that were not read.
    PassLine p{};
    EXPECT_EQ(std::sscanf(line.c_str(), "Armor vertices insertion %d : %d / %d (%d, %d, %d) remaining", &p.pass,
                          &p.remaining, &p.total, &p.n[0], &p.n[1], &p.n[2]),
              6)
        << line;
    out.push_back(p);
  }
  return out;
}

TEST(ArmorLvl1Test, AThousandPointsInAUnitCubeGiveTheLatticeOfTenOnTheWidenedBox) {
  ArmorKernel a(UnitCubePoints(1000));
  Kernel& k = a.k;
  const kernel::MeshStore& m = k.mesh;
  ASSERT_EQ(m.vertexCount, 1008);
  // Vertex ids start at 1 and new vertices are appended, so the level's own vertices are `first`
  // up to the final vertexCount.
  const int first = m.vertexCount + 1;
  ASSERT_EQ(ArmorLvl1::InsertPrimaryArmor(k), 0);

  // The box: the bounds widened by 0.707 times the smallest gap to the cube.
  const double L = m.inputBoxSize[0];
  // The smallest of six gaps, two per axis, between the input bounds and the cube's sides. One
  // margin serves all axes, and since 0.707 is below 1 the widened box stays strictly inside the
  // cube, which the checks against 0 and L rely on.
  double w = L;
  for (int c = 0; c < 3; ++c) w = std::min({w, m.inputBoxSize[c] - m.boxMax[c], m.boxMin[c] - m.inputBoxOrigin[c]});
  w *= 0.707;
  double lower[3], upper[3], E = 0;
  for (int c = 0; c < 3; ++c) {
    lower[c] = m.boxMin[c] - w;
    upper[c] = m.boxMax[c] + w;
    E = std::max(E, upper[c] - lower[c]);
  }
  const std::vector<PassLine> passes = PrimaryPassLines(a);
  ASSERT_FALSE(passes.empty());
  int n[3];
  for (int c = 0; c < 3; ++c) {
    // With n = 10 the spacing is a ninth of the longest side. A side 6.4 spacings long gets 6
    // points, and a side shorter than 2 spacings still gets 2. The longest side gives a quotient
    // right at 9, where rounding can change the floor, so keep the order of the divisions.
    n[c] = std::max(2, static_cast<int>(std::floor((upper[c] - lower[c]) / (E / 9))));
    EXPECT_EQ(passes[0].n[c], n[c]) << c;
  }
  // Counts the surface points of the lattice without repeats: both x faces in full, the y faces
  // without their x edges, the z faces without either. For 9 x 9 x 9 that is 162 + 126 + 98 = 386,
  // which equals 729 - 343; for 2 x 2 x 2 it is the 8 corners.
  const int total = 2 * n[1] * n[2] + 2 * (n[0] - 2) * n[2] + 2 * (n[0] - 2) * (n[1] - 2);
  EXPECT_EQ(a.Number("Primary armor vertices : "), total) << "n = 10: no centre vertex";
  ASSERT_EQ(m.vertexCount - first + 1, total);

  std::set<Point> seen;
  int without = 0;
  for (int v = first; v <= m.vertexCount; ++v) {
    SCOPED_TRACE(v);
    EXPECT_EQ(KernelMesh::VertexKind(k, v), kernel::kKindArmorOutside);
    const double* p = a.P(v);
    int onSide = 0;
    for (int c = 0; c < 3; ++c) {
      EXPECT_GT(p[c], 0.0);
      EXPECT_LT(p[c], L);
      EXPECT_GE(p[c], lower[c]);
      EXPECT_LE(p[c], upper[c]);
      // Exact equality is meant: a point on a side must carry the bound itself, not a value near
      // it. An edge point counts two sides and a corner three.
      onSide += p[c] == lower[c] || p[c] == upper[c];
    }
    EXPECT_GE(onSide, 1);
    EXPECT_TRUE(seen.insert({p[0], p[1], p[2]}).second) << "two lattice points coincide";
    // A zero entry marks a vertex that exists but was not connected to any tetrahedron; their
    // number must agree with the last pass line.
    without += m.vertexTetra[v - 1] == 0;
  }
  EXPECT_EQ(passes.back().remaining, without);
  // Into the empty cube every point goes in on the first pass: one line, pass 0, none left.
  ASSERT_EQ(passes.size(), 1u);
  EXPECT_EQ(passes[0].pass, 0);
  EXPECT_EQ(passes[0].remaining, 0);
  EXPECT_EQ(passes[0].total, total);
  EXPECT_MESH_VALID(k);
}

TEST(ArmorLvl1Test, ABoxOfNoExtentGivesTwoPointsPerAxisAndACentreFrom101) {
  struct Row {
    int slots;  // vertex slots, the cube's corners included
    int total;
  };
  // Both rows collapse to two points per axis, thus 8 lattice corners. The larger count also
  // brings the extra vertex in the middle, making 9.
  for (const Row row : {Row{108, 8}, Row{612060, 9}}) {
    SCOPED_TRACE(row.slots);
    std::vector<Point> points;
    // Alternating x between 0 and 1 gives the scaling step an extent to work with, however many
    // copies there are: 100 points are 50 at each end. The bounds are flattened afterwards.
    for (int i = 0; i < row.slots - 8; ++i) points.push_back({static_cast<double>(i % 2), 0.5, 0.5});
    ArmorKernel a(points);
    Kernel& k = a.k;
    ASSERT_EQ(k.mesh.vertexCount, row.slots);
    // The bounds one point, on the cube's lower corner: no margin, no extent.
    for (int c = 0; c < 3; ++c) k.mesh.boxMin[c] = k.mesh.boxMax[c] = 0.0;
    const int first = k.mesh.vertexCount + 1;
    ASSERT_EQ(ArmorLvl1::InsertPrimaryArmor(k), 0);
    EXPECT_EQ(a.Number("Primary armor vertices : "), row.total);
    const std::vector<PassLine> passes = PrimaryPassLines(a);
    ASSERT_FALSE(passes.empty());
    EXPECT_EQ(std::vector<int>(passes[0].n, passes[0].n + 3), (std::vector<int>{2, 2, 2}));
    for (int v = first; v < first + 8; ++v) EXPECT_EQ(KernelMesh::VertexKind(k, v), kernel::kKindArmorOutside);
    if (row.total == 9) {
      // The centre is appended after the eight lattice points, so its id is first + 8. Its kind
      // differs from theirs, and it sits at half the cube's size whatever the input bounds are.
      const int centre = first + 8;
      EXPECT_EQ(KernelMesh::VertexKind(k, centre), kernel::kKindAuxiliary);
      for (int c = 0; c < 3; ++c) EXPECT_EQ(a.P(centre)[c], k.mesh.inputBoxSize[c] * 0.5);
    }
    EXPECT_EQ(k.mesh.vertexCount, first + row.total - 1);
  }
}

TEST(ArmorLvl2Test, TheBaseComesFromTheInputVerticesOfTheVersion) {
  {
    ArmorKernel a(UnitCubePoints(100), 5);
    // Overwriting the flags leaves version 5 nothing to count, so both count-based terms are 0 and
    // the base is 0 although 100 vertices exist.
    for (int v = 1; v <= 100; ++v) a.k.mesh.vertexFlags[v - 1] = kernel::kKindVolume;  // no kind-3 vertex
    const int before = a.k.mesh.vertexCount;
    ASSERT_EQ(ArmorLvl2::InsertSecondaryArmor(a.k), 0);
    // The size term is the cube's side over 32768, truncated. With a side of at least 2^31 it is
    // 65536 or more, so it does not limit the small bases here.
    const int s = static_cast<int>(a.k.mesh.inputBoxSize[0] * std::ldexp(1.0, -15));
    EXPECT_EQ(a.Lines("Secondary armor base : "),
              std::vector<std::string>{"Secondary armor base : 0 (0 " + std::to_string(s) + " 0)"});
    EXPECT_EQ(a.k.mesh.vertexCount, before);
  }
  {
    ArmorKernel a(UnitCubePoints(100), 4);  // N = every vertex slot: 108
    for (int v = 1; v <= 100; ++v) a.k.mesh.vertexFlags[v - 1] = kernel::kKindVolume;
    ASSERT_EQ(ArmorLvl2::InsertSecondaryArmor(a.k), 0);
    const int s = static_cast<int>(a.k.mesh.inputBoxSize[0] * std::ldexp(1.0, -15));
    // For 108 vertices, cbrt(10.8) = 2.21 truncates to b = 2, and sqrt(34.4) / 32 = 0.18 truncates
    // to c = 0. The base is then max(min(2, s), 0) = 2. The log lists the terms as c, s, b.
    const int b = static_cast<int>(std::cbrt(108 / 10.0)), c = static_cast<int>(std::sqrt(108 / 3.14159) / 32);
    EXPECT_EQ(a.Lines("Secondary armor base : "),
              std::vector<std::string>{"Secondary armor base : " + std::to_string(std::max(std::min(b, s), c)) + " (" +
                                       std::to_string(c) + " " + std::to_string(s) + " " + std::to_string(b) + ")"});
  }
  {
    ArmorKernel a(UnitCubePoints(10), 5);
    // Unset once the kernel is ready, so that the exception must come from the level's own read of
    // the version.
    a.k.params.version.Unset();
    try {
      ArmorLvl2::InsertSecondaryArmor(a.k);
      FAIL() << "no exception";
    } catch (const kernel::KernelException& e) {
      EXPECT_STREQ(e.what(), "KYTKernel-Exception : No default for version");
    }
  }
}

TEST(ArmorLvl2Test, EveryPointIsACellCentreOfTheGridOverTheWidenedBounds) {
  ArmorKernel a(UnitCubePoints(1000));
  Kernel& k = a.k;
  // Has to precede the insertion, or the per-pass line expected near the end would not be shown.
  k.params.verbose.Set(2);
  const kernel::MeshStore& m = k.mesh;
  const int first = m.vertexCount + 1;
  ASSERT_EQ(ArmorLvl2::InsertSecondaryArmor(k), 0);
  const int base = a.Number("Secondary armor base : ");
  ASSERT_EQ(base, 4) << "b = trunc(cbrt(100)), c = 0";
  double lower[3], upper[3];
  for (int c = 0; c < 3; ++c) {
    // Unlike level 1, the margin is one percent of each axis's own extent, so a flat axis gets
    // none.
    const double margin = 0.01 * (m.boxMax[c] - m.boxMin[c]);
    lower[c] = m.boxMin[c] - margin;
    upper[c] = m.boxMax[c] + margin;
  }
  // The grid is rebuilt from the same bounds and base with the level's own type, which is what
  // allows the cell centres to be compared with == below.
  const ArmorGrid grid(lower, upper, base);
  const int points = a.Number("Secondary armor vertices : ");
  EXPECT_EQ(points, grid.cells[0] * grid.cells[1] * grid.cells[2]);
  ASSERT_EQ(m.vertexCount - first + 1, points);
  for (int c = 0; c < 3; ++c) EXPECT_LE(grid.cells[c], base);
  int outside = 0;
  for (int v = first; v <= m.vertexCount; ++v) {
    SCOPED_TRACE(v);
    const double* p = a.P(v);
    bool out = false;
    for (int c = 0; c < 3; ++c) {
      bool centre = false;
      for (int i = 0; i < grid.cells[c]; ++i) centre = centre || p[c] == grid.Centre(c, i);
      EXPECT_TRUE(centre) << "axis " << c;
      out = out || p[c] < m.boxMin[c] || p[c] > m.boxMax[c];
    }
    // Being beyond the unwidened bounds on a single axis is enough to make a point an outside one;
    // a point exactly on a bound counts as inside.
    EXPECT_EQ(KernelMesh::VertexKind(k, v), out ? kernel::kKindArmorOutside : kernel::kKindAuxiliary);
    outside += out;
  }
  EXPECT_EQ(a.Lines("Secondary armor vertices insertion 0 : ").size(), 1u) << "a level-2 line, shown at maximal verbosity";
  EXPECT_TRUE(a.capture.Has("", "Second armor bbox"));
  EXPECT_MESH_VALID(k);
}

TEST(ArmorLvl2Test, AFactorThatIsNotANumberOfOneCellOrMoreGivesNoGrid) {
  // 200 points give trunc(cbrt(20)) = 2 before the factor, so 0.2 leaves 0.4 of a cell and the
  // base drops to 0. Negative, zero and NaN factors have to end the same way, without an error
  // code.
  for (const double f : {-1.0, std::numeric_limits<double>::quiet_NaN(), 0.0, 0.2}) {
    SCOPED_TRACE(f);
    ArmorKernel a(UnitCubePoints(200));
    a.k.mesh.options.level2ArmorAmplificationFactor = f;
    const int before = a.k.mesh.vertexCount;
    ASSERT_EQ(ArmorLvl2::InsertSecondaryArmor(a.k), 0);
    EXPECT_EQ(a.Number("Secondary armor base : "), 0);
    EXPECT_EQ(a.k.mesh.vertexCount, before);
  }
  // Input vertices on one segment: the grid is m x 1 x 1, and a huge factor is bounded.
  std::vector<Point> segment;
  for (int i = 0; i < 1000; ++i) segment.push_back({i * 0.001, 0.25, 0.5});
  ArmorKernel a(segment);
  // Applied to the base of 4 for 1000 points this would be 4e9, beyond the range of int. The base
  // has to stop at 200, and as y and z have one cell each, 200 vertices result.
  a.k.mesh.options.level2ArmorAmplificationFactor = 1e9;
  ASSERT_EQ(ArmorLvl2::InsertSecondaryArmor(a.k), 0);
  const std::vector<std::string> base = a.Lines("Secondary armor base : ");
  ASSERT_EQ(base.size(), 1u);
  // rfind with position 0 can match at the start alone, so this tests the prefix and leaves the
  // three terms in the parentheses open.
  EXPECT_EQ(base[0].rfind("Secondary armor base : 200 (", 0), 0u) << base[0];
  EXPECT_EQ(a.Number("Secondary armor vertices : "), 200);
  EXPECT_MESH_VALID(a.k);
}

// The input: three vertices spanning x by 1 and y by 0.001 in one plane z = const, and
// `slots` triangle slots all on them.
void FlatTriangleSlots(ArmorKernel& a, int slots) {
  // Repeating one triangle raises the slot count without moving the bounds, so the two influences
  // on the grid can be varied apart.
  for (int t = 0; t < slots; ++t) test::AddTriangle(a.k, 1, 2, 3);
}

TEST(ArmorLvl3Test, TheTriangleCountGivesTheCellsAlongTheLongestAxis) {
  struct Row {
    int slots, cells;
  };
  // 9999 and 10000 lie on either side of a step, which pins the boundary: 10000 already belongs to
  // the finer grid.
  for (const Row row : {Row{9999, 10}, Row{10000, 20}, Row{100000, 40}}) {
    SCOPED_TRACE(row.slots);
    ArmorKernel a({{0, 0, 0.5}, {1, 0, 0.5}, {0, 0.001, 0.5}});
    FlatTriangleSlots(a, row.slots);
    const int first = a.k.mesh.vertexCount + 1;
    ASSERT_EQ(ArmorLvl3::InsertThirdArmor(a.k), 0);
    const std::vector<std::string> line = a.Lines("Third armor : ");
    ASSERT_EQ(line.size(), 1u);
    double E = 0;
    int n[3];
    ASSERT_EQ(std::sscanf(line[0].c_str(), "Third armor : %lf -> %d %d %d", &E, &n[0], &n[1], &n[2]), 4) << line[0];
    EXPECT_EQ(n[0], row.cells);
    EXPECT_EQ(n[1], 1);
    EXPECT_EQ(n[2], 1);
    // The flat axis z has a single layer: every point offered once, none twice.
    const int offered = a.k.mesh.vertexCount - first + 1;
    // Points sit at cell corners, one more than the cells per axis, while z contributes a single
    // layer. For 10 cells along x that is 11 * 2 = 22 points, for 40 cells 41 * 2 = 82.
    EXPECT_EQ(offered, (n[0] + 1) * (n[1] + 1));
    std::set<Point> seen;
    for (int v = first; v <= a.k.mesh.vertexCount; ++v) {
      EXPECT_EQ(KernelMesh::VertexKind(a.k, v), kernel::kKindAuxiliary);
      EXPECT_TRUE(seen.insert({a.P(v)[0], a.P(v)[1], a.P(v)[2]}).second) << v;
    }
    const std::vector<std::string> result = a.Lines("Third armor vertices : ");
    ASSERT_EQ(result.size(), 1u);
    // The part before the slash is left unchecked; the part after it must equal the number of
    // vertices added.
    EXPECT_EQ(result[0].substr(result[0].find('/')), "/" + std::to_string(offered));
    EXPECT_MESH_VALID(a.k);
  }
}

TEST(ArmorLvl3Test, WithoutAFreeTriangleOrExtentNothingIsAdded) {
  for (const bool point : {false, true}) {
    SCOPED_TRACE(point ? "all triangles at one point" : "no triangle");
    ArmorKernel a(UnitCubePoints(10));
    if (point) {
      // The new vertex repeats the position of vertex 1, so the triangle (1, v, v) exists but
      // spans no length on any axis. That reaches the no-extent case, not the no-triangle one.
      const int v = test::AddVertex(a.k, a.P(1)[0], a.P(1)[1], a.P(1)[2], kernel::kKindSurface);
      test::AddTriangle(a.k, 1, v, v);
    }
    const int before = a.k.mesh.vertexCount;
    ASSERT_EQ(ArmorLvl3::InsertThirdArmor(a.k), 0);
    EXPECT_EQ(a.Lines("Third armor vertices : "), std::vector<std::string>{"Third armor vertices : 0/0"});
    EXPECT_EQ(a.Lines("Third armor bbox :").size(), 1u);
    EXPECT_TRUE(a.Lines("Third armor : ").empty());
    EXPECT_EQ(a.k.mesh.vertexCount, before);
  }
}

TEST(ArmorLvl3Test, DebugModeWithoutAPrefixThrows) {
  ArmorKernel a(UnitCubePoints(10));
  // Set after construction because preparing the kernel turns debug off. No prefix has been given,
  // so the export fails when it asks for one.
  a.k.params.debug.Set(true);
  try {
    ArmorLvl3::ExportBefore(a.k);
    FAIL() << "no exception";
  } catch (const kernel::KernelException& e) {
    EXPECT_STREQ(e.what(), "KYTKernel-Exception : No default for debug prefix");
  }
}

// Each level's job with every allocation from the n-th on failing: -5 or bad_alloc, the
// vertices already there kept, and nothing leaked (under the sanitizers).
template <template <class> class Level>
void ExpectFailuresThrowAndKeepTheKernel(const char* name) {
  SCOPED_TRACE(name);
  int failures = 0;
  // Moves the first failing allocation one step later per round, each on a fresh kernel, until a
  // run completes without throwing. The final expectation makes sure that at least one failure was
  // really provoked.
  for (int nth = 1; nth < 400; ++nth) {
    kernel::MainScheduler scheduler;
    Kernel& k = scheduler.MainKernel();
    PrepareArmorKernel(k, UnitCubePoints(20));
    // Level 3 takes its box from triangles and adds nothing without one, so this gives it work
    // that can fail.
    test::AddTriangle(k, 1, 2, 3);
    const int before = k.mesh.vertexCount;
    Level<kernel::MainScheduler> level(&scheduler);
    bool threw = false;
    {
      // Limited to the inner block, so that setup and the checks afterwards allocate normally.
      kernel::ScopedAllocFailure failure(nth, 1 << 20);
      try {
        level.DoJob(scheduler);
      } catch (const std::bad_alloc&) {
        threw = true;
      }
    }
    // Not an equality: points added before the failure may remain, but the count must never fall
    // below the starting one.
    EXPECT_GE(k.mesh.vertexCount, before);
    if (!threw) break;
    ++failures;
  }
  EXPECT_GT(failures, 0);
}

TEST(ArmorLevelsTest, AnAllocationFailureEndsTheLevelAndTheJobThrows) {
  ExpectFailuresThrowAndKeepTheKernel<ArmorLvl1Algorithm>("level 1");
  ExpectFailuresThrowAndKeepTheKernel<ArmorLvl2Algorithm>("level 2");
  ExpectFailuresThrowAndKeepTheKernel<ArmorLvl3Algorithm>("level 3");
}

TEST(ArmorLevelsTest, TheRowsAreTheLevelsConstantTables) {
  const double tolerances[3] = {0.01, 0.0001, 1e-8};
  for (int p = 0; p < 3; ++p) {
    const kernel::BallOperatorCriteria& r = kArmorPassRows[p];
    EXPECT_EQ(r.minVolume, tolerances[p]);
    // 197337 is 0x302D9, so the three level-1 rows and the level-3 row carry the same options; the
    // hexadecimal form is used further down.
    EXPECT_EQ(r.options, 197337u);
    EXPECT_EQ(r.maxRemovals, 2147483647);
    EXPECT_EQ(r.maxBoundaryFaces, 0);
  }
  EXPECT_EQ(kThirdArmorRow.minVolume, 1e-8);
  EXPECT_EQ(kThirdArmorRow.options, 0x302D9u);
}

}  // namespace
}  // namespace kyt::vertex
