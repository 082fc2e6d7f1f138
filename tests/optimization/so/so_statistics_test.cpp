// The statistics sweep of the surface-volume optimization: the class counts, the region
// stamps, the compressions and the table rebuild it runs or leaves, the class tables, and
// the debug export of a sweep.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "foundation/errors/exceptions.hpp"
#include "foundation/geometry/triangle_measures.hpp"
#include "host/tarnvelt/gamma_reader.h"
#include "optimization/so/so_fixtures.hpp"
#include "optimization/so/so_statistics.hpp"
#include "support/per_test_folder.hpp"
#include "support/solution_file_reader.hpp"
#include "support/operation_fixtures.hpp"
#include "volume/volume_fixtures.hpp"

namespace kyt::test::so {
namespace {

using kernel::MeshStore;

// The class of q under the bounds, as the tables define them.
int ClassOf(const double* bounds, double q) {
  // Climbs while q reaches the next bound, so a value equal to a bound belongs to the class above
  // it. With bounds 0.01, 0.2 and 0.5, q = 0.2 passes the first two and stops at class 2. The
  // fourth bound is not consulted: everything from the third upwards is class 3.
  int cls = 0;
  while (cls < 3 && q >= bounds[cls]) ++cls;
  return cls;
}

// ---- counts and stamps

TEST(SoStatistics, SweepCountsClassifiesAndStampsTheRegionOfTheMeshedCube) {
  // The odd-only run leaves unmarked triangles in the mesh. Without it the stamp checks at the end
  // would not see a triangle that must stay below the stamp.
  for (const bool all : {true, false}) {
    SCOPED_TRACE(all ? "every triangle marked" : "odd triangles marked");
    MeshedCube cube;
    Kernel& k = cube.k();
    const MeshStore& m = k.mesh;
    ScopedContext s(k);
    so_context& c = s.c;
    std::set<int> marked;
    for (int t = 1; t <= m.triangleCount; ++t) {
      if (!KernelMesh::IsTriangleDeleted(k, t) && (all || t % 2 == 1)) {
        kernel::so_mark_triangle(c, t);
        marked.insert(t);
      }
    }
    ASSERT_GT(marked.size(), 4u);
    ASSERT_EQ(kernel::so_statistics(c), 0);
    ASSERT_EQ(c.statistics.sweep, 1);

    // "srf": the marked triangles by shape, "vol": the live tetrahedra by quality.
    int srf[4] = {0, 0, 0, 0}, vol[4] = {0, 0, 0, 0}, live = 0;
    double worstSrf[4], worstVol[4];
    // Infinity is the neutral start for std::min and also what the sweep reports for an empty
    // class, so the comparison below needs no special case for classes without elements.
    for (int i = 0; i < 4; ++i) worstSrf[i] = worstVol[i] = std::numeric_limits<double>::infinity();
    for (const int t : marked) {
      const int* tv = TriangleVertices(m, t);
      // Computed afresh from the coordinates, in the stored vertex order. The worst values are
      // later compared with EXPECT_EQ, so the sweep has to arrive at the identical double.
      const double q = kernel::TriangleShapeMeasure(VertexPoint(m, tv[0]), VertexPoint(m, tv[1]), VertexPoint(m, tv[2]));
      const int cls = ClassOf(c.statistics.srf.bounds, q);
      ++srf[cls];
      worstSrf[cls] = std::min(worstSrf[cls], q);
    }
    for (int t = 1; t <= m.tetraCount; ++t) {
      // Deleted tetrahedra keep their slot below tetraCount, so they are skipped here and the
      // total is counted separately in live.
      if (KernelMesh::IsTetraDeleted(k, t)) continue;
      ++live;
      const double q = KernelMesh::CachedTetraQualityFromVertices(k, t);
      const int cls = ClassOf(c.statistics.vol.bounds, q);
      ++vol[cls];
      worstVol[cls] = std::min(worstVol[cls], q);
    }
    EXPECT_EQ(c.statistics.markedTriangles, static_cast<int>(marked.size()));
    EXPECT_EQ(c.statistics.liveTetras, live);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(c.statistics.srf.counts[i], srf[i]) << i;
      EXPECT_EQ(c.statistics.vol.counts[i], vol[i]) << i;
      EXPECT_EQ(c.statistics.srf.worst[i], worstSrf[i]) << i;
      EXPECT_EQ(c.statistics.vol.worst[i], worstVol[i]) << i;
    }

    // The stamps: exactly the marked triangles and the surface edges of their sides.
    std::set<int> edges;
    for (const int t : marked) {
      const int* tv = TriangleVertices(m, t);
      // The sides are (0, 1), (1, 2) and (2, 0). A side shared by two marked triangles is found
      // twice, and the set keeps it once.
      for (int i = 0; i < 3; ++i) {
        const int pair[2] = {tv[i], tv[(i + 1) % 3]};
        if (kernel::IsSurfaceVertex(m, pair[0]) && kernel::IsSurfaceVertex(m, pair[1])) {
          edges.insert(KernelMesh::FindEdge(k, pair));
        }
      }
    }
    // FindEdge answers 0 for a pair without an edge. Ids start at 1, so that entry is dropped
    // before the sets are compared.
    edges.erase(0);
    ASSERT_FALSE(edges.empty());
    for (int t = 1; t <= m.triangleCount; ++t) {
      // Checked in both directions: marked triangles reach the stamp and all others stay below it.
      // An edge between a marked and an unmarked triangle belongs to the stamped ones.
      EXPECT_EQ(TriangleMark(m, t) >= c.triangleStamp, marked.count(t) == 1) << "triangle " << t;
    }
    for (int e = 1; e <= m.edgeCount; ++e) {
      EXPECT_EQ(EdgeMark(m, e) >= c.edgeStamp, edges.count(e) == 1) << "edge " << e;
    }
    EXPECT_GE(c.shellTolerance, 1e-8);
  }
}

// ---- compression and rebuild

// Holes beyond every compression threshold: deleted slots of each kind at the end, and
// one unconnected vertex behind the vertex holes.
struct HoledLattice : Lattice {
  HoledLattice() : Lattice(2, 0.0) {
    Kernel& kk = k();
    MeshStore& m = kk.mesh;
    for (int i = 0; i < 30000; ++i) {
      // For tetrahedra only the deleted counter is raised here, while the triangles and edges
      // below also get their deleted flag. Flag and counter have to agree, since the counter tells
      // how many holes there are.
      EXPECT_NE(KernelMesh::NewTetra(kk), 0);
      ++m.deletedTetraCount;
    }
    for (int i = 0; i < 11000; ++i) {
      const int t = KernelMesh::AppendTriangle(kk);
      TriangleFlags(m, t) |= kernel::kTriangleDeleted;
      ++m.deletedTriangleCount;
      const int e = KernelMesh::AppendEdge(kk);
      EdgeFlags(m, e) |= kernel::kEdgeDeleted;
      ++m.deletedEdgeCount;
    }
    const int firstHole = m.vertexCount + 1;
    // The bound is inclusive, so 11001 vertices are appended. The first 11000 are retired and the
    // last one stays as the orphan: with 27 lattice vertices, the holes are 28 to 11027 and the
    // orphan is 11028.
    for (int i = 0; i <= 11000; ++i) EXPECT_NE(KernelMesh::AppendVertex(kk, kernel::kKindVolume), 0);
    for (int v = firstHole; v < firstHole + 11000; ++v) KernelMesh::RetireVertex(kk, v);
    orphan = m.vertexCount;
    double* q = VertexPoint(m, orphan);
    // Coordinates away from the lattice, so that the vertex can be recognized after its id has
    // changed.
    q[0] = 7.0;
    q[1] = 8.0;
    q[2] = 9.0;
  }
  int orphan = 0;  // the unconnected vertex behind the vertex holes
};

TEST(SoStatistics, SwitchFiveKeepsEveryIdentifier) {
  for (const bool keep : {true, false}) {
    SCOPED_TRACE(keep ? "switch 5" : "no switch 5");
    HoledLattice l;
    Kernel& k = l.k();
    const MeshStore& m = k.mesh;
    ASSERT_EQ(KernelMesh::RequestFaceMarks(k), 0);
    ASSERT_EQ(KernelMesh::RequestEdgeMarks(k), 0);
    ASSERT_EQ(KernelMesh::RequestFaceByteMarks(k), 0);
    ScopedContext s(k);
    so_context& c = s.c;
    // The switch has to be set before the sweep, because the compression runs inside
    // so_statistics.
    kernel::so_set_switch5(c, keep ? 1 : 0);
    // Tetrahedra, triangles, edges, vertices: the order in which c.compressions is indexed in the
    // loop below.
    const int before[4] = {m.tetraCount, m.triangleCount, m.edgeCount, m.vertexCount};
    // A copy of the three coordinates, not a pointer, because the sweep may move the vertex to
    // another slot.
    const std::vector<double> orphanPoint(VertexPoint(m, l.orphan), VertexPoint(m, l.orphan) + 3);
    ASSERT_EQ(kernel::so_statistics(c), 0);
    const int after[4] = {m.tetraCount, m.triangleCount, m.edgeCount, m.vertexCount};
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      if (keep) {
        EXPECT_EQ(after[i], before[i]);
        EXPECT_EQ(c.compressions[i].done, 0);
      } else {
        EXPECT_LT(after[i], before[i]);
        EXPECT_EQ(c.compressions[i].done, 1);
        EXPECT_EQ(c.compressions[i].newCount, after[i]);
        // Fatal on purpose: the vertex map is indexed further down, and a null one must end the
        // test first.
        ASSERT_NE(c.compressions[i].output.map, nullptr);
      }
    }
    // The vertex behind the holes keeps its id, or takes the next one after the lattice's.
    const int orphan = keep ? l.orphan : 28;
    EXPECT_EQ(std::vector<double>(VertexPoint(m, orphan), VertexPoint(m, orphan) + 3), orphanPoint);
    // The lattice has 2 x 2 x 2 cells of 6 tetrahedra, which gives 48, and 6 sides of 4 squares
    // with 2 triangles each, again 48. Its 3 x 3 x 3 = 27 vertices and the orphan make 28, so old
    // id 11028 maps to 28.
    if (!keep) {
      EXPECT_EQ(c.compressions[kernel::kSoVertices].output.map[l.orphan], 28);
      EXPECT_EQ(after[0], 48);
      EXPECT_EQ(after[1], 48);
      EXPECT_EQ(after[3], 28);
    }
    EXPECT_EQ(CountLine(l.capture, "  compressed !"), keep ? 0 : 1);
    // Compression alone does not count as a rebuild. All triangle slots existed when the context
    // was made, so the triangles have not outgrown the count it started from.
    EXPECT_EQ(CountLine(l.capture, "  rehashed !"), 0);
    EXPECT_EQ(c.statistics.liveTetras, 48);
    EXPECT_VOLUME_MESH_VALID(k, nullptr, true);
  }
}

