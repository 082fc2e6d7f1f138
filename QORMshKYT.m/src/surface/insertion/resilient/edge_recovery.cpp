// The resilient edge recovery walk: the set-up, the steps from the path's end p toward
// the target q, the failed-step fallbacks (re-route, forced segment) and the hand-over to
// the replacement (edge_replacement.cpp).
#include "surface/insertion/resilient/edge_recovery.hpp"

#include <cmath>
#include <new>
#include <optional>

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/entity_creation.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/connectivity/work_lists.hpp"
#include "foundation/connectivity/work_sets.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/geometry/determinant3.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/geometry/point_segment_distance.hpp"
#include "foundation/geometry/vector3.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/ball_operator_criteria.hpp"
#include "kernel/operations/balls/ball_ops.hpp"
#include "kernel/operations/cavity/cavity_ops.hpp"
#include "kernel/operations/cavity/index_map.hpp"
#include "kernel/operations/faces/face_ops.hpp"
#include "kernel/operations/kernel_ref.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"
#include "kernel/operations/shell_swap_options.hpp"
#include "kernel/operations/shells/shell_swapper.hpp"
#include "surface/insertion/backtracking/steiner_backtracking.hpp"
#include "surface/insertion/containers/entity_set.hpp"
#include "surface/insertion/context/insertion_enr_context.hpp"
#include "surface/insertion/plain/boundary_edge_split.hpp"
#include "surface/insertion/plain/enforcement_support.hpp"
#include "surface/insertion/reports/intersection_reports.hpp"
#include "surface/insertion/reports/recovery_log_lines.hpp"
#include "surface/insertion/resilient/edge_path.hpp"

namespace kyt::surface::InsertionENR {

namespace {

// Borrowed and separate for each thread; null means no probing, and each use tests for that.
thread_local EdgeRecoveryProbe* gProbe = nullptr;

using kernel::CheckLegacyError;
using kernel::IntList;
using kernel::Kernel;
using kernel::KernelMesh::VertexKind;
using Insertion::BuildShellOf;
using Insertion::MakeSurfaceVertex;
using Insertion::MarkIntersectingEdge;
using Insertion::MarkIntersectingTriangle;

// The number of mesh changes one call may make: swaps, insertions, and backtracking results that
// lead to another try each take one. It bounds the walk when swaps and insertions keep leading to
// further obstacles.
constexpr int kBudget = 11111;
constexpr int kMaxTries = 5;  // the fifth try of a step fails it
constexpr int kNoLimit = 0x7FFFFFFF;

// The operator records of the walk (tolerance 1e-8 each).
constexpr kernel::BallOperatorCriteria kBallRecord{.minVolume = 1e-8, .options = 3135};
constexpr kernel::ShellSwapOptions ShellRecord(int maxRing, std::uint32_t flags) {
  kernel::ShellSwapOptions r{};
  r.volumeFloor = 1e-8;
  r.minRing = 3;
  r.maxRing = maxRing;
  r.flags = flags;
  return r;
}
constexpr kernel::ShellSwapOptions kSplitRecord = ShellRecord(kNoLimit, 16);  // shell builds, edge and face splits
constexpr kernel::ShellSwapOptions kSwapRecord = ShellRecord(7, 28);         // shell and face swaps
constexpr kernel::BallOperatorCriteria kCavityRecord{.minVolume = 1e-8,
                                                     .maxCavitySize = kNoLimit,
                                                     .unused10 = kNoLimit,
                                                     .maxRemovals = kNoLimit,
                                                     .maxAdditions = kNoLimit,
                                                     .maxBoundaryFaces = kNoLimit,
                                                     .options = 263160};

// A dot product that is not normalised, as its callers use just the sign: zero or more means w
// does not lie behind from, seen in the direction of to.
double Along(const double* w, const double* from, const double* to) {
  double d = 0.0;
  for (int i = 0; i < 3; ++i) d += (w[i] - from[i]) * (to[i] - from[i]);
  return d;
}

double Distance(const double* x, const double* y) { return std::sqrt(kernel::SquaredDistance3(x, y)); }

// How a step ended.
enum class Step {
  kDone,     // the path, the stack or the mesh changed: read p and q again
  kFailed,   // nothing more to try: re-route or force the segment
  kRetry,    // the same step again, its try counter going on
  kRestart,  // the same step again from a try counter of 0
  kFalse,    // an intersection was reported: the call returns false
};

// Walks from a to b. path_ holds the vertices reached so far, beginning with a, and targets_ is a
// stack whose top is the next vertex to reach, with b at the bottom. A step connects the path's
// end p to the top q, moves p closer to q, pushes a nearer target, or changes the mesh so that a
// later step can succeed. When the stack is empty the path leads from a to b and goes to the
// replacement.
class ResilientEdgeWalk {
 public:
  // The lists, tables, ball, shell and map belong to the context and are reused from call to call,
  // so two walks on one context must not overlap.
  ResilientEdgeWalk(Context& context, const int* edge)
      : c_(context),
        k_(context.kernel),
        a_(edge[0]),
        b_(edge[1]),
        path_(context.edgeWorkLists[0]),
        targets_(context.edgeWorkLists[1]),
        initial_(context.edgeWorkLists[2]),
        table_(context.vertexTable),
        ball_(context.ballLists.lists),
        shell_(context.shell1),
        map_(context.cavityMap1) {}
  // A copy would hold the same spare vertex and retire it a second time.
  ResilientEdgeWalk(const ResilientEdgeWalk&) = delete;
  ResilientEdgeWalk& operator=(const ResilientEdgeWalk&) = delete;
  ~ResilientEdgeWalk() {
    // A spare vertex that did not get into the mesh is given back here, whether the walk returns
    // or an exception unwinds it.
    if (spare_ != 0) kernel::KernelMesh::RetireVertex(k_, spare_);
  }

