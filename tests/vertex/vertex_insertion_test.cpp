// The vertex insertion on fixture kernels: its parameter records, the schedule of the
// partial insertion on duplicated points, the classes of the missing-vertex report, the
// rules of the merge and the final interruption check.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdio>
#include <unordered_set>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "foundation/mesh/mesh_access.hpp"
#include "foundation/connectivity/tetra_links.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/mesh_validator.hpp"
#include "support/message_capture.hpp"
#include "vertex/initial_mesh.hpp"
#include "vertex/scaling_normalize.hpp"
#include "vertex/uninserted_vertices.hpp"
#include "vertex/vertex_insertion.hpp"

namespace kyt::vertex {
namespace {

using kernel::BallOperatorCriteria;
using kernel::Kernel;
namespace KernelMesh = kernel::KernelMesh;

// The six limits follow the order of the array built in the test: minCavitySize, maxCavitySize,
// unused10, maxRemovals, maxAdditions, maxBoundaryFaces. The 13 of "pre 0" is therefore its
// maxAdditions.
struct RecordRow {
  const char* name;
  BallOperatorCriteria actual;
  double minVolume, relativeVolume;
  int limits[6];
  unsigned options;
};

// Short name that keeps the table readable; as a limit it is one no int count can exceed.
constexpr int M = INT_MAX;

TEST(VertexInsertionRecords, EveryRecordHoldsTheValuesOfItsRow) {
  // The relative volume of the partial rows does not follow one formula: row 1 has 2^-9, row 7
  // 2^-16, row 8 2^-17 and row 16 2^-24, and from row 17 it is 0. Up to row 7 the unconstrained
  // variant lacks the option bit 64 (197337 - 197273); in the listed rows from 8 on both variants
  // are equal. The pre-insertion rows raise maxAdditions up to row 6, then change the options at
  // rows 9 and 14.
  const std::vector<RecordRow> rows = {
      {"partial 0", Insertion::PartialRow(0, false), 1e-6, std::ldexp(1.0, -8), {0, 0, 0, 0, 0, 0}, 197337},
      {"partial 0 unconstrained", Insertion::PartialRow(0, true), 1e-6, std::ldexp(1.0, -8), {0, 0, 0, 0, 0, 0}, 197273},
      {"partial 1", Insertion::PartialRow(1, false), 1e-8, std::ldexp(1.0, -9), {0, 0, M, M, M, 0}, 197337},
      {"partial 1 unconstrained", Insertion::PartialRow(1, true), 1e-8, std::ldexp(1.0, -9), {0, 0, M, M, M, 0}, 197273},
      {"partial 7", Insertion::PartialRow(7, false), 1e-8, std::ldexp(1.0, -16), {0, 0, M, M, M, 0}, 197337},
      {"partial 7 unconstrained", Insertion::PartialRow(7, true), 1e-8, std::ldexp(1.0, -16), {0, 0, M, M, M, 0}, 197273},
      {"partial 8", Insertion::PartialRow(8, false), 1e-8, std::ldexp(1.0, -17), {0, 0, M, M, M, 0}, 153},
      {"partial 8 unconstrained", Insertion::PartialRow(8, true), 1e-8, std::ldexp(1.0, -17), {0, 0, M, M, M, 0}, 153},
      {"partial 16", Insertion::PartialRow(16, false), 1e-8, std::ldexp(1.0, -24), {0, 0, M, M, M, 0}, 153},
      {"partial 16 unconstrained", Insertion::PartialRow(16, true), 1e-8, std::ldexp(1.0, -24), {0, 0, M, M, M, 0}, 153},
      {"partial 17", Insertion::PartialRow(17, false), 1e-8, 0.0, {0, 0, M, M, M, 0}, 153},
      {"partial 17 unconstrained", Insertion::PartialRow(17, true), 1e-8, 0.0, {0, 0, M, M, M, 0}, 153},
      {"partial 18", Insertion::PartialRow(18, false), 1e-8, 0.0, {0, 0, M, M, M, 0}, 153},
      {"partial 18 unconstrained", Insertion::PartialRow(18, true), 1e-8, 0.0, {0, 0, M, M, M, 0}, 153},
      {"gravity centre", Insertion::GravityCentreRecord(), 1e-8, 0.0, {0, 0, M, M, M, 0}, 197337},
      {"pre-insertion", Insertion::PreInsertionRecord(), 1e-8, 0.0, {0, M, M, M, M, M}, 152},
      {"pre-insertion sampling", Insertion::PreInsertionSamplingRecord(), 1e-8, 0.0, {0, M, M, M, 13, M}, 248},
      {"pre 0", Insertion::PreInsertionRow(0), 1e-8, 0.0, {0, M, M, M, 13, M}, 248},
      {"pre 1", Insertion::PreInsertionRow(1), 1e-8, 0.0, {0, M, M, M, 144, M}, 248},
      {"pre 3", Insertion::PreInsertionRow(3), 1e-8, 0.0, {0, M, M, M, 28657, M}, 248},
      {"pre 6", Insertion::PreInsertionRow(6), 1e-8, 0.0, {0, M, M, M, 196418, M}, 248},
      {"pre 8", Insertion::PreInsertionRow(8), 1e-8, 0.0, {0, M, M, M, 196418, M}, 248},
      {"pre 9", Insertion::PreInsertionRow(9), 1e-8, 0.0, {0, M, M, M, 196418, M}, 152},
      {"pre 13", Insertion::PreInsertionRow(13), 1e-8, 0.0, {0, M, M, M, 196418, M}, 152},
      {"pre 14", Insertion::PreInsertionRow(14), 1e-8, 0.0, {0, M, M, M, 196418, M}, 154},
      {"ball moves", Insertion::BallMoveRecord(), 1e-8, 0.0, {0, 0, 0, 0, 0, 0}, 0},
  };
  for (const RecordRow& row : rows) {
    SCOPED_TRACE(row.name);
    const BallOperatorCriteria& c = row.actual;
    // Exact comparison is right here: the literals are the same doubles on both sides and the
    // powers of two from ldexp have no rounding.
    EXPECT_EQ(c.minVolume, row.minVolume);
    EXPECT_EQ(c.relativeVolume, row.relativeVolume);
    // These five bounds are 0 in every listed record, so the rows do not carry them. A record that
    // sets one needs a new column.
    for (const double d : {c.volumeSkipBound, c.qualityFloor, c.qualityFactor, c.qualitySkipBound, c.growthQualityBound}) {
      EXPECT_EQ(d, 0.0);
    }
    const int limits[6] = {c.minCavitySize, c.maxCavitySize, c.unused10, c.maxRemovals, c.maxAdditions, c.maxBoundaryFaces};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(limits[i], row.limits[i]) << "limit " << i + 1;
    EXPECT_EQ(c.options, row.options);
    EXPECT_EQ(c.reserved, 0);
  }
}

// A scaled kernel of the given input points (kind 3, no tetrahedron) and the box mesh,
// prepared as the vertex step's common start leaves it.
class InsertionFixture : public ::testing::Test {
 protected:
  // The order matters: the points must exist before they are normalised and before the box mesh is
  // built around them, and the tetrahedron counts need the box mesh. A failed assertion leaves
  // only this function, so the calling test would go on with a half-built kernel.
  void Build(const std::vector<std::array<double, 3>>& points) {
    k.params.debug.Set(false);
    k.params.debugDeep.Set(false);
    capture.Attach(k);
    for (const auto& p : points) test::AddVertex(k, p[0], p[1], p[2], kernel::kKindSurface);
    Scaling::Normalize(k, 0.0);
    k.mesh.options.metricSize = 1;
    ASSERT_EQ(InitialMesh::BuildBoxMesh(k), 0);
    ASSERT_EQ(KernelMesh::BuildVertexTetraCounts(k), 0);
  }
  std::vector<std::string> Lines(const std::string& head) const {
    // Texts come back in the order they were captured, which the schedule test relies on when it
    // indexes them by round.
    std::vector<std::string> out;
    for (const std::string& t : capture.TextsOf("")) {
      if (t.compare(0, head.size(), head) == 0) out.push_back(t);
    }
    return out;
  }
  std::vector<test::CapturedMessage> WithCode(int code) const {
    // The messages are copied, so the result stays usable after the capture is cleared.
    std::vector<test::CapturedMessage> out;
    for (const test::CapturedMessage& m : capture.Messages()) {
      if (m.code == code) out.push_back(m);
    }
    return out;
  }
  // An extra vertex at p (input units are the kernel's after Build) without tetrahedron.
  int Append(const double* p, int kind, bool frozen) {
    // Vertices are numbered from 1 and the flags array from 0, hence v - 1. The frozen bit is
    // or-ed in so that the kind stored in the same byte survives.
    const int v = KernelMesh::AppendVertex(k, kind);
    for (int a = 0; a < 3; ++a) VertexPoint(k.mesh, v)[a] = p[a];
    if (frozen) k.mesh.vertexFlags[v - 1] |= kernel::kVertexFrozen;
    return v;
  }
  // Steps of one radian on the unit circle, each 0.1 higher, so no two points coincide. Point 0,
  // which becomes vertex 1, is (1, 0, 0).
  static std::vector<std::array<double, 3>> Helix(int n) {
    std::vector<std::array<double, 3>> points;
    for (int i = 0; i < n; ++i) points.push_back({std::cos(i), std::sin(i), 0.1 * i});
    return points;
  }