TEST(SoStatistics, TablesAreRebuiltOnceTheTrianglesOutgrowFourTimesTheLastRebuild) {
  volume_fixtures::CapturedKernel ck;
  Kernel& k = ck.k();
  BuildLatticeMesh(k, 1, 0.0);
  PrepareOperatorArrays(k);
  ASSERT_EQ(KernelMesh::RequestFaceByteMarks(k), 0);
  ScopedContext s(k);  // no triangle yet: the rebuild count is 0
  so_context& c = s.c;
  // The hull triangles come after the context, which is what makes them count as growth: 12 is
  // more than 4 x 0, so the first sweep rebuilds. The second compares 12 with 4 x 12 = 48 and
  // leaves the tables alone.
  AddHullTriangles(k);
  ASSERT_EQ(KernelMesh::RequestFaceMarks(k), 0);
  ASSERT_EQ(KernelMesh::RequestEdgeMarks(k), 0);
  MarkAll(c);
  ASSERT_EQ(kernel::so_statistics(c), 0);
  EXPECT_EQ(CountLine(ck.capture, "  rehashed !"), 1);
  EXPECT_EQ(c.statistics.rebuildTriangleCount, 12);
  ASSERT_EQ(kernel::so_statistics(c), 0);
  // The capture is not cleared between the sweeps, so a count that is still 1 means the second one
  // logged no rebuild.
  EXPECT_EQ(CountLine(ck.capture, "  rehashed !"), 1);
  // The rebuilt tables serve the sweep: every side edge of the hull is stamped.
  EXPECT_EQ(c.statistics.markedTriangles, 12);
  for (int e = 1; e <= k.mesh.edgeCount; ++e) EXPECT_EQ(EdgeMark(k.mesh, e), c.edgeStamp) << e;
}