  bool Run() {
    if (EdgeRecoveryProbe* probe = gProbe) {
      // The two inputs of the probe survive, while its counters and lists start afresh for this
      // edge.
      EdgeRecoveryProbe fresh;
      fresh.startBudget = probe->startBudget;
      fresh.refuseInsertions = probe->refuseInsertions;
      *probe = fresh;
    }
    // Set-up.
    const double r = k_.mesh.options.numericalResolution;
    // Squared limits, so that squared distances can be compared without a root: slightly more than
    // 2r and slightly more than r. With r = 0.001 they are about 4.000004e-6 and 1.000002e-6.
    near_ = (2.000001 * r) * (2.000001 * r);
    end_ = (1.000001 * r) * (1.000001 * r);
    kernel::KernelMesh::ClearWorkSets(k_);
    IntList::Clear(path_);
    IntList::Clear(targets_);
    kernel::KeyTable1::Clear(table_);
    kernel::KeyTable2::Clear(c_.edgeTable);
    kernel::KeyTable3::Clear(c_.triangleTable1);
    resilient_ = c_.strategy.resilient != 0;
    backtrack_ = c_.strategy.backtrack != 0;
    debug_ = k_.params.IsDebug();
    // Stays 0 when an end is not a surface vertex or no surface edge joins the two. The
    // intersection reports need e_ to be set, so such a segment does not raise them.
    e_ = IsSurface(a_) && IsSurface(b_) ? kernel::KernelMesh::FindEdgeByIds(k_, a_, b_) : 0;
    // An edge that already has a split vertex was replaced earlier, and there is nothing left to
    // recover.
    if (e_ != 0 && kernel::KernelMesh::GetEdgeSplitVertex(k_, e_) != 0) return true;
    Append(path_, a_);
    Append(targets_, b_);
    AddToTable(a_);
    AddToTable(b_);
    CheckLegacyError(k_, kernel::KernelMesh::AddWorkSetVertex(k_, a_));
    CheckLegacyError(k_, kernel::KernelMesh::AddWorkSetVertex(k_, b_));
    budget_ = kBudget;
    if (EdgeRecoveryProbe* probe = gProbe; probe != nullptr && probe->startBudget >= 0) budget_ = probe->startBudget;

    // The walk.
    while (targets_->count > 0) {
      // Both ends are read anew each turn, since a finished step may have lengthened the path or
      // pushed or popped a target. If v is pushed on targets (b), the stack is (b, v): v is
      // reached first, then b.
      const int p = IntList::At(path_, path_->count);
      const int q = IntList::At(targets_, targets_->count);
      int tries = 0;
      Step step = Step::kRetry;
      while (step == Step::kRetry || step == Step::kRestart) {
        if (step == Step::kRestart) tries = 0;
        // The counter rises before the test, so a step that keeps asking for a retry runs four
        // times and the fifth try fails without running. A restart sets the counter back to 0
        // first.
        if (++tries >= kMaxTries) {
          step = Step::kFailed;
          break;
        }
        step = RunStep(p, q);
      }
      if (step == Step::kFalse) return false;
      if (step == Step::kFailed) {
        if (EdgeRecoveryProbe* probe = gProbe) probe->stepTries.push_back(tries);
        // Either lengthens the path or takes q off the stack, so a failed step cannot repeat
        // unchanged.
        FailedStep(p, q);
      }
    }

    // The end.
    if (forced_ > 0 && path_->count == 2) return false;
    const int ab[2] = {a_, b_};
    return ReplaceEdgeNonCompatibility(c_, ab, e_, forced_) != 0;
  }