  // Declared before the capture, so it is destroyed after it and the attached capture does not
  // outlive its kernel.
  Kernel k;
  test::MessageCapture capture;
};

TEST_F(InsertionFixture, DuplicatedPointsFollowTheSchedule) {
  std::mt19937 rng(62);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<std::array<double, 3>> points;
  for (int i = 0; i < 1000; ++i) points.push_back({unit(rng), unit(rng), unit(rng)});
  const std::vector<std::array<double, 3>> once = points;
  // Vertex i + 1000 repeats vertex i exactly. One of each pair can be inserted, and its twin stays
  // out through every round.
  points.insert(points.end(), once.begin(), once.end());
  Build(points);
  VertexInsertionContext context{k, {}, 0, 0};
  // False means that vertices are left over.
  EXPECT_FALSE(Insertion::PartialInsertion(context));

  const std::vector<std::string> lines = Lines("Partial surface vertices insertion ");
  // Rounds 0 to 18 and the last conservative chance write one line each.
  ASSERT_EQ(lines.size(), 20u);
  int sampled = 0, first = 0, failed = 0, remaining = 0;
  // The result 3 confirms the text up to the third number; sscanf does not report whether the text
  // after the last conversion matched.
  ASSERT_EQ(std::sscanf(lines[0].c_str(), "Partial surface vertices insertion 0 : %d - %d : %d remaining (2000)",
                        &first, &failed, &remaining),
            3);
  // This value goes with seed 62, the point count and the library's distribution, and has to be
  // taken again if one of them changes. It is below the 1000 remaining, so 88 of those are not
  // counted as failures on this line.
  EXPECT_EQ(failed, 912);
  EXPECT_EQ(remaining, 1000);
  // 1000 vertices are in the mesh after round 0, but its line counts only `first` of them as
  // inserted. The difference went in outside that count and must not be zero.
  sampled = 1000 - first;
  EXPECT_GT(sampled, 0);
  for (int r = 1; r < 19; ++r) {
    // Round 5 reports 2000 failures for 1000 remaining vertices, so the number counts attempts
    // rather than vertices.
    const int expected = r == 5 ? 2000 : 1000;
    EXPECT_EQ(lines[r], "Partial surface vertices insertion " + std::to_string(r) + " : 0 - " +
                            std::to_string(expected) + " : 1000 remaining (2000)");
  }
  EXPECT_EQ(lines[19], "Partial surface vertices insertion last conservative chance : 0 - 0 : 1000 remaining (2000)");
  const std::vector<test::CapturedMessage> summary = WithCode(5500);
  ASSERT_EQ(summary.size(), 1u);
  EXPECT_EQ(summary[0].severity, 2);
  EXPECT_EQ(summary[0].ints, std::vector<std::int32_t>{1000});
  // There is a single 5500 message carrying the count, yet the error total grows by one for each
  // vertex left out.
  EXPECT_EQ(context.errors, 1000);
  EXPECT_MESH_VALID(k);
}

// One case of the report. Severity 1 raises the warning count and severity 2 the error count.
struct ClassRow {
  int kind;
  bool frozen;
  bool unconstrained;
  int severity;  // of the 8510, 0 for none
};

TEST_F(InsertionFixture, TheReportClassesByKindFrozenAndSetting) {
  Build(Helix(12));
  VertexInsertionContext first{k, {}, 0, 0};
  // All twelve points must be in, so that the vertex appended by a row is the only one without a
  // tetrahedron.
  ASSERT_TRUE(Insertion::PartialInsertion(first));
  // A frozen vertex is an error whatever its kind or the setting. An unfrozen surface vertex is an
  // error too, but a warning when unconstrained, and an unfrozen volume vertex gives no message in
  // either setting.
  const std::vector<ClassRow> rows = {
      {kernel::kKindSurface, false, false, 2}, {kernel::kKindSurface, true, false, 2},
      {kernel::kKindSurface, false, true, 1},  {kernel::kKindSurface, true, true, 2},
      {kernel::kKindVolume, false, false, 0},  {kernel::kKindVolume, true, false, 2},
      {kernel::kKindVolume, false, true, 0},   {kernel::kKindAuxiliary, true, true, 2},
  };
  const double* at = k.mesh.coordinates;  // on vertex 1
  for (const ClassRow& row : rows) {
    SCOPED_TRACE(testing::Message() << "kind " << row.kind << " frozen " << row.frozen << " unconstrained "
                                    << row.unconstrained);
    capture.Clear();
    k.mesh.options.unconstrainedDelaunay = row.unconstrained ? 1 : 0;
    double p[3] = {at[0], at[1], at[2]};
    const int v = Append(p, row.kind, row.frozen);
    // The counters start at 7 and are expected to end at 0 or 1, which shows that the report sets
    // them anew instead of adding to them.
    VertexInsertionContext context{k, {}, 7, 7};
    Insertion::ReportMissingVertices(context);
    const std::vector<test::CapturedMessage> missing = WithCode(8510);
    const std::vector<test::CapturedMessage> closest = WithCode(5700);
    if (row.severity == 0) {
      EXPECT_TRUE(missing.empty());
      EXPECT_TRUE(closest.empty());
      // A volume vertex without a message is still collected here, so silence does not mean it was
      // overlooked.
      EXPECT_EQ(context.toReport, std::unordered_set<int>{v});
    } else {
      ASSERT_EQ(missing.size(), 1u);
      EXPECT_EQ(missing[0].severity, row.severity);
      EXPECT_EQ(missing[0].description, "pid -  : Missing vertex " + std::to_string(v));
      EXPECT_EQ(missing[0].ints, std::vector<std::int32_t>{v});
      // The closest vertex is looked up for errors alone; a warning names just the missing vertex,
      // and the set to report then leaves out its neighbour.
      EXPECT_EQ(closest.size(), row.severity == 2 ? 1u : 0u);
      if (row.severity == 2) {
        ASSERT_EQ(closest[0].ints.size(), 2u);
        EXPECT_EQ(closest[0].ints[0], v);
        EXPECT_EQ(closest[0].ints[1], 1) << "the coincident inserted vertex";
        // The point was copied from vertex 1, so this value is exactly 0 and needs no tolerance.
        // The checked access throws if the message carries fewer than seven values.
        EXPECT_EQ(closest[0].doubles.at(6), 0.0);
        EXPECT_EQ(context.toReport, (std::unordered_set<int>{v, 1}));
      } else {
        EXPECT_EQ(context.toReport, std::unordered_set<int>{v});
      }
    }
    EXPECT_EQ(context.errors, row.severity == 2 ? 1 : 0);
    EXPECT_EQ(context.warnings, row.severity == 1 ? 1 : 0);
    k.mesh.vertexFlags[v - 1] |= kernel::kVertexDeleted;  // out of the next row's way
  }
}

TEST_F(InsertionFixture, TheMergeRules) {
  // The three blocks share this kernel and run in order: each finds the mesh as the previous merge
  // left it.
  Build(Helix(12));
  VertexInsertionContext first{k, {}, 0, 0};
  ASSERT_TRUE(Insertion::PartialInsertion(first));
  kernel::MeshStore& m = k.mesh;
  // The nearest inserted vertex is a box corner (kind 0): it becomes a surface vertex.
  {
    capture.Clear();
    const int corner = 13;  // the first of the eight corners after the twelve inputs
    ASSERT_EQ(KernelMesh::VertexKind(k, corner), kernel::kKindBoxCorner);
    const double* c = VertexPoint(m, corner);
    const double p[3] = {c[0] + 1e-3, c[1] + 1e-3, c[2] + 1e-3};
    Append(p, kernel::kKindSurface, false);
    // Read after the append, so one less means that the slot of the merged vertex is gone and not
    // merely marked.
    const int before = m.vertexCount;
    VertexInsertionContext context{k, {}, 0, 0};
    ASSERT_TRUE(Insertion::MergeUninsertedVertices(context));
    EXPECT_EQ(m.vertexCount, before - 1);
    // The corner takes over the kind of the vertex merged into it; otherwise an input surface
    // point would be lost from the surface.
    EXPECT_EQ(KernelMesh::VertexKind(k, corner), kernel::kKindSurface);
    EXPECT_TRUE(capture.Has("", "Should not happen (but safely handled) #1"));
    EXPECT_EQ(Lines("Merged 1 vertices with max distance = ").size(), 1u);
  }
  // A frozen vertex keeps its place: the nearest (non-frozen) vertex moves onto it.
  {
    capture.Clear();
    // An inserted input vertex made a volume vertex: inside the box, its ball is closed.
    const int target = 12;
    // Only the kind bits are replaced, the other flags stay. The target was a surface vertex, so
    // without this change the check that it ends as one would prove nothing.
    m.vertexFlags[target - 1] = static_cast<std::uint8_t>((m.vertexFlags[target - 1] & ~kernel::kVertexKindMask) |
                                                          kernel::kKindVolume);
    const double* c = VertexPoint(m, target);
    const double p[3] = {c[0] + 1e-6, c[1], c[2]};
    const int v = Append(p, kernel::kKindSurface, true);
    VertexInsertionContext context{k, {}, 0, 0};
    ASSERT_TRUE(Insertion::MergeUninsertedVertices(context));
    // The slot of the appended vertex has been dropped although it was the frozen one: its
    // position and kind live on in the target.
    EXPECT_EQ(v, m.vertexCount + 1) << "the frozen vertex was the last slot";
    // The position is copied, not computed, so it must match exactly.
    EXPECT_EQ(VertexPoint(m, target)[0], p[0]);
    EXPECT_EQ(KernelMesh::VertexKind(k, target), kernel::kKindSurface);
    EXPECT_TRUE(capture.Has("", "Should not happen (but safely handled) #2"));
    // Moving the target changes every tetrahedron around it, so the whole mesh is validated again.
    EXPECT_MESH_VALID(k);
  }
  // A frozen vertex whose nearest inserted vertex is frozen cannot be merged.
  {
    capture.Clear();
    // With both vertices frozen neither may give up its place, so the merge has to return false.
    m.vertexFlags[0] |= kernel::kVertexFrozen;
    const double* c = m.coordinates;
    const double p[3] = {c[0] + 1e-7, c[1], c[2]};
    const int v = Append(p, kernel::kKindSurface, true);
    VertexInsertionContext context{k, {}, 0, 0};
    EXPECT_FALSE(Insertion::MergeUninsertedVertices(context));
    const std::vector<test::CapturedMessage> all = capture.Messages();
    // The first index of each code is kept, because the general error has to come before the list
    // of missing vertices.
    int error = -1, missing = -1;
    for (int i = 0; i < static_cast<int>(all.size()); ++i) {
      if (all[i].code == 5512 && error < 0) error = i;
      if (all[i].code == 8510 && missing < 0) missing = i;
    }
    ASSERT_GE(error, 0);
    EXPECT_EQ(all[error].description, "pid -  : Cannot merge uninserted vertices");
    EXPECT_EQ(all[error].severity, 2);
    // Also fails when no 8510 was sent: missing is then -1, below any valid error index.
    ASSERT_GT(missing, error);
    EXPECT_EQ(all[missing].ints, std::vector<std::int32_t>{v});
  }
}

// A nonzero status asks the kernel to stop; the arguments are not needed for that.
QORMshStatus AskToStop(std::int32_t&, void*) { return 1; }

TEST_F(InsertionFixture, BothVariantsEndWithAnInterruptionCheck) {
  for (const bool pre : {false, true}) {
    SCOPED_TRACE(pre ? "pre-insertion" : "partial");
    // Each variant inserts into the mesh, so each gets a fresh kernel instead of the fixture's.
    // The steps are those of Build, without the capture.
    Kernel other;
    other.params.debug.Set(false);
    other.params.debugDeep.Set(false);
    for (int i = 0; i < 12; ++i) test::AddVertex(other, std::cos(i), std::sin(i), 0.1 * i, kernel::kKindSurface);
    Scaling::Normalize(other, 0.0);
    other.mesh.options.metricSize = 1;
    ASSERT_EQ(InitialMesh::BuildBoxMesh(other), 0);
    ASSERT_EQ(KernelMesh::BuildVertexTetraCounts(other), 0);
    // Set after the preparation, so that an interruption can come only from the insertion under
    // test.
    other.params.interruptCallback = &AskToStop;
    VertexInsertionContext context{other, {}, 0, 0};
    // Turning both outcomes into text gives a readable failure when nothing is thrown. The
    // explicit std::string in each return gives the lambda a single return type.
    const std::string text = [&] {
      try {
        pre ? Insertion::PreInsertion(context) : Insertion::PartialInsertion(context);
      } catch (const std::exception& e) {
        return std::string(e.what());
      }
      return std::string("no exception");
    }();
    EXPECT_EQ(text, "KYTKernel-Exception : User interruption requested");
    // Everything was inserted before the check.
    for (int v = 1; v <= 12; ++v) EXPECT_NE(other.mesh.vertexTetra[v - 1], 0) << v;
  }
}

}  // namespace
}  // namespace kyt::vertex