TEST(SoStatistics, SweepWithoutTriangleByteMarksFails) {
  Lattice l(1, 0.0);
  ScopedContext s(l.k());
  // Only the byte marks make the difference: the export parameter test at the end sweeps the same
  // lattice after requesting just these and gets 0.
  EXPECT_EQ(kernel::so_statistics(s.c), kernel::kFailed);
}

// ---- tables

std::string Row(const char* label, const std::vector<std::string>& cells) {
  // Each cell is right-aligned to 13 characters and " | " goes between cells, not after the last.
  // "sliver" becomes seven blanks and the word.
  std::string out = label;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%13s", cells[i].c_str());
    out += (i > 0 ? " | " : "") + std::string(buffer);
  }
  return out;
}
std::vector<std::string> Ints(const int* v) {
  std::vector<std::string> out;
  for (int i = 0; i < 4; ++i) out.push_back(std::to_string(v[i]));
  return out;
}
std::vector<std::string> Scientific(const double* v) {
  std::vector<std::string> out;
  for (int i = 0; i < 4; ++i) {
    char buffer[64];
    // Six decimals and an exponent: 0.01 gives 1.000000e-02, 12 characters, which fits the 13-wide
    // cell. Infinity comes out as inf.
    std::snprintf(buffer, sizeof buffer, "%e", v[i]);
    out.push_back(buffer);
  }
  return out;
}