 private:
  const double* X(int v) const { return VertexPoint(k_.mesh, v); }
  bool IsSurface(int v) const { return VertexKind(k_, v) == kernel::kKindSurface; }
  bool InTable(int v) const { return kernel::KeyTable1::Find(table_, &v) != 0; }
  void AddToTable(int v) {
    if (kernel::KeyTable1::FindOrInsert(table_, &v) == 0) throw std::bad_alloc();
  }
  static void Append(IntList* list, int v) {
    if (IntList::Append(list, v) == 0) throw std::bad_alloc();
  }
  bool Present(int u, int w) {
    int tet = 0;
    CheckLegacyError(k_, kernel::KernelMesh::CollectEdgeShell(k_, u, w, 0, &tet));
    return tet != 0;
  }
  bool ProjectsInside(const double* w, int p, int q) const {
    // Keeps a new path vertex between p and q, and also between a and b, so that the path moves
    // forward. On a line with a = 0, p = 4 and b = q = 10, a point at 6 passes, while one at 3
    // fails because it lies behind p. The ends themselves pass.
    return Along(w, X(p), X(q)) >= 0.0 && Along(w, X(q), X(p)) >= 0.0 && Along(w, X(a_), X(b_)) >= 0.0 &&
           Along(w, X(b_), X(a_)) >= 0.0;
  }
  bool VerbosityMaximal() const { return kernel::LogLevelPasses(k_, 2); }

  // 13. The path goes through v.
  void Extend(int p, int v) {
    // q stays on the stack, so the next step starts at v with the same target. The table entry
    // keeps v from being chosen again, and the work sets protect v and the edge (p, v) during
    // later changes.
    Append(path_, v);
    AddToTable(v);
    CheckLegacyError(k_, kernel::KernelMesh::AddWorkSetVertex(k_, v));
    CheckLegacyError(k_, kernel::KernelMesh::AddWorkSetEdgeIds(k_, p, v));
  }

  // The segment (p, q) joins the path; q leaves the stack.
  void TakeSegment(int p, int q) {
    // Also used for a forced segment, so an edge entered here need not exist in the mesh.
    CheckLegacyError(k_, kernel::KernelMesh::AddWorkSetEdgeIds(k_, p, q));
    Append(path_, q);
    --targets_->count;
  }

  // The spare Steiner vertex at x, made when there is none. `reserve` asks for room first.
  int Spare(const double* x, bool reserve) {
    // One vertex serves for successive attempts: after a refusal it is kept, and the next attempt
    // just overwrites its coordinates.
    if (spare_ == 0) {
      if (reserve) CheckLegacyError(k_, kernel::KernelMesh::ReserveVertices(k_, 1));
      spare_ = kernel::KernelMesh::AppendVertex(k_, kernel::kKindFreePoint);
      if (spare_ == 0) throw std::bad_alloc();
    }
    double* y = VertexPoint(k_.mesh, spare_);
    for (int i = 0; i < 3; ++i) y[i] = x[i];
    return spare_;
  }

