// The generalised insertion of one missing triangle T = (a, b, c), plain form.
//
// A call builds the polygon front of T (its sides, with the vertices that split them),
// then runs cycles over the front edges:
//   apex pass   the triangle towards a ring vertex of the edge's shell that is on the
//               front, or else near T's plane, joins the created surface;
//   split pass  where a ring edge of the shell pierces T, the edge is swapped away or
//               split at the piercing point (a Steiner vertex, kind 5);
//   move pass   (second pass only) the front vertices are shaken.
// The vertices the front took in are then collapsed away where possible; T is either a
// mesh face at the end or, in the second pass, replaced by the created triangles as
// surface triangles.
//
// Strict calls (the driver's first pass) never use a surface vertex or split a surface
// edge inside T: they report the intersection instead. That covers the near-vertex rule
// of the split pass too, which would otherwise make a surface vertex the apex.
//
// The resolution form (EnforceNumericalResolution on) runs the same frame as a policy:
// reach r = 2.000001 x the scaled numerical resolution; cycles with a patience of 21
// (progress: triangles added and swaps); the first admissible front vertex as apex, else
// the off-front vertex nearest T's plane within r; splits only of ring edges that cross
// T's plane by r on both sides, at their plane point, the first admissible pair taken,
// through shell context 2 and a swapped-edge table, a refused split handed to the
// backtracking in the second pass; no moves; clean-up through
// RemoveSteinerVertexWithResolution in at most 21 sweeps; a marked side only logged at
// commit; the summary line only in debug mode.
#include "surface/insertion/plain/triangle_generalised_insertion.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/entity_creation.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/connectivity/work_sets.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/connectivity/work_lists.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/geometry/point_segment_distance.hpp"
#include "foundation/geometry/vector3.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/topology/composite_records.hpp"
#include "kernel/operations/ball_operator_criteria.hpp"
#include "kernel/operations/balls/ball_move_ops.hpp"
#include "kernel/operations/balls/ball_ops.hpp"
#include "kernel/operations/cavity/cavity_ops.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"
#include "kernel/operations/shells/shell_swapper.hpp"
#include "surface/insertion/backtracking/steiner_backtracking.hpp"
#include "surface/insertion/context/insertion_context.hpp"
#include "surface/insertion/context/insertion_enr_context.hpp"
#include "surface/insertion/context/recovery_params.hpp"
#include "surface/insertion/containers/entity_multi_table.hpp"
#include "surface/insertion/containers/entity_set.hpp"
#include "surface/insertion/front/generalised_insertion_context.hpp"
#include "surface/insertion/plain/boundary_edge_split.hpp"
#include "surface/insertion/plain/edge_recovery_geometry.hpp"
#include "surface/insertion/plain/enforcement_support.hpp"
#include "surface/insertion/plain/front_triangle_insertion.hpp"
#include "surface/insertion/plain/steiner_vertex_removal.hpp"
#include "surface/insertion/reports/intersection_reports.hpp"

namespace kyt::surface {

namespace {

using kernel::IntList;
using kernel::Kernel;
namespace KernelMesh = kernel::KernelMesh;

// Limits of one call, beside the shared ones.
constexpr int kStrictMoveCap = 111;
constexpr int kMoveCap = 11;
// tol in units of the numerical resolution.
constexpr double kStrictTolerance = 0.001;
constexpr double kTolerance = 1.0;
// The reach of a vertex shake, in units of the numerical resolution.
constexpr double kShakeDistance = 0.01;
constexpr int kRemovalRounds = 111;
constexpr int kPierceSubdivisions = 57;
// Resolution form: the clean-up sweeps and the sweeps after which a sweep without removal
// stops it.
constexpr int kResolutionSweeps = 21;
constexpr int kResolutionPatientSweeps = 3;

// The ball records of the moves after a failed split.
constexpr std::uint32_t kBallOptions = 0xC3F;
constexpr kernel::BallOperatorCriteria kBallBuildRecord{.minVolume = 1e-8, .options = kBallOptions};
constexpr kernel::BallOperatorCriteria kBallOptimisationRecord{.minVolume = 1e-8, .qualityFactor = 1.01,
                                                               .options = kBallOptions};

bool IsSurface(const Kernel& k, int v) { return KernelMesh::VertexKind(k, v) == kernel::kKindSurface; }

Insertion::GeneralisedInsertionProbe* probe = nullptr;
std::atomic<int> resolutionCalls{0};

class TriangleInsertion : public FrontTriangleInsertion {
 public:
  TriangleInsertion(Kernel& k, const int* tri, const RecoveryParams& p, Insertion::Context& c)
      : FrontTriangleInsertion(k, c.shell1, c.shell2, tri, SplitRules{}), p_(p), c_(c) {}
  // The resolution form: no parameter block; `secondPass` the driver's resilient round.
  TriangleInsertion(Kernel& k, const int* tri, int secondPass, Insertion::Context& c)
      : FrontTriangleInsertion(k, c.shell1, c.shell2, tri, SplitRules{}), p_(kRecoveryParamsTemplate), c_(c),
        resolution_(true), secondPass_(secondPass != 0) {}
  ~TriangleInsertion() override { RetireSpare(); }
  TriangleInsertion(const TriangleInsertion&) = delete;
  TriangleInsertion& operator=(const TriangleInsertion&) = delete;