TEST(SoStatistics, TablesAreThirteenWideScientificAndPipeSeparated) {
  Lattice l(1, 0.0);
  Kernel& k = l.k();
  ASSERT_EQ(KernelMesh::RequestFaceMarks(k), 0);
  ASSERT_EQ(KernelMesh::RequestEdgeMarks(k), 0);
  ASSERT_EQ(KernelMesh::RequestFaceByteMarks(k), 0);
  ScopedContext s(k);
  so_context& c = s.c;
  MarkAll(c);
  // The full list of lines is compared below, so anything logged during the setup has to go first.
  l.capture.Clear();
  ASSERT_EQ(kernel::so_statistics(c), 0);
  const kernel::so_class_group& vol = c.statistics.vol;
  const kernel::so_class_group& srf = c.statistics.srf;
  // The worst element of the first class that holds one, found afresh.
  auto first = [](const kernel::so_class_group& g) {
    // The "worst sliver" line names the worst element of the lowest class that is not empty, even
    // when that class is not the sliver one. With counts 0, 0, 4, 2 it is the worst intermediate
    // element.
    for (int i = 0; i < 4; ++i) {
      if (g.counts[i] > 0) return g.worstIds[i];
    }
    return 0;
  };
  const int t = first(srf);
  const int* tv = TriangleVertices(k.mesh, t);
  const std::vector<std::string> names = {"sliver", "bad", "intermediate", "good"};
  // The totals follow from one cell: 6 tetrahedra, and 6 sides with 2 triangles each. The names
  // and bounds of "vol" are written out in full, so the column format is also checked without the
  // help of Row.
  const std::vector<std::string> expected = {
      "SO - 1",
      "  vol - worst sliver : " + std::to_string(first(vol)) + ", total=6",
      "  vol :        sliver |           bad |  intermediate |          good",
      Row("  vol : ", Ints(vol.counts)),
      "  vol :  1.000000e-02 |  2.000000e-01 |  5.000000e-01 |  1.000000e+00",
      Row("  vol : ", Scientific(vol.worst)),
      "  srf - worst sliver : " + std::to_string(t) + " (" + std::to_string(tv[0]) + ", " + std::to_string(tv[1]) +
          ", " + std::to_string(tv[2]) + "), total=12",
      Row("  srf : ", names),
      Row("  srf : ", Ints(srf.counts)),
      Row("  srf : ", Scientific(srf.bounds)),
      Row("  srf : ", Scientific(srf.worst)),
  };
  EXPECT_EQ(Lines(l.capture), expected);
  // The worst values of the empty classes print as infinity.
  for (int i = 0; i < 4; ++i) {
    if (vol.counts[i] == 0) {
      EXPECT_EQ(vol.worst[i], std::numeric_limits<double>::infinity());
    }
  }
}

