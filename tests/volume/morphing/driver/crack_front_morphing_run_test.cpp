// "Volume-CrackFrontMorphing" through the real caller: a box surface with an internal
// crack imported into a mesher, a morphing target on every front vertex and one size
// constraint, then CreateMesh with the CAD, vertex, surface and volume plans.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "api/mesher_run.hpp"
#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "support/crack_fixtures.hpp"
#include "support/mesh_validator.hpp"
#include "support/recovery_checker.hpp"
#include "volume/morphing/driver/crack_front_probe.hpp"

namespace kyt::test {
namespace {

using VI = QORMshVertexIndex;
using P3 = std::array<double, 3>;
namespace KernelMesh = kernel::KernelMesh;

// The closed crack of a slab wide enough for targets 1.5 h outward to stay inside.
CrackedSlabSpec WideClosedCrack() {
  CrackedSlabSpec spec;
  spec.nx = spec.ny = 10;
  // In lattice units the crack spans 3 to 7 in x and 3 to 6 in y. Moved 1.5 outward it spans 1.5
  // to 8.5 and 1.5 to 7.5, still short of the body's face at 1.
  spec.cracks = {{3, 3, 7, 6}};
  return spec;
}

// Outward moves each side of the crack away from its middle. PastTheFace moves just the side y =
// y0, through the body's face.
enum class Move { Outward, PastTheFace };

// One morphing run of the cracked box surface.
struct CrackRun {
  // A negative request count asks for a target on every front vertex; otherwise only the first
  // ones get a target. The edit callback may change the box surface before it is imported.
  CrackRun(const CrackedSlabSpec& spec, Move move, int processes = 1, bool size = true, int requests = -1,
           const std::function<void(CrackedBoxSurface&)>& edit = nullptr)
      : run(processes), box(BuildCrackedBoxSurface(spec)) {
    // The edit has to come before the import, or the kernel would receive the surface without the
    // added elements.
    if (edit) edit(box);
    kernel::Bridge& k = run.MasterKernel();
    // The import reports success as 1. EXPECT is used because the ASSERT macros return from the
    // function, which a constructor does not allow.
    EXPECT_EQ(MesherRun::Core::helper::ImportMeshWork(k, box.mesh.get()), 1);
    const double h = spec.h;
    diagonal = std::sqrt(double(spec.nx * spec.nx + spec.ny * spec.ny + spec.nz * spec.nz)) * h;
    // Resolution and size limits are fractions of the box diagonal, so they keep their proportion
    // to the body when the spec changes.
    k.params.numericalResolution.Set(diagonal * 1e-6);
    k.params.volumeMinSize.Set(diagonal / 1000);
    k.params.volumeMaxSize.Set(diagonal / 20);
    const CrackRectangle& c = spec.cracks.front();
    const std::vector<int>& front = box.fronts.front();
    for (std::size_t i = 0; i < front.size(); ++i) {
      if (requests >= 0 && static_cast<int>(i) >= requests) break;
      // Front vertices carry ids that start at 1, while the point array starts at 0.
      const P3 x = box.points[static_cast<std::size_t>(front[i] - 1)];
      P3 t = x;
      const double out = 1.5 * h;
      if (move == Move::Outward) {
        // The tests read the old position x and shift the copy t, so one shift cannot influence
        // the next test. A corner passes two of them and moves diagonally: (3, 3) goes to (1.5,
        // 1.5). The margin 1e-9 absorbs rounding in the lattice products.
        if (x[0] <= c.x0 * h + 1e-9) t[0] -= out;
        if (x[0] >= c.x1 * h - 1e-9) t[0] += out;
        if (x[1] <= c.y0 * h + 1e-9) t[1] -= out;
        if (x[1] >= c.y1 * h - 1e-9) t[1] += out;
      } else if (x[1] <= c.y0 * h + 1e-9 && x[0] < c.x1 * h - 1e-9) {
        // The side y = y0 goes past the body's face y = h; the rest stays where it is.
        t[1] -= out;
      }
      QORIMshKYTCore<0>::Point target = {t[0], t[1], t[2]};
      EXPECT_EQ(run.mesher->AddVertexMorphingConstraint(box.mesh.get(), VI(front[i]), target), QOR_S_OK);
      // Targets are stored in the order of the front, so that entry i belongs to front vertex i
      // when the displacements are measured later.
      targets.push_back(t);
    }
    if (size) {
      // One size constraint on the first front vertex is enough for the run. Without it the
      // morphing fails, as BadRequestsFailTheRun expects.
      EXPECT_EQ(run.mesher->AddVertexSizeConstraint(box.mesh.get(), VI(front[0]), h / 2, 5 * h, false), QOR_S_OK);
    }
  }
  QORMshStatus Step() {
    // With the regular and optimization steps off, the tests see the mesh as the morphing step
    // leaves it.
    run.Helper().DebugDisableRegular(true);
    run.Helper().DebugDisableOptimization(true);
    return run.RunAllAlgorithms();
  }
  kernel::Bridge& k() { return run.MasterKernel(); }
  // A kernel point in caller coordinates.
  P3 Caller(int v) {
    const kernel::MeshStore& m = k().mesh;
    const double* x = kernel::VertexPoint(m, v);
    P3 p;
    // The kernel stores normalised coordinates, factor * x + offset on each axis. This inverts
    // that, so results can be compared with the targets given by the caller.
    for (int a = 0; a < 3; ++a) p[a] = (x[a] - m.normOffset[a]) / m.normFactor[a];
    return p;
  }
  MesherRun run;
  CrackedBoxSurface box;
  double diagonal = 0.0;
  std::vector<P3> targets;
};

// The free edges of the kernel's surface (one surface triangle each).
std::vector<std::array<int, 2>> FreeEdges(kernel::Kernel& k) {
  // The triangle count below depends on this connectivity, so it is rebuilt for the mesh as it
  // stands after the run.
  EXPECT_EQ(KernelMesh::BuildEdgeFaceHashes(k), 0);
  EXPECT_EQ(KernelMesh::BuildVertexEdgeLists(k), 0);
  EXPECT_EQ(KernelMesh::BuildEdgeTriangleLists(k), 0);
  std::vector<std::array<int, 2>> out;
  for (int e = 1; e <= k.mesh.edgeCount; ++e) {
    // An edge of the closed body surface has two triangles, and so has an edge inside the crack.
    // Where the crack meets a body face there are three. A count of one therefore marks the
    // crack's front.
    if (!kernel::IsLiveEdge(k.mesh, e) || KernelMesh::CountEdgeTriangles(k, e) != 1) continue;
    const int* ev = kernel::EdgeVertices(k.mesh, e);
    out.push_back({ev[0], ev[1]});
  }
  return out;
}

// Whether the edges form one chain: a loop (every vertex of degree 2) or an open path
// (two vertices of degree 1, which `ends` receives), connected.
bool OneChain(const std::vector<std::array<int, 2>>& edges, bool loop, std::vector<int>& ends) {
  std::map<int, std::vector<int>> adjacent;
  for (const auto& e : edges) {
    adjacent[e[0]].push_back(e[1]);
    adjacent[e[1]].push_back(e[0]);
  }
  if (adjacent.empty()) return false;
  ends.clear();
  for (const auto& [v, n] : adjacent) {
    // A vertex of degree 1 is an end of a path. Degree 3 or more means a branch, which is rejected
    // at once.
    if (n.size() == 1) ends.push_back(v);
    else if (n.size() != 2) return false;
  }
  if (loop ? !ends.empty() : ends.size() != 2) return false;
  std::set<int> seen;
  // Degrees alone cannot tell one loop from two: two separate triangles also have degree 2
  // everywhere. The walk from one vertex would see 3 of their 6 vertices, and the final comparison
  // fails.
  std::vector<int> todo = {loop ? adjacent.begin()->first : ends[0]};
  while (!todo.empty()) {
    const int v = todo.back();
    todo.pop_back();
    if (!seen.insert(v).second) continue;
    for (const int w : adjacent[v]) todo.push_back(w);
  }
  return seen.size() == adjacent.size();
}

// The validator checks that every tetrahedron is positive; this, that every live vertex
// has one.
void ExpectEveryVertexUsed(const kernel::Kernel& k) {
  const kernel::MeshStore& m = k.mesh;
  // Vertex ids start at 1, so the flags have one slot more than there are vertices and slot 0
  // stays unused.
  std::vector<char> used(static_cast<std::size_t>(m.vertexCount) + 1, 0);
  for (int t = 1; t <= m.tetraCount; ++t) {
    // Deleted slots are skipped, so that a removed tetrahedron cannot make a vertex count as used.
    if (!kernel::IsLiveTetra(m, t)) continue;
    const int* tv = kernel::TetraVertices(m, t);
    for (int i = 0; i < 4; ++i) used[static_cast<std::size_t>(tv[i])] = 1;
  }
  for (int v = 1; v <= m.vertexCount; ++v) {
    if (kernel::IsLiveVertex(m, v)) {
      EXPECT_TRUE(used[static_cast<std::size_t>(v)]) << v;
    }
  }
}

TEST(CrackFrontMorphingRun, TheClosedCrackGrowsToItsTargets) {
  CrackRun r(WideClosedCrack(), Move::Outward);
  ASSERT_EQ(r.Step(), QOR_S_OK) << r.run.host.Tail(8);
  for (const char* line : {"Crack Front Morphing", "Applying mesh morphing Version 9.3, November 18, 2025",
                           "Average crack front length: ", "Mesh morphing completed..."}) {
    EXPECT_GE(r.run.Logged(line), 1) << line;
  }
  EXPECT_EQ(r.run.Ran("Volume-CrackFrontMorphing"), 1);
  kernel::Kernel& k = r.k();
  EXPECT_MESH_VALID(k);
  ExpectEveryVertexUsed(k);
  const auto edges = FreeEdges(k);
  std::vector<int> ends;
  EXPECT_TRUE(OneChain(edges, true, ends));
  // Every target but those of the vertices reported failed has a front vertex on it.
  std::set<int> frontVertices;
  // Neighbouring edges of the loop share a vertex; the set keeps it once.
  for (const auto& e : edges) frontVertices.insert({e[0], e[1]});
  double largest = 0.0;
  for (std::size_t i = 0; i < r.targets.size(); ++i) {
    const P3 x = r.box.points[static_cast<std::size_t>(r.box.fronts[0][i] - 1)];
    for (int a = 0; a < 3; ++a) largest = std::max(largest, std::fabs(r.targets[i][a] - x[a]));
  }
  // The largest move along one axis is 1.5 h, so a front vertex may miss its target by 0.5 % of
  // that, 0.0075 h, on each axis. The floor of 1e-6 keeps the tolerance above zero for tiny moves.
  const double tolerance = std::max(0.005 * largest, 1e-6);
  int reached = 0;
  for (const P3& t : r.targets) {
    for (const int v : frontVertices) {
      const P3 p = r.Caller(v);
      if (std::fabs(p[0] - t[0]) <= tolerance && std::fabs(p[1] - t[1]) <= tolerance &&
          std::fabs(p[2] - t[2]) <= tolerance) {
        ++reached;
        // Stopping at the first match counts a target once, even if two front vertices lie within
        // the tolerance.
        break;
      }
    }
  }
  int failed = 0;
  for (const std::string& d : r.run.host.Descriptions()) {
    const std::size_t at = d.find("Failed to morph ");
    // The searched text is 16 characters long, so the number is read right behind it: a message
    // going on with "2" adds 2 to the failures allowed.
    if (at != std::string::npos) failed += std::atoi(d.c_str() + at + 16);
  }
  EXPECT_GE(reached, static_cast<int>(r.targets.size()) - failed);
}

TEST(CrackFrontMorphingRun, TheOpenCrackMeetsTheFaceAhead) {
  const CrackedSlabSpec spec = OpenCrackSpec();
  CrackRun r(spec, Move::PastTheFace);
  ASSERT_EQ(r.Step(), QOR_S_OK) << r.run.host.Tail(8);
  EXPECT_GE(r.run.Logged("Intersecting subset of crack front with exterior faces..."), 1);
  EXPECT_GE(r.run.Logged("Mesh morphing completed..."), 1);
  kernel::Kernel& k = r.k();
  EXPECT_MESH_VALID(k);
  ExpectEveryVertexUsed(k);
  const auto edges = FreeEdges(k);
  std::vector<int> ends;
  // This has to be an ASSERT, since the checks below rely on the two ends it fills in.
  ASSERT_TRUE(OneChain(edges, false, ends));
  // Both ends on the body's surface; the front vertices that went to the face y = h lie
  // on it.
  const double tolerance = 1e-9 * r.diagonal;
  const double h = spec.h;
  for (const int v : ends) {
    const P3 p = r.Caller(v);
    // The crack is open towards the faces x = h and y = h, so an end may lie on either.
    const bool onBody = std::fabs(p[0] - h) <= tolerance || std::fabs(p[1] - h) <= tolerance;
    EXPECT_TRUE(onBody) << p[0] << " " << p[1] << " " << p[2];
  }
  int onFace = 0;
  for (const auto& e : edges) {
    for (const int v : e) {
      const P3 p = r.Caller(v);
      // A front vertex below 1.25 h is taken to have gone to the face and must lie on it: one left
      // at 1.1 h would fail. Inner vertices are visited once per edge, which does no harm because
      // the count only has to be positive.
      if (p[1] < h + 0.25 * h) {
        EXPECT_NEAR(p[1], h, tolerance);
        ++onFace;
      }
    }
  }
  EXPECT_GT(onFace, 0);
}

TEST(CrackFrontMorphingRun, TwoProcessesGiveTheSameMesh) {
  std::string dumps[2];
  for (const int processes : {1, 2}) {
    CrackRun r(WideClosedCrack(), Move::Outward, processes);
    ASSERT_EQ(r.Step(), QOR_S_OK) << r.run.host.Tail(8);
    dumps[processes - 1] = DumpKernel(r.k());
  }
  // The dumps are compared as text, so any difference in what they record, numbering included,
  // fails the test.
  EXPECT_EQ(dumps[0], dumps[1]);
}

TEST(CrackFrontMorphingRun, TheWholePlanMeshesTheMorphedBody) {
  struct Case {
    const char* name;
    CrackedSlabSpec spec;
    Move move;
    bool loop;
  };
  const Case cases[] = {{"closed crack", WideClosedCrack(), Move::Outward, true},
                        {"open crack", OpenCrackSpec(), Move::PastTheFace, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CrackRun r(c.spec, c.move);
    // Called directly and not through Step, which would switch off the two later algorithms
    // checked here.
    ASSERT_EQ(r.run.RunAllAlgorithms(), QOR_S_OK) << r.run.host.Tail(8);
    const int morph = r.run.host.IndexOf(Master("Running algorithm Volume-CrackFrontMorphing ..."));
    const int regular = r.run.host.IndexOf(Master("Running algorithm Volume-Regular ..."));
    const int optimization = r.run.host.IndexOf(Master("Running algorithm Volume-Optimization ..."));
    // Once the morphing line is known to be found, the two comparisons after it also prove that
    // the later lines exist, since their indices must be larger.
    ASSERT_GE(morph, 0);
    EXPECT_GT(regular, morph);
    EXPECT_GT(optimization, regular);
    kernel::Kernel& k = r.k();
    EXPECT_MESH_VALID(k);
    ExpectEveryVertexUsed(k);
    std::vector<int> ends;
    // The crack front must still be one chain after the later steps have worked on the mesh.
    EXPECT_TRUE(OneChain(FreeEdges(k), c.loop, ends));
  }
}

TEST(CrackFrontMorphingRun, OutOfMemoryWhileTheFrontMovesIsReportedAsSuch) {
  CrackRun r(WideClosedCrack(), Move::Outward);
  // The morpher's first allocation fails, on the thread that runs the step.
  volume::SetCrackFrontRunHook([](volume::CrackFrontRunStep step) {
    if (step == volume::CrackFrontRunStep::FrontMove) kernel::AllocFailureInjector::Arm(1);
  });
  const QORMshStatus status = r.Step();
  // The hook and the injector are global and would affect the tests that follow. Both are reset
  // before the first check.
  volume::SetCrackFrontRunHook(nullptr);
  kernel::AllocFailureInjector::Disarm();
  EXPECT_EQ(status, QOR_E_OUTOFMEMORY) << r.run.host.Tail(8);
  EXPECT_GE(r.run.Logged("Not enough memory to generate the mesh"), 1);
  EXPECT_EQ(r.run.Logged("Mesh morphing completed..."), 0);
}

TEST(CrackFrontMorphingRun, BadRequestsFailTheRun) {
  struct Case {
    const char* name;
    bool branch;
    bool size;
    int requests;
    const char* line;
  };
  const Case cases[] = {
      {"a branching crack", true, true, -1, "Failed to get vertex constraints"},
      {"no size constraint", false, false, -1, "Failed to get vertex constraints"},
      {"one requested vertex", false, true, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fin of one square standing on the crack's interior edge from (x0 + 1, y0) to
    // (x0 + 1, y0 + 1): the front vertex (x0 + 1, y0) gets three free edges.
    auto fin = [](CrackedBoxSurface& box) {
      const CrackRectangle& rect = box.spec.cracks.front();
      const int zc = box.spec.nz / 2;
      const double h = box.spec.h;
      const int a = box.VertexAt(rect.x0 + 1, rect.y0, zc), b = box.VertexAt(rect.x0 + 1, rect.y0 + 1, zc);
      // The surface has ids 1 to n, so the two new vertices take n + 1 and n + 2.
      const int top1 = static_cast<int>(box.points.size()) + 1, top2 = top1 + 1;
      box.mesh->AddVertex(VI(top1), (rect.x0 + 1) * h, (rect.y0 + 1) * h, (zc + 0.5) * h);
      box.mesh->AddVertex(VI(top2), (rect.x0 + 1) * h, rect.y0 * h, (zc + 0.5) * h);
      // The two triangles share the diagonal from a to top1. The edge from a to top2 stays free
      // and joins the two front edges already at a, which makes three.
      box.mesh->AddElement(QORMshElementIndex(100000), 3, kCrackFaceTag, {a, b, top1});
      box.mesh->AddElement(QORMshElementIndex(100001), 3, kCrackFaceTag, {a, top1, top2});
    };
    // Without a branch the callback is empty, and the constructor skips the edit.
    CrackRun r(WideClosedCrack(), Move::Outward, 1, c.size, c.requests,
               c.branch ? std::function<void(CrackedBoxSurface&)>(fin) : nullptr);
    const QORMshStatus s = r.Step();
    EXPECT_EQ(s, QOR_E_FAIL);
    EXPECT_GE(r.run.Logged("ERROR while morphing mesh"), 1) << r.run.host.Tail(8);
    // An empty text means that the case has no message of its own to look for.
    if (*c.line != '\0') {
      EXPECT_GE(r.run.Logged(c.line), 1) << c.line;
    }
    if (c.branch) {
      EXPECT_GE(r.run.Logged("FAILED-1"), 1);
    }
    EXPECT_EQ(r.run.Logged("Mesh morphing completed..."), 0);
  }
}

}  // namespace
}  // namespace kyt::test
