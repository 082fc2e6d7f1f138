/*
 * Improves the wrapped surface around one vertex and splits sharp edges on it. OptimizeVertexBall
 * hands a prebuilt ball to a VertexBallMove, which pulls the vertex towards surface neighbours,
 * repairs the tetrahedra that refused the move by smoothing, swapping or splitting, and tries
 * again for up to three passes before it books the gain and tests for spikes. SplitSharpEdge
 * halves an edge between two surface faces that meet at a large enough angle. Both work on the
 * context's classes, cached face areas and marked vertex list, so after a mesh change the context
 * must grow to the kernel before new tetrahedra receive their classes.
 */
#include "surface/wrapping/precise/vertex_ball_moves.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/entity_creation.hpp"
#include "foundation/connectivity/work_lists.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/geometry/mesh_geometry_ops.hpp"
#include "foundation/kernel/kernel_random.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/balls/ball_move_ops.hpp"
#include "kernel/operations/balls/ball_ops.hpp"
#include "kernel/operations/cavity/cavity_ops.hpp"
#include "kernel/operations/cavity/cavity_support.hpp"
#include "kernel/operations/cavity/index_map.hpp"
#include "kernel/operations/shells/shell_swapper.hpp"
#include "surface/wrapping/precise/precise_wrap_seam.hpp"
#include "surface/wrapping/surface_wrapper_context.hpp"

namespace kyt::kernel {
namespace {

namespace Options = PreciseWrapOptions;

struct ListDeleter {
  void operator()(IntList* list) const { IntList::Free(list); }
};
using OwnedList = std::unique_ptr<IntList, ListDeleter>;

void AppendOrThrow(IntList* list, int value) {
  if (IntList::Append(list, value) == 0) throw std::bad_alloc();
}

// Returns a position from 0 to 3, while faces are numbered 1 to 4 with face k opposite position k
// - 1. The tests for k == j + 1 in this code therefore pick out the one face that does not hold
// the vertex.
int LocalIndex(const int* tv, int v) {
  for (int j = 0; j < 4; ++j) {
    if (tv[j] == v) return j;
  }
  return -1;
}

bool Contains(const int* tv, int v) { return LocalIndex(tv, v) >= 0; }
bool FaceHolds(const int* face, int v) { return face[0] == v || face[1] == v || face[2] == v; }

// The cross product of (b - a) and (c - a).
void Cross(const double* a, const double* b, const double* c, double* n) {
  const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const double w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  n[0] = u[1] * w[2] - u[2] * w[1];
  n[1] = u[2] * w[0] - u[0] * w[2];
  n[2] = u[0] * w[1] - u[1] * w[0];
}

double Norm(const double* n) { return std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]); }
double Dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The vertex-ball move of one call: its ball, its spare vertex and the rules of the
// context's engine.
class VertexBallMove {
 public:
  // The ball must already be built around ball.vertex. The lists are borrowed; only the spare
  // vertex is owned by the move.
  VertexBallMove(SurfaceWrapperCore& w, KernelWorkLists& ball, IntList* blocking, IntList* directions)
      : w_(w),
        k_(*w.kernel),
        m_(w.kernel->mesh),
        ball_(ball),
        blocking_(blocking),
        directions_(directions),
        v_(ball.vertex) {}
  // Covers the early returns and exceptions too, so a spare vertex that was never inserted does
  // not stay in the kernel.
  ~VertexBallMove() { WithdrawSpare(); }
  VertexBallMove(const VertexBallMove&) = delete;
  VertexBallMove& operator=(const VertexBallMove&) = delete;

  int Run(int level, int* out);

 private:
  bool Newer() const { return w_.engine == SurfaceWrapperEngine::Newer; }
  bool Listed(int x) const { return x >= 0 && x <= w_.vertexCount && w_.working.links[x].referenceCount > 0; }
  bool Domainward(int c) const { return !w_.OnNonDomainSide(c); }

  // Calls the operator, or lets the seam answer for it.
  template <class Call>
  int Operator(BallOperator op, int* done, Call call) {
    // When the seam answers, the kernel operator does not run and the mesh stays as it is, yet the
    // caller handles code and done just as for a real call.
    const PreciseWrapSeam* seam = w_.seam;
    if (seam != nullptr && seam->replaceOperator) {
      int code = 0;
      int answer = 0;
      if (seam->replaceOperator(op, ball_, code, answer)) {
        *done = answer;
        return code;
      }
    }
    return call();
  }

