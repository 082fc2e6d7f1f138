// One step of the edge recovery at numerical resolution, from s toward t: the split
// record, presence, the exit tetrahedron of s's ball along the whole edge (a, b), a
// vertex of its exit face on the edge, the crossed face edges, the crossed face. Closeness
// is measured against the kernel's scaled numerical resolution r itself: on the edge
// within 2.000001 r, too close to s or t within 1.000001 r. The edges and faces swapped
// in the call are remembered (edge table 2, triangle table 1) and not swapped again. A
// refused Steiner insertion gives the segment up in the first pass and goes to the
// backtracking in the second.
#include <algorithm>
#include <cmath>
#include <new>

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/connectivity/work_lists.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/geometry/point_segment_distance.hpp"
#include "foundation/geometry/vector3.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/cavity/cavity_ops.hpp"
#include "kernel/operations/cavity/index_map.hpp"
#include "kernel/operations/faces/face_ops.hpp"
#include "kernel/operations/kernel_ref.hpp"
#include "kernel/operations/shells/shell_swapper.hpp"
#include "surface/insertion/backtracking/steiner_backtracking.hpp"
#include "surface/insertion/containers/entity_set.hpp"
#include "surface/insertion/context/insertion_context.hpp"
#include "surface/insertion/plain/boundary_edge_split.hpp"
#include "surface/insertion/plain/edge_recovery_walk.hpp"
#include "surface/insertion/plain/enforcement_support.hpp"
#include "surface/insertion/reports/intersection_reports.hpp"
#include "surface/insertion/reports/recovery_log_lines.hpp"