  bool Run() {
    if (IsFace()) return true;

    strict_ = resolution_ ? !secondPass_ : p_.resilientRound == 0;
    res_ = k_.mesh.options.numericalResolution;
    tol_ = (resolution_ ? kFrontReach : strict_ ? kStrictTolerance : kTolerance) * res_;
    tol2_ = tol_ * tol_;
    triangleId_ = KernelMesh::FindTriangleOfSurfaceVertexArray(k_, tri_);
    steinerCap_ = strict_ ? kFrontStrictSteinerCap : kFrontSteinerCap;
    moveCap_ = strict_ ? kStrictMoveCap : kMoveCap;
    KernelMesh::ClearWorkSets(k_);
    IntList::Clear(c_.edgeWorkLists[0]);
    kernel::KeyTable2::Clear(c_.edgeTable2);

    front_ = resolution_ ? GeneralisedInsertionContext::PlainAtResolution(k_) : GeneralisedInsertionContext::Plain(k_);
    if (!front_->BuildPolygons(tri_[0], tri_[1], tri_[2])) return false;
    if (front_->splitVertexCount > 0 && strict_) return false;

    if (resolution_) {
      RunResolutionCycles();
      if (probe != nullptr) probe->progress = progress_;
    } else {
      RunCycles();
    }
    return Conclude();
  }

 private:
  // ------------------------------------------------------------------ hooks
  bool Strict() const override { return strict_; }
  void ReportApexVertex(int x) override { Check(Insertion::ReportTriangleVertexIntersection(k_, c_, x, tri_)); }
  void ReportCrossingEdge(const int* pq) override { Check(Insertion::ReportEdgeFaceIntersection(k_, c_, pq, tri_)); }
  kernel::KeyTable2* SwappedEdges() override { return c_.edgeTable2; }
  bool RefusesSplits() const override { return probe != nullptr && probe->refuseSplits; }
  bool Backtracks() const override { return !strict_; }
  int BacktrackSplit(const int* vw) override {
    int result = 0;
    Check(Insertion::Backtrack(k_, spare_, nullptr, 0, vw, 1, nullptr, 0, 1, true, false, c_, &result));
    if (probe != nullptr) probe->backtrackResults.push_back(result);
    return result;
  }
  void SplitSurfaceEdge(int e, int s) override { Check(Insertion::SplitBoundaryEdge(k_, e, s, c_)); }

  // ------------------------------------------------------------------ the cycles
  void RunCycles() {
    for (;;) {
      const int start = budget_;
      if (!FrontHasEdges()) return;
      if (ApexPass() == Flow::End) return;
      if (budget_ < start) continue;
      if (steiner_ < steinerCap_) {
        const Flow f = SplitPass();
        if (f == Flow::End) return;
        if (f == Flow::NextCycle || budget_ < start) continue;
      }
      if (strict_) return;
      if (MovePass(start) == Flow::End) return;
    }
  }