  // The sum of FaceCost over the faces around v: faces of live ball tetrahedra that hold
  // v, seen from the lower of their two tetrahedra, between tetrahedra on different sides.
  // With `moved`, each face's area is taken with v at `moved`.
  double CostAround(const double* moved) {
    // This sum is what a relocation tries to lower. It can be evaluated for a trial position
    // without touching the mesh, because the moved point is substituted only in the area
    // computation.
    double sum = 0.0;
    for (int i = 1; i <= ball_.ballTetras->count; ++i) {
      const int t = IntList::At(ball_.ballTetras, i);
      if (!IsLiveTetra(m_, t)) continue;
      const int* tv = TetraVertices(m_, t);
      const int j = LocalIndex(tv, v_);
      if (j < 0) continue;
      for (int k = 1; k <= 4; ++k) {
        if (k == j + 1) continue;
        const int n = TetraNeighbours(m_, t)[k - 1];
        // A face shared by tetrahedra 12 and 30 is counted from 12 and skipped from 30. A missing
        // neighbour has an id below t, so outer faces are left out as well.
        if (n < t || w_.OnSameSide(w_.WorkingClass(t), w_.WorkingClass(n))) continue;
        // The cached area is valid only for the current position; a trial position needs the area
        // computed from its three points.
        if (moved == nullptr) {
          sum += w_.FaceCost(t, k, w_.FaceArea(t, k));
          continue;
        }
        int face[3];
        cavity::FaceIds(tv, k, face);
        const double* p[3];
        for (int a = 0; a < 3; ++a) p[a] = face[a] == v_ ? moved : VertexPoint(m_, face[a]);
        double n3[3];
        Cross(p[0], p[1], p[2], n3);
        sum += w_.FaceCost(t, k, 0.5 * Norm(n3));
      }
    }
    return sum;
  }

  // The ball tetrahedra holding x include one on the non-domain side and one not on it.
  bool IsClassInterface(int x) const {
    bool nonDomain = false;
    bool other = false;
    for (int i = 1; i <= ball_.ballTetras->count; ++i) {
      const int t = IntList::At(ball_.ballTetras, i);
      if (!IsLiveTetra(m_, t) || !Contains(TetraVertices(m_, t), x)) continue;
      (w_.OnNonDomainSide(w_.WorkingClass(t)) ? nonDomain : other) = true;
    }
    return nonDomain && other;
  }

  // Must follow every accepted move of x, since CostAround would otherwise read areas of the old
  // position. The face opposite x keeps its area and its cache entry.
  void InvalidateFacesAt(const IntList* tetras, int x) {
    for (int i = 1; i <= tetras->count; ++i) {
      const int t = IntList::At(tetras, i);
      if (!IsLiveTetra(m_, t)) continue;
      const int j = LocalIndex(TetraVertices(m_, t), x);
      if (j < 0) continue;
      for (int k = 1; k <= 4; ++k) {
        if (k != j + 1) w_.InvalidateFaceArea(t, k);
      }
    }
  }

  // Every tetrahedron of the list has class c (in the older engine in both class arrays).
  bool AllOfClass(const IntList* tetras, int c) const {
    // Guards the topology changes: if all the replaced tetrahedra share class c, the new ones can
    // take c and the wrapped surface does not move. The older engine also checks the saved
    // classes, because TakeClass overwrites them too.
    for (int i = 1; i <= tetras->count; ++i) {
      const int t = IntList::At(tetras, i);
      if (w_.WorkingClass(t) != c) return false;
      if (!Newer() && WrapClassAt(w_.saved.tetraClasses, w_.tetraCount, t) != c) return false;
    }
    return true;
  }

  // New tetrahedra of a swap, split or insertion in a region of class c.
  void TakeClass(const IntList* tetras, int c) {
    for (int i = 1; i <= tetras->count; ++i) {
      const int t = IntList::At(tetras, i);
      // Ids beyond the context's arrays are skipped, so AfterMeshChange has to run first for the
      // new tetrahedra to be recorded.
      if (t < 1 || t > w_.tetraCount) continue;
      w_.working.tetraClasses[t] = c;
      w_.saved.tetraClasses[t] = c;
      // A new tetrahedron may occupy a reused slot whose cached areas belong to its predecessor.
      for (int k = 1; k <= 4; ++k) w_.InvalidateFaceArea(t, k);
    }
  }

  void AfterMeshChange() {
    w_.GrowToKernel();
    if (Newer()) w_.savedValid = 0;
  }