namespace kyt::surface {

namespace {

using kernel::IntList;

// The exit scan stops once the kept score is below this (kernel volume units).
constexpr double kExitScoreEnough = -1.0;

double AlongFrom(const double* w, const double* from, const double* to) {
  double d = 0.0;
  for (int i = 0; i < 3; ++i) d += (w[i] - from[i]) * (to[i] - from[i]);
  return d;
}

// The closest points of the lines (p1, p2) and (pa, pb): parameters lambda on the first,
// mu on the second, both 0.5 for parallel lines.
void ClosestLinePoints(const double* p1, const double* p2, const double* pa, const double* pb, double* lambda,
                       double* mu) {
  double d1[3], d2[3], r[3];
  for (int i = 0; i < 3; ++i) {
    d1[i] = p2[i] - p1[i];
    d2[i] = pb[i] - pa[i];
    r[i] = p1[i] - pa[i];
  }
  const double A = kernel::Dot3(d1, d1), E = kernel::Dot3(d2, d2), B = kernel::Dot3(d1, d2);
  const double C = kernel::Dot3(d1, r), F = kernel::Dot3(d2, r);
  const double den = A * E - B * B;
  if (den == 0.0) {
    *lambda = 0.5;
    *mu = 0.5;
    return;
  }
  *lambda = (B * F - C * E) / den;
  *mu = (A * F - B * C) / den;
}

}  // namespace

namespace Insertion {

bool EdgeRecoveryWalk::ProjectsInside(const double* w, int s, int t) const {
  return AlongFrom(w, X(s), X(t)) >= 0.0 && AlongFrom(w, X(t), X(s)) >= 0.0 && AlongFrom(w, X(a), X(b)) >= 0.0 &&
         AlongFrom(w, X(b), X(a)) >= 0.0;
}

// The tetrahedron of s's ball through whose face opposite s the edge (a, b) leaves: the
// smallest of the largest oriented volumes of (a, b) with the face's sides and of the
// face with b. tet = 0 when the ball has none; position is its place in the ball list.
int EdgeRecoveryWalk::ExitTetra(int s, int* tet, int* local, int* face) {
  *tet = 0;
  double kept = 0.0;
  int position = 0;
  const double* xa = X(a);
  const double* xb = X(b);
  for (int n = ball.ballTetras->count; n >= 1; --n) {
    const int T = IntList::At(ball.ballTetras, n);
    const int* tv = TetraVertices(k.mesh, T);
    int ls = 0;
    for (int i = 0; i < 4; ++i) {
      if (tv[i] == s) ls = i + 1;
    }
    if (ls == 0) continue;
    const int* row = kernel::kFaceTableA[ls];
    const int f[3] = {tv[row[0] - 1], tv[row[1] - 1], tv[row[2] - 1]};
    const double *x1 = X(f[0]), *x2 = X(f[1]), *x3 = X(f[2]);
    double score = kernel::OrientedVolume(xa, xb, x1, x2);
    score = std::max(score, kernel::OrientedVolume(x1, x2, x3, xb));
    score = std::max(score, kernel::OrientedVolume(xa, xb, x2, x3));
    score = std::max(score, kernel::OrientedVolume(xa, xb, x3, x1));
    if (*tet == 0 || score < kept) {
      *tet = T;
      *local = ls;
      kept = score;
      position = n;
      for (int i = 0; i < 3; ++i) face[i] = f[i];
    }
    if (kept < kExitScoreEnough) break;
  }
  return position;
}

// A refused Steiner vertex v: in the first pass the segment is given up; in the second
// the backtracking tries it with s protected. `inserted` when v went in that way, `again`
// when only auxiliary points did (the step runs again, v still spare).
int EdgeRecoveryWalk::Refused(int s, int v, bool* inserted, bool* again, bool* givenUpNow) {
  *inserted = *again = *givenUpNow = false;
  if (!second) {
    *givenUpNow = true;
    return 0;
  }
  int result = 0;
  KYT_CHECK(Backtrack(k, v, &s, 1, nullptr, 0, nullptr, 0, 1, true, false, c, &result));
  if (EdgeRecoveryProbe* probe = Probe()) probe->backtrackResults.push_back(result);
  if (result == 1) {
    --budget;
    *again = true;
  } else if (result >= 2) {
    *inserted = true;
  } else {
    *givenUpNow = true;
  }
  return 0;
}

// 7. A vertex of the exit face on the edge (a, b), outside the set of path and targets.
int EdgeRecoveryWalk::ResolutionVertexOnEdge(int s, int t, const int* face, StepOutcome* outcome, bool* done) {
  int kept = 0;
  double best = 0.0;
  for (int i = 0; i < 3; ++i) {
    const int w = face[i];
    if (InSet(w)) continue;
    const double d2 = kernel::PointSegmentDistance(X(w), X(a), X(b));
    if (d2 > near2) continue;
    if (!second && e != 0 && IsSurface(w)) {
      MarkIntersectingEdge(k, e);
      const int ab[2] = {a, b};
      Report(ReportEdgeVertexIntersection(k, c, w, ab));
      *done = true;
      *outcome = StepOutcome::kStop;
      return 0;
    }
    if (!ProjectsInside(X(w), s, t)) continue;
    if (kept == 0 || d2 < best) {
      kept = w;
      best = d2;
    }
  }
  if (kept == 0) return 0;
  KYT_CHECK(AppendPath(s, kept));
  *done = true;
  *outcome = StepOutcome::kContinue;
  return 0;
}

// 8. The edges of the exit face that (a, b) passes within 2.000001 r.
int EdgeRecoveryWalk::ResolutionCrossedEdges(int s, int t, int tet, const int* face, StepOutcome* outcome,
                                             bool* done, bool* again) {
  const double* xa = X(a);
  const double* xb = X(b);
  for (int side = 0; side < 3; ++side) {
    const int ij[2] = {face[side], face[(side + 1) % 3]};
    const double* x1 = X(ij[0]);
    const double* x2 = X(ij[1]);
    double lambda = 0.0, mu = 0.0;
    ClosestLinePoints(x1, x2, xa, xb, &lambda, &mu);
    if (lambda < 0.0 || lambda > 1.0 || mu < 0.0 || mu > 1.0) continue;
    double q[3], pp[3];
    for (int i = 0; i < 3; ++i) {
      q[i] = x1[i] + lambda * (x2[i] - x1[i]);
      pp[i] = xa[i] + mu * (xb[i] - xa[i]);
    }
    if (kernel::SquaredDistance3(q, pp) > near2) continue;
    const int boundary = kernel::KernelMesh::FindUnmarkedEdgeOfSurfaceVertices(k, ij);
    if (!second && e != 0 && boundary != 0) {
      MarkIntersectingEdge(k, e);
      MarkIntersectingEdge(k, boundary);
      const int ab[2] = {a, b};
      Report(ReportEdgeEdgeIntersection(k, c, ij, ab));
      *done = true;
      *outcome = StepOutcome::kStop;
      return 0;
    }
    int shellBuilt = 0;
    KYT_CHECK(BuildShellOf(shell, ij[0], ij[1], tet, &shellBuilt));
    if (shellBuilt == 0) continue;
    if (boundary == 0 && kernel::KeyTable2::Find(c.edgeTable2, ij) == 0) {
      int swapped = 0;
      KYT_CHECK(shell.SwapShell(&p.shellOptions, &swapped));
      if (swapped != 0) {
        if (kernel::KeyTable2::FindOrInsert(c.edgeTable2, ij) == 0) throw WalkOutOfMemory();
        CrossingSwapped(outcome, done);
        return 0;
      }
    }
    const bool onEdge = boundary == 0 && kernel::SquaredDistance3(pp, X(s)) > close2 &&
                        kernel::SquaredDistance3(pp, X(t)) > close2;
    const double* x = onEdge ? pp : q;
    if (!ProjectsInside(x, s, t)) continue;
    int v = 0;
    if (SpareVertex(x, &v) != 0) throw WalkOutOfMemory();
    int inserted = 0;
    if (boundary == 0) {
      StartMap(v, s);
      KYT_CHECK(kernel::KernelMesh::InsertVertexWithInitialCavity(k, map, shell.shellTetras, &p.cavityOptions,
                                                                  &inserted));
    }
    if (inserted == 0) KYT_CHECK(shell.ProcessEdge(v, &splitOptions, &inserted));
    bool backtracked = false;
    if (inserted == 0) {
      bool givenUpNow = false;
      KYT_CHECK(Refused(s, v, &backtracked, again, &givenUpNow));
      if (*again) return 0;
      if (givenUpNow) {
        LogNotSplit("sefe ", s, t, kernel::SquaredDistance3(x, X(s)), boundary);
        *done = true;
        *outcome = StepOutcome::kGivenUp;
        return 0;
      }
    }
    if (boundary != 0 && !backtracked) {
      bool still = false;
      KYT_CHECK(Present(ij[0], ij[1], &still));
      if (!still) {
        MakeSurfaceVertex(k, v);
        KYT_CHECK(SplitBoundaryEdge(k, boundary, v, c));
      }
    }
    KYT_CHECK(InsertedSteiner(s, v));
    *done = true;
    *outcome = StepOutcome::kContinue;
    return 0;
  }
  return 0;
}

// 9. The exit face itself: swapped away once, else split at the plane point P.
int EdgeRecoveryWalk::ResolutionCrossedFace(int s, int t, int tet, int local, int position, const int* face,
                                            const double* plane, StepOutcome* outcome, bool* done, bool* again) {
  int boundary = IsSurface(face[0]) && IsSurface(face[1]) && IsSurface(face[2])
                     ? kernel::KernelMesh::FindTriangle(k, face)
                     : 0;
  kernel::KernelRef ref(&k);
  if (boundary == 0 && kernel::KeyTable3::Find(c.triangleTable1, face) == 0) {
    int swapped = 0;
    KYT_CHECK(kernel::KernelMesh::SwapTetraFaceDefault(&ref, tet, local, &p.shellOptions, &swapped));
    if (swapped != 0) {
      if (kernel::KeyTable3::FindOrInsert(c.triangleTable1, face) == 0) throw WalkOutOfMemory();
      CrossingSwapped(outcome, done);
      return 0;
    }
  }
  int v = 0;
  KYT_CHECK(SpareVertex(plane, &v));
  int inserted = 0;
  KYT_CHECK(InsertOnFace(v, s, tet, local, boundary, &inserted));
  if (inserted == 0) {
    bool backtracked = false, givenUpNow = false;
    KYT_CHECK(Refused(s, v, &backtracked, again, &givenUpNow));
    if (*again) return 0;
    if (givenUpNow) {
      if (debug) {
        LogEdgeNonCompatibilityDetail(k, 2, "seff ", position, " ", std::sqrt(kernel::SquaredDistance3(plane, X(s))),
                                      " ", std::sqrt(kernel::SquaredDistance3(X(t), X(s))), " ", IsSurface(s) ? s : 0,
                                      " ", boundary);
      }
      *done = true;
      *outcome = StepOutcome::kGivenUp;
      return 0;
    }
    boundary = 0;  // in through the backtracking's cavity: no split of the triangle
  }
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

int EdgeRecoveryWalk::ResolutionStep(int s, int t, StepOutcome* outcome) {
  for (;;) {
    // 1. The chain that replaced (s, t) in an earlier call is followed through its vertex;
    // a vertex already on the path or the stack is suspicious and not followed.
    int recorded = 0;
    bool followed = false;
    KYT_CHECK(FollowSplitRecord(s, t, &recorded, &followed));
    if (followed) {
      *outcome = StepOutcome::kContinue;
      return 0;
    }
    if (recorded != 0) kernel::Log(k, 2, "Suspicious edge non-compatiblity");
    // 2. Present.
    bool present = false;
    KYT_CHECK(Present(s, t, &present));
    if (present) {
      if (EdgeRecoveryProbe* probe = Probe()) ++probe->reachedEarly;
      *outcome = StepOutcome::kReached;
      return 0;
    }
    // 3. The ball of s, while the budget lasts.
    bool built = false;
    if (budget >= 1) KYT_CHECK(BuildBallOf(ball, s, &built));
    if (!built) {
      *outcome = StepOutcome::kGivenUp;
      return 0;
    }
    IntList::Clear(candidates);
    // 4. The exit tetrahedron and its face opposite s.
    int tet = 0, local = 0;
    int face[3] = {0, 0, 0};
    const int position = ExitTetra(s, &tet, &local, face);
    if (tet == 0) {
      *outcome = StepOutcome::kGivenUp;
      return 0;
    }
    const int boundary = IsSurface(face[0]) && IsSurface(face[1]) && IsSurface(face[2])
                             ? kernel::KernelMesh::FindTriangle(k, face)
                             : 0;
    // 5. In the first pass the edge leaving through a boundary triangle is reported.
    if (!second && e != 0 && boundary != 0) {
      MarkIntersectingEdge(k, e);
      MarkIntersectingTriangle(k, boundary);
      const int ab[2] = {a, b};
      const int* fv = TriangleVertices(k.mesh, boundary);
      const int tri[3] = {fv[0], fv[1], fv[2]};
      Report(ReportEdgeFaceIntersection(k, c, ab, tri));
      *outcome = StepOutcome::kStop;
      return 0;
    }
    // 6. Where the line (a, b) meets the plane of the face.
    double n[3];
    kernel::TriangleUnitNormal(X(face[0]), X(face[1]), X(face[2]), n);
    const double* xa = X(a);
    const double* xb = X(b);
    double ba[3], fa[3];
    for (int i = 0; i < 3; ++i) {
      ba[i] = xb[i] - xa[i];
      fa[i] = X(face[0])[i] - xa[i];
    }
    const double den = kernel::Dot3(n, ba);
    const double lambda = den != 0.0 ? kernel::Dot3(n, fa) / den : 0.5;
    double plane[3];
    for (int i = 0; i < 3; ++i) plane[i] = xa[i] + lambda * ba[i];

    bool done = false, again = false;
    KYT_CHECK(ResolutionVertexOnEdge(s, t, face, outcome, &done));
    if (done) return 0;
    KYT_CHECK(ResolutionCrossedEdges(s, t, tet, face, outcome, &done, &again));
    if (done) return 0;
    if (again) continue;
    KYT_CHECK(ResolutionCrossedFace(s, t, tet, local, position, face, plane, outcome, &done, &again));
    if (done) return 0;
    if (again) continue;
    // Nothing could be done with the face: the segment is given up.
    *outcome = StepOutcome::kGivenUp;
    return 0;
  }
}

}  // namespace Insertion

}  // namespace kyt::surface
