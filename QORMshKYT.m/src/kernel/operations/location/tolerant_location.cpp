// Tolerant location of a point and the collection of the tetrahedra near a point.
#include "kernel/operations/location/tolerant_location.hpp"

#include <limits>

#include "foundation/containers/int_list.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/geometry/mesh_geometry_ops.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/location/location_support.hpp"

namespace kyt::kernel {

namespace {

// Determinants at least this large put the point strictly inside a tetrahedron; a
// tetrahedron of the backtracking search whose least determinant reaches -kHoldsTolerance
// holds the point and ends the search.
constexpr double kInsideThreshold = 1e-5;
constexpr double kHoldsTolerance = 1e-11;

}  // namespace

int KernelMesh::LocatePointTetras(Kernel& k, const double* q, int start, int mode, IntList* result) {
  if (q == nullptr || result == nullptr) return kFailed;
  MeshStore& m = k.mesh;
  if (m.tetraMarks == nullptr || m.tetraNeighbours == nullptr) return kFailed;
  if (start != 0 && !IsLiveTetra(m, start)) return kFailed;
  const bool backtrack = mode != 0;
  if (backtrack) IntList::Clear(result);  // the list is the stack of pending tetrahedra

  int* marks = m.tetraMarks;
  const int stamp = KernelMesh::NewTetraStamp(k);
  marks[0] = stamp;
  double best = -std::numeric_limits<double>::infinity();
  int bestTetra = 0;
  // Restart cursor: the next restart looks at the slots below it. With a given start no
  // slot has been looked at yet, so the cursor sits one past the last.
  int t = start != 0 ? start : location::LastLiveTetra(m);
  int cursor = start != 0 ? m.tetraCount + 1 : t;

  while (t != 0) {
    marks[t] = stamp;
    const double extent = location::TetraExtent(m, t);
    const double tol = std::max(kInsideThreshold, 1e-14 * extent * extent * extent);
    double d[4];
    int next = 0;
    if (!backtrack) {
      // Without backtracking only the crossed face and, at the walk's end, all four
      // determinants are read: they are taken face by face up to the first face crossed.
      const auto fixed = [tol](const double*, const double*, const double*, const double*) { return tol; };
      next = location::WalkStepFaceByFace(m, t, q, stamp, d, fixed);
      if (next != 0) {
        t = next;
        continue;
      }
    } else {
      location::TetraDeterminants(m, t, q, d);
      next = location::WalkStep(m, t, d, tol, stamp);
    }
    bool failed = false;
    for (int f = 0; f < 4; ++f) failed |= d[f] < -tol;

    if (backtrack) {
      // Every visited tetrahedron competes for the best, so that a point outside the
      // mesh ends in the least violated tetrahedron of all.
      double least = std::numeric_limits<double>::infinity();
      for (int f = 0; f < 4; ++f) {
        if (d[f] <= kInsideThreshold) least = std::min(least, d[f]);
      }
      if (least > best) {
        best = least;
        bestTetra = t;
      }
    }
    if (next != 0) {
      t = next;
      continue;
    }

    const double least = std::min({d[0], d[1], d[2], d[3]});
    if (least >= kInsideThreshold) {
      IntList::Clear(result);
      return IntList::Append(result, t) == 0 ? kNoMemory : 0;
    }
    if (!backtrack) {
      if (least >= -tol && IntList::Append(result, t) == 0) return kNoMemory;
      return 0;
    }

    // Walk with backtracking: any unvisited neighbour of a violated tetrahedron first.
    if (failed) {
      for (int j = 1; j <= 4 && next == 0; ++j) {
        const int n = TetraNeighbours(m, t)[j - 1];
        if (marks[n] != stamp) next = n;
      }
      if (next != 0) {
        t = next;
        continue;
      }
    }
    for (int f = 1; f <= 4; ++f) {
      if (d[f - 1] > kInsideThreshold) continue;
      const int n = TetraNeighbours(m, t)[f - 1];
      if (n != 0 && marks[n] != stamp && IntList::Append(result, n) == 0) return kNoMemory;
    }
    while (result->count > 0 && next == 0) {
      const int c = result->data[--result->count];
      if (marks[c] != stamp) next = c;
    }
    if (next == 0 && best < -kHoldsTolerance) {
      --cursor;
      while (cursor > 1 && (IsTetraDeleted(m, cursor) || marks[cursor] == stamp)) --cursor;
      if (cursor >= 1 && IsLiveTetra(m, cursor) && marks[cursor] != stamp) next = cursor;
    }
    t = next;
  }

  if (!backtrack) return 0;  // a mesh without tetrahedra
  IntList::Clear(result);
  if (bestTetra == 0) {
    Error(k, kFailed, "Input mesh probably contains bogus data");
    return kFailed;
  }
  return IntList::Append(result, bestTetra) == 0 ? kNoMemory : 0;
}

bool KernelMesh::CollectTetrasNearPoint(Kernel& k, const double* q, int start, IntList* result) {
  // The seed is the first tetrahedron the walk accepts, so nothing stale may lead the list.
  IntList::Clear(result);
  CheckLegacyError(k, LocatePointTetras(k, q, start, 0, result));
  MeshStore& m = k.mesh;
  if (m.vertexMarks == nullptr) CheckLegacyError(k, kFailed);
  int seed = result->count > 0 ? result->data[0] : start;
  if (seed == 0) seed = location::LastLiveTetra(m);
  IntList::Clear(result);
  if (seed == 0) return false;

  // One mark array tells apart rejected (r) and listed (a) tetrahedra; vertices found
  // farther than the tolerance carry `far`.
  const int rejected = KernelMesh::SetTetraStamp(k, 2);
  const int listed = rejected + 1;
  const int far = location::ReserveVertexStamps(m, 2);
  int* marks = m.tetraMarks;
  auto add = [&](int t) {
    if (marks[t] == listed) return;
    if (IntList::Append(result, t) == 0) throw std::bad_alloc();
    marks[t] = listed;
  };
  add(seed);
  const double reach = 1.000001 * m.options.numericalResolution;
  const double tol2 = reach * reach;

  for (int i = 0; i < result->count; ++i) {
    const int t = result->data[i];
    for (int f = 1; f <= 4; ++f) {
      const int n = TetraNeighbours(m, t)[f - 1];
      if (n == 0 || marks[n] >= rejected) continue;
      const int* nv = TetraVertices(m, n);
      bool accepted = false;
      for (int j = 0; j < 4 && !accepted; ++j) {
        const int v = nv[j];
        if (VertexMark(m, v) >= far) continue;
        if (location::SquaredDistance(VertexPoint(m, v), q) <= tol2) {
          accepted = true;
        } else {
          VertexMark(m, v) = far;
        }
      }
      for (int e = 1; e <= 6 && !accepted; ++e) {
        const int x = nv[kEdgeTable[e][0] - 1], y = nv[kEdgeTable[e][1] - 1];
        if (KernelMesh::PointSegmentSquaredDistance(q, VertexPoint(m, x), VertexPoint(m, y)) > tol2) continue;
        // The whole shell of the near edge, turned forward from n.
        int s = n;
        for (int guard = 0; guard <= m.tetraCount; ++guard) {
          add(s);
          const int code = location::LocalEdgeCode(TetraVertices(m, s), x, y);
          if (code == 0) break;
          s = TetraNeighbours(m, s)[location::EdgeStepFace(code, true) - 1];
          if (s == 0 || s == n) break;
        }
        accepted = true;
      }
      for (int g = 1; g <= 4 && !accepted; ++g) {
        const double* a = VertexPoint(m, nv[kFaceTableA[g][0] - 1]);
        const double* b = VertexPoint(m, nv[kFaceTableA[g][1] - 1]);
        const double* c = VertexPoint(m, nv[kFaceTableA[g][2] - 1]);
        if (KernelMesh::PointTriangleSquaredDistance(q, a, b, c) > tol2) continue;
        add(n);
        const int across = TetraNeighbours(m, n)[g - 1];
        if (across != 0) add(across);
        accepted = true;
      }
      if (accepted) {
        add(n);
      } else {
        marks[n] = rejected;
      }
    }
  }
  return result->count > 0;
}

}  // namespace kyt::kernel