  // v's ball anew; false when it cannot be built.
  int RebuildBall(bool* built) {
    // Needed after a swap or split, when the ball lists still name tetrahedra that were replaced.
    KernelWorkLists::Clear(ball_);
    ball_.vertex = v_;
    ball_.startTetra = 0;
    int ok = 0;
    const int code = KernelMesh::BuildBall(ball_, &Options::kVertexBall, &ok);
    *built = code == 0 && ok != 0;
    return code;
  }

  void WithdrawSpare() {
    if (spare_ != 0) KernelMesh::RetireVertex(k_, spare_);
    spare_ = 0;
  }

  int Relocate(int passStamp, bool* relocated);
  int SmoothInterior(bool* smoothed);
  int SwapEdges(bool* swapped, bool* ballBuilt);
  int SplitEdges(bool* split, bool* ballBuilt);
  int RetireSpike(int level, double delta, int* out);
  void Retire(int* retired);

  SurfaceWrapperCore& w_;
  Kernel& k_;
  MeshStore& m_;
  KernelWorkLists& ball_;
  // Tetrahedra that refused a relocation in the current pass; the three repair operators work
  // through this list.
  IntList* blocking_;
  IntList* directions_;  // the link vertices test A kept
  const int v_;
  int relocations_ = 0;
  // The largest cost reduction predicted for one relocation, counted even if the mesh then refused
  // it. The spike tests compare the real gain with it.
  double best_ = 0.0;
  // The cost around v before the first pass, used both for the acceptance threshold and for the
  // final gain.
  double a0_ = 0.0;
  // A vertex appended for a split but not yet part of the mesh, or 0. Clearing it after a
  // successful insertion passes the vertex to the mesh.
  int spare_ = 0;
};

// Pulls v towards each neighbour that lies on the wrapped surface and on the border between the
// two sides. A refused move is no error: its failed tetrahedra go to the blocking list.
int VertexBallMove::Relocate(int passStamp, bool* relocated) {
  *relocated = false;
  // A gain has to exceed 0.01 percent of the initial cost: with a cost of 50, more than 0.005.
  const double threshold = a0_ * 0.0001;
  for (int i = ball_.ballVertices->count; i >= 1; --i) {
    const int x = IntList::At(ball_.ballVertices, i);
    if (!Listed(x) || !IsClassInterface(x)) continue;
    // Computed again for each neighbour, because an earlier one may already have moved v.
    const double here = CostAround(nullptr);
    const double* pv = VertexPoint(m_, v_);
    const double* px = VertexPoint(m_, x);
    double p[3] = {0, 0, 0};
    double delta = 0.0;
    bool taken = false;
    // Tries the fractions 0.2, 0.02, 0.002 and 0.0002 and takes the first, hence the longest, that
    // saves enough. After 0.0002 the next value would be 0.00002, below the limit.
    for (double lambda = 0.2;; lambda *= 0.1) {
      if (w_.seam != nullptr && w_.seam->relocationTried) w_.seam->relocationTried(lambda);
      for (int a = 0; a < 3; ++a) p[a] = pv[a] + lambda * (px[a] - pv[a]);
      delta = here - CostAround(p);
      if (delta > threshold) {
        taken = true;
        break;
      }
      if (!(lambda * 0.1 > 0.0001)) break;
    }
    if (!taken) continue;
    // Asks the kernel to list the tetrahedra that prevent the move, which the loop at the end of
    // this pass reads.
    ball_.flags = static_cast<std::uint8_t>(ball_.flags | kBallRecordFailures);
    best_ = std::max(best_, delta);
    int moved = 0;
    const int code = Operator(BallOperator::Relocation, &moved, [&] {
      return KernelMesh::MoveBall(ball_, p, &Options::kVertexBall, 7, 0.001, 1.0, &moved);
    });
    if (code != 0) return code;
    if (moved != 0) {
      ++relocations_;
      *relocated = true;
      InvalidateFacesAt(ball_.ballTetras, v_);
      continue;
    }
    for (int f = 1; f <= ball_.failedTetras->count; ++f) {
      const int t = IntList::At(ball_.failedTetras, f);
      // The stamp belongs to this pass, so a tetrahedron that blocks several relocations enters
      // the list once.
      if (t < 1 || t > m_.tetraCount || TetraMark(m_, t) == passStamp) continue;
      TetraMark(m_, t) = passStamp;
      AppendOrThrow(blocking_, t);
    }
  }
  return 0;
}

