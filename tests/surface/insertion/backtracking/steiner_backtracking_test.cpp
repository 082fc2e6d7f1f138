// The backtracking of a refused Steiner insertion, both twins, on the recovery harness: the
// results and their limits, the auxiliary points and the retirement of one that never
// connects, the destroyed entities back on the missing lists exactly once, allocation
// failures, and a real model. The mesh stays valid (INV-V, INV-O and the validator).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <array>
#include <functional>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "foundation/containers/allocator.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "support/mesh_validator.hpp"
#include "support/message_capture.hpp"
#include "support/recovery_checker.hpp"
#include "support/recovery_fixtures.hpp"
#include "support/recovery_setup.hpp"
#include "surface/insertion/backtracking/steiner_backtracking.hpp"
#include "surface/insertion/containers/entity_set.hpp"
#include "surface/insertion/context/insertion_context.hpp"
#include "surface/insertion/context/insertion_enr_context.hpp"

namespace kyt::surface {
namespace {

using kernel::Kernel;
using test::RecoveryRun;

int LiveVertices(const Kernel& k) { return k.mesh.vertexCount - k.mesh.deletedVertexCount; }

// A kind-5 vertex at x, appended but not inserted.
int PlaceVertex(Kernel& k, const std::array<double, 3>& x) {
  const int v = kernel::KernelMesh::AppendVertex(k, kernel::kKindFreePoint);
  if (v == 0) return 0;
  double* p = kernel::VertexPoint(k.mesh, v);
  for (int i = 0; i < 3; ++i) p[i] = x[static_cast<std::size_t>(i)];
  return v;
}

std::array<double, 3> PointOf(const Kernel& k, int v) {
  const double* x = kernel::VertexPoint(k.mesh, v);
  return {x[0], x[1], x[2]};
}

// One twin: the call and its missing lists. A code the resilient twin throws is turned
// back into the code (std::bad_alloc -5, anything else -1).
struct Twin {
  const char* name;
  std::function<int(RecoveryRun&, int v, const ProtectedEntities&, int passes, bool insertPoints, int* result,
                    BacktrackTotals& totals, EntitySet*& missing)>
      call;
  bool resilient;
};

struct Contexts {
  explicit Contexts(Kernel& k) : plain(k), resilient(k) {}
  Insertion::Context plain;
  InsertionENR::Context resilient;
};

std::vector<Twin> Twins(std::unique_ptr<Contexts>& contexts) {
  return {
      {"plain",
       [&contexts](RecoveryRun& run, int v, const ProtectedEntities& p, int passes, bool insertPoints, int* result,
                   BacktrackTotals& totals, EntitySet*& missing) {
         contexts = std::make_unique<Contexts>(run.kernel());
         missing = &contexts->plain.missing;
         return Insertion::Backtrack(run.kernel(), v, p.vertices, p.vertexCount, p.edges, p.edgeCount, p.faces,
                                     p.faceCount, passes, insertPoints, false, contexts->plain, result, &totals);
       },
       false},
      {"resilient",
       [&contexts](RecoveryRun& run, int v, const ProtectedEntities& p, int passes, bool insertPoints, int* result,
                   BacktrackTotals& totals, EntitySet*& missing) {
         contexts = std::make_unique<Contexts>(run.kernel());
         missing = &contexts->resilient.missing;
         try {
           *result = InsertionENR::Backtrack(contexts->resilient, v, p.vertices, p.vertexCount, p.edges, p.edgeCount,
                                             p.faces, p.faceCount, passes, insertPoints, false, &totals);
           return 0;
         } catch (const std::bad_alloc&) {
           return -5;
         } catch (const std::exception&) {
           return -1;
         }
       },
       true},
  };
}

// Every entity that went missing during the call is on the missing lists, and no id is
// listed twice.
void ExpectDestroyedListed(const Kernel& k, const test::MissingEntities& before, EntitySet& missing) {
  const test::MissingEntities after = test::FindMissingEntities(k);
  const std::set<int> oldTriangles(before.triangles.begin(), before.triangles.end());
  const std::set<int> oldEdges(before.edges.begin(), before.edges.end());
  for (const int t : after.triangles) {
    if (oldTriangles.count(t) == 0) {
      EXPECT_NE(EntitySet::FindTriangle(missing, t), 0) << "triangle " << t;
    }
  }
  for (const int e : after.edges) {
    if (oldEdges.count(e) == 0) {
      EXPECT_NE(EntitySet::FindEdge(missing, e), 0) << "edge " << e;
    }
  }
  for (const EntityList* list : {&missing.triangles, &missing.edges}) {
    std::multiset<int> ids;
    for (int p = 1; p <= list->count; ++p) {
      if (list->At(p) != 0) ids.insert(list->At(p));
    }
    for (const int id : ids) EXPECT_EQ(ids.count(id), 1u) << "id " << id << " listed twice";
  }
}

void ExpectValid(const RecoveryRun& run, const std::string& where) {
  const test::InvariantReport report = test::CheckFilledAndConnected(run);
  EXPECT_TRUE(report.ok()) << where << "\n" << report.Text();
  EXPECT_MESH_VALID(run.kernel());
}

// The cube [-1, 1]^3 with a 10 x 10 grid on every face: most of its triangles are faces of
// the Delaunay mesh from the start.
std::unique_ptr<RecoveryRun> CubeRun() { return test::SetUpRecovery(test::RefinedCubeInput()); }

int InputVertexCount(const Kernel& k) { return k.mesh.vertexCount; }

// v at the centroid of the first triangle of the cube that is a mesh face, moved `inward` of the way to the
// cube's centre (< 0: that far outside instead): its cavity reaches that triangle.
// Returns v, 0 when it cannot be placed.
int PlaceNearFirstTriangle(Kernel& k, double inward) {
  const test::MissingEntities missing = test::FindMissingEntities(k);
  int first = 1;
  while (first < k.mesh.triangleCount &&
         std::find(missing.triangles.begin(), missing.triangles.end(), first) != missing.triangles.end()) {
    ++first;
  }
  const int* tri = kernel::TriangleVertices(k.mesh, first);
  std::array<double, 3> c{0, 0, 0}, centre{0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    const std::array<double, 3> x = PointOf(k, tri[i]);
    for (int d = 0; d < 3; ++d) c[static_cast<std::size_t>(d)] += x[static_cast<std::size_t>(d)] / 3;
  }
  // The box corners follow the input vertices; the cube is centred on their mean.
  const int n = InputVertexCount(k) - 8;
  for (int v = 1; v <= n; ++v) {
    const std::array<double, 3> x = PointOf(k, v);
    for (int d = 0; d < 3; ++d) centre[static_cast<std::size_t>(d)] += x[static_cast<std::size_t>(d)] / n;
  }
  std::array<double, 3> x{};
  for (std::size_t d = 0; d < 3; ++d) x[d] = c[d] + inward * (centre[d] - c[d]);
  return PlaceVertex(k, x);
}

// v on a mesh edge from input vertex 1, at `offset` of its length from vertex 1.
int PlaceNextToVertex(Kernel& k, double offset) {
  int other = 2;
  while (other < k.mesh.vertexCount && !test::IsMeshEdge(k, 1, other)) ++other;
  const std::array<double, 3> a = PointOf(k, 1), b = PointOf(k, other);
  std::array<double, 3> x{};
  for (std::size_t d = 0; d < 3; ++d) x[d] = a[d] + offset * (b[d] - a[d]);
  return PlaceVertex(k, x);
}

// The input vertex farthest from vertex v (n input vertices).
int FarCorner(const Kernel& k, int v, int n) {
  int best = 1;
  double far = -1;
  const std::array<double, 3> y = PointOf(k, v);
  for (int w = 1; w <= n; ++w) {
    const std::array<double, 3> x = PointOf(k, w);
    const double d = (x[0] - y[0]) * (x[0] - y[0]) + (x[1] - y[1]) * (x[1] - y[1]) + (x[2] - y[2]) * (x[2] - y[2]);
    if (d > far) far = d, best = w;
  }
  return best;
}

TEST(SteinerBacktrackingTest, ResultsLimitsAndAuxiliaryPointsOfBothTwins) {
  struct Row {
    const char* name;
    double inward;      // where v sits between the first triangle and the centre; < 0: outside the box
    bool protectFar;    // protect the farthest corner, which no cavity of v keeps
    int passes;
    bool insertPoints;
  } rows[] = {
      {"nothing protected, no points", 0.0, false, 1, false},
      {"far corner, no points", 0.01, true, 1, false},
      {"far corner, one pass", 0.01, true, 1, true},
      {"far corner, three passes", 0.3, true, 3, true},
      {"outside the mesh", -1e6, true, 2, true},
      // v a hair from an input vertex (on its edge): still seen from every face of its
      // cavity in the kernel's frame, so it goes in.
      {"next to a vertex, one pass", 1e-7, true, 1, true},
      {"next to a vertex, three passes", 1e-7, true, 3, true},
  };
  int withAuxiliaryPoints = 0;  // calls that starred an auxiliary point
  for (const Row& row : rows) {
    std::unique_ptr<Contexts> contexts;
    for (const Twin& twin : Twins(contexts)) {
      SCOPED_TRACE(std::string(row.name) + ", " + twin.name);
      std::unique_ptr<RecoveryRun> run = CubeRun();
      Kernel& k = run->kernel();
      const bool nextToVertex = row.inward > 0 && row.inward < 1e-6;
      const int v = nextToVertex ? PlaceNextToVertex(k, row.inward) : PlaceNearFirstTriangle(k, row.inward);
      ASSERT_NE(v, 0);
      const int corner = FarCorner(k, v, run->input.VertexCount());
      const int protectedVertices[1] = {corner};
      ProtectedEntities p;
      if (row.protectFar) p = ProtectedEntities{protectedVertices, 1, nullptr, 0, nullptr, 0};
      const test::MissingEntities before = test::FindMissingEntities(k);
      const int live = LiveVertices(k);
      const int vertexCount = k.mesh.vertexCount;
      int result = -1;
      BacktrackTotals totals;
      EntitySet* missing = nullptr;
      ASSERT_EQ(twin.call(*run, v, p, row.passes, row.insertPoints, &result, totals, missing), 0);
      EXPECT_TRUE(result == 0 || result == 1 || result == 3) << result;  // force is never set
      const bool inserted = result == 3;
      EXPECT_EQ(inserted, kernel::IsLiveVertex(k.mesh, v) && kernel::VertexTetra(k.mesh, v) != 0);
      // Every auxiliary point connected; one that never did was retired.
      EXPECT_EQ(LiveVertices(k), live + totals.auxiliaryPoints);
      if (!row.insertPoints) {
        EXPECT_EQ(totals.auxiliaryPoints, 0);
        EXPECT_EQ(k.mesh.vertexCount, vertexCount);
        EXPECT_NE(result, 1);
      }
      if (result == 1) {
        EXPECT_GE(totals.auxiliaryPoints, 1);
      }
      withAuxiliaryPoints += totals.auxiliaryPoints > 0 ? 1 : 0;
      if (result == 0) {
        EXPECT_EQ(totals.auxiliaryPoints, 0);
      }
      if (twin.resilient) {
        EXPECT_LE(totals.auxiliaryPoints, row.passes);
      }
      if (row.protectFar) {
        EXPECT_NE(result, 3) << "the far corner cannot stay on the cavity of v";
      }
      if (!row.protectFar) {
        EXPECT_EQ(result, 3);
      }
      if (row.inward < 0) {
        EXPECT_EQ(result, 0);
        EXPECT_EQ(totals.auxiliaryPoints, 0);
      }
      ExpectDestroyedListed(k, before, *missing);
      if (inserted && row.inward == 0.0) {
        EXPECT_GT(totals.destroyedTriangles, 0) << "v sits on a surface triangle";
      }
      // The caller takes back a v that did not go in.
      if (!inserted) kernel::KernelMesh::RetireVertex(k, v);
      ExpectValid(*run, row.name);
    }
  }
  // The cavities of these fixtures are never refused for a face v cannot see, so no row
  // has a blocking face to put an auxiliary point at: the count is printed, not asserted.
  std::printf("calls with auxiliary points: %d\n", withAuxiliaryPoints);
}

TEST(SteinerBacktrackingTest, AnEntityAlreadyMissingIsNotListedAgain) {
  std::unique_ptr<RecoveryRun> run = CubeRun();
  Kernel& k = run->kernel();
  const int v = PlaceNearFirstTriangle(k, 0.0);
  ASSERT_NE(v, 0);
  Insertion::Context c(k);
  // Every triangle and edge listed beforehand.
  for (int t = 1; t <= k.mesh.triangleCount; ++t) EntitySet::AddMissingTriangle(c.missing, t);
  for (int e = 1; e <= k.mesh.edgeCount; ++e) EntitySet::AddMissingEdge(c.missing, e);
  const int triangles = c.missing.triangles.count, edges = c.missing.edges.count;
  int result = -1;
  BacktrackTotals totals;
  ASSERT_EQ(Insertion::Backtrack(k, v, nullptr, 0, nullptr, 0, nullptr, 0, 1, false, false, c, &result, &totals), 0);
  EXPECT_EQ(result, 3);
  EXPECT_GT(totals.destroyedTriangles, 0);
  EXPECT_EQ(c.missing.triangles.count, triangles);
  EXPECT_EQ(c.missing.edges.count, edges);
}

TEST(SteinerBacktrackingTest, FailuresLeaveNoPendingVertex) {
  // A null result pointer or a null protected list: -1, nothing changed.
  {
    std::unique_ptr<RecoveryRun> run = CubeRun();
    Kernel& k = run->kernel();
    const int v = PlaceNearFirstTriangle(k, 0.05);
    Insertion::Context c(k);
    const int count = k.mesh.vertexCount;
    const int tetras = k.mesh.tetraCount;
    EXPECT_EQ(Insertion::Backtrack(k, v, nullptr, 0, nullptr, 0, nullptr, 0, 1, true, false, c, nullptr), -1);
    int result = 7;
    EXPECT_EQ(Insertion::Backtrack(k, v, nullptr, 1, nullptr, 0, nullptr, 0, 1, true, false, c, &result), -1);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(k.mesh.vertexCount, count);
    EXPECT_EQ(k.mesh.tetraCount, tetras);
  }
  // An allocation refused at each reservation and append in turn: the plain twin returns
  // -5 (or finishes), the resilient twin throws std::bad_alloc (or finishes); no auxiliary
  // vertex is left live without tetrahedra.
  for (const bool resilient : {false, true}) {
    for (int attempt = 1; attempt <= 400; ++attempt) {
      SCOPED_TRACE(std::string(resilient ? "resilient" : "plain") + " attempt " + std::to_string(attempt));
      std::unique_ptr<RecoveryRun> run = CubeRun();
      Kernel& k = run->kernel();
      const int v = PlaceNearFirstTriangle(k, 0.3);
      const int corner = FarCorner(k, v, run->input.VertexCount());
      Insertion::Context c(k);
      InsertionENR::Context ce(k);
      const int live = LiveVertices(k);
      BacktrackTotals totals;
      int code = 0;
      int seen = 0;
      {
        kernel::ScopedAllocFailure failure(attempt);
        if (resilient) {
          try {
            InsertionENR::Backtrack(ce, v, &corner, 1, nullptr, 0, nullptr, 0, 3, true, false, &totals);
          } catch (const std::bad_alloc&) {
            code = -5;
          }
        } else {
          int result = 0;
          code = Insertion::Backtrack(k, v, &corner, 1, nullptr, 0, nullptr, 0, 3, true, false, c, &result, &totals);
        }
        seen = kernel::AllocFailureInjector::Attempts();
      }
      EXPECT_TRUE(code == 0 || code == -5) << code;
      EXPECT_EQ(LiveVertices(k), live + totals.auxiliaryPoints);
      for (int w = live + 1; w <= k.mesh.vertexCount; ++w) {
        if (w != v && kernel::IsLiveVertex(k.mesh, w)) {
          EXPECT_NE(kernel::VertexTetra(k.mesh, w), 0) << w;
        }
      }
      if (seen < attempt) break;  // the call no longer reaches this allocation
    }
  }
}

TEST(SteinerBacktrackingTest, SchonhardtWithAProtectedSideOfAMissingTriangle) {
  std::unique_ptr<Contexts> contexts;
  for (const Twin& twin : Twins(contexts)) {
    SCOPED_TRACE(twin.name);
    std::unique_ptr<RecoveryRun> run = test::SetUpRecovery(test::ReadCgalInput("schonhardt.off", 1e-6));
    Kernel& k = run->kernel();
    const test::MissingEntities before = test::FindMissingEntities(k);
    ASSERT_FALSE(before.triangles.empty()) << "the Schonhardt prism has a triangle the Delaunay mesh lacks";
    const int* tri = nullptr;
    std::array<int, 2> side{0, 0};
    for (const int t : before.triangles) {
      const int* x = kernel::TriangleVertices(k.mesh, t);
      for (int i = 0; i < 3 && side[0] == 0; ++i) {
        if (test::IsMeshEdge(k, x[i], x[(i + 1) % 3])) side = {x[i], x[(i + 1) % 3]}, tri = x;
      }
      if (side[0] != 0) break;
    }
    ASSERT_NE(tri, nullptr) << "no missing triangle with a side in the mesh";
    std::array<double, 3> c{0, 0, 0};
    for (int i = 0; i < 3; ++i) {
      const std::array<double, 3> x = PointOf(k, tri[i]);
      for (std::size_t d = 0; d < 3; ++d) c[d] += x[d] / 3;
    }
    const int v = PlaceVertex(k, c);
    ASSERT_NE(v, 0);
    const int live = LiveVertices(k);
    ProtectedEntities p{nullptr, 0, side.data(), 1, nullptr, 0};
    int result = -1;
    BacktrackTotals totals;
    EntitySet* missing = nullptr;
    ASSERT_EQ(twin.call(*run, v, p, 2, true, &result, totals, missing), 0);
    EXPECT_GE(result, 0);
    EXPECT_LE(result, 3);
    EXPECT_EQ(LiveVertices(k), live + totals.auxiliaryPoints);
    ExpectDestroyedListed(k, before, *missing);
    if (result < 2) kernel::KernelMesh::RetireVertex(k, v);
    ExpectValid(*run, "schonhardt");
  }
}

// The probe set for one scope.
struct ScopedProbe {
  BacktrackProbe probe;
  ScopedProbe() { SetBacktrackProbe(&probe); }
  ~ScopedProbe() { SetBacktrackProbe(nullptr); }
};

// The box corners' bounds, kernel units.
struct Box {
  std::array<double, 3> lo, hi;
};

Box BoxOf(const RecoveryRun& run) {
  const Kernel& k = run.kernel();
  Box box{PointOf(k, run.firstCorner), PointOf(k, run.firstCorner)};
  for (int c = 1; c < 8; ++c) {
    const std::array<double, 3> x = PointOf(k, run.firstCorner + c);
    for (std::size_t d = 0; d < 3; ++d) box.lo[d] = std::min(box.lo[d], x[d]), box.hi[d] = std::max(box.hi[d], x[d]);
  }
  return box;
}

// v exactly on the low-x face of the box, inside it: the hull tetrahedron that holds v
// cannot see its own hull face and has nothing to grow into there, so the cavity of v is
// refused with that face as its one blocking face, whatever the auxiliary points do.
int PlaceOnHull(RecoveryRun& run) {
  const Box box = BoxOf(run);
  return PlaceVertex(run.kernel(), {box.lo[0], box.lo[1] + 0.37 * (box.hi[1] - box.lo[1]),
                                    box.lo[2] + 0.41 * (box.hi[2] - box.lo[2])});
}

TEST(SteinerBacktrackingTest, ABlockedCavityOfBothTwins) {
  struct Row {
    const char* name;
    bool onHull;       // v on the hull (blocked); else inside, next to the first triangle
    bool protectFar;   // protect the far corner, which no cavity of v keeps
    int passes;
    bool insertPoints;
    bool clearanceFar; // a numerical resolution that puts every centroid within d of v
    int tries;         // cavities of v built
    int result;
    int points;        // auxiliary points starred
    int appended;      // auxiliary vertices appended
  } rows[] = {
      {"blocked, no points", true, false, 1, false, false, 1, 0, 0, 0},
      {"blocked, one pass", true, false, 1, true, false, 2, 1, 1, 1},
      {"blocked, three passes", true, false, 3, true, false, 4, 1, 3, 3},
      // The one candidate centroid is too close and the hull face has no neighbour: the
      // vertex appended for it never connects and is retired.
      {"blocked, every centroid too close", true, false, 2, true, true, 1, 0, 0, 1},
      // Kept cavity, protected vertex off it: refused without a blocking face.
      {"far corner off the cavity", false, true, 1, true, false, 1, 0, 0, 0},
  };
  for (const Row& row : rows) {
    std::unique_ptr<Contexts> contexts;
    for (const Twin& twin : Twins(contexts)) {
      SCOPED_TRACE(std::string(row.name) + ", " + twin.name);
      std::unique_ptr<RecoveryRun> run = CubeRun();
      Kernel& k = run->kernel();
      const int v = row.onHull ? PlaceOnHull(*run) : PlaceNearFirstTriangle(k, 0.2);
      ASSERT_NE(v, 0);
      if (row.clearanceFar) k.mesh.options.numericalResolution = 1e9;  // the box is ~6e6 wide
      const int corner = FarCorner(k, v, run->input.VertexCount());
      ProtectedEntities p;
      if (row.protectFar) p = ProtectedEntities{&corner, 1, nullptr, 0, nullptr, 0};
      const test::MissingEntities before = test::FindMissingEntities(k);
      const int vertexCount = k.mesh.vertexCount, deleted = k.mesh.deletedVertexCount;
      int result = -1;
      BacktrackTotals totals;
      EntitySet* missing = nullptr;
      ScopedProbe seam;
      ASSERT_EQ(twin.call(*run, v, p, row.passes, row.insertPoints, &result, totals, missing), 0);
      const BacktrackProbe& probe = seam.probe;
      EXPECT_EQ(result, row.result);
      EXPECT_EQ(probe.cavityTries, row.tries);
      EXPECT_EQ(totals.auxiliaryPoints, row.points);
      EXPECT_EQ(probe.appended, row.appended);
      // Every appended vertex connected but the one retired at the end, always the last
      // slot: the count comes back down and nothing is marked deleted.
      EXPECT_EQ(probe.retired, row.appended - row.points);
      EXPECT_EQ(k.mesh.vertexCount, vertexCount + row.points);
      EXPECT_EQ(k.mesh.deletedVertexCount, deleted);
      for (int w = vertexCount + 1; w <= k.mesh.vertexCount; ++w) {
        EXPECT_NE(kernel::VertexTetra(k.mesh, w), 0) << "auxiliary vertex " << w;
        EXPECT_EQ(kernel::VertexFlags(k.mesh, w), kernel::kKindFreePoint) << w;
      }
      if (row.clearanceFar) {
        EXPECT_TRUE(probe.centroidTetras.empty()) << "a centroid within d of v was tried";
      }
      if (twin.resilient) {
        for (const int n : probe.pointsPerPass) EXPECT_LE(n, 1);
      }
      EXPECT_EQ(kernel::VertexTetra(k.mesh, v), 0) << "v went in";
      ExpectDestroyedListed(k, before, *missing);
      kernel::KernelMesh::RetireVertex(k, v);
      ExpectValid(*run, row.name);
    }
  }
}

// v exactly on a face between two tetrahedra, the one v is not located in locked: the
// cavity of v is blocked at that face. With the located tetrahedron's centroid within d
// of v, the auxiliary point stands at the locked neighbour's centroid instead (whose
// cavity, seeded there, is refused), and the vertex appended for it is retired.
TEST(SteinerBacktrackingTest, TheNeighbourAcrossTheBlockingFaceIsTriedWhenTheCentroidIsTooClose) {
  std::unique_ptr<Contexts> contexts;
  for (const Twin& twin : Twins(contexts)) {
    SCOPED_TRACE(twin.name);
    std::unique_ptr<RecoveryRun> run = CubeRun();
    Kernel& k = run->kernel();
    ASSERT_EQ(kernel::KernelMesh::RequestTetraFlags(k), 0);
    // A face of the cube's low-x side whose two tetrahedra both exist: every point of it
    // has the same x, exactly.
    double lowX = PointOf(k, 1)[0];
    for (int w = 1; w <= run->input.VertexCount(); ++w) lowX = std::min(lowX, PointOf(k, w)[0]);
    int tri = 0;
    std::vector<int> sides;
    for (int t = 1; t <= k.mesh.triangleCount && tri == 0; ++t) {
      const int* tv = kernel::TriangleVertices(k.mesh, t);
      if (PointOf(k, tv[0])[0] != lowX || PointOf(k, tv[1])[0] != lowX || PointOf(k, tv[2])[0] != lowX) continue;
      sides.clear();
      for (const int q : test::TetrahedraAroundEdge(k, tv[0], tv[1])) {
        const int* qv = kernel::TetraVertices(k.mesh, q);
        if (std::find(qv, qv + 4, tv[2]) != qv + 4) sides.push_back(q);
      }
      if (sides.size() == 2) tri = t;
    }
    ASSERT_NE(tri, 0);
    const int* tv = kernel::TriangleVertices(k.mesh, tri);
    std::array<double, 3> x{};
    for (std::size_t d = 0; d < 3; ++d) x[d] = 0.3 * PointOf(k, tv[0])[d] + 0.3 * PointOf(k, tv[1])[d] + 0.4 * PointOf(k, tv[2])[d];
    x[0] = lowX;
    const int v = PlaceVertex(k, x);
    ASSERT_NE(v, 0);
    // Which side v is located in is the kernel's business: find it with one blocked call.
    auto centroidDistance = [&](int t) {
      double c[3] = {0, 0, 0};
      for (int i = 0; i < 4; ++i) {
        for (int d = 0; d < 3; ++d) c[d] += 0.25 * kernel::VertexPoint(k.mesh, kernel::TetraVertices(k.mesh, t)[i])[d];
      }
      return std::sqrt((c[0] - x[0]) * (c[0] - x[0]) + (c[1] - x[1]) * (c[1] - x[1]) + (c[2] - x[2]) * (c[2] - x[2]));
    };
    for (const int locked : {sides[0], sides[1]}) {
      const int located = locked == sides[0] ? sides[1] : sides[0];
      kernel::TetraFlags(k.mesh, sides[0]) = 0;
      kernel::TetraFlags(k.mesh, sides[1]) = 0;
      kernel::TetraFlags(k.mesh, locked) = kernel::kTetraLocked;
      const double near = centroidDistance(located), far = centroidDistance(locked);
      if (!(near < far)) continue;  // only the side whose centroid is the closer shows it
      k.mesh.options.numericalResolution = 0.5 * (near + far) / 1.2247459;
      const int vertexCount = k.mesh.vertexCount;
      int result = -1;
      BacktrackTotals totals;
      EntitySet* missing = nullptr;
      ScopedProbe seam;
      ASSERT_EQ(twin.call(*run, v, ProtectedEntities{}, 1, true, &result, totals, missing), 0);
      if (seam.probe.cavityTries != 1 || seam.probe.appended == 0) continue;  // not blocked on this side
      EXPECT_EQ(result, 0);
      EXPECT_EQ(seam.probe.centroidTetras, std::vector<int>{locked});
      EXPECT_EQ(seam.probe.appended, 1);
      EXPECT_EQ(seam.probe.retired, 1);
      EXPECT_EQ(k.mesh.vertexCount, vertexCount);
      kernel::TetraFlags(k.mesh, locked) = 0;
      kernel::KernelMesh::RetireVertex(k, v);
      ExpectValid(*run, "locked neighbour");
      return;
    }
    FAIL() << "no side blocked v with the closer centroid";
  }
}

// In debug mode each way out of a call that inserted something says so at level 2, with
// the totals of the call.
TEST(SteinerBacktrackingTest, DebugLinesOfTheTwoWaysOut) {
  for (const bool blocked : {false, true}) {
    SCOPED_TRACE(blocked ? "blocked" : "inserted");
    std::unique_ptr<RecoveryRun> run = CubeRun();
    Kernel& k = run->kernel();
    test::ScratchDirectory dir{"steiner_backtracking"};
    k.params.debug.Set(true);
    k.params.debugPrefix.Set(dir.Prefix("run"));
    k.params.verbose.Set(2);
    const int v = blocked ? PlaceOnHull(*run) : PlaceNearFirstTriangle(k, 0.0);
    Insertion::Context c(k);
    int result = -1;
    BacktrackTotals totals;
    run->messages.Clear();
    ASSERT_EQ(Insertion::Backtrack(k, v, nullptr, 0, nullptr, 0, nullptr, 0, 1, true, false, c, &result, &totals), 0);
    const std::string line =
        blocked ? "backtracking attemp with " + std::to_string(totals.destroyedEdges) + " edges and " +
                      std::to_string(totals.destroyedTriangles) + " faces uninserted"
                : "backtracking (0) : 3 : " + std::to_string(totals.destroyedEdges) + " edges and " +
                      std::to_string(totals.destroyedTriangles) + " faces uninserted";
    EXPECT_EQ(result, blocked ? 1 : 3);
    const std::vector<std::string> texts = run->messages.Texts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), line), 1) << line;
  }
}