  // The resolution form's cycles: patience instead of moves.
  void RunResolutionCycles() {
    for (;;) {
      const int start = budget_;
      if (!FrontHasEdges()) return;
      if (!Patient()) return;
      if (probe != nullptr) ++probe->cycles;
      if (budget_ < 1) return;
      if (ReachApexPass() == Flow::End) return;
      if (budget_ < start) continue;
      if (steiner_ >= steinerCap_) return;
      const Flow f = ReachSplitPass();
      if (f == Flow::End) return;
      if (f == Flow::NextCycle || budget_ < start) continue;
      return;
    }
  }

  Flow ApexPass() {
    InsertionENR::ListIterator it(*front_);
    it.Rewind();
    int v = 0, w = 0;
    while (NextFrontShell(it, &v, &w)) {
      int best = 0;
      bool bestOnFront = false;
      double bestDistance = tol2_;
      for (const int x : Ring()) {
        if (front_->IsFrontVertex(x)) {
          if (front_->AcceptsApex(it, x)) {
            best = x;
            bestOnFront = true;
          }
          continue;
        }
        if (bestOnFront) continue;
        const double d = front_->PlaneDistanceSquared(Point(x));
        if (d < bestDistance && front_->AcceptsApex(it, x)) {
          best = x;
          bestDistance = d;
        }
      }
      if (best == 0) continue;
      if (IsSurface(best) && strict_) {
        ReportVertexInTriangle(best);
        continue;
      }
      front_->AdvanceFront(it, best);
      ++apexTriangles_;
      --budget_;
      if (budget_ < 1 || !FrontHasEdges()) return Flow::End;
    }
    return Flow::Next;
  }

  // A surface vertex met as apex in a strict call: an intersection when it lies at the
  // last piercing point.
  void ReportVertexInTriangle(int x) {
    if (triangleId_ == 0 || !hasPierce_ || IsCorner(x)) return;
    if (!(kernel::SquaredDistance3(Point(x), pierce_) < tol2_)) return;
    Insertion::MarkIntersectingTriangle(k_, triangleId_);
    Check(Insertion::ReportTriangleVertexIntersection(k_, c_, x, tri_));
  }

  // A surface edge e = (p, q) pierced at X in a strict call: an intersection when X lies
  // on it and e leaves T's corners alone.
  void ReportEdgeThroughTriangle(int e, int p, int q, const double* X) {
    if (triangleId_ == 0 || IsCorner(p) || IsCorner(q)) return;
    if (!(kernel::PointSegmentDistance(X, Point(p), Point(q)) < tol2_)) return;
    Insertion::MarkIntersectingEdge(k_, e);
    Insertion::MarkIntersectingTriangle(k_, triangleId_);
    const int pq[2] = {p, q};
    Check(Insertion::ReportEdgeFaceIntersection(k_, c_, pq, tri_));
  }

  Flow SplitPass() {
    InsertionENR::ListIterator it(*front_);
    it.Rewind();
    int v = 0, w = 0;
    while (NextFrontShell(it, &v, &w)) {
      const std::vector<int> ring = Ring();
      int p = 0, q = 0;
      double X[3] = {0, 0, 0};
      double bestDistance = tol2_;
      for (std::size_t i = 0; i < ring.size(); ++i) {
        const int pq[2] = {ring[i], ring[(i + 1) % ring.size()]};
        if (front_->IsFrontVertex(pq[0]) || front_->IsFrontVertex(pq[1])) continue;
        double y[3];
        if (EdgeTrianglePiercePoint(k_, tri_, pq, y, tol_) != 0) continue;
        std::copy(y, y + 3, pierce_);
        hasPierce_ = true;
        const double d = kernel::PointSegmentDistance(y, Point(pq[0]), Point(pq[1]));
        if (d < bestDistance && front_->AcceptsPoint(it, y)) {
          p = pq[0];
          q = pq[1];
          std::copy(y, y + 3, X);
          bestDistance = d;
        }
      }
      if (p == 0) continue;

      const int e = SurfaceEdge(p, q);
      if (e != 0 && strict_) {
        ReportEdgeThroughTriangle(e, p, q, X);
        continue;
      }
      Flow flow = Flow::Next;
      if (TakeNearVertex(it, v, w, X, p, q, &flow)) return flow;
      if (!BuildShellOf(p, q)) continue;
      if (e == 0) {
        int swapped = 0;
        Check(shell_.SwapShell(&kFrontSwapRecord, &swapped));
        if (swapped != 0) {
          ++swaps_;
          --budget_;
          if (budget_ < 1) return Flow::End;
          continue;
        }
      }
      if (SplitAt(p, q, X)) return AfterSplit(it, e);

      // The split failed: make room around the edge, then try once more.
      if (moves_ < moveCap_) {
        const std::vector<int> around = Ring();
        for (const int u : around) {
          if (moves_ >= moveCap_) break;
          if (IsSurface(u) || KernelMesh::FindInExclusionTable(k_, u) != 0) continue;
          if (!OptimiseBall(u)) continue;
          ++moves_;
          --budget_;
          if (budget_ <= 0) return Flow::End;
        }
        if (SplitAt(p, q, X)) return AfterSplit(it, e);
      }
      if (!strict_ && e != 0 && moves_ < moveCap_) {
        const int pq[2] = {p, q};
        double displacement = 0.0;
        Check(Insertion::PerturbVertices(k_, c_, pq, 2, 1, kShakeDistance * res_, &displacement));
        if (displacement > 0.0) {
          ++moves_;
          --budget_;
          if (budget_ < 1) return Flow::End;
          if (SplitAt(p, q, X)) return AfterSplit(it, e);
        }
      }
      if (k_.params.IsDebug()) KernelMesh::LogTextIntTextInt2(k_, 2, "  splif ", SurfaceEdge(p, q), " ", SurfaceEdge(v, w));
      if (TakeNearVertex(it, v, w, X, p, q, &flow)) return flow;
      // The spare vertex is kept for a later split.
    }
    return Flow::Next;
  }