// Makes room for v by moving the other vertices of the blocking tetrahedra. Input surface vertices
// and those on the wrapped surface are passed over, so the surface itself keeps its shape.
int VertexBallMove::SmoothInterior(bool* smoothed) {
  *smoothed = false;
  // Uses the context's own work lists, because the ball of v is still needed after the smoothing.
  KernelWorkLists& lists = *w_.workLists;
  for (int i = blocking_->count; i >= 1; --i) {
    const int t = IntList::At(blocking_, i);
    if (!IsLiveTetra(m_, t)) continue;
    for (int j = 0; j < 4; ++j) {
      const int u = TetraVertices(m_, t)[j];
      if (u == v_ || VertexKind(m_, u) == kKindSurface || Listed(u)) continue;
      KernelWorkLists::Clear(lists);
      lists.vertex = u;
      lists.startTetra = 0;
      int built = 0;
      if (const int code = KernelMesh::BuildBall(lists, &Options::kInteriorBall, &built)) return code;
      if (built == 0) continue;
      int done = 0;
      int code = Operator(BallOperator::Smoothing, &done, [&] {
        int optimized = 0;
        int rc = KernelMesh::OptimizeBallDefault(lists, &Options::kInteriorBall, &optimized);
        // The second method runs only if the first succeeded without moving the vertex; an error
        // code from the first is passed on.
        if (rc == 0 && optimized == 0) rc = KernelMesh::MoveBallVariant(lists, 0.001, 0.5, 71, &Options::kInteriorBall, &optimized);
        done = optimized;
        return rc;
      });
      if (code != 0) return code;
      if (done != 0) {
        *smoothed = true;
        InvalidateFacesAt(lists.ballTetras, u);
      }
    }
  }
  return 0;
}

// Looks for an edge at v in a blocking tetrahedron whose surrounding shell can be rearranged. It
// stops at the first success, since the blocking list and the ball no longer match the mesh.
int VertexBallMove::SwapEdges(bool* swapped, bool* ballBuilt) {
  *swapped = false;
  ShellSwapper& shell = *w_.shells;
  for (int i = blocking_->count; i >= 1; --i) {
    const int t = IntList::At(blocking_, i);
    if (!IsLiveTetra(m_, t)) continue;
    const int c = w_.WorkingClass(t);
    for (int e = 1; e <= 6; ++e) {
      // Repeated for each edge, because an operator call on an earlier edge may have changed the
      // mesh.
      if (!IsLiveTetra(m_, t)) break;
      const int* tv = TetraVertices(m_, t);
      // Both the edge numbers and the vertex numbers in the table start at 1, while tv starts at
      // 0.
      const int a = tv[kEdgeTable[e][0] - 1];
      const int b = tv[kEdgeTable[e][1] - 1];
      if (a != v_ && b != v_) continue;
      shell.Reset();
      shell.a = a;
      shell.b = b;
      shell.seedTetra = t;
      int built = 0;
      if (const int code = shell.BuildShell(&built)) return code;
      if (built == 0 || !AllOfClass(shell.shellTetras, c)) continue;
      int done = 0;
      const int code =
          Operator(BallOperator::Swap, &done, [&] { return shell.SwapShell(&Options::kEdgeSwap, &done); });
      if (code != 0) return code;
      // Runs even if nothing was swapped, so the arrays match the kernel before either outcome is
      // handled.
      AfterMeshChange();
      if (done == 0) continue;
      TakeClass(shell.shellTetras, c);
      *swapped = true;
      return RebuildBall(ballBuilt);
    }
  }
  return 0;
}

