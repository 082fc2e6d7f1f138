// One step of the edge recovery walk from s toward t: the split record, presence and
// enforcement, a vertex on the segment, the crossed link edge, the crossed opposite face,
// and the stuck fallbacks.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/entity_creation.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/connectivity/work_lists.hpp"
#include "foundation/connectivity/work_sets.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/geometry/point_segment_distance.hpp"
#include "foundation/geometry/vector3.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/mesh/tetra_local_vertices.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/balls/ball_move_ops.hpp"
#include "kernel/operations/balls/ball_ops.hpp"
#include "kernel/operations/cavity/cavity_ops.hpp"
#include "kernel/operations/cavity/index_map.hpp"
#include "kernel/operations/faces/face_ops.hpp"
#include "kernel/operations/kernel_ref.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"
#include "kernel/operations/shells/shell_swapper.hpp"
#include "surface/insertion/context/insertion_context.hpp"
#include "surface/insertion/context/recovery_params.hpp"
#include "surface/insertion/plain/boundary_edge_split.hpp"
#include "surface/insertion/plain/edge_enforcement.hpp"
#include "surface/insertion/plain/edge_recovery_geometry.hpp"
#include "surface/insertion/plain/edge_recovery_walk.hpp"
#include "surface/insertion/plain/enforcement_support.hpp"
#include "surface/insertion/reports/intersection_reports.hpp"
#include "surface/insertion/reports/recovery_log_lines.hpp"