  // The spare vertex went into the mesh: the budget is spent and the path goes through it.
  void Inserted(int p, int s) {
    --budget_;
    // The vertex now belongs to the mesh; without this the destructor would retire it and the next
    // attempt would move it.
    spare_ = 0;
    if (EdgeRecoveryProbe* probe = gProbe) ++probe->steinerInserted;
    Extend(p, s);
  }

  void Swapped() {
    --budget_;
    if (EdgeRecoveryProbe* probe = gProbe) ++probe->swaps;
  }

  // A refused insertion of s: the backtracking when it is on (its result, -1 when off).
  int Backtracked(int p, int s) {
    // The callers read the result as follows: 1 tries the step again with the same spare vertex, 2
    // lets go of the spare and restarts the step, 3 means s is in the mesh, and anything else
    // fails the step.
    if (!resilient_ || !backtrack_) return -1;
    return Backtrack(c_, s, &p, 1, nullptr, 0, nullptr, 0, 1, true, false);
  }

  // The attempts go from the least to the most intrusive: follow a known chain, take an existing
  // edge, pass through a nearby vertex, swap, and finally insert a vertex. The returned value
  // tells Run whether to read p and q again, repeat the step or give up.
  Step RunStep(int p, int q) {
    // 2. The chain that replaced (p, q) earlier is followed through its split vertex.
    if (k_.mesh.edgeSplitVertex != nullptr && IsSurface(p) && IsSurface(q)) {
      const int f = kernel::KernelMesh::FindEdgeByIds(k_, p, q);
      const int v = f != 0 ? kernel::KernelMesh::GetEdgeSplitVertex(k_, f) : 0;
      if (v != 0) {
        // Going to a vertex that is already on the path or the stack could send the walk round in
        // a circle. It is logged instead, and the step goes on with the geometric search.
        if (InTable(v)) {
          kernel::KernelMesh::LogTextIntTextIntTextIntTextIntText(k_, 1, "Suspicious edge non-compatiblity : ", f,
                                                                  " in edge ", e_, " (", a_, ", ", b_, ")");
        } else {
          CheckLegacyError(k_, kernel::KernelMesh::AddWorkSetVertex(k_, v));
          // Pushed above q, which remains the target after v.
          Append(targets_, v);
          AddToTable(v);
          return Step::kDone;
        }
      }
    }
    // 3. An existing edge.
    if (Present(p, q)) {
      TakeSegment(p, q);
      return Step::kDone;
    }
    // 4, 5. The ball of p, while the budget lasts.
    if (budget_ < 1) return Step::kFailed;
    kernel::KernelWorkLists::Clear(ball_);
    ball_.vertex = p;
    ball_.startTetra = 0;
    int built = 0;
    CheckLegacyError(k_, kernel::KernelMesh::BuildBall(ball_, &kBallRecord, &built));
    if (built == 0 || ball_.ballTetras->count == 0) return Step::kFailed;
    // 6. The exit tetrahedron.
    int t = 0, local = 0, position = 0;
    int face[3] = {0, 0, 0};
    // The arguments must come in as 0: the search takes t = 0 as no candidate yet, and it is still
    // 0 when no tetrahedron of the ball qualified.
    ExitTetra(p, q, &t, &local, &position, face);
    if (t == 0) return Step::kFailed;
    // 7, 8. A boundary triangle in the way.
    int tri = IsSurface(face[0]) && IsSurface(face[1]) && IsSurface(face[2])
                  ? kernel::KernelMesh::FindTriangle(k_, face)
                  : 0;
    const int ab[2] = {a_, b_};
    // Outside resilient mode a surface triangle in the way of a surface edge is an intersection of
    // the input. The report names the whole edge (a, b), not the current segment (p, q).
    if (!resilient_ && e_ != 0 && tri != 0) {
      MarkIntersectingEdge(k_, e_);
      MarkIntersectingTriangle(k_, tri);
      const int* tv = TriangleVertices(k_.mesh, tri);
      const int triple[3] = {tv[0], tv[1], tv[2]};
      ReportEdgeFaceIntersection(c_, ab, triple);
      return Step::kFalse;
    }
    // 9. Where the line (a, b) meets the face's plane.
    double n[3];
    kernel::TriangleUnitNormal(X(face[0]), X(face[1]), X(face[2]), n);
    double ba[3], fa[3];
    for (int i = 0; i < 3; ++i) {
      ba[i] = X(b_)[i] - X(a_)[i];
      fa[i] = X(face[0])[i] - X(a_)[i];
    }
    const double den = kernel::Dot3(n, ba);
    // Solves n . (a + lambda (b - a) - f0) = 0. With the plane at z = 2, a at z = 0 and b at z = 8
    // this gives 2 / 8 = 0.25. A line parallel to the plane has no single solution, and the
    // midpoint stands in.
    const double lambda = den != 0.0 ? kernel::Dot3(n, fa) / den : 0.5;
    double plane[3];
    for (int i = 0; i < 3; ++i) plane[i] = X(a_)[i] + lambda * ba[i];

    // 10. A vertex of the face on the segment.
    int chosen = 0;
    double chosenD = near_;
    for (const int v : face) {
      // Vertices already on the path or the stack are passed over, so the path cannot return to
      // them.
      if (InTable(v)) continue;
      const double d = kernel::PointSegmentDistance(X(v), X(a_), X(b_));
      if (d > near_) continue;
      if (!resilient_ && e_ != 0 && IsSurface(v)) {
        MarkIntersectingEdge(k_, e_);
        ReportEdgeVertexIntersection(c_, v, ab);
        return Step::kFalse;
      }
      // The limit shrinks with each accepted vertex, so the nearest one wins, and of two equally
      // near ones the later.
      if (d <= chosenD && ProjectsInside(X(v), p, q)) {
        chosen = v;
        chosenD = d;
      }
    }
    if (chosen != 0) {
      Extend(p, chosen);
      return Step::kDone;
    }
    // 11. The face edges.
    Step step = Step::kDone;
    if (FaceEdges(p, q, t, face, &step)) return step;
    // 12. The face.
    return Face(p, q, t, local, position, face, tri, plane);
  }