// Puts a vertex at the middle of an edge at v, first by splitting the edge's shell and, if no
// shell was built or the split was refused, by starring a cavity around the point.
int VertexBallMove::SplitEdges(bool* split, bool* ballBuilt) {
  *split = false;
  ShellSwapper& shell = *w_.shells;
  IndexMap& insertion = *w_.insertion;
  for (int i = blocking_->count; i >= 1; --i) {
    const int t = IntList::At(blocking_, i);
    if (!IsLiveTetra(m_, t)) continue;
    const int c = w_.WorkingClass(t);
    for (int e = 1; e <= 6; ++e) {
      if (!IsLiveTetra(m_, t)) break;
      const int* tv = TetraVertices(m_, t);
      const int a = tv[kEdgeTable[e][0] - 1];
      const int b = tv[kEdgeTable[e][1] - 1];
      if (a != v_ && b != v_) continue;
      // The spare is created when first needed and reused for later edges and passes; only its
      // position changes.
      if (spare_ == 0) {
        spare_ = KernelMesh::AppendVertex(k_, kKindFreePoint);
        if (spare_ == 0) throw std::bad_alloc();
        w_.GrowToKernel();
      }
      double* s = VertexPoint(m_, spare_);
      for (int x = 0; x < 3; ++x) s[x] = 0.5 * VertexPoint(m_, b)[x] + 0.5 * VertexPoint(m_, a)[x];
      shell.Reset();
      shell.a = a;
      shell.b = b;
      shell.seedTetra = t;
      int built = 0;
      if (const int code = shell.BuildShell(&built)) return code;
      if (built != 0) {
        // A shell of mixed classes rules the edge out altogether, so the cavity is not tried
        // either.
        if (!AllOfClass(shell.shellTetras, c)) continue;
        int done = 0;
        const int code = Operator(BallOperator::Split, &done,
                                  [&] { return shell.ProcessEdge(spare_, &Options::kEdgeSplit, &done); });
        if (code != 0) return code;
        AfterMeshChange();
        if (done != 0) {
          // The vertex now belongs to the mesh; keeping its id here would let WithdrawSpare retire
          // a vertex in use.
          spare_ = 0;
          TakeClass(shell.splitTetras, c);
          *split = true;
          return RebuildBall(ballBuilt);
        }
      }
      // The cavity grows from t and may reach tetrahedra outside the edge's shell, hence the
      // separate class check on it.
      IndexMap::Clear(insertion);
      insertion.vertex = spare_;
      insertion.startTetra = t;
      int cavity = 0;
      if (const int code = KernelMesh::BuildCavityDefault(k_, insertion, &Options::kCavity, &cavity)) return code;
      if (cavity == 0 || !AllOfClass(insertion.cavity, c)) continue;
      int starred = 0;
      const int code = Operator(BallOperator::Cavity, &starred,
                                [&] { return KernelMesh::StarCavity(k_, insertion, &starred); });
      if (code != 0) return code;
      AfterMeshChange();
      if (starred == 0) continue;
      spare_ = 0;
      TakeClass(insertion.newTetras, c);
      *split = true;
      return RebuildBall(ballBuilt);
    }
  }
  return 0;
}

// Changes the working classes only. The saved state keeps its InGap tetrahedra until a later save.
void VertexBallMove::Retire(int* retired) {
  *retired = 0;
  for (int i = 1; i <= ball_.ballTetras->count; ++i) {
    const int t = IntList::At(ball_.ballTetras, i);
    if (t < 1 || t > w_.tetraCount || w_.working.tetraClasses[t] != WrapTetraClass::InGap) continue;
    w_.working.tetraClasses[t] = WrapTetraClass::NonDomain;
    ++*retired;
  }
}

