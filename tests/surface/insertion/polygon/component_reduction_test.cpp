// The component reduction on Delaunay meshes of the recovery set-up: planar point sets
// whose faces are known, each loop with a set of created triangles and the components,
// lines and absorbed count it must give.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/containers/key_table.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "support/mesh_validator.hpp"
#include "support/message_capture.hpp"
#include "support/recovery_setup.hpp"
#include "surface/insertion/context/insertion_enr_context.hpp"
#include "surface/insertion/polygon/component_reduction.hpp"

namespace kyt::surface {
namespace {

using kernel::Kernel;
using Face = std::array<int, 3>;

void Require(bool claim, const std::string& what) {
  if (!claim) throw std::logic_error("reduction fixture: " + what);
}

bool IsMeshFace(const Kernel& k, const Face& f) {
  const kernel::MeshStore& m = k.mesh;
  for (int t = 1; t <= m.tetraCount; ++t) {
    if (!kernel::IsLiveTetra(m, t)) continue;
    const int* tv = kernel::TetraVertices(m, t);
    if (std::all_of(f.begin(), f.end(), [tv](int v) { return std::find(tv, tv + 4, v) != tv + 4; })) return true;
  }
  return false;
}

std::vector<int> LoopValues(const IdList& loop) {
  std::vector<int> out;
  for (int s = loop.head; s != 0; s = loop.Next(s)) out.push_back(loop.Value(s));
  return out;
}

// The points in z = 0 (ids 1..n) and their triangles as the input surface, set up for
// the recovery; every triangle must be a mesh face.
std::unique_ptr<test::RecoveryRun> PlanarMesh(const char* name, const std::vector<std::array<double, 2>>& points,
                                              const std::vector<Face>& triangles) {
  test::RecoveryInput in;
  in.name = name;
  in.resolution = 1e-4;
  for (const auto& p : points) in.AddVertex(p[0], p[1], 0);
  for (const Face& t : triangles) in.AddTriangle(t[0], t[1], t[2]);
  std::unique_ptr<test::RecoveryRun> run = test::SetUpRecovery(in);
  Require(run->refused.empty(), "every vertex must be inserted");
  for (const Face& t : triangles) Require(IsMeshFace(run->kernel(), t), "a triangle is no mesh face");
  return run;
}

// The square 1 2 3 4 of side 4 fanned from its centre 5, and 6 below the side (1, 2).
std::unique_ptr<test::RecoveryRun> FanSquare() {
  auto run = PlanarMesh("fanned square", {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {2, 2}, {2, -3}},
                        {{1, 2, 5}, {2, 3, 5}, {3, 4, 5}, {4, 1, 5}, {1, 6, 2}});
  Require(!IsMeshFace(run->kernel(), {1, 2, 3}), "the square's corners must not form a face");
  return run;
}

// The dart 1 2 3 4 whose corner 2 points inward: its three triangles are the only
// triangulation of the four points.
std::unique_ptr<test::RecoveryRun> Dart() {
  return PlanarMesh("dart", {{0, 0}, {2, 1}, {4, 0}, {2, 4}}, {{1, 2, 3}, {2, 3, 4}, {1, 2, 4}});
}

struct Component {
  std::vector<int> loop;
  bool closed;
};

struct Case {
  const char* name;
  std::unique_ptr<test::RecoveryRun> (*mesh)();
  std::vector<int> loop;
  std::vector<Face> created;
  bool result;
  std::vector<Component> components;  // by id from 1
  std::vector<std::string> lines;      // in this order
  std::vector<std::string> absent;     // line prefixes
};

TEST(ComponentReduction, CreatedFacesOnTheEdgesAreAbsorbedCaseByCase) {
  const std::vector<Case> cases = {
      {"every case but the split",
       FanSquare,
       {1, 2, 3, 4},
       {{1, 2, 5}, {2, 3, 5}, {3, 4, 5}, {4, 1, 5}},
       true,
       {{{}, true}},
       {"Reduction : InitBorder 7 8 9", "More tri inserted = 1 2 5 by edge = 1 2",
        "2E1 last tri inserted = 5 2 3 by edge = 5 2 removed = 2",
        "2E0 last tri inserted = 3 4 5 by edge = 3 4 removed = 3", "Closed tri inserted = 5 4 1 by edge = 5 4",
        "NB OF REDUCED TRI : 4"},
       {}},
      // After the More the walk reaches (3, 4), whose apex 5 is on the loop but next to
      // neither end: K keeps 3 followed by 5, the new component the run from 4 to 5. The
      // new component is walked in the same pass.
      {"split",
       FanSquare,
       {1, 2, 3, 4},
       {{1, 2, 5}, {3, 4, 5}},
       true,
       {{{5, 2, 3}, false}, {{4, 1, 5}, false}},
       {"More tri inserted = 1 2 5 by edge = 1 2", "Split tri inserted = 3 4 5 by edge = 3 4",
        "NB OF REDUCED TRI : 2"},
       {"last tri tried", "Closed"}},
      // 6 lies outside the loop; the faces inside it were not created.
      {"an apex outside and faces not created",
       FanSquare,
       {1, 2, 3, 4},
       {{1, 2, 6}},
       true,
       {{{1, 2, 3, 4}, false}},
       {"last tri tried = 1 2 6 by edge = 1 2", "NB OF REDUCED TRI : 0"},
       {"More", "2E1", "Split"}},
      // (1, 3) passes through 5: no mesh edge, no shell.
      {"an edge without a shell", FanSquare, {1, 3, 4}, {{1, 3, 4}}, false, {{{1, 3, 4}, false}}, {},
       {"NB OF REDUCED TRI"}},
      // The 2E1 on (1, 2) finishes 2, which then lies inside the loop (1 3 4).
      {"a finished apex",
       Dart,
       {1, 2, 3, 4},
       {{1, 2, 3}, {3, 4, 2}},
       true,
       {{{1, 3, 4}, false}},
       {"2E1 last tri inserted = 1 2 3 by edge = 1 2 removed = 2",
        "Can't connect two or more comp : -1 / comp actuel 1", "NB OF REDUCED TRI : 1"},
       {"More"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<test::RecoveryRun> run = c.mesh();
    Kernel& k = run->kernel();
    test::ScratchDirectory dir{"component_reduction"};
    k.params.debug.Set(true);
    k.params.debugPrefix.Set(dir.Prefix("run"));
    k.params.verbose.Set(2);
    InsertionENR::Context context(k);
    ReductionPolygon polygon(k, context.shell1);
    for (const int v : c.loop) IdList::AppendChecked(polygon.loop, v);
    polygon.triangle[0] = 7, polygon.triangle[1] = 8, polygon.triangle[2] = 9;
    polygon.FitPlane();
    Owned<kernel::KeyTable3> created{11, 11};
    for (const Face& f : c.created) kernel::KeyTable3::Insert(created, f.data());
    run->messages.Clear();

    EXPECT_EQ(ReducePolygon(polygon, created), c.result);
    EXPECT_EQ(polygon.componentCounter, static_cast<int>(c.components.size()));
    ASSERT_EQ(polygon.components.size(), c.components.size());
    for (std::size_t i = 0; i < c.components.size(); ++i) {
      const PolygonComponent& got = polygon.components.at(static_cast<int>(i) + 1);
      EXPECT_EQ(LoopValues(got.loop), c.components[i].loop) << "component " << i + 1;
      EXPECT_EQ(got.closed != 0, c.components[i].closed) << "component " << i + 1;
    }
    const std::vector<std::string> texts = run->messages.Texts();
    auto at = texts.begin();
    for (const std::string& line : c.lines) {
      at = std::find(at, texts.end(), line);
      EXPECT_NE(at, texts.end()) << "missing or out of order: " << line;
      if (at == texts.end()) at = texts.begin();
    }
    for (const std::string& prefix : c.absent) {
      for (const std::string& t : texts) EXPECT_NE(t.rfind(prefix, 0), 0u) << t;
    }
    EXPECT_MESH_VALID(k);
  }
}

}  // namespace
}  // namespace kyt::surface
