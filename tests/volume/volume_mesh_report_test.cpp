// The volume-mesh report over plain arrays (validity and quality), and the test
// adapters that read a kernel's kept domains into it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "foundation/containers/allocator.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/operation_fixtures.hpp"
#include "support/volume_mesh_checks.hpp"
#include "tools/volume_mesh_report.hpp"

namespace kyt::test {
namespace {

using tools::VolumeMeshArrays;

const double kRegularDihedral = std::acos(1.0 / 3.0) * 180.0 / 3.14159265358979323846;

// The regular tetrahedron of side 1, positively oriented, with its four faces outward.
VolumeMeshArrays RegularTetrahedron() {
  VolumeMeshArrays m;
  const double s = std::sqrt(3.0) / 2, h = std::sqrt(2.0 / 3.0);
  m.points = {{0, 0, 0}, {1, 0, 0}, {0.5, s, 0}, {0.5, s / 3, h}};
  m.tetrahedra = {{0, 1, 2, 3}};
  m.boundary = {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {0, 3, 2}};
  return m;
}

bool Mentions(const tools::VolumeMeshValidity& v, const std::string& text) {
  return v.Text().find(text) != std::string::npos;
}

TEST(VolumeMeshReport, ValidityCases) {
  struct Case {
    const char* name;
    void (*edit)(VolumeMeshArrays&);
    const char* problem;  // nullptr: valid
  };
  const Case cases[] = {
      {"as built", [](VolumeMeshArrays&) {}, nullptr},
      {"every triangle turned",
       [](VolumeMeshArrays& m) {
         for (auto& b : m.boundary) std::swap(b[1], b[2]);
       },
       nullptr},
      {"one triangle turned", [](VolumeMeshArrays& m) { std::swap(m.boundary[2][1], m.boundary[2][2]); },
       "tetrahedra inside and 1 outside, not 1 and 0"},
      {"tetrahedron inverted", [](VolumeMeshArrays& m) { std::swap(m.tetrahedra[0][2], m.tetrahedra[0][3]); },
       "tetrahedron 0 has oriented volume -0.11785"},
      {"a face without its triangle", [](VolumeMeshArrays& m) { m.boundary.pop_back(); },
       "face (0, 2, 3) of tetrahedron 0 is held by it alone and is no boundary triangle"},
      {"a triangle listed twice", [](VolumeMeshArrays& m) { m.boundary.push_back(m.boundary[0]); },
       "is listed twice"},
      {"a vertex out of range", [](VolumeMeshArrays& m) { m.tetrahedra[0][3] = 9; }, "names a vertex outside 0..3"},
      {"the outside claimed", [](VolumeMeshArrays& m) { m.holdsOutside = true; },
       "inside and 0 outside, not 1 and 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VolumeMeshArrays m = RegularTetrahedron();
    c.edit(m);
    const tools::VolumeMeshValidity v = tools::CheckVolumeMeshArrays(m);
    if (c.problem == nullptr) {
      EXPECT_TRUE(v.ok()) << v.Text();
    } else {
      EXPECT_FALSE(v.ok());
      EXPECT_TRUE(Mentions(v, c.problem)) << v.Text();
    }
  }
}

// The cube of five tetrahedra with the central one's faces as the surface: each face has
// the central tetrahedron inside and a corner one outside, and the corners fill 2/3.
TEST(VolumeMeshReport, AMeshHoldingTheOutside) {
  std::unique_ptr<kernel::Kernel> k = NewQuietKernel();
  BuildCubeFiveTets(*k);
  VolumeMeshArrays m = ReadVolumeMesh(*k);
  ASSERT_EQ(m.tetrahedra.size(), 5u);
  const auto& c = m.tetrahedra[0];  // (0, 3, 5, 6), the central one
  m.boundary = {{c[1], c[2], c[3]}, {c[0], c[3], c[2]}, {c[0], c[1], c[3]}, {c[0], c[2], c[1]}};
  m.holdsOutside = true;
  m.outsideVolume = 2.0 / 3.0;
  tools::VolumeMeshValidity v = tools::CheckVolumeMeshArrays(m);
  EXPECT_TRUE(v.ok()) << v.Text();
  m.outsideVolume = 0.0;
  v = tools::CheckVolumeMeshArrays(m);
  EXPECT_TRUE(Mentions(v, "the boundary encloses 0.33333")) << v.Text();
  // Without the outside the corner tetrahedra stand on the outer side.
  m.holdsOutside = false;
  v = tools::CheckVolumeMeshArrays(m);
  EXPECT_TRUE(Mentions(v, "is a face of 1 tetrahedra inside and 1 outside, not 1 and 0")) << v.Text();
}

TEST(VolumeMeshReport, QualityOfKnownTetrahedra) {
  struct Case {
    const char* name;
    std::vector<std::array<double, 3>> points;
    double quality;
    int bin;
    double minDihedral, maxDihedral;
  };
  const double s = std::sqrt(3.0) / 2, h = std::sqrt(2.0 / 3.0);
  const double corner = std::acos(1.0 / std::sqrt(3.0)) * 180.0 / 3.14159265358979323846;
  const Case cases[] = {
      {"regular", {{0, 0, 0}, {1, 0, 0}, {0.5, s, 0}, {0.5, s / 3, h}}, 1.0, 0, kRegularDihedral, kRegularDihedral},
      {"inverted regular", {{0, 0, 0}, {0.5, s, 0}, {1, 0, 0}, {0.5, s / 3, h}}, -1.0, 9, kRegularDihedral,
       kRegularDihedral},
      {"right corner", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 12.0 * std::cbrt(0.25) / 9.0, 0, corner, 90.0},
      {"flat", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, 0.0, 8, 0.0, 180.0},
      {"low", {{0, 0, 0}, {1, 0, 0}, {0.5, s, 0}, {0.5, s / 3, 0.05}}, -2.0, 3, -1.0, -1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VolumeMeshArrays m;
    m.points = c.points;
    m.tetrahedra = {{0, 1, 2, 3}};
    const tools::VolumeMeshQuality q = tools::MeasureVolumeMeshQuality(m);
    ASSERT_EQ(q.count, 1);
    if (c.quality > -2.0) {
      EXPECT_NEAR(q.min, c.quality, 1e-12);
      EXPECT_NEAR(q.max, c.quality, 1e-12);
      EXPECT_NEAR(q.mean, c.quality, 1e-12);
    }
    EXPECT_EQ(q.bins[static_cast<std::size_t>(c.bin)], 1) << q.Lines()[1];
    if (c.minDihedral >= 0.0) {
      EXPECT_NEAR(q.minDihedral, c.minDihedral, 1e-9);
      EXPECT_NEAR(q.maxDihedral, c.maxDihedral, 1e-9);
    }
  }
}

// The tally converts only the angles that may be extreme: its smallest and largest angle
// are, to the bit, those DihedralRange gives over every tetrahedron, whatever the order of
// the tetrahedra (which moves the thresholds), for near-ties, slivers, needles, flat and
// undefined shapes.
TEST(VolumeMeshReport, DihedralExtremesOfAMeshAreThoseOfItsTetrahedra) {
  std::mt19937_64 random(89);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  const double s = std::sqrt(3.0) / 2, h = std::sqrt(2.0 / 3.0);
  const std::vector<std::array<double, 3>> regular = {{0, 0, 0}, {1, 0, 0}, {0.5, s, 0}, {0.5, s / 3, h}};
  std::vector<std::array<std::array<double, 3>, 4>> tetrahedra, moderate;
  for (int i = 0; i < 6000; ++i) {
    // Perturbations from 1e-16 (near-ties of one shape's angles) to 1 (any shape).
    const double scale = std::pow(10.0, -16.0 + 16.0 * (i % 17) / 16.0);
    std::array<std::array<double, 3>, 4> t{};
    for (int v = 0; v < 4; ++v) {
      for (int c = 0; c < 3; ++c) t[v][c] = regular[v][c] + scale * unit(random);
    }
    if (scale < 0.3) moderate.push_back(t);
    if (i % 3 == 0) {
      // Flattened: extremes from about 15 and 153 degrees (f = 0.1) to 30 and 130 (0.2), as
      // a mesh has, with the near-regular ones well inside.
      const double f = 0.1 + 0.05 * (1.0 + unit(random));
      std::array<std::array<double, 3>, 4> flat = {{{0, 0, 0}, {1, 0, 0}, {0.5, s, 0}, {0.5, s / 3, h * f}}};
      for (auto& corner : flat) {
        for (double& x : corner) x += 1e-3 * scale * unit(random);
      }
      moderate.push_back(flat);
    }
    if (i % 5 == 0) t[3][2] = 1e-7 * unit(random);  // a sliver: angles near 0 and 180
    if (i % 7 == 0) t[3] = {0.5 + 1e-9 * unit(random), 1e-9 * unit(random), 1e3};  // a needle
    tetrahedra.push_back(t);
  }
  tetrahedra.push_back({{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}});          // flat
  tetrahedra.push_back({{{0, 0, 0}, {0, 0, 0}, {0, 1, 0}, {0, 0, 1}}});          // an edge of zero length
  tetrahedra.push_back({{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, std::nan("")}}});  // undefined

  const auto extremesOf = [](const std::vector<std::array<std::array<double, 3>, 4>>& list) {
    double lowest = 180.0, highest = 0.0;
    tools::VolumeMeshQualityTally tally;
    for (const auto& t : list) {
      const std::array<double, 3>* p[4] = {&t[0], &t[1], &t[2], &t[3]};
      double lo = 0.0, hi = 0.0;
      tools::DihedralRange(p, lo, hi);
      lowest = std::min(lowest, lo);
      highest = std::max(highest, hi);
      tally.Add(p);
    }
    const tools::VolumeMeshQuality q = tally.Result();
    EXPECT_EQ(q.minDihedral, lowest);
    EXPECT_EQ(q.maxDihedral, highest);
  };
  // The shapes alone (the flat and zero-length ones give 0 and 180 to any list), and the
  // moderate ones alone (extremes between 15 and 153 degrees, where whole tetrahedra are
  // told inside by their sines).
  const std::vector<std::array<std::array<double, 3>, 4>> shapes(tetrahedra.begin(), tetrahedra.end() - 3);
  extremesOf(shapes);
  extremesOf(tetrahedra);
  extremesOf(moderate);
  // Ordered by smallest and by largest angle, both ways: an extreme so far moves with nearly
  // each one.
  using List = std::vector<std::array<std::array<double, 3>, 4>>;
  for (const List* list : {&shapes, static_cast<const List*>(&moderate)}) {
    for (const bool byLargest : {false, true}) {
      std::vector<std::pair<double, int>> order;
      for (std::size_t i = 0; i < list->size(); ++i) {
        const auto& t = (*list)[i];
        const std::array<double, 3>* p[4] = {&t[0], &t[1], &t[2], &t[3]};
        double lo = 0.0, hi = 0.0;
        tools::DihedralRange(p, lo, hi);
        order.emplace_back(byLargest ? hi : lo, static_cast<int>(i));
      }
      std::sort(order.begin(), order.end());
      for (const bool descending : {false, true}) {
        SCOPED_TRACE(std::string(byLargest ? "by largest, " : "by smallest, ") + (descending ? "descending" : "ascending"));
        std::vector<std::array<std::array<double, 3>, 4>> sorted;
        for (const auto& entry : order) sorted.push_back((*list)[static_cast<std::size_t>(entry.second)]);
        if (descending) std::reverse(sorted.begin(), sorted.end());
        extremesOf(sorted);
      }
    }
  }
}

TEST(VolumeMeshReport, PrintedLines) {
  VolumeMeshArrays m = RegularTetrahedron();
  m.points.push_back({0.0, 0.0, 1e-3});
  m.tetrahedra.push_back({0, 1, 2, 4});  // flat and overlapping: invalid, quality near 0
  const tools::VolumeMeshQuality q = tools::MeasureVolumeMeshQuality(m);
  const std::vector<std::string> lines = q.Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "quality h 2,3,4,5,10,100,1e3,1e4,0,- : 1 0 0 0 | 0 | 1 | 0 | 0 | 0 || 0");
  EXPECT_EQ(lines[0].rfind("quality min/mean/max : 0.01", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find(" / 1.000000 (2 tetrahedra)"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[2].rfind("dihedral min/max : ", 0), 0u);
  EXPECT_DOUBLE_EQ(q.ShareAtLeast(0), 0.5);
  std::FILE* sink = std::tmpfile();
  ASSERT_NE(sink, nullptr);
  tools::VolumeMeshValidity validity;
  tools::PrintVolumeMeshReport(m, sink, "ours: ", &validity);
  std::rewind(sink);
  char first[128] = {};
  ASSERT_NE(std::fgets(first, sizeof first, sink), nullptr);
  std::fclose(sink);
  EXPECT_EQ(std::string(first).rfind("ours: valid : no (", 0), 0u) << first;
  EXPECT_FALSE(validity.ok());
}

// The cube of five tetrahedra with its hull triangles in a kernel, one domain to keep.
struct CubeKernel {
  std::unique_ptr<kernel::Kernel> kernel = NewQuietKernel();
  CubeKernel() {
    kernel::Kernel& k = *kernel;
    BuildCubeFiveTets(k);
    PrepareOperatorArrays(k);
    AddHullTriangles(k);
    k.mesh.tetraDomains = kernel::Allocator::AllocZeroed<int>(k.mesh.tetraCapacity);
    for (int t = 1; t <= k.mesh.tetraCount; ++t) k.mesh.tetraDomains[t - 1] = 1;
    k.topology.topoDomains.resize(2);
    k.topology.topoDomains[0].toKeep = true;
  }
  // The hull triangles in user coordinates, for kernel coordinates = user x 0.5 + 0.5.
  OffMesh Input() {
    kernel::MeshStore& m = kernel->mesh;
    for (int i = 0; i < 3; ++i) m.normFactor[i] = 0.5, m.normOffset[i] = 0.5;
    OffMesh off;
    for (int v = 1; v <= m.vertexCount; ++v) {
      for (int i = 0; i < 3; ++i) off.coordinates.push_back((m.coordinates[3 * (v - 1) + i] - 0.5) / 0.5);
    }
    for (int t = 1; t <= m.triangleCount; ++t) {
      const int* tv = m.triangleVertices + 3 * (t - 1);
      off.faces.push_back({tv[0] - 1, tv[1] - 1, tv[2] - 1});
    }
    return off;
  }
};

TEST(CheckVolumeMesh, TheCubeIsValidThroughItsTrianglesOrItsInput) {
  CubeKernel cube;
  VolumeMeshCheck check = CheckVolumeMesh(*cube.kernel);
  EXPECT_TRUE(check.ok()) << check.Text();
  EXPECT_EQ(check.tetraCount, 5);
  EXPECT_EQ(check.boundaryCount, 12);
  const OffMesh input = cube.Input();
  check = CheckVolumeMesh(*cube.kernel, &input);
  EXPECT_TRUE(check.ok()) << check.Text();
  EXPECT_EQ(check.boundaryCount, 12);
  EXPECT_VOLUME_MESH_VALID(*cube.kernel, &input);
  const tools::VolumeMeshQuality q = QualityHistogram(*cube.kernel);
  EXPECT_EQ(q.count, 5);
  EXPECT_NEAR(q.max, 1.0, 1e-12) << "the central tetrahedron is regular";
}

TEST(CheckVolumeMesh, ReportsWhatIsWrong) {
  {
    SCOPED_TRACE("input vertex elsewhere");
    CubeKernel cube;
    OffMesh input = cube.Input();
    input.coordinates[0] += 0.01;
    const VolumeMeshCheck check = CheckVolumeMesh(*cube.kernel, &input);
    EXPECT_NE(check.Text().find("input vertex 0 has no kernel vertex at its position"), std::string::npos) << check.Text();
  }
  {
    SCOPED_TRACE("the other diagonals of cube.off");
    CubeKernel cube;
    cube.Input();
    const OffMesh input = ReadOffFile(std::string(KYT_DATA_DIR) + "/meshes/cgal/cube.off");
    const VolumeMeshCheck check = CheckVolumeMesh(*cube.kernel, &input);
    EXPECT_FALSE(check.ok());
    EXPECT_NE(check.Text().find("is a face of 0 tetrahedra inside"), std::string::npos) << check.Text();
  }
  {
    SCOPED_TRACE("a tetrahedron in a domain not to keep");
    CubeKernel cube;
    cube.kernel->mesh.tetraDomains[4] = 2;
    const VolumeMeshCheck check = CheckVolumeMesh(*cube.kernel);
    EXPECT_EQ(check.tetraCount, 4);
    EXPECT_FALSE(check.ok());
    EXPECT_EQ(QualityHistogram(*cube.kernel).count, 4);
  }
  {
    SCOPED_TRACE("an unconnected vertex");
    CubeKernel cube;
    AddVertex(*cube.kernel, 0.5, 0.5, 0.5);
    EXPECT_NE(CheckVolumeMesh(*cube.kernel).Text().find("INV-O: vertex 9 is in no live tetrahedron"), std::string::npos);
    EXPECT_TRUE(CheckVolumeMesh(*cube.kernel, nullptr, true).ok());
  }
}

}  // namespace
}  // namespace kyt::test