TEST(SoStatistics, WithoutMarkedTrianglesTheSrfTableIsEmpty) {
  MeshedCube cube;
  ScopedContext s(cube.k());
  cube.capture.Clear();
  ASSERT_EQ(kernel::so_statistics(s.c), 0);
  const std::vector<std::string> srf = LinesStartingWith(cube.capture, "  srf");
  // The line with the worst triangle is missing when nothing is marked, which leaves the four
  // rows: names, counts, bounds and worst values, at indices 0 to 3.
  ASSERT_EQ(srf.size(), 4u);
  EXPECT_EQ(srf[1], "  srf :             0 |             0 |             0 |             0");
  EXPECT_EQ(srf[3], "  srf :           inf |           inf |           inf |           inf");
  // The tetrahedra are counted whether or not triangles are marked, so "vol" still names its worst
  // one.
  EXPECT_EQ(LinesStartingWith(cube.capture, "  vol - worst sliver : ").size(), 1u);
  EXPECT_EQ(s.c.statistics.markedTriangles, 0);
}

// ---- debug export

class SoDebugExport : public PerTestFolder {
 protected:
  SoDebugExport() : PerTestFolder("so_export") {}
  std::vector<std::string> Files() const {
    std::vector<std::string> out;
    // The exports only: the kernel's own log file is written there too in debug mode.
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      const std::string name = entry.path().filename();
      if (name.rfind("run_so_", 0) == 0) out.push_back(name);
    }
    // Directory iteration has no specified order, so the names are sorted to compare as a list.
    std::sort(out.begin(), out.end());
    return out;
  }
  // The export number of the files of sweep `sweep`, read from the "so_outside_" mesh.
  int ExportNumber(int sweep) const {
    for (const std::string& f : Files()) {
      const std::string head = "run_so_outside_", tail = "_" + std::to_string(sweep) + ".meshb";
      // The size test demands at least one character between head and tail, since std::stoi throws
      // on an empty text. For sweep 1, "run_so_outside_7_1.meshb" has 24 characters, head 15 and
      // tail 8, which leaves "7".
      if (f.compare(0, head.size(), head) == 0 && f.size() > head.size() + tail.size() &&
          f.compare(f.size() - tail.size(), tail.size(), tail) == 0) {
        return std::stoi(f.substr(head.size(), f.size() - head.size() - tail.size()));
      }
    }
    // Zero stands for no such file; the caller asserts a number above it.
    return 0;
  }
};