namespace kyt::surface {

namespace {

using kernel::IntList;
using kernel::Kernel;
using kernel::KernelMesh::VertexKind;

constexpr int kRemovalCap = 111;
constexpr int kOptimisationCap = 111;
constexpr int kEscalations = 6;
constexpr int kEnforcementRetries = 11;
constexpr double kMidpointMinLength2 = 0.1;  // squared, kernel units

bool IsFree56(const Kernel& k, int v) {
  const int kind = VertexKind(k, v);
  return kind == kernel::kKindFreePoint || kind == kernel::kKindVolume;
}

bool InWorkSet(const Kernel& k, int v) { return kernel::KernelMesh::FindInExclusionTable(k, v) != 0; }

bool SharesVertex(const int* x, int nx, const int* y, int ny) {
  for (int i = 0; i < nx; ++i) {
    for (int j = 0; j < ny; ++j) {
      if (x[i] == y[j]) return true;
    }
  }
  return false;
}

double Distance(const double* x, const double* y) { return std::sqrt(kernel::SquaredDistance3(x, y)); }

}  // namespace

namespace Insertion {

int EdgeRecoveryWalk::BuildBallOf(kernel::KernelWorkLists& bundle, int v, bool* built) {
  kernel::KernelWorkLists::Clear(bundle);
  bundle.vertex = v;
  bundle.startTetra = 0;
  int ok = 0;
  const int rc = kernel::KernelMesh::BuildBall(bundle, &p.collapseOptions, &ok);
  *built = ok != 0;
  return rc;
}

void EdgeRecoveryWalk::Report(int code) { stopCode = code; }

// A Steiner vertex v is in the mesh, joined to s: it is counted and joins the path.
int EdgeRecoveryWalk::InsertedSteiner(int s, int v) {
  ++steiner;
  --budget;
  if (EdgeRecoveryProbe* probe = Probe()) ++probe->steinerInserted;
  if (v == spare) spare = 0;
  return AppendPath(s, v);
}

// The index map cleared for an insertion of v, its walk starting at from's tetrahedron.
void EdgeRecoveryWalk::StartMap(int v, int from) {
  kernel::IndexMap::Clear(map);
  map.vertex = v;
  map.startTetra = VertexTetra(k.mesh, from);
}

// A swap removed the crossed edge or face: the step is spent and the walk goes on.
int EdgeRecoveryWalk::InsertOnFace(int v, int s, int tet, int local, int boundary, int* inserted) {
  *inserted = 0;
  if (boundary == 0) {
    IntList::Clear(initial);
    if (IntList::Append(initial, tet) == 0) return kNoMemory;
    const int across = TetraNeighbours(k.mesh, tet)[local - 1];
    if (across != 0 && IntList::Append(initial, across) == 0) return kNoMemory;
    StartMap(v, s);
    KYT_CHECK(kernel::KernelMesh::InsertVertexWithInitialCavity(k, map, initial, &p.cavityOptions, inserted));
  }
  if (*inserted != 0) return 0;
  kernel::KernelRef ref(&k);
  return kernel::KernelMesh::SplitTetraFace(&ref, tet, local, v, 0, &splitOptions, inserted);
  return 0;
}

void EdgeRecoveryWalk::CrossingSwapped(StepOutcome* outcome, bool* done) {
  --budget;
  if (EdgeRecoveryProbe* probe = Probe()) ++probe->crossingSwaps;
  *done = true;
  *outcome = StepOutcome::kContinue;
}

// Whether a Steiner vertex may go at the crossing point kp of (s, t): none once the
// segment was given up or the cap is reached, nor one within tol of s off the surface
// (boundary 0, the crossed entity no surface one) unless s and t are both surface
// vertices. ps2 receives |kp - s|^2.
bool EdgeRecoveryWalk::SteinerAllowed(const double* kp, int s, int t, int boundary, double* ps2) {
  if (givenUp > 0 || steiner >= steinerCap) return false;
  *ps2 = kernel::SquaredDistance3(kp, X(s));
  if (boundary == 0 && *ps2 < tol * tol && !(IsSurface(s) && IsSurface(t))) return false;
  if (EdgeRecoveryProbe* probe = Probe(); probe != nullptr && givenUp > 0) ++probe->triesAfterGivenUp;
  return true;
}

// The optimisation of the built ball in `bundle`; one that changed the ball is counted
// and spends a step.
int EdgeRecoveryWalk::OptimiseBall(kernel::KernelWorkLists& bundle, bool* spent) {
  int optimized = 0;
  KYT_CHECK(kernel::KernelMesh::OptimizeBallDefault(bundle, &p.ballOptions, &optimized));
  if (optimized != 0) {
    ++optimisations;
    --budget;
    *spent = true;
  }
  return 0;
}

// The debug line of a crossing that no Steiner vertex could split.
void EdgeRecoveryWalk::LogNotSplit(const char* tag, int s, int t, double ps2, int boundary) {
  if (!debug) return;
  LogEdgeNonCompatibility(k, 2, tag, std::sqrt(ps2), " ", Distance(X(t), X(s)), " ", IsSurface(s) ? s : 0, " ",
                          boundary);
}

// The split vertex m recorded on the surface edge (s, t) by an earlier replacement
// (`recorded`, 0 when none); unless m is on the path or the stack already, m becomes the
// next target (`followed`).
int EdgeRecoveryWalk::FollowSplitRecord(int s, int t, int* recorded, bool* followed) {
  *recorded = 0;
  *followed = false;
  if (k.mesh.edgeSplitVertex == nullptr || !IsSurface(s) || !IsSurface(t)) return 0;
  const int f = kernel::KernelMesh::FindEdgeByIds(k, s, t);
  const int m = f != 0 ? kernel::KernelMesh::GetEdgeSplitVertex(k, f) : 0;
  *recorded = m;
  if (m == 0 || InSet(m)) return 0;
  KYT_CHECK(kernel::KernelMesh::AddWorkSetVertex(k, m));
  KYT_CHECK(AddToSet(m));
  if (IntList::Append(targets, m) == 0) return kNoMemory;
  *followed = true;
  return 0;
}

int EdgeRecoveryWalk::Step(int s, int t, StepOutcome* outcome) {
  const int st[2] = {s, t};
  for (;;) {
    // 1. The chain that replaced (s, t) in an earlier call is followed through its vertex.
    int recorded = 0;
    bool followed = false;
    KYT_CHECK(FollowSplitRecord(s, t, &recorded, &followed));
    if (followed) {
      *outcome = StepOutcome::kContinue;
      return 0;
    }
    // 2, 3. Present, or made present by the enforcement.
    bool present = false;
    KYT_CHECK(Present(s, t, &present));
    if (!present) {
      int done = 0;
      KYT_CHECK(EnforceEdge(k, st, &p, c, &done));
      if (done == 0) KYT_CHECK(Present(s, t, &present));
      present = present || done != 0;
    }
    if (present) {
      if (EdgeRecoveryProbe* probe = Probe()) ++probe->reachedEarly;
      *outcome = StepOutcome::kReached;
      return 0;
    }
    // 4. The ball of s.
    bool built = false;
    if (budget >= 1) KYT_CHECK(BuildBallOf(ball, s, &built));
    if (!built) {
      *outcome = StepOutcome::kGivenUp;
      return 0;
    }
    IntList::Clear(candidates);

    bool done = false;
    KYT_CHECK(VertexOnSegment(s, t, outcome, &done));
    if (done) return 0;
    KYT_CHECK(CrossedEdge(s, t, outcome, &done));
    if (done) return 0;
    KYT_CHECK(CrossedFace(s, t, outcome, &done));
    if (done) return 0;
    bool repeat = false;
    KYT_CHECK(Stuck(s, t, outcome, &repeat));
    if (!repeat) return 0;
  }
}

// 5. The nearest ball vertex outside the set within tol of the segment, projecting
// inside it.
int EdgeRecoveryWalk::VertexOnSegment(int s, int t, StepOutcome* outcome, bool* done) {
  const double tol2 = tol * tol;
  int kept = 0;
  double best = 0.0;
  for (int i = 1; i <= ball.ballVertices->count; ++i) {
    const int w = IntList::At(ball.ballVertices, i);
    if (InSet(w)) continue;
    double param = 0.0;
    const double d2 = kernel::PointSegmentDistance(X(w), X(s), X(t), &param);
    if (d2 > tol2 || param < 0.0 || param > 1.0) continue;
    if (kept != 0 && d2 >= best) continue;
    kept = w;
    best = d2;
    if (IntList::Append(candidates, w) == 0) return kNoMemory;
  }
  if (kept == 0) return 0;
  *done = true;
  if (!IsSurface(kept) || second) {
    KYT_CHECK(AppendPath(s, kept));
    *outcome = StepOutcome::kContinue;
    return 0;
  }
  // The edge passes through a surface vertex.
  if (e != 0) MarkIntersectingEdge(k, e);
  const int ab[2] = {a, b};
  Report(ReportEdgeVertexIntersection(k, c, kept, ab));
  *outcome = StepOutcome::kStop;
  return 0;
}

// 6. The link edge of s's ball that the segment crosses nearest.
int EdgeRecoveryWalk::CrossedEdge(int s, int t, StepOutcome* outcome, bool* done) {
  const int st[2] = {s, t};
  const double tol2 = tol * tol;
  int keptTet = 0, ki = 0, kj = 0;
  double kp[3] = {0.0, 0.0, 0.0}, best = 0.0;
  for (int n = 1; n <= ball.ballTetras->count; ++n) {
    const int T = IntList::At(ball.ballTetras, n);
    const int ls = LocalVertexOf(k.mesh, T, s);
    if (ls == 0) continue;
    const int* row = kernel::kFaceTableA[ls];
    const int* tv = TetraVertices(k.mesh, T);
    const int* nb = TetraNeighbours(k.mesh, T);
    for (int side = 0; side < 3; ++side) {
      const int li = row[side], lj = row[(side + 1) % 3], lk = row[(side + 2) % 3];
      const int across = nb[lk - 1];  // the neighbour across (s, i, j)
      if (across == 0 || T > across) continue;
      const int ij[2] = {tv[li - 1], tv[lj - 1]};
      double point[3];
      if (EdgeEdgeCrossingPoint(k, st, st, ij, point, tol) != 0) continue;
      const double d2 = kernel::PointSegmentDistance(point, X(ij[0]), X(ij[1]));
      if (d2 >= tol2 || (keptTet != 0 && d2 >= best)) continue;
      keptTet = T;
      ki = ij[0];
      kj = ij[1];
      best = d2;
      for (int i = 0; i < 3; ++i) kp[i] = point[i];
      if (IntList::Append(candidates, ki) == 0 || IntList::Append(candidates, kj) == 0) return kNoMemory;
    }
  }
  if (keptTet == 0) return 0;
  const int ij[2] = {ki, kj};
  const int boundary = kernel::KernelMesh::FindUnmarkedEdgeOfSurfaceVertices(k, ij);
  if (boundary != 0 && !second) {
    const int* f = EdgeVertices(k.mesh, boundary);
    const int* ev = e != 0 ? EdgeVertices(k.mesh, e) : nullptr;
    if (e == 0 || SharesVertex(ev, 2, f, 2)) return 0;
    MarkIntersectingEdge(k, e);
    MarkIntersectingEdge(k, boundary);
    const int ab[2] = {ev[0], ev[1]}, cd[2] = {f[0], f[1]};
    Report(ReportEdgeEdgeIntersection(k, c, ab, cd));
    *done = true;
    *outcome = StepOutcome::kStop;
    return 0;
  }
  int shellBuilt = 0;
  KYT_CHECK(Insertion::BuildShellOf(shell, ki, kj, keptTet, &shellBuilt));
  if (shellBuilt == 0) return 0;
  if (boundary == 0) {
    int swapped = 0;
    KYT_CHECK(shell.SwapShell(&p.shellOptions, &swapped));
    if (swapped != 0) return CrossingSwapped(outcome, done), 0;
  }
  double ps2 = 0.0;
  if (!SteinerAllowed(kp, s, t, boundary, &ps2)) return 0;
  int v = 0;
  KYT_CHECK(SpareVertex(kp, &v));
  int inserted = 0;
  if (boundary == 0) {
    StartMap(v, s);
    KYT_CHECK(kernel::KernelMesh::InsertVertexWithInitialCavity(k, map, shell.shellTetras, &p.cavityOptions,
                                                                &inserted));
  }
  if (inserted == 0) {
    KYT_CHECK(shell.ProcessEdge(v, &splitOptions, &inserted));
    if (inserted == 0 && second) {
      double moved = 0.0;
      KYT_CHECK(PerturbVertices(k, c, ij, 2, 1, 0.01 * res, &moved));
      if (moved > 0.0) KYT_CHECK(shell.ProcessEdge(v, &splitOptions, &inserted));
    }
  }
  if (inserted != 0) {
    if (boundary != 0) {
      MakeSurfaceVertex(k, v);
      KYT_CHECK(SplitBoundaryEdge(k, boundary, v, c));
    }
    KYT_CHECK(InsertedSteiner(s, v));
    *done = true;
    *outcome = StepOutcome::kContinue;
    return 0;
  }
  LogNotSplit("sefe ", s, t, ps2, boundary);
  return 0;
}

// 7. The face opposite s that the segment crosses nearest.
int EdgeRecoveryWalk::CrossedFace(int s, int t, StepOutcome* outcome, bool* done) {
  const int st[2] = {s, t};
  const double tol2 = tol * tol;
  int keptTet = 0, keptFace = 0;
  int tri[3] = {0, 0, 0};
  double kp[3] = {0.0, 0.0, 0.0}, best = 0.0;
  for (int n = 1; n <= ball.ballTetras->count; ++n) {
    const int T = IntList::At(ball.ballTetras, n);
    const int ls = LocalVertexOf(k.mesh, T, s);
    if (ls == 0) continue;
    const int* row = kernel::kFaceTableA[ls];
    const int* tv = TetraVertices(k.mesh, T);
    const int f[3] = {tv[row[0] - 1], tv[row[1] - 1], tv[row[2] - 1]};
    double point[3];
    if (EdgeTriangleCrossingPoint(k, st, st, f, point, tol) != 0) continue;
    const double d2 = PointTriangleSquaredDistance(point, X(f[0]), X(f[1]), X(f[2]));
    if (d2 >= tol2 || (keptTet != 0 && d2 >= best)) continue;
    keptTet = T;
    keptFace = ls;
    best = d2;
    for (int i = 0; i < 3; ++i) {
      tri[i] = f[i];
      kp[i] = point[i];
    }
    for (int i = 0; i < 3; ++i) {
      if (IntList::Append(candidates, f[i]) == 0) return kNoMemory;
    }
  }
  if (keptTet == 0) return 0;
  const int boundary = IsSurface(tri[0]) && IsSurface(tri[1]) && IsSurface(tri[2])
                           ? kernel::KernelMesh::FindTriangle(k, tri)
                           : 0;
  kernel::KernelRef ref(&k);
  if (boundary == 0) {
    int swapped = 0;
    KYT_CHECK(kernel::KernelMesh::SwapTetraFaceDefault(&ref, keptTet, keptFace, &p.shellOptions, &swapped));
    if (swapped != 0) return CrossingSwapped(outcome, done), 0;
  } else if (!second) {
    const int* ev = e != 0 ? EdgeVertices(k.mesh, e) : nullptr;
    const int* fv = TriangleVertices(k.mesh, boundary);
    if (e == 0 || SharesVertex(ev, 2, fv, 3)) return 0;
    MarkIntersectingEdge(k, e);
    MarkIntersectingTriangle(k, boundary);
    const int ab[2] = {ev[0], ev[1]}, face[3] = {fv[0], fv[1], fv[2]};
    Report(ReportEdgeFaceIntersection(k, c, ab, face));
    *done = true;
    *outcome = StepOutcome::kStop;
    return 0;
  }
  double ps2 = 0.0;
  if (!SteinerAllowed(kp, s, t, boundary, &ps2)) return 0;
  int v = 0;
  KYT_CHECK(SpareVertex(kp, &v));
  int inserted = 0;
  KYT_CHECK(InsertOnFace(v, s, keptTet, keptFace, boundary, &inserted));
  if (inserted == 0) {
    if (second) {
      double moved = 0.0;
      KYT_CHECK(PerturbVertices(k, c, tri, 3, 1, 0.01 * res, &moved));
      if (moved > 0.0) {
        KYT_CHECK(kernel::KernelMesh::SplitTetraFace(&ref, keptTet, keptFace, v, 0, &splitOptions, &inserted));
      }
    }
  }
  if (inserted != 0) {
    if (boundary != 0) {
      MakeSurfaceVertex(k, v);
      KYT_CHECK(kernel::KernelMesh::SetTriangleLabel(k, boundary, v));
      if (EntitySet::FindTriangle(c.missing, boundary) == 0) EntitySet::AddMissingTriangle(c.missing, boundary);
    }
    KYT_CHECK(InsertedSteiner(s, v));
    *done = true;
    *outcome = StepOutcome::kContinue;
    return 0;
  }
  LogNotSplit("seff ", s, t, ps2, boundary);
  return 0;
}

// 8.1. Collapses of the free vertices around s, then t, else their optimisation.
int EdgeRecoveryWalk::RemoveAround(int s, int t, bool* spent) {
  for (const int x : {s, t}) {
    if (removals >= kRemovalCap) return 0;
    bool built = false;
    KYT_CHECK(BuildBallOf(ball, x, &built));
    if (!built) continue;
    for (int i = 1; i <= ball.ballVertices->count && removals < kRemovalCap; ++i) {
      const int w = IntList::At(ball.ballVertices, i);
      if (w < 1 || w > k.mesh.vertexCount || kernel::KernelMesh::IsVertexDeleted(k, w) || VertexTetra(k.mesh, w) == 0 ||
          !IsFree56(k, w)) {
        continue;
      }
      bool wBuilt = false;
      KYT_CHECK(BuildBallOf(ball2, w, &wBuilt));
      if (!wBuilt) continue;
      int kept = 0;
      KYT_CHECK(kernel::KernelMesh::CollapseBall(ball2, s, &p.collapseOptions, &kept));
      if (kept == 0) KYT_CHECK(kernel::KernelMesh::CollapseBall(ball2, t, &p.collapseOptions, &kept));
      if (kept == 0) KYT_CHECK(kernel::KernelMesh::CollapseBallDefault(ball2, &p.collapseOptions, &kept));
      if (kept != 0) {
        kernel::KernelMesh::RetireVertex(k, w);
        ++removals;
        --budget;
        *spent = true;
        continue;
      }
      KYT_CHECK(OptimiseBall(ball2, spent));
    }
  }
  return 0;
}

// 8.2. Optimisation of the free candidates (last to first) and of their free neighbours,
// the work-set vertices apart.
int EdgeRecoveryWalk::OptimiseCandidates(bool* spent) {
  for (int i = candidates->count; i >= 1; --i) {
    const int x = IntList::At(candidates, i);
    if (kernel::KernelMesh::IsVertexDeleted(k, x)) continue;
    bool built = false;
    KYT_CHECK(BuildBallOf(ball, x, &built));
    if (!built) continue;
    if (IsFree56(k, x) && !InWorkSet(k, x)) {
      KYT_CHECK(OptimiseBall(ball, spent));
    }
    for (int j = 1; j <= ball.ballVertices->count; ++j) {
      const int y = IntList::At(ball.ballVertices, j);
      if (!IsFree56(k, y) || InWorkSet(k, y)) continue;
      bool yBuilt = false;
      KYT_CHECK(BuildBallOf(ball2, y, &yBuilt));
      if (!yBuilt) continue;
      KYT_CHECK(OptimiseBall(ball2, spent));
    }
  }
  return 0;
}

// 8.3. A vertex on the segment near its middle; the cavity decides whether it is joined
// to s (it then joins the path, and t too when it is joined to t) or not (it becomes the
// next target).
int EdgeRecoveryWalk::InsertMidpoint(int s, int t, bool* inserted) {
  if (EdgeRecoveryProbe* probe = Probe()) {
    probe->midpointLengths.push_back(kernel::SquaredDistance3(X(t), X(s)));
    if (givenUp > 0) ++probe->triesAfterGivenUp;
  }
  for (int step = 0; step < 10; ++step) {
    const double lambda = 0.5 - 0.01 * step;
    double x[3];
    for (int i = 0; i < 3; ++i) x[i] = lambda * X(s)[i] + (1.0 - lambda) * X(t)[i];
    int v = 0;
    KYT_CHECK(SpareVertex(x, &v));
    StartMap(v, s);
    int ok = 0;
    KYT_CHECK(kernel::KernelMesh::InsertVertex(k, map, &p.cavityOptions, &ok));
    if (ok == 0) continue;
    spare = 0;
    ++steiner;
    --budget;
    if (EdgeRecoveryProbe* probe = Probe()) ++probe->steinerInserted;
    KYT_CHECK(AddToSet(v));
    KYT_CHECK(kernel::KernelMesh::AddWorkSetVertex(k, v));
    const bool joinedS = kernel::KernelMesh::IsVertexStampCurrent(k, map, s);
    const bool joinedT = kernel::KernelMesh::IsVertexStampCurrent(k, map, t);
    if (!joinedS) {
      if (IntList::Append(targets, v) == 0) return kNoMemory;
    } else {
      if (IntList::Append(path, v) == 0) return kNoMemory;
      KYT_CHECK(kernel::KernelMesh::AddWorkSetEdgeIds(k, s, v));
      if (joinedT) {
        KYT_CHECK(kernel::KernelMesh::AddWorkSetEdgeIds(k, v, t));
        if (IntList::Append(path, t) == 0) return kNoMemory;
        --targets->count;
      }
    }
    *inserted = true;
    return 0;
  }
  return 0;
}

// 8. Nothing crossed could be removed or split. `repeat` asks for the step again.
int EdgeRecoveryWalk::Stuck(int s, int t, StepOutcome* outcome, bool* repeat) {
  const int st[2] = {s, t};
  // 1. Steiner removal around s and t.
  if (removals < kRemovalCap) {
    const int before = budget;
    bool spent = false;
    KYT_CHECK(RemoveAround(s, t, &spent));
    if (budget < before) return *repeat = true, 0;
  }
  // 2. Candidate optimisation.
  {
    const int before = budget;
    bool spent = false;
    KYT_CHECK(OptimiseCandidates(&spent));
    if (budget < before) return *repeat = true, 0;
  }
  // 3. Midpoint insertion.
  if (givenUp == 0 && steiner < steinerCap && kernel::SquaredDistance3(X(t), X(s)) > kMidpointMinLength2) {
    bool inserted = false;
    KYT_CHECK(InsertMidpoint(s, t, &inserted));
    if (inserted) {
      *outcome = StepOutcome::kContinue;
      return 0;
    }
  }
  // 4. Move of s toward the path vertex before it.
  if (optimisations < kOptimisationCap && path->count >= 2 && !IsSurface(s)) {
    bool built = false;
    KYT_CHECK(BuildBallOf(ball, s, &built));
    if (built) {
      const int before = IntList::At(path, path->count - 1);
      double target[3];
      for (int i = 0; i < 3; ++i) target[i] = X(before)[i];
      int moved = 0;
      KYT_CHECK(kernel::KernelMesh::MoveBall(ball, target, &moveOptions, 12, 0.0001, 0.5, &moved));
      if (moved != 0) {
        ++optimisations;
        --budget;
        return *repeat = true, 0;
      }
    }
  }
  // 5. A larger tolerance, in the second pass.
  if (second && budget >= 1) {
    ++escalations;
    if (escalations <= kEscalations && res > tol) {
      tol = std::min(res, 10.0 * tol);
      if (EdgeRecoveryProbe* probe = Probe()) {
        probe->escalatedTolerances.push_back(tol);
        probe->escalationSegments.push_back(segment);
      }
      return *repeat = true, 0;
    }
  }
  // 6. Enforcement retries, s and t inserted again between two tries.
  if (givenUp == 0) {
    for (int attempt = 1; attempt <= kEnforcementRetries; ++attempt) {
      if (EdgeRecoveryProbe* probe = Probe(); probe != nullptr && givenUp > 0) ++probe->triesAfterGivenUp;
      int done = 0;
      KYT_CHECK(EnforceEdge(k, st, &p, c, &done));
      if (done != 0) {
        *outcome = StepOutcome::kReached;
        return 0;
      }
      if (attempt == kEnforcementRetries) break;
      for (const int x : {s, t}) {
        StartMap(x, x);
        int ok = 0;
        KYT_CHECK(kernel::KernelMesh::InsertVertex(k, map, &p.cavityOptions, &ok));
      }
    }
  }
  // 7.
  *outcome = StepOutcome::kGivenUp;
  return 0;
}

}  // namespace Insertion

}  // namespace kyt::surface