  // The near-vertex rule: a piercing point within tol of p or q makes that ring vertex
  // the apex of the front edge (v, w), unless it has been on the front, is a surface
  // vertex in a strict call, or a side towards it is a split surface edge.
  bool TakeNearVertex(InsertionENR::ListIterator& it, int v, int w, const double* X, int p, int q, Flow* flow) {
    const double dp = kernel::SquaredDistance3(X, Point(p));
    const double dq = kernel::SquaredDistance3(X, Point(q));
    if (!(dp < tol2_) && !(dq < tol2_)) return false;
    const int y = dp <= dq ? p : q;
    if (front_->HasBeenOnFront(y)) return false;
    if (strict_ && IsSurface(y)) return false;
    if (KernelMesh::FindFlaggedEdgeOfSurfaceVertices(k_, v, y) != 0) return false;
    if (KernelMesh::FindFlaggedEdgeOfSurfaceVertices(k_, y, w) != 0) return false;
    front_->AdvanceFront(it, y);
    --budget_;
    *flow = budget_ < 1 || !FrontHasEdges() ? Flow::End : Flow::NextCycle;
    return true;
  }

  // Splits the shell of (p, q) at the spare vertex (or a new kind-5 vertex) placed at X.
  bool SplitAt(int p, int q, const double* X) {
    if (!BuildShellOf(p, q)) return false;
    if (spare_ == 0) {
      spare_ = KernelMesh::AppendVertex(k_, kernel::kKindFreePoint);
      if (spare_ == 0) throw std::bad_alloc();
    }
    std::copy(X, X + 3, VertexPoint(k_.mesh, spare_));
    int done = 0;
    Check(shell_.ProcessEdge(spare_, &kFrontRecord, &done));
    return done != 0;
  }

  Flow AfterSplit(InsertionENR::ListIterator& it, int e) {
    const int s = spare_;
    spare_ = 0;
    ++steiner_;
    --budget_;
    if (e != 0) {
      Insertion::MakeSurfaceVertex(k_, s);
      Check(Insertion::SplitBoundaryEdge(k_, e, s, c_));
    }
    front_->AdvanceFront(it, s);
    --budget_;
    return budget_ < 1 || !FrontHasEdges() ? Flow::End : Flow::NextCycle;
  }

  bool OptimiseBall(int u) {
    kernel::KernelWorkLists& bundle = c_.ballLists.lists;
    kernel::KernelWorkLists::Clear(bundle);
    bundle.vertex = u;
    bundle.startTetra = 0;
    int built = 0;
    Check(KernelMesh::BuildBall(bundle, &kBallBuildRecord, &built));
    if (built == 0) return false;
    int optimised = 0;
    Check(KernelMesh::OptimizeBallDefault(bundle, &kBallOptimisationRecord, &optimised));
    return optimised != 0;
  }