  // For each tetrahedron at p, the smallest of three determinants tells how well the ray from p to
  // q stays inside the three sides around p. The largest of these minima wins: from -2, 0.5 and
  // 0.1 the second is taken. The best candidate is kept even when its value is negative, so
  // rounding on a shared side still leaves an exit.
  void ExitTetra(int p, int q, int* t, int* local, int* position, int* face) {
    double best = 0.0;
    const double* xp = X(p);
    const double* xq = X(q);
    for (int n = ball_.ballTetras->count; n >= 1; --n) {
      const int T = IntList::At(ball_.ballTetras, n);
      const int* tv = TetraVertices(k_.mesh, T);
      int lp = 0;
      for (int i = 0; i < 4; ++i) {
        if (tv[i] == p) lp = i + 1;
      }
      // A listed tetrahedron that does not have p as a vertex offers no opposite face.
      if (lp == 0) continue;
      const int* row = kernel::kFaceTableA[lp];
      const int f[3] = {tv[row[0] - 1], tv[row[1] - 1], tv[row[2] - 1]};
      double m = 0.0;
      for (int side = 0; side < 3; ++side) {
        // det(p - fi, fj - fi, q - fi) over (f2, f3), (f1, f2), (f3, f1).
        const double* xi = X(f[(side + 1) % 3]);
        const double* xj = X(f[(side + 2) % 3]);
        double P[3], C[3], Q[3];
        for (int i = 0; i < 3; ++i) {
          P[i] = xp[i] - xi[i];
          C[i] = xj[i] - xi[i];
          Q[i] = xq[i] - xi[i];
        }
        const double d = kernel::Determinant3(P, C, Q);
        if (side == 0 || d < m) m = d;
      }
      if (*t == 0 || m > best) {
        *t = T;
        *local = lp;
        *position = n;
        best = m;
        for (int i = 0; i < 3; ++i) face[i] = f[i];
      }
    }
  }

