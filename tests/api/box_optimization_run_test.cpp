// "Volume-BoxOptimization" through `helper::CreateMesh`: data/meshes/cgal/cube.off with
// its top face's two triangles tagged 2 (the rest 1) and a box constraint on tag 2. The
// whole run with the four dispatches, then the step alone on the surface-recovered cube
// (a test double of the step copies the kernel before its DoJob) to compare what the
// passes may and may not touch.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "QORIMshKYTCore.h"
#include "api/helper_block.hpp"
#include "api/mesher_fixture.hpp"
#include "api/mesher_run.hpp"
#include "engine/algorithms/volume_box_optimization.hpp"
#include "engine/step_decorator.hpp"
#include "foundation/containers/generator.hpp"
#include "foundation/kernel/user_constraints.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/topology/topo_generators.hpp"
#include "support/mesh_validator.hpp"
#include "support/off_reader.hpp"
#include "support/volume_mesh_checks.hpp"

namespace kyt::test {
namespace {

using Core = QORIMshKYTCore<0>;
using Sched = Core::HelperBlock::Sched;
namespace KM = kernel::KernelMesh;
using Point = std::array<double, 3>;
using Segment = std::array<Point, 2>;
using Triple = std::array<Point, 3>;

constexpr QORMshTag kBoxTag = 2;

// What the step may not change, and what it may, read by position (the stop body
// renumbers): the vertices on the cube's edges, the explicit and the topological edges,
// the triangles off the box face, and the box face's own triangles.
struct Snapshot {
  std::set<Point> edgeVertices;
  std::set<Segment> explicitEdges, topoEdges;
  std::set<Triple> otherTriangles, boxTriangles;
};

Point At(const kernel::Kernel& k, int v) {
  const double* p = kernel::VertexPoint(k.mesh, v);
  return {p[0], p[1], p[2]};
}

Snapshot Take(kernel::Kernel& k) {
  const kernel::MeshStore& m = k.mesh;
  Snapshot s;
  // The cube's extent in kernel units: its surface vertices' box.
  Point lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};
  for (int v = 1; v <= m.vertexCount; ++v) {
    if (KM::IsVertexDeleted(k, v) || KM::VertexKind(k, v) != kernel::kKindSurface) continue;
    for (int a = 0; a < 3; ++a) lo[a] = std::min(lo[a], At(k, v)[a]), hi[a] = std::max(hi[a], At(k, v)[a]);
  }
  auto extremes = [&](const Point& p) {
    int n = 0;
    for (int a = 0; a < 3; ++a) n += p[a] == lo[a] || p[a] == hi[a];
    return n;
  };
  for (int v = 1; v <= m.vertexCount; ++v) {
    if (!KM::IsVertexDeleted(k, v) && KM::VertexKind(k, v) == kernel::kKindSurface && extremes(At(k, v)) >= 2) {
      s.edgeVertices.insert(At(k, v));
    }
  }
  for (int e = 1; e <= m.edgeCount; ++e) {
    if (KM::IsEdgeDeleted(k, e)) continue;
    const int* ev = kernel::EdgeVertices(m, e);
    Segment seg{At(k, ev[0]), At(k, ev[1])};
    std::sort(seg.begin(), seg.end());
    if ((kernel::EdgeFlags(m, e) & kernel::kEdgeImplicit) == 0) s.explicitEdges.insert(seg);
    if (KM::GetEdgeTopoEdge(k, e) != 0) s.topoEdges.insert(seg);
  }
  // The box face's triangles are the generator's (their vertices may leave the plane by
  // the nearly flat moves).
  std::set<int> boxed;
  {
    kernel::Generator<int> g = kernel::TopoFaceGenerator::Make(k);
    for (g.resume(); !g.done(); g.resume()) boxed.insert(g.value());
  }
  for (int t = 1; t <= m.triangleCount; ++t) {
    if (KM::IsTriangleDeleted(k, t)) continue;
    const int* tv = kernel::TriangleVertices(m, t);
    Triple tri{At(k, tv[0]), At(k, tv[1]), At(k, tv[2])};
    std::sort(tri.begin(), tri.end());
    (boxed.count(t) != 0 ? s.boxTriangles : s.otherTriangles).insert(tri);
  }
  return s;
}

// The step with the kernel copied first.
class SnapshotBox : public volume::BoxOptimization<Sched> {
 public:
  using volume::BoxOptimization<Sched>::BoxOptimization;
  static inline Snapshot before;
  void DoJob(Sched& scheduler) override {
    if (scheduler.IsMaster()) scheduler.template NewTask<0>([](kernel::Kernel& k) { before = Take(k); });
    volume::BoxOptimization<Sched>::DoJob(scheduler);
  }
};

// cube.off, the top face tagged apart; with `box` the box constraint on it.
void ImportCube(MesherRun& run, bool box) {
  const OffMesh off = ReadOffFile(std::string(KYT_DATA_DIR) + "/meshes/cgal/cube.off");
  double lo[3], hi[3];
  off.Box(lo, hi);
  std::vector<QORMshTag> tags;
  for (const auto& f : off.faces) {
    bool top = true;
    for (const int v : f) top = top && off.coordinates[3 * v + 2] == hi[2];
    tags.push_back(top ? kBoxTag : 1);
  }
  ASSERT_EQ(std::count(tags.begin(), tags.end(), kBoxTag), 2);
  run.Import(off, tags);
  if (box) kernel::UserConstraints::AddBoxConstraint_Tag(run.MasterKernel(), kBoxTag);
}

std::vector<std::string> MasterLines(const MesherRun& run) {
  std::vector<std::string> out;
  const std::string head = Master("");
  for (const std::string& d : run.host.Descriptions()) {
    if (d.compare(0, head.size(), head) == 0) out.push_back(d.substr(head.size()));
  }
  return out;
}

TEST(BoxOptimizationRun, TheWholeRunOptimizesTheBoxFace) {
  MesherRun run(1);
  ImportCube(run, true);
  ASSERT_EQ(run.RunAllAlgorithms(), QOR_S_OK) << run.host.Tail(8);
  EXPECT_EQ(run.Ran("Volume-BoxOptimization"), 1);
  EXPECT_EQ(run.Logged("CFD-Box optimization"), 1);
  EXPECT_VOLUME_MESH_VALID(run.MasterKernel());
}

class BoxOptimizationStep : public ::testing::Test {
 protected:
  // The cube through the cad, vertex and surface steps; then the double alone.
  QORMshStatus Run(bool box) {
    run = std::make_unique<MesherRun>(1);
    ImportCube(*run, box);
    EXPECT_EQ(run->Helper().CreateMesh([&] {
      run->Helper().DispatchCADAlgorithms();
      run->Helper().DispatchVertexAlgorithms();
      run->Helper().DispatchSurfaceAlgorithms();
    }),
              QOR_S_OK);
    run->host.Clear();
    using Step = volume::Decorator<SnapshotBox, Sched>;
    return run->Helper().CreateMesh([&] {
      Core::HelperBlock& block = *BlockOf(*run->mesher);
      block.workflow.GetBank().Clear();
      block.workflow.GetBank().template LoadAlgo<Step>();
      block.workflow.Populate(std::make_unique<Step>(&block.scheduler));
    });
  }
  std::unique_ptr<MesherRun> run;
};

TEST_F(BoxOptimizationStep, KeepsTheEdgesAndTouchesOnlyTheBoxFace) {
  ASSERT_EQ(Run(true), QOR_S_OK) << run->host.Tail(8);
  kernel::Kernel& k = run->MasterKernel();
  EXPECT_EQ(run->Logged("CFD-Box optimization"), 1);
  const Snapshot& before = SnapshotBox::before;
  const Snapshot after = Take(k);
  ASSERT_FALSE(before.boxTriangles.empty());
  EXPECT_EQ(after.edgeVertices, before.edgeVertices);
  EXPECT_EQ(after.topoEdges, before.topoEdges);
  EXPECT_EQ(after.explicitEdges, before.explicitEdges);
  EXPECT_EQ(after.otherTriangles, before.otherTriangles);
  // The face's two long triangles are refined toward the sizes.
  EXPECT_GT(after.boxTriangles.size(), before.boxTriangles.size());
  EXPECT_MESH_VALID(k);
  // Dense ids: the stop body compressed every kind.
  for (int t = 1; t <= k.mesh.tetraCount; ++t) ASSERT_FALSE(KM::IsTetraDeleted(k, t)) << t;
  for (int t = 1; t <= k.mesh.triangleCount; ++t) ASSERT_FALSE(KM::IsTriangleDeleted(k, t)) << t;
  for (int e = 1; e <= k.mesh.edgeCount; ++e) ASSERT_FALSE(KM::IsEdgeDeleted(k, e)) << e;
  for (int v = 1; v <= k.mesh.vertexCount; ++v) ASSERT_FALSE(KM::IsVertexDeleted(k, v)) << v;
}

// Without a box constraint nothing is marked: every pass counter reads 0 (0) and every
// statistics sweep counts no surface triangle in any class.
TEST_F(BoxOptimizationStep, WithoutABoxOnlyTheStatisticsRun) {
  ASSERT_EQ(Run(false), QOR_S_OK) << run->host.Tail(8);
  const std::vector<std::string> lines = MasterLines(*run);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "CFD-Box optimization"), 1);
  const std::regex counter(R"(^  ([a-z_]+) : (\d+) \((\d+)\))");
  // A sweep's class counts of the marked triangles.
  const std::regex classCounts(R"(^  srf : +(\d+) \| +(\d+) \| +(\d+) \| +(\d+)$)");
  int passes = 0, sweeps = 0;
  for (const std::string& l : lines) {
    std::smatch m;
    if (std::regex_search(l, m, counter)) {
      ++passes;
      EXPECT_EQ(m[2].str() + " " + m[3].str(), "0 0") << l;
    }
    if (std::regex_search(l, m, classCounts)) {
      ++sweeps;
      EXPECT_EQ(m[1].str() + m[2].str() + m[3].str() + m[4].str(), "0000") << l;
    }
  }
  EXPECT_GT(passes, 0);
  EXPECT_GT(sweeps, 0);
  const Snapshot after = Take(run->MasterKernel());
  EXPECT_TRUE(after.boxTriangles.empty());
  EXPECT_EQ(after.otherTriangles, SnapshotBox::before.otherTriangles);
}

}  // namespace
}  // namespace kyt::test