// Decides whether the surface forms a thin tip at v and, if so, gives up the gap tetrahedra there
// by making them NonDomain. Depending on legacySpikes it runs one test on face normals, or up to
// two tests that also depend on the level.
int VertexBallMove::RetireSpike(int level, double delta, int* out) {
  // The unit normal of face k of t when it is at least 1e-6 long before normalising.
  auto unitNormal = [&](int t, int k, double* n) {
    int face[3];
    cavity::FaceIds(TetraVertices(m_, t), k, face);
    Cross(VertexPoint(m_, face[0]), VertexPoint(m_, face[1]), VertexPoint(m_, face[2]), n);
    const double length = Norm(n);
    // The length is twice the face area, so nearly degenerate faces are left out before their
    // direction becomes meaningless.
    if (length < 1e-6) return false;
    for (int a = 0; a < 3; ++a) n[a] /= length;
    return true;
  };
  // Face k of t holds v and faces a neighbour not on the non-domain side (`needNeighbour`:
  // a missing neighbour does not count; else it reads class entry 0).
  auto facesDomain = [&](int t, int k, bool needNeighbour) {
    const int* tv = TetraVertices(m_, t);
    const int j = LocalIndex(tv, v_);
    if (j < 0 || k == j + 1) return false;
    const int n = TetraNeighbours(m_, t)[k - 1];
    if (needNeighbour && n <= 0) return false;
    return Domainward(w_.WorkingClass(n > 0 ? n : 0));
  };
  const IntList* tetras = ball_.ballTetras;
  auto sideOk = [&](int t) { return IsLiveTetra(m_, t) && !IsDomainTetraClass(w_.WorkingClass(t)); };

  enum { kNone, kPlain, kWithValue } fired = kNone;
  // The smallest dot product seen between two unit normals; 1 means that no pair has differed yet.
  double m = 1.0;
  // Compares the later normals with the first usable one. With (0, 0, 1) and (0, 0.6, -0.8) the
  // product is -0.8, so the faces are more than 90 degrees apart and the test fires.
  if (w_.legacySpikes != 0) {
    bool haveReference = false;
    double reference[3] = {0, 0, 0};
    for (int i = tetras->count; i >= 1; --i) {
      const int t = IntList::At(tetras, i);
      if (!sideOk(t)) continue;
      for (int k = 1; k <= 4; ++k) {
        double n[3];
        if (!facesDomain(t, k, true) || !unitNormal(t, k, n)) continue;
        if (!haveReference) {
          std::copy_n(n, 3, reference);
          haveReference = true;
        } else {
          m = std::min(m, Dot(reference, n));
        }
      }
    }
    if (m < 0.0) fired = kWithValue;
  } else {
    bool testARetired = false;
    // Asks whether relocation has little left to give: the real gain is below a tenth of the best
    // predicted one. Without any promising relocation both values are 0 and the strict comparison
    // fails.
    if (level >= 1 && delta < 0.1 * best_) {
      IntList* directions = directions_;
      IntList::Clear(directions);
      bool tip = true;
      for (int i = 1; i <= ball_.ballVertices->count && tip; ++i) {
        const int x = IntList::At(ball_.ballVertices, i);
        if (!Listed(x) || !IsClassInterface(x)) continue;
        double d[3];
        for (int a = 0; a < 3; ++a) d[a] = VertexPoint(m_, x)[a] - VertexPoint(m_, v_)[a];
        const double length = Norm(d);
        if (length <= 0.0) continue;
        for (double& c : d) c /= length;
        // Rejects a direction that did not normalise to length 1, such as one holding NaN.
        if (!(Norm(d) > 0.999)) continue;
        for (int j = 1; j <= directions->count; ++j) {
          const int y = IntList::At(directions, j);
          double e[3];
          for (int a = 0; a < 3; ++a) e[a] = VertexPoint(m_, y)[a] - VertexPoint(m_, v_)[a];
          const double ey = Norm(e);
          for (double& c : e) c /= ey;
          // Two neighbours more than about 135 degrees apart mean that the surface runs on through
          // v, so v is no tip. Directions (1, 0, 0) and (-0.6, 0.8, 0) give -0.6 and still pass;
          // (-0.8, 0.6, 0) gives -0.8 and ends the test.
          if (Dot(e, d) < -0.707) {
            tip = false;
            break;
          }
        }
        if (tip) AppendOrThrow(directions, x);
      }
      if (tip && directions->count >= 2) {
        fired = kPlain;
        testARetired = true;
      }
    }
    // Runs at level 2 if the first test did not fire. It takes one usable face from tetrahedron i
    // and compares it with the usable faces of the tetrahedra before it in the list, so a pair is
    // not tested twice.
    if (!testARetired && level == 2 && delta < 0.1 * best_) {
      for (int i = tetras->count; i >= 1 && fired == kNone; --i) {
        const int t = IntList::At(tetras, i);
        if (!sideOk(t)) continue;
        double nf[3];
        bool found = false;
        for (int k = 1; k <= 4 && !found; ++k) found = facesDomain(t, k, false) && unitNormal(t, k, nf);
        if (!found) continue;
        for (int j = i - 1; j >= 1 && fired == kNone; --j) {
          const int g = IntList::At(tetras, j);
          if (!sideOk(g)) continue;
          for (int k = 1; k <= 4; ++k) {
            double ng[3];
            if (!facesDomain(g, k, false) || !unitNormal(g, k, ng)) continue;
            m = std::min(m, Dot(nf, ng));
            // A product below -0.2 corresponds to normals more than about 101 degrees apart.
            if (m < -0.2) {
              fired = kWithValue;
              break;
            }
          }
        }
      }
    }
  }
  if (fired == kNone) return 0;
  int retired = 0;
  Retire(&retired);
  if (retired > 0) {
    if (k_.params.IsDebug()) {
      if (fired == kPlain) {
        LogTextUIntText(k_, 2, "    reclassified ", static_cast<unsigned>(retired), " tetrahedra involved in gaps");
      } else {
        KernelMesh::LogTextIntTextDoubleText(k_, 2, "    reclassified ", retired, " tetrahedra involved in gaps (", m,
                                             ")");
      }
    }
    // The mark queues v for the next sweep, and the move to the front is needed with it, since a
    // sweep ends at the first vertex with an old mark.
    if (w_.vertexMarks[v_] != w_.nextStamp) w_.vertexMarks[v_] = w_.nextStamp;
    w_.MoveVertexToFront(v_);
  }
  *out = retired;
  return 0;
}

