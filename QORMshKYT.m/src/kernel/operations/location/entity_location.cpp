// Classification of a point as inside a tetrahedron, on a face, on an edge or on a vertex.
#include "kernel/operations/location/entity_location.hpp"

#include "foundation/containers/int_list.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/geometry/mesh_geometry_ops.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/location/location_support.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"
#include "kernel/operations/location/tolerant_location.hpp"

namespace kyt::kernel {


namespace {

// Barycentric coordinates of the projection of q onto the plane of (a, b, c) must lie in
// this range for q to project into the triangle; signed distances above -kSideTolerance
// count as the inner side of a face.
constexpr double kBarycentricLow = -1e-14;
constexpr double kBarycentricHigh = 1.00000000000001;
constexpr double kSideTolerance = 1e-14;

// w must not be u or v: w[0] is written before u[0] and v[0] are read for the other two
// components.
void Cross(const double* u, const double* v, double* w) {
  w[0] = u[1] * v[2] - u[2] * v[1];
  w[1] = u[2] * v[0] - u[0] * v[2];
  w[2] = u[0] * v[1] - u[1] * v[0];
}
double Dot(const double* u, const double* v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; }
void Sub(const double* u, const double* v, double* w) {
  for (int i = 0; i < 3; ++i) w[i] = u[i] - v[i];
}

// How q stands against face (a, b, c) of a tetrahedron (a, b, c in inward order).
enum class FaceSide { OnFace, Inner, Beyond, BeyondOutsideTriangle };

// Projects q onto the plane of the triangle, tests the projection by barycentric weights, and only
// then looks at the side. OnFace therefore wins over Inner and Beyond for a q within tolerance on
// either side of the triangle. With n2 zero the projection is skipped, so neither OnFace nor
// Beyond can come out.
FaceSide ClassifyAgainstFace(const double* q, const double* a, const double* b, const double* c, double tol2) {
  double ab[3], ac[3], n[3], aq[3];
  Sub(b, a, ab);
  Sub(c, a, ac);
  Cross(ab, ac, n);
  Sub(q, a, aq);
  const double n2 = Dot(n, n);
  bool projectsInside = false;
  if (n2 > 0.0) {
    // n is not normalised, so h is the distance divided by |n|, and h * h * n2 is the squared
    // distance. For a = (0,0,0), b = (2,0,0), c = (0,2,0) and q = (0.5,0.5,3): n = (0,0,4), h = 12
    // / 16 = 0.75, p = (0.5,0.5,0), and the squared distance is 0.5625 * 16 = 9.
    const double h = Dot(aq, n) / n2;
    const double p[3] = {q[0] - h * n[0], q[1] - h * n[1], q[2] - h * n[2]};
    // Barycentric weight of each vertex: the sub-triangle opposite it over the whole.
    double e[3], r[3], w[3];
    Sub(c, b, e);
    Sub(p, b, r);
    Cross(e, r, w);
    const double la = Dot(w, n) / n2;
    Sub(a, c, e);
    Sub(p, c, r);
    Cross(e, r, w);
    const double lb = Dot(w, n) / n2;
    const double lc = 1.0 - la - lb;
    auto within = [](double l) { return l >= kBarycentricLow && l <= kBarycentricHigh; };
    projectsInside = within(la) && within(lb) && within(lc);
    if (projectsInside && h * h * n2 <= tol2) return FaceSide::OnFace;
  }
  double unit[3];
  TriangleUnitNormal(a, b, c, unit);
  // A q in the plane but outside the triangle also counts as Inner, so a single face never proves
  // that q is in the tetrahedron; the caller needs all four.
  if (Dot(unit, aq) > -kSideTolerance) return FaceSide::Inner;
  return projectsInside ? FaceSide::Beyond : FaceSide::BeyondOutsideTriangle;
}

}  // namespace

// Spreads through the mesh from the tetrahedra that LocatePointTetras supplies. Each one popped is
// tested face by face, vertices before edges before the face itself, and the neighbours through
// which q may still be reached are queued. The marks keep a tetrahedron from entering the queue or
// the result twice.
int KernelMesh::LocatePointEntity(Kernel& k, const double* q, int start, IntList* work, IntList* result,
                                             int* status) {
  if (q == nullptr || work == nullptr || result == nullptr || status == nullptr) return kFailed;
  MeshStore& m = k.mesh;
  if (m.tetraMarks == nullptr || m.tetraNeighbours == nullptr) return kFailed;
  IntList::Clear(work);
  IntList::Clear(result);
  // Distances are compared squared and inclusively: a resolution of 1e-6 gives a reach of 1.001e-6
  // and a tol2 of about 1.002e-12.
  const double reach = 1.001 * m.options.numericalResolution;
  const double tol2 = reach * reach;
  *status = 2;

  const int rc = KernelMesh::LocatePointTetras(k, q, start, 0, work);
  // On this and every later error return *status still holds 2, and the lists may be partly
  // filled.
  if (rc != 0) return rc;

  // queued < rejected < in the result: one mark array for the three states.
  const int queued = KernelMesh::SetTetraStamp(k, 3);
  const int rejected = queued + 1;
  const int taken = queued + 2;
  int* marks = m.tetraMarks;
  // Id 0 stands for no neighbour; its mark makes it look already seen.
  marks[0] = queued;
  for (int i = 0; i < work->count; ++i) marks[work->data[i]] = queued;
  // Without candidates the search starts from one seed and has to work its way to q through the
  // neighbours.
  if (work->count == 0) {
    const int seed = start != 0 ? start : location::LastLiveTetra(m);
    if (seed == 0) {
      *status = -1;  // no tetrahedron to search
      return 0;
    }
    if (IntList::Append(work, seed) == 0) return kNoMemory;
    marks[seed] = queued;
  }

  // False means only that the list could not grow; id 0 and tetrahedra already seen count as
  // success.
  auto queue = [&](int n) {
    if (n == 0 || marks[n] >= queued) return true;
    if (IntList::Append(work, n) == 0) return false;
    marks[n] = queued;
    return true;
  };
  auto take = [&](int t) {
    if (marks[t] == taken) return true;
    if (IntList::Append(result, t) == 0) return false;
    marks[t] = taken;
    return true;
  };
  // Fills the gap with the last entry, so the queue order changes. The mark is left alone, which
  // keeps t from being queued again.
  auto unqueue = [&](int t) {
    for (int i = 0; i < work->count; ++i) {
      if (work->data[i] == t) {
        work->data[i] = work->data[work->count - 1];
        --work->count;
        return;
      }
    }
  };
  auto traceEnabled = [&] { return k.params.debugDeep.Get("debug deep"); };

  int pops = 0;
  // Skipped entries count as pops too, so the loop ends after at most tetraCount rounds even if
  // the queue keeps being refilled.
  while (work->count > 0 && pops < m.tetraCount) {
    const int t = work->data[--work->count];
    ++pops;
    if (marks[t] > queued) continue;
    const int* tv = TetraVertices(m, t);
    int inside = 0;
    bool done = false;
    for (int f = 1; f <= 4 && !done; ++f) {
      const int ids[3] = {tv[kFaceTableA[f][0] - 1], tv[kFaceTableA[f][1] - 1], tv[kFaceTableA[f][2] - 1]};
      const double* p[3] = {VertexPoint(m, ids[0]), VertexPoint(m, ids[1]), VertexPoint(m, ids[2])};

      // On a vertex: the whole ball.
      int nearest = -1;
      double nearest2 = tol2;
      for (int i = 0; i < 3; ++i) {
        const double d2 = location::SquaredDistance(q, p[i]);
        // The first candidate may lie exactly at the tolerance; a later one must be strictly
        // closer, so a tie keeps the earlier vertex.
        if (d2 <= nearest2 && (nearest < 0 || d2 < nearest2)) {
          nearest = i;
          nearest2 = d2;
        }
      }
      if (nearest >= 0) {
        const int v = ids[nearest];
        if (traceEnabled()) KernelMesh::LogTextInt2(k, 2, "FIND : vertex ", v);
        int added = 0;
        const int code = KernelMesh::AppendVertexBall(k, v, t, taken, result, &added);
        if (code != 0) return code;
        // The new members are the last `added` entries of the result. They need no test of their
        // own, so they leave the queue, and the search goes on across the face opposite v, the one
        // face of each that does not touch v.
        for (int i = result->count - added; i < result->count; ++i) {
          const int s = result->data[i];
          unqueue(s);
          if (!queue(TetraNeighbours(m, s)[location::LocalVertexOf(TetraVertices(m, s), v) - 1])) return kNoMemory;
        }
        done = true;
        break;
      }

      // On an edge: the whole shell.
      nearest = -1;
      nearest2 = tol2;
      for (int i = 0; i < 3; ++i) {
        // Edge i runs from corner i to the next one, the last closing back to corner 0.
        const double d2 = KernelMesh::PointSegmentSquaredDistance(q, p[i], p[(i + 1) % 3]);
        if (d2 <= nearest2 && (nearest < 0 || d2 < nearest2)) {
          nearest = i;
          nearest2 = d2;
        }
      }
      if (nearest >= 0) {
        const int edge[2] = {ids[nearest], ids[(nearest + 1) % 3]};
        if (traceEnabled()) KernelMesh::LogTextIntInt(k, 2, "FIND : edge ", edge[0], edge[1]);
        int added = 0;
        const int code = KernelMesh::AppendEdgeShell(k, edge, t, taken, result, &added);
        if (code != 0) return code;
        for (int i = result->count - added; i < result->count; ++i) {
          const int s = result->data[i];
          unqueue(s);
          const int* sv = TetraVertices(m, s);
          // The faces opposite the two edge ends are the ones that do not contain the edge, so
          // they lead out of the shell; the other two lead to its members.
          if (!queue(TetraNeighbours(m, s)[location::LocalVertexOf(sv, edge[0]) - 1]) ||
              !queue(TetraNeighbours(m, s)[location::LocalVertexOf(sv, edge[1]) - 1])) {
            return kNoMemory;
          }
        }
        done = true;
        break;
      }

      switch (ClassifyAgainstFace(q, p[0], p[1], p[2], tol2)) {
        case FaceSide::OnFace:
          // The loop goes on after this, since q may also lie on another face, or on an edge or
          // vertex not tested yet. The neighbour is only queued and must pass its own test.
          if (!take(t) || !queue(TetraNeighbours(m, t)[f - 1])) return kNoMemory;
          break;
        case FaceSide::Inner:
          // Four Inner results mean that no face was OnFace or Beyond, so q is in the interior and
          // no neighbour is queued.
          if (++inside == 4) {
            if (!take(t)) return kNoMemory;
            done = true;
          }
          break;
        case FaceSide::Beyond:
          // An earlier face may already have taken t; that result stands.
          if (marks[t] != taken) marks[t] = rejected;
          if (!queue(TetraNeighbours(m, t)[f - 1])) return kNoMemory;
          done = true;
          break;
        case FaceSide::BeyondOutsideTriangle:
          // The direction is less certain here, so the remaining faces are still tested and may
          // queue further neighbours.
          if (!queue(TetraNeighbours(m, t)[f - 1])) return kNoMemory;
          break;
      }
    }
    // Reached without a decision when some face had q beyond it but outside its triangle; a t
    // taken through OnFace keeps its mark.
    if (!done && marks[t] != taken) marks[t] = rejected;
  }

  // Tested first, so a search that hits its limit with nothing found reports -1 and not 0.
  if (result->count == 0) {
    *status = -1;
  } else {
    *status = work->count > 0 ? 0 : 1;
  }
  return 0;
}

}  // namespace kyt::kernel