  // 11. True when a face edge ended the step (`step` says how).
  bool FaceEdges(int p, int q, int t, const int* face, Step* step) {
    const double* xa = X(a_);
    const double* xb = X(b_);
    for (int side = 0; side < 3; ++side) {
      const int ij[2] = {face[side], face[(side + 1) % 3]};
      const double* xi = X(ij[0]);
      const double* xj = X(ij[1]);
      double D1[3], D2[3], W[3], N[3], D2N[3], D1N[3];
      for (int i = 0; i < 3; ++i) {
        D1[i] = xj[i] - xi[i];
        D2[i] = xb[i] - xa[i];
        W[i] = xa[i] - xi[i];
      }
      // Finds the closest points of the edge's line and the line (a, b). N is perpendicular to
      // both, and u and tau come from cutting each line with the plane spanned by the other line
      // and N. For the edge (0,-1,0)-(0,1,0) with a = (-1,0,1) and b = (3,0,1), u is 0.5 and tau
      // 0.25, so Xe is (0,0,0) and Y is (0,0,1). Parallel lines make both denominators 0, and the
      // midpoints are used.
      kernel::Cross3(D1, D2, N);
      kernel::Cross3(D2, N, D2N);
      kernel::Cross3(D1, N, D1N);
      const double den1 = kernel::Dot3(D1, D2N);
      const double den2 = kernel::Dot3(D2, D1N);
      const double u = den1 != 0.0 ? kernel::Dot3(W, D2N) / den1 : 0.5;
      const double tau = den2 != 0.0 ? -kernel::Dot3(W, D1N) / den2 : 0.5;
      double Xe[3], Y[3];
      for (int i = 0; i < 3; ++i) {
        Xe[i] = xi[i] + u * D1[i];
        Y[i] = xa[i] + tau * D2[i];
      }
      // The two closest points must lie within the edge and within (a, b), and be near enough to
      // count as a meeting; otherwise the next face edge is tried.
      if (u < 0.0 || u > 1.0 || tau < 0.0 || tau > 1.0 || kernel::SquaredDistance3(Y, Xe) > near_) continue;
      int fe = IsSurface(ij[0]) && IsSurface(ij[1]) ? kernel::KernelMesh::FindUnmarkedEdgeOfSurfaceVertices(k_, ij)
                                                    : 0;
      if (!resilient_ && e_ != 0 && fe != 0) {
        MarkIntersectingEdge(k_, e_);
        MarkIntersectingEdge(k_, fe);
        const int ab[2] = {a_, b_};
        ReportEdgeEdgeIntersection(c_, ij, ab);
        *step = Step::kFalse;
        return true;
      }
      int built = 0;
      CheckLegacyError(k_, BuildShellOf(shell_, ij[0], ij[1], t, &built));
      if (built == 0) continue;
      // Surface edges are not swapped. An edge swapped away once is remembered for the rest of the
      // call; if another swap brings it back, a vertex is inserted instead, so swaps cannot undo
      // each other endlessly.
      if (fe == 0 && kernel::KeyTable2::Find(c_.edgeTable, ij) == 0) {
        int swapped = 0;
        CheckLegacyError(k_, shell_.SwapShell(&kSwapRecord, &swapped));
        if (swapped != 0) {
          if (kernel::KeyTable2::FindOrInsert(c_.edgeTable, ij) == 0) throw std::bad_alloc();
          Swapped();
          *step = Step::kDone;
          return true;
        }
      }
      // A free edge lets the new vertex lie on the segment itself, which keeps the path straight.
      // A surface edge has to be divided at its own point Xe, and Xe is also used when Y would
      // fall almost onto p or q.
      const bool atY =
          fe == 0 && kernel::SquaredDistance3(Y, X(p)) > end_ && kernel::SquaredDistance3(Y, X(q)) > end_;
      const double* x = atY ? Y : Xe;
      if (!ProjectsInside(x, p, q)) continue;
      const int s = Spare(x, false);
      if (EdgeRecoveryProbe* probe = gProbe) probe->placedAt.push_back(kernel::SquaredDistance3(x, Xe));
      int inserted = 0;
      const bool refused = gProbe != nullptr && gProbe->refuseInsertions;
      // The cavity insertion is tried on free edges. A surface edge goes straight to the split of
      // its shell, which is also the fallback when the cavity insertion does not take the vertex.
      if (fe == 0 && !refused) {
        kernel::IndexMap::Clear(map_);
        map_.vertex = s;
        map_.startTetra = VertexTetra(k_.mesh, p);
        CheckLegacyError(k_, kernel::KernelMesh::InsertVertexWithInitialCavity(k_, map_, shell_.shellTetras,
                                                                                &kCavityRecord, &inserted));
      }
      if (inserted == 0 && !refused) CheckLegacyError(k_, shell_.ProcessEdge(s, &kSplitRecord, &inserted));
      if (inserted == 0) {
        const int result = Backtracked(p, s);
        if (result == 1 || result == 2) {
          --budget_;
          // Dropped without being retired, so the restarted step makes a new spare vertex.
          if (result == 2) spare_ = 0;
          *step = result == 1 ? Step::kRetry : Step::kRestart;
          return true;
        }
        if (result != 3) {
          if (debug_) {
            LogEdgeNonCompatibility(k_, 2, "sefe ", Distance(X(p), X(s)), " ", Distance(X(p), X(q)), " ",
                                    IsSurface(p) ? p : 0, " ", fe);
          }
          *step = Step::kFailed;
          return true;
        }
        fe = 0;  // in through the backtracking's cavity: the boundary edge is not split
      }
      // Acts when the surface edge really is gone from the mesh: s then becomes a surface vertex
      // and is recorded as the split of that edge.
      if (fe != 0 && !Present(ij[0], ij[1])) {
        MakeSurfaceVertex(k_, s);
        SplitBoundaryEdge(c_, fe, s);
      }
      Inserted(p, s);
      *step = Step::kDone;
      return true;
    }
    // No face edge meets the segment closely enough or could be used, so the caller goes on with
    // the face's interior.
    return false;
  }