  Flow MovePass(int start) {
    InsertionENR::ListIterator it(*front_);
    it.Rewind();
    while (moves_ < moveCap_ && it.Next()) {
      int vw[2] = {0, 0};
      it.CurrentPair(&vw[0], &vw[1]);
      double displacement = 0.0;
      Check(Insertion::PerturbVertices(k_, c_, vw, 2, 1, kShakeDistance * res_, &displacement));
      if (!(displacement > 0.0)) continue;
      --budget_;
      ++moves_;
      if (k_.params.IsDebug()) LogTextDoubleTextDouble(k_, 2, "moving vertex : ", displacement, " / ", res_);
      if (budget_ < 1) return Flow::End;
    }
    if (moves_ >= moveCap_ || budget_ == start) return Flow::End;
    return Flow::NextCycle;
  }

  // ------------------------------------------------------------------ after the cycles
  bool Conclude() {
    remainingFrontEdges_ = front_->frontEdgeCount;
    link_ = EntityMultiTable::BuildFromTriangles(k_, *front_);
    IntList* list = c_.edgeWorkLists[0];
    front_->CopyFrontVertices(list);
    int surfaceVertices = 0;
    for (int i = 1; i <= list->count; ++i) surfaceVertices += IsSurface(IntList::At(list, i)) ? 1 : 0;

    const bool lost = !CleanUp(list, surfaceVertices);
    bool result = false;
    if (lost || remainingFrontEdges_ > 0) {
      result = FailurePath();
    } else if (front_->splitVertexCount == 0 && list->count == 0) {
      result = true;
    } else if (strict_) {
      result = FailurePath();
    } else if (triangleId_ == 0) {
      result = true;
    } else if (!Commit()) {
      return false;
    } else {
      result = true;
    }
    if (resolution_ && !k_.params.IsDebug()) return result;
    LogSummary(result, resolution_ ? 0 : moves_);
    return result;
  }

  // The sweeps that collapse the vertices the front took in. False when a vertex turned
  // out to have no tetrahedron (it is retired then, and the created triangles through it
  // can no longer be committed).
  bool CleanUp(IntList* list, int surfaceVertices) {
    const bool remain = remainingFrontEdges_ > 0;
    const int lastSweep = resolution_ ? kResolutionSweeps : !strict_ ? 21 : remain ? 71 : 211;
    const int patientSweeps = resolution_ ? kResolutionPatientSweeps : !strict_ ? 3 : remain ? 5 : 7;
    kernel::KeyTable1* neighbours = c_.vertexTable;
    for (int sweep = 1;; ++sweep) {
      const int splits = sweep == 1 ? 0 : remain ? 1 : strict_ ? 31 : 11;
      int removed = 0;
      for (int i = 1; i <= list->count;) {
        const int v = IntList::At(list, i);
        if (IsSurface(v)) {
          ++i;
          continue;
        }
        kernel::KeyTable1::Clear(neighbours);
        EntityMultiTable::CollectNeighbours(*link_, v, *neighbours);
        int r = 0;
        if (resolution_) {
          Check(Insertion::RemoveSteinerVertexWithResolution(k_, v, nullptr, 0, neighbours, 1, 1, splits, kRemovalRounds,
                                                             c_, &r));
        } else {
          Check(Insertion::RemoveSteinerVertex(k_, v, nullptr, 0, neighbours, 1, 1, splits, kRemovalRounds, &p_, c_,
                                               &r));
        }
        if (r < 0) return false;
        if (r == 0) {
          ++i;
          continue;
        }
        list->data[i - 1] = list->data[list->count - 1];
        --list->count;
        EntityMultiTable::ReplaceVertex(*link_, v, r);
        ++removed;
      }
      if (sweep == lastSweep || list->count <= surfaceVertices || (sweep >= patientSweeps && removed == 0)) {
        return true;
      }
    }
  }

  bool FailurePath() {
    if (front_->splitVertexCount > 0) return false;
    return IsFace();
  }