TEST_F(SoDebugExport, DeepDebugWritesTheFiveFilesOfASweepOnce) {
  MeshedCube cube;
  Kernel& k = cube.k();
  k.params.debug.Set(true);
  k.params.debugDeep.Set(true);
  k.params.debugPrefix.Set(PathOf("run_"));
  // Declared outside the block because the second context's file name is checked against it after
  // the first context is gone.
  int number = 0;
  {
    ScopedContext s(k);
    MarkAll(s.c);
    ASSERT_EQ(kernel::so_statistics(s.c), 0);
    EXPECT_TRUE(Files().empty()) << "the first sweep has no earlier one to export";
    cube.capture.Clear();
    // Exports the sweep just made without waiting for the next one, which would otherwise write
    // it.
    kernel::so_debug_export(s.c);
    number = ExportNumber(1);
    ASSERT_GT(number, 0);
    const std::string n = std::to_string(number);
    const std::vector<std::string> names = {"run_so_outside_" + n + "_1.meshb", "run_so_outside_" + n + "_1.sol",
                                            "run_so_tmark_" + n + "_1.meshb", "run_so_tokeep_" + n + "_1.meshb",
                                            "run_so_topo_" + n + "_1.meshb"};
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(Files(), sorted);
    for (const std::string& name : names) {
      EXPECT_EQ(CountLine(cube.capture, "Exporting : " + PathOf(name)), 1) << name;
      // The solution file holds one entry per vertex slot and has its own reader, so the mesh
      // checks below are skipped for it.
      if (name.ends_with(".sol")) {
        EXPECT_EQ(static_cast<int>(ReadSolutionFile(PathOf(name)).size()), k.mesh.vertexCount);
        continue;
      }
      const tarnvelt_gamma::GammaMesh mesh = tarnvelt_gamma::ReadGammaFile(PathOf(name));
      EXPECT_EQ(mesh.VertexCount(), k.mesh.vertexCount) << name;
      EXPECT_GT(mesh.Of(tarnvelt_gamma::GammaKind::kTriangles).Count(), 0) << name;
    }
    // The marks file tags the region's triangles with their byte marks.
    const tarnvelt_gamma::GammaMesh marks = tarnvelt_gamma::ReadGammaFile(PathOf(names[2]));
    for (const int ref : marks.Of(tarnvelt_gamma::GammaKind::kTriangles).refs) EXPECT_EQ(ref, s.c.mark);
    // Once per sweep: neither a second call nor the next sweep writes the first again.
    kernel::so_debug_export(s.c);
    // This sweep would export sweep 1, but that has already been written, so the number of files
    // stays at 5.
    ASSERT_EQ(kernel::so_statistics(s.c), 0);
    EXPECT_EQ(Files().size(), 5u);
  }
  // A second context goes on with the process's export number.
  ScopedContext s(k);
  ASSERT_EQ(kernel::so_statistics(s.c), 0);
  // The first sweep of the new context has nothing before it to export; the second writes that
  // first one. This adds five files to the five already there.
  ASSERT_EQ(kernel::so_statistics(s.c), 0);
  EXPECT_EQ(Files().size(), 10u);
  EXPECT_TRUE(std::filesystem::exists(PathOf("run_so_topo_" + std::to_string(number + 1) + "_1.meshb")));
  k.params.debug.Set(false);
  k.params.debugDeep.Set(false);
}

// The parameters are read when the sweep is exported; the kernel logs nothing in between.
TEST(SoDebugExportParameters, UnsetDeepDebugOrPrefixThrowsItsText) {
  struct Case {
    bool deep;
    const char* text;
  };
  // In the first case both parameters are unset and the text names debug deep, so that one is read
  // before the prefix. The second case sets it in order to reach the prefix.
  for (const Case t : {Case{false, "No default for debug deep"}, Case{true, "No default for debug prefix"}}) {
    SCOPED_TRACE(t.text);
    Lattice l(1, 0.0);
    Kernel& k = l.k();
    ASSERT_EQ(KernelMesh::RequestFaceByteMarks(k), 0);
    ScopedContext s(k);
    // The sweep runs while debug is still off and gives the export something to write; the
    // parameters are changed only afterwards.
    ASSERT_EQ(kernel::so_statistics(s.c), 0);
    k.params.debug.Set(true);
    k.params.debugDeep.Unset();
    if (t.deep) k.params.debugDeep.Set(true);
    k.params.debugPrefix.Unset();
    try {
      kernel::so_debug_export(s.c);
      // ADD_FAILURE does not return, so the parameters are still reset below when no exception
      // comes.
      ADD_FAILURE() << "no exception";
    } catch (const kernel::KernelException& e) {
      EXPECT_NE(std::string(e.what()).find(t.text), std::string::npos) << e.what();
    }
    k.params.debug.Set(false);
    // An unset debugDeep has no default to fall back on, so it gets an explicit value again before
    // the kernel is torn down.
    k.params.debugDeep.Set(false);
  }
}

}  // namespace
}  // namespace kyt::test::so