// The allocation failures of the auxiliary road: the vertex appends, the stars and the
// missing lists of a call that inserts points before it gives up.
TEST(SteinerBacktrackingTest, AllocationFailuresOnTheAuxiliaryRoad) {
  for (const bool resilient : {false, true}) {
    int failures = 0;
    for (int attempt = 1; attempt <= 2000; ++attempt) {
      SCOPED_TRACE(std::string(resilient ? "resilient" : "plain") + " attempt " + std::to_string(attempt));
      std::unique_ptr<RecoveryRun> run = CubeRun();
      Kernel& k = run->kernel();
      const int v = PlaceOnHull(*run);
      Insertion::Context c(k);
      InsertionENR::Context ce(k);
      const int vertexCount = k.mesh.vertexCount;
      BacktrackTotals totals;
      int code = 0;
      int seen = 0;
      {
        ScopedProbe seam;
        kernel::ScopedAllocFailure failure(attempt);
        if (resilient) {
          try {
            InsertionENR::Backtrack(ce, v, nullptr, 0, nullptr, 0, nullptr, 0, 2, true, false, &totals);
          } catch (const std::bad_alloc&) {
            code = -5;
          }
        } else {
          int result = 0;
          code = Insertion::Backtrack(k, v, nullptr, 0, nullptr, 0, nullptr, 0, 2, true, false, c, &result, &totals);
        }
        seen = kernel::AllocFailureInjector::Attempts();
        EXPECT_EQ(seam.probe.retired, seam.probe.appended - totals.auxiliaryPoints);
      }
      EXPECT_TRUE(code == 0 || code == -5) << code;
      failures += code == -5 ? 1 : 0;
      // No auxiliary vertex left behind without a tetrahedron.
      EXPECT_EQ(k.mesh.vertexCount, vertexCount + totals.auxiliaryPoints);
      for (int w = vertexCount + 1; w <= k.mesh.vertexCount; ++w) EXPECT_NE(kernel::VertexTetra(k.mesh, w), 0) << w;
      if (seen < attempt) break;  // the call no longer reaches this allocation
    }
    EXPECT_GT(failures, 0) << "no injected failure reached the call";
  }
}

}  // namespace
}  // namespace kyt::surface