  // The created triangles become surface triangles in T's place. False (nothing
  // committed) when one of them has a marked side between surface vertices.
  bool Commit() {
    kernel::KeyTable3* committed = c_.triangleTable2;
    CollectCreated(committed);
    // The resolution form only says so, once per triangle.
    if (LogMarkedSides(committed, !resolution_) && !resolution_) return false;
    kernel::MeshStore& m = k_.mesh;
    for (int entry = 1; entry <= committed->count; ++entry) {
      const int t[3] = {committed->keys[3 * entry], committed->keys[3 * entry + 1], committed->keys[3 * entry + 2]};
      for (const int u : t) {
        if (!IsSurface(u)) Insertion::MakeSurfaceVertex(k_, u);
      }
      const int existing = KernelMesh::FindTriangle(k_, t);
      if (existing != 0) {
        ++reused_;
        KernelMesh::MergeTriangleTopoFaces(k_, existing, triangleId_);
        if (m.triangleSideDomains[0] == nullptr || m.triangleSideDomains[1] == nullptr) {
          throw kernel::KernelException(kernel::kLegacyKernelErrorText);
        }
        KernelMesh::UnmarkTriangleTopology(k_, existing);
        TriangleSideDomain(m, existing, 0) = 0;
        TriangleSideDomain(m, existing, 1) = 0;
        continue;
      }
      ++created_;
      int id = 0;
      Check(KernelMesh::NewTriangle(k_, t, &id));
      Check(KernelMesh::CopyTriangleAttributes(k_, triangleId_, id));
      for (const int u : t) VertexFlags(m, u) &= static_cast<std::uint8_t>(~kernel::kVertexUntouched);
    }
    if (kernel::KeyTable3::Find(committed, tri_) != 0) return true;
    Check(Insertion::DropRecoveredTriangle(k_, c_.missing, triangleId_));
    return true;
  }

  const RecoveryParams& p_;
  Insertion::Context& c_;