  // 12. The face opposite p in t: swapped away once, else split at the plane point.
  Step Face(int p, int q, int t, int local, int position, const int* face, int tri, const double* plane) {
    kernel::KernelRef ref(&k_);
    // The same rule as for edges: a surface triangle is not swapped, and a face that was swapped
    // away once is divided if it turns up again.
    if (tri == 0 && kernel::KeyTable3::Find(c_.triangleTable1, face) == 0) {
      int swapped = 0;
      CheckLegacyError(k_, kernel::KernelMesh::SwapTetraFaceDefault(&ref, t, local, &kSwapRecord, &swapped));
      if (swapped != 0) {
        if (kernel::KeyTable3::FindOrInsert(c_.triangleTable1, face) == 0) throw std::bad_alloc();
        Swapped();
        return Step::kDone;
      }
    }
    const int s = Spare(plane, true);
    int inserted = 0;
    const bool refused = gProbe != nullptr && gProbe->refuseInsertions;
    if (tri == 0 && !refused) {
      IntList::Clear(initial_);
      // The insertion starts from the tetrahedra on both sides of the face, since the new point
      // lies in its plane; on the outer boundary there is just t.
      Append(initial_, t);
      const int across = TetraNeighbours(k_.mesh, t)[local - 1];
      if (across != 0) Append(initial_, across);
      kernel::IndexMap::Clear(map_);
      map_.vertex = s;
      map_.startTetra = t;
      CheckLegacyError(k_, kernel::KernelMesh::InsertVertexWithInitialCavity(k_, map_, initial_, &kCavityRecord,
                                                                              &inserted));
    }
    // Reached for a surface triangle, which skips the cavity, and for a free face whose cavity
    // insertion did not take the vertex.
    if (inserted == 0 && !refused) {
      CheckLegacyError(k_, kernel::KernelMesh::SplitTetraFace(&ref, t, local, s, 0, &kSplitRecord, &inserted));
    }
    if (inserted == 0) {
      const int result = Backtracked(p, s);
      if (result == 1 || result == 2) {
        --budget_;
        if (result == 2) spare_ = 0;
        return result == 1 ? Step::kRetry : Step::kRestart;
      }
      if (result != 3) {
        if (debug_ && VerbosityMaximal()) {
          LogEdgeNonCompatibilityDetail(k_, 2, "seff ", position, " ", Distance(X(p), X(s)), " ",
                                        Distance(X(p), X(q)), " ", IsSurface(p) ? p : 0, " ", tri);
        }
        return Step::kFailed;
      }
      tri = 0;  // in through the backtracking's cavity: the triangle is not split
    }
    if (tri != 0) {
      MakeSurfaceVertex(k_, s);
      // The divided triangle carries s as its label and joins the missing set, because it no
      // longer exists as one face. The lookup keeps it from being entered twice.
      CheckLegacyError(k_, kernel::KernelMesh::SetTriangleLabel(k_, tri, s));
      if (EntitySet::FindTriangle(c_.missing, tri) == 0) EntitySet::AddMissingTriangle(c_.missing, tri);
    }
    Inserted(p, s);
    return Step::kDone;
  }