int VertexBallMove::Run(int level, int* out) {
  // Step 1.
  a0_ = CostAround(nullptr);
  // Counts the gap tetrahedra before any pass changes the ball; without one there is nothing for
  // the spike tests to retire.
  int g56 = 0;
  for (int i = 1; i <= ball_.ballTetras->count; ++i) {
    const int c = w_.WorkingClass(IntList::At(ball_.ballTetras, i));
    if (c == WrapTetraClass::InGap || c == WrapTetraClass::GapAdjacent) ++g56;
  }
  // Step 2: the passes.
  bool ballBuilt = true;
  for (int pass = 1; pass <= 3 && ballBuilt; ++pass) {
    IntList::Clear(blocking_);
    const int stamp = KernelMesh::NewTetraStamp(k_);
    bool relocated = false;
    if (const int code = Relocate(stamp, &relocated)) return code;
    // After a successful relocation the next pass tries v again from its new place, without
    // altering the mesh around it.
    if (relocated) continue;
    bool smoothed = false, swapped = false, split = false;
    if (const int code = SmoothInterior(&smoothed)) return code;
    if (const int code = SwapEdges(&swapped, &ballBuilt)) return code;
    // A swap has already rebuilt the ball, so the blocking list no longer describes it and
    // splitting waits for the next pass.
    if (!swapped) {
      if (const int code = SplitEdges(&split, &ballBuilt)) return code;
    }
    // Nothing around v changed, so another pass would meet the same obstacles.
    if (!smoothed && !swapped && !split) break;
  }
  WithdrawSpare();
  if (!ballBuilt) return 0;  // no ball to account or test over
  // Step 3: the accounting.
  double delta = 0.0;
  if (relocations_ > 0) {
    // Measured afresh as a whole: the gain counts only if the cost now is below the cost at the
    // start, whatever the single relocations promised.
    delta = a0_ - CostAround(nullptr);
    if (delta > 0.0) {
      *out = relocations_;
      w_.gain += delta;
      if (w_.vertexMarks[v_] != w_.nextStamp) {
        w_.vertexMarks[v_] = w_.nextStamp;
        w_.MoveVertexToFront(v_);
      }
      const int n = ball_.ballVertices->count;
      // Queues the neighbours from a random starting point, wrapping round: with n = 5 and r = 3
      // the positions are 4, 5, 1, 2, 3. The order matters because each one queued goes to the
      // front of the list.
      const int r = KernelMesh::RandomIndex(k_, n);
      for (int i = 0; i < n; ++i) {
        const int x = IntList::At(ball_.ballVertices, (r + i) % n + 1);
        if (!Listed(x) || w_.vertexMarks[x] == w_.nextStamp) continue;
        w_.vertexMarks[x] = w_.nextStamp;
        w_.MoveVertexToFront(x);
      }
    }
  }
  // Step 4: spikes.
  if (g56 > 0) return RetireSpike(level, delta, out);
  return 0;
}

}  // namespace

// The ball must already be built for ball->vertex. The context's ballList serves as the blocking
// list, so its previous contents are lost.
int SurfaceWrapperCore::OptimizeVertexBall(KernelWorkLists* ball, int level, int* out) {
  if (ball == nullptr || out == nullptr || ballList == nullptr) return kFailed;
  *out = 0;
  if (ball->ballTetras == nullptr || ball->ballVertices == nullptr || ball->failedTetras == nullptr ||
      working.tetraClasses == nullptr) {
    return kFailed;
  }
  OwnedList directions(IntList::Create(11111));
  if (directions == nullptr) throw std::bad_alloc();
  VertexBallMove move(*this, *ball, ballList, directions.get());
  return move.Run(level, out);
}