  bool strict_ = true;
  double res_ = 0.0;
  int moveCap_ = kStrictMoveCap;
  int moves_ = 0;
  bool resolution_ = false;
  bool secondPass_ = false;
  bool hasPierce_ = false;
  double pierce_[3] = {0, 0, 0};  // the last piercing point
};

// The smallest, over the sides (U, W) of (A, B, C), of det(U - p, W - p, q - p): positive
// for every side exactly when the line from p to q passes through the triangle.
double SideScore(const double* A, const double* B, const double* C, const double* p, const double* q) {
  return std::min({kernel::OrientedVolume(p, A, B, q), kernel::OrientedVolume(p, B, C, q),
                   kernel::OrientedVolume(p, C, A, q)});
}

}  // namespace

int EdgeTrianglePiercePoint(Kernel& k, const int* tri, const int* edge, double* X, double t) {
  if (tri == nullptr || edge == nullptr || X == nullptr || k.measures.volume == nullptr) return 1;
  const int a = tri[0], b = tri[1], c = tri[2], p = edge[0], q = edge[1];
  const double* T[3] = {VertexPoint(k.mesh, a), VertexPoint(k.mesh, b), VertexPoint(k.mesh, c)};
  const double* P = VertexPoint(k.mesh, p);
  const double* Q = VertexPoint(k.mesh, q);
  for (int d = 0; d < 3; ++d) {
    const double triMin = std::min({T[0][d], T[1][d], T[2][d]}), triMax = std::max({T[0][d], T[1][d], T[2][d]});
    if (triMin > std::max(P[d], Q[d]) + t || triMax < std::min(P[d], Q[d]) - t) return 1;
  }
  const bool pCorner = p == a || p == b || p == c;
  const bool qCorner = q == a || q == b || q == c;
  if (pCorner || qCorner) {
    if (pCorner && qCorner) return 1;
    // Only the positive side is limited: the other end may lie below the plane at any
    // distance.
    const double* other = pCorner ? Q : P;
    if (PointPlaneSignedDistance(other, T[0], T[1], T[2]) > t) return 1;
    const double* corner = pCorner ? P : Q;
    std::copy(corner, corner + 3, X);
    return 0;
  }
  const double m = 6.0 * t * t * t;
  const auto V = [&k](int v0, int v1, int v2, int v3) { return k.measures.volume(k, v0, v1, v2, v3); };
  if (V(a, b, c, p) > m || V(a, b, c, q) < -m) return 1;
  if (V(p, q, a, b) < -m || V(p, q, b, c) < -m || V(p, q, c, a) < -m) return 1;

  // Narrow the triangle down to the point the line from p to q passes through.
  double A[3], B[3], C[3];
  std::copy(T[0], T[0] + 3, A);
  std::copy(T[1], T[1] + 3, B);
  std::copy(T[2], T[2] + 3, C);
  for (int step = 0; step < kPierceSubdivisions; ++step) {
    if (kernel::SquaredDistance3(A, B) == 0.0 && kernel::SquaredDistance3(B, C) == 0.0 &&
        kernel::SquaredDistance3(C, A) == 0.0) {
      break;
    }
    double mAB[3], mBC[3], mCA[3];
    for (int d = 0; d < 3; ++d) {
      mAB[d] = 0.5 * (A[d] + B[d]);
      mBC[d] = 0.5 * (B[d] + C[d]);
      mCA[d] = 0.5 * (C[d] + A[d]);
    }
    const double* parts[4][3] = {{A, mAB, mCA}, {mAB, B, mBC}, {mCA, mBC, C}, {mAB, mBC, mCA}};
    int best = 0;
    double bestScore = SideScore(parts[0][0], parts[0][1], parts[0][2], P, Q);
    for (int i = 1; i < 4; ++i) {
      const double score = SideScore(parts[i][0], parts[i][1], parts[i][2], P, Q);
      if (score > bestScore) {
        best = i;
        bestScore = score;
      }
    }
    double next[3][3];
    for (int i = 0; i < 3; ++i) std::copy(parts[best][i], parts[best][i] + 3, next[i]);
    std::copy(next[0], next[0] + 3, A);
    std::copy(next[1], next[1] + 3, B);
    std::copy(next[2], next[2] + 3, C);
  }
  for (int d = 0; d < 3; ++d) X[d] = (A[d] + B[d] + C[d]) / 3.0;
  return 0;
}

void LogTextDoubleTextDouble(Kernel& k, int level, const char* text1, double value1, const char* text2,
                             double value2) {
  kernel::LogLine(k, level, text1 != nullptr ? text1 : "", value1, text2 != nullptr ? text2 : "", value2);
}

bool Insertion::InsertTriangleGeneralised(Kernel& k, const int* tri, const RecoveryParams* params, Context& context) {
  if (tri == nullptr || params == nullptr) return false;
  TriangleInsertion insertion(k, tri, *params, context);
  return insertion.Run();
}

bool Insertion::InsertTriangleGeneralisedWithResolution(Kernel& k, const int* tri, int secondPass, Context& context) {
  if (tri == nullptr) return false;
  ++resolutionCalls;
  TriangleInsertion insertion(k, tri, secondPass, context);
  return insertion.Run();
}

int Insertion::ResolutionTriangleInsertionCalls() { return resolutionCalls.load(); }

void Insertion::SetGeneralisedInsertionProbe(GeneralisedInsertionProbe* p) { probe = p; }

int Insertion::DropRecoveredTriangle(Kernel& k, EntitySet& missing, int t) {
  if (t < 1 || t > k.mesh.triangleCount) return kFailed;
  const int code = kernel::CatchToLegacyCode([&] {
    EntitySet::RemoveTriangle(missing, t);
    const int* tv = TriangleVertices(k.mesh, t);
    for (int s = 0; s < 3; ++s) {
      const int pair[2] = {tv[s], tv[(s + 1) % 3]};
      if (!IsSurface(k, pair[0]) || !IsSurface(k, pair[1])) continue;
      const int e = KernelMesh::FindEdge(k, pair);
      if (e == 0 || (EdgeFlags(k.mesh, e) & kernel::kEdgeImplicit) == 0) continue;
      if (KernelMesh::CountEdgeTriangles(k, e) == 1) EntitySet::RemoveEdge(missing, e);
    }
    return 0;
  });
  if (code != 0) return code;
  return KernelMesh::RemoveTriangle(k, t);
}

void InsertionENR::DropTriangle(Context& context, int t) {
  kernel::CheckLegacyError(context.kernel, Insertion::DropRecoveredTriangle(context.kernel, context.missing, t));
}

}  // namespace kyt::surface