  // A step that could not go on: re-routed along mesh edges when the wrapper is on, else
  // the segment is forced.
  void FailedStep(int p, int q) {
    if (c_.strategy.polylineWrapper != 0 && k_.mesh.options.resilientInsertion != 0) {
      // Made at the first failed step that needs it and kept for later ones. It shares the walk's
      // ball bundle, which the next step rebuilds anyway.
      if (!edgePath_) edgePath_.emplace(k_, ball_);
      EdgePath& route = *edgePath_;
      route.Reset();
      route.SetEndpoints(p, q);
      route.Build();
      // The results of this call and of Build can be ignored, because ApplyDiscretisation refuses
      // an incomplete path by itself.
      route.ComputeShortestPath();
      const int before = path_->count;
      // A complete path without inner vertices means (p, q) is a mesh edge, which the next
      // step takes; anything else that adds nothing would leave the walk where it was.
      if (route.ApplyDiscretisation(path_, targets_, table_) && (path_->count > before || Present(p, q))) return;
    }
    // The segment is taken as if it were in the mesh, so the walk goes on. The count tells the
    // replacement how many segments of the path were forced.
    ++forced_;
    if (EdgeRecoveryProbe* probe = gProbe) ++probe->forced;
    if (debug_ && VerbosityMaximal()) LogEmssi(k_, 2, "emssi : ", forced_, " ", Distance(X(p), X(q)));
    TakeSegment(p, q);
  }

  Context& c_;
  Kernel& k_;
  const int a_, b_;
  IntList* path_;
  IntList* targets_;
  IntList* initial_;
  kernel::KeyTable1* table_;
  kernel::KernelWorkLists& ball_;
  kernel::ShellSwapper& shell_;
  kernel::IndexMap& map_;
  std::optional<EdgePath> edgePath_;
  double near_ = 0.0;
  double end_ = 0.0;
  bool resilient_ = false;
  bool backtrack_ = false;
  bool debug_ = false;
  // Id of the surface edge (a, b), or 0 when the segment is not one.
  int e_ = 0;
  int budget_ = 0;
  int forced_ = 0;
  // Vertex made but not yet in the mesh, owned by the walk; 0 when there is none.
  int spare_ = 0;
};

}  // namespace

// The probe is not copied, so it must stay alive until it is replaced or set to null. It applies
// to the calling thread alone.
void SetEdgeRecoveryProbe(EdgeRecoveryProbe* probe) { gProbe = probe; }

EdgeRecoveryProbe* CurrentEdgeRecoveryProbe() { return gProbe; }

bool RecoverEdge(Context& context, const int* edge) {
  if (edge == nullptr) return false;
  // Local to the call, so its destructor gives back an unused spare vertex before the caller
  // continues.
  ResilientEdgeWalk walk(context, edge);
  return walk.Run();
}

}  // namespace kyt::surface::InsertionENR