// Expects a shell already built for the edge a-b. Returning 0 with `out` unchanged means that the
// edge did not qualify or the split was refused; a success adds 1 to `out`.
int SurfaceWrapperCore::SplitSharpEdge(ShellSwapper* shell, int* out) {
  if (shell == nullptr || out == nullptr) return kFailed;
  if (working.tetraClasses == nullptr) return 0;
  MeshStore& m = kernel->mesh;
  const int a = shell->a;
  const int b = shell->b;
  // Step 1: an edge of the input surface that was never split stays.
  if (VertexKind(m, a) == kKindSurface && VertexKind(m, b) == kKindSurface) {
    const int pair[2] = {a, b};
    const int e = KernelMesh::FindEdge(*kernel, pair);
    if (e > 0 && KernelMesh::GetEdgeSplitVertex(*kernel, e) == 0) return 0;
  }
  // Step 2: the wrapped-surface faces {a, b, w} around the edge.
  int found[2] = {0, 0};
  int faces = 0;
  // The two lists are read in parallel, so the shorter one sets the limit.
  const int n = std::min(shell->shellTetras->count, shell->ringVertices->count);
  for (int i = 1; i <= n; ++i) {
    const int t = IntList::At(shell->shellTetras, i);
    const int x = IntList::At(shell->ringVertices, i);
    if (!IsLiveTetra(m, t) || x < 1 || x > vertexCount || working.links[x].referenceCount <= 0) continue;
    for (int k = 1; k <= 4; ++k) {
      const int nb = TetraNeighbours(m, t)[k - 1];
      if (OnSameSide(WorkingClass(t), WorkingClass(nb > 0 ? nb : 0))) continue;
      int face[3];
      cavity::FaceIds(TetraVertices(m, t), k, face);
      // At most one face of t holds a, b and x, so an entry of the shell adds at most one surface
      // face.
      if (!FaceHolds(face, a) || !FaceHolds(face, b) || !FaceHolds(face, x)) continue;
      if (faces == 2) return 0;  // a third surface face: not a sharp edge of one sheet
      found[faces++] = x;
    }
  }
  if (faces != 2) return 0;
  // Step 3.
  const double angle = KernelMesh::DihedralAngle(*kernel, a, b, found[0], a, found[1], b);
  if (!(angle >= smoothSurfaceAngle)) return 0;
  const int v = KernelMesh::AppendVertex(*kernel, kKindFreePoint);
  if (v == 0) throw std::bad_alloc();
  for (int x = 0; x < 3; ++x) VertexPoint(m, v)[x] = 0.5 * VertexPoint(m, b)[x] + 0.5 * VertexPoint(m, a)[x];
  // The classes of the shell before its slots are reused.
  std::vector<int> classes;
  // The split consumes the shell's tetrahedra, so their classes are copied now, in shell order,
  // for the pairs that replace them.
  for (int i = 1; i <= shell->shellTetras->count; ++i) classes.push_back(WorkingClass(IntList::At(shell->shellTetras, i)));
  int done = 0;
  int code = 0;
  int answer = 0;
  if (seam != nullptr && seam->replaceOperator &&
      seam->replaceOperator(BallOperator::SharpEdgeSplit, *workLists, code, answer)) {
    done = answer;
  } else {
    code = shell->ProcessEdge(v, &PreciseWrapOptions::kSharpEdgeSplit, &done);
  }
  // Precedes the failure check as well, because appending v already enlarged the kernel.
  GrowToKernel();
  if (code != 0 || done == 0) {
    KernelMesh::RetireVertex(*kernel, v);
    return code;
  }
  // Entries 2i + 1 and 2i + 2 of the split list replace shell tetrahedron i: for i = 2, entries 5
  // and 6 take the class of the third one.
  const int pairs = std::min(static_cast<int>(classes.size()), shell->splitTetras->count / 2);
  for (int i = 0; i < pairs; ++i) {
    for (int h = 1; h <= 2; ++h) {
      const int t = IntList::At(shell->splitTetras, 2 * i + h);
      if (t < 1 || t > tetraCount) continue;
      working.tetraClasses[t] = saved.tetraClasses[t] = classes[static_cast<std::size_t>(i)];
      for (int k = 1; k <= 4; ++k) InvalidateFaceArea(t, k);
    }
  }
  // The two surface faces became four: v is on all of them, w1 and w2 on one more each.
  auto countUp = [&](int x, int by) {
    SurfaceVertexLink& link = working.links[x];
    const bool fresh = link.referenceCount <= 0;
    link.referenceCount = std::max(link.referenceCount, 0) + by;
    if (!fresh) return;
    ++working.count;
    link.previous = 0;
    link.next = working.head;
    // With an empty list the head is 0 and this writes to entry 0, which the next line resets.
    working.links[working.head].previous = x;
    working.links[0] = {};
    working.head = x;
  };
  // The faces {a, b, w1} and {a, b, w2} each became two. All four hold v, w1 and w2 each went from
  // one face to two, and a and b keep their counts.
  countUp(v, 4);
  countUp(found[0], 1);
  countUp(found[1], 1);
  if (vertexMarks[v] != nextStamp) {
    vertexMarks[v] = nextStamp;
    MoveVertexToFront(v);
  }
  ++*out;
  return 0;
}

}  // namespace kyt::kernel
