// The backtracking of a refused Steiner insertion: one algorithm for both recoveries, run
// on kernel codes; the plain form returns them, the resilient form throws them.
#include "surface/insertion/backtracking/steiner_backtracking.hpp"

#include <climits>
#include <new>

#include "foundation/containers/key_table.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/ball_operator_criteria.hpp"
#include "kernel/operations/cavity/cavity_ops.hpp"
#include "kernel/operations/cavity/index_map.hpp"
#include "surface/insertion/containers/entity_set.hpp"
#include "surface/insertion/context/insertion_context.hpp"
#include "surface/insertion/context/insertion_enr_context.hpp"

namespace kyt::surface {

namespace {

using kernel::IndexMap;
using kernel::Kernel;
using kernel::KernelMesh::BuildCavityDefault;
using kernel::KernelMesh::StarCavity;

// An auxiliary point closer to v than this many numerical resolutions is not tried.
constexpr double kClearanceFactor = 1.2247459;

BacktrackProbe* probe = nullptr;

// The auxiliary vertex appended and not yet connected: retired on every way out.
struct PendingVertex {
  Kernel& k;
  int vertex = 0;
  ~PendingVertex() {
    if (vertex == 0) return;
    kernel::KernelMesh::RetireVertex(k, vertex);
    if (probe != nullptr) ++probe->retired;
  }
};

// The surface entities the last star of `cavity` destroyed, put back on the missing
// lists (triangles, then edges, each from the last to the first; one already listed is
// not added again). -1 for a cavity without its lists; std::bad_alloc when a list cannot
// grow.
int RecordOn(EntitySet& missing, const IndexMap& cavity) {
  if (cavity.swallowedTriangles == nullptr || cavity.swallowedEdges == nullptr || cavity.cavity == nullptr) {
    return kFailed;
  }
  if ((cavity.optionsB & kernel::kCavityCollectSwallowed) == 0) return kOk;
  for (int i = cavity.swallowedTriangles->count; i >= 1; --i) {
    const int t = cavity.swallowedTriangles->keys[i];
    if (EntitySet::FindTriangle(missing, t) == 0) EntitySet::AddMissingTriangle(missing, t);
  }
  for (int i = cavity.swallowedEdges->count; i >= 1; --i) {
    const int e = cavity.swallowedEdges->keys[i];
    if (EntitySet::FindEdge(missing, e) == 0) EntitySet::AddMissingEdge(missing, e);
  }
  return kOk;
}

// Where the cavity of v starts: the tetrahedron of the first protected vertex, else of the
// first vertex of the first protected edge, else of the first protected face; 0 without
// any (or without the links).
int SeedOf(const Kernel& k, const ProtectedEntities& p) {
  if (k.mesh.vertexTetra == nullptr) return 0;
  const int w = p.vertexCount >= 1 ? p.vertices[0] : p.edgeCount >= 1 ? p.edges[0] : p.faceCount >= 1 ? p.faces[0] : 0;
  return w >= 1 && w <= k.mesh.vertexCount ? VertexTetra(k.mesh, w) : 0;
}

// Whether the cavity built on `map` keeps every protected entity (the test stops at the
// first that it does not).
bool KeepsProtected(const Kernel& k, const IndexMap& map, const ProtectedEntities& p) {
  for (int i = 0; i < p.vertexCount; ++i) {
    if (!kernel::KernelMesh::IsVertexStampCurrent(k, map, p.vertices[i])) return false;
  }
  for (int i = 0; i < p.edgeCount; ++i) {
    if (!kernel::KernelMesh::HasEdgeWithinStamp(k, map, p.edges[2 * i], p.edges[2 * i + 1])) return false;
  }
  for (int i = 0; i < p.faceCount; ++i) {
    const int* f = p.faces + 3 * i;
    if (!kernel::KernelMesh::HasTriangleWithinStamp(k, map, f[0], f[1], f[2])) return false;
  }
  return true;
}

// Puts vertex w at the centroid of tetrahedron t; whether it is farther than the
// clearance from v.
bool PlaceAtCentroid(Kernel& k, int w, int t, int v, double clearance2) {
  const int* tv = TetraVertices(k.mesh, t);
  double* x = VertexPoint(k.mesh, w);
  for (int d = 0; d < 3; ++d) {
    x[d] = 0.25 * (VertexPoint(k.mesh, tv[0])[d] + VertexPoint(k.mesh, tv[1])[d] + VertexPoint(k.mesh, tv[2])[d] +
                   VertexPoint(k.mesh, tv[3])[d]);
  }
  const double* y = VertexPoint(k.mesh, v);
  const double dx = x[0] - y[0], dy = x[1] - y[1], dz = x[2] - y[2];
  return dx * dx + dy * dy + dz * dz > clearance2;
}

// A star's destroyed entities into the totals and back on the missing lists.
int TakeStar(EntitySet& missing, const IndexMap& map, BacktrackTotals& totals) {
  if (map.swallowedEdges == nullptr || map.swallowedTriangles == nullptr) return kFailed;
  totals.destroyedEdges += map.swallowedEdges->count;
  totals.destroyedTriangles += map.swallowedTriangles->count;
  return RecordOn(missing, map);
}

struct Request {
  int v;
  ProtectedEntities entities;
  int passes;
  bool insertPoints;
  bool force;
  bool onePointPerPass;  // the resilient recovery goes back to v after each auxiliary point
};

// The algorithm, on kernel codes (std::bad_alloc from the missing lists passes through).
int Run(Kernel& k, IndexMap& a, IndexMap& b, EntitySet& missing, const Request& r, int* result,
        BacktrackTotals& totals) {
  *result = 0;
  totals = BacktrackTotals{};
  if (probe != nullptr && probe->answer >= 0) {
    *result = probe->answer;
    return kOk;
  }
  const ProtectedEntities& p = r.entities;
  if ((p.vertexCount > 0 && p.vertices == nullptr) || (p.edgeCount > 0 && p.edges == nullptr) ||
      (p.faceCount > 0 && p.faces == nullptr)) {
    return kFailed;
  }
  if (a.rejectedFaces == nullptr || a.swallowedEdges == nullptr || a.swallowedTriangles == nullptr) return kFailed;
  a.optionsB |= kernel::kCavityCollectSwallowed | kernel::kCavityRecordRejectedFaces;
  b.optionsB |= kernel::kCavityCollectSwallowed;
  const kernel::BallOperatorCriteria& criteria = BacktrackCavityCriteria();
  const double clearance = kClearanceFactor * k.mesh.options.numericalResolution;
  const double clearance2 = clearance * clearance;
  const bool debug = k.params.IsDebug();
  PendingVertex pending{k};
  int pass = 0;
  bool retry = true;
  for (;;) {
    if (retry) {
      a.vertex = r.v;
      a.startTetra = SeedOf(k, p);
      int built = 0;
      if (probe != nullptr) ++probe->cavityTries;
      KYT_CHECK(BuildCavityDefault(k, a, &criteria, &built));
      if (built != 0) {
        const bool ok = KeepsProtected(k, a, p);
        if (ok || r.force) {
          int starred = 0;
          KYT_CHECK(StarCavity(k, a, &starred));
          if (starred != 0) {
            KYT_CHECK(TakeStar(missing, a, totals));
            *result = ok ? 3 : 2;
            if (debug) {
              kernel::LogLine(k, 2, "backtracking (", pass, ") : ", *result, " : ", totals.destroyedEdges,
                              " edges and ", totals.destroyedTriangles, " faces uninserted");
            }
            return kOk;
          }
        }
      }
    }
    ++pass;
    if (pass > r.passes) {
      if (totals.auxiliaryPoints > 0) {
        if (debug) {
          kernel::LogLine(k, 2, "backtracking attemp with ", totals.destroyedEdges, " edges and ",
                          totals.destroyedTriangles, " faces uninserted");
        }
        *result = 1;
      }
      return kOk;
    }
    if (!r.insertPoints) {
      retry = false;
      continue;
    }
    const int before = totals.auxiliaryPoints;
    const kernel::KeyTable2* blocking = a.rejectedFaces;
    for (int i = blocking->count; i >= 1; --i) {
      const int t = blocking->keys[2 * i];
      const int f = blocking->keys[2 * i + 1];
      if (pending.vertex == 0) {
        pending.vertex = kernel::KernelMesh::AppendVertex(k, kernel::kKindFreePoint);
        if (pending.vertex == 0) return kNoMemory;
        if (probe != nullptr) ++probe->appended;
      }
      b.vertex = pending.vertex;
      b.startTetra = t;
      // An earlier auxiliary star may have taken the tetrahedron away.
      if (!kernel::IsLiveTetra(k.mesh, t)) continue;
      int built = 0;
      if (PlaceAtCentroid(k, pending.vertex, t, r.v, clearance2)) {
        if (probe != nullptr) probe->centroidTetras.push_back(t);
        KYT_CHECK(BuildCavityDefault(k, b, &criteria, &built));
      }
      if (built == 0) {
        const int n = f >= 1 && f <= 4 ? TetraNeighbours(k.mesh, t)[f - 1] : 0;
        if (!kernel::IsLiveTetra(k.mesh, n)) continue;
        // The cavity grows from t still: n is only where the point stands.
        if (PlaceAtCentroid(k, pending.vertex, n, r.v, clearance2)) {
          if (probe != nullptr) probe->centroidTetras.push_back(n);
          KYT_CHECK(BuildCavityDefault(k, b, &criteria, &built));
        }
        if (built == 0) continue;
      }
      int starred = 0;
      KYT_CHECK(StarCavity(k, b, &starred));
      if (starred == 0) continue;
      pending.vertex = 0;
      ++totals.auxiliaryPoints;
      KYT_CHECK(TakeStar(missing, b, totals));
      if (r.onePointPerPass) break;
    }
    if (probe != nullptr && blocking->count > 0) probe->pointsPerPass.push_back(totals.auxiliaryPoints - before);
    retry = totals.auxiliaryPoints > before;
  }
}

Request MakeRequest(int v, const int* vertices, int nV, const int* edges, int nE, const int* faces, int nF,
                    int passes, bool insertPoints, bool force, bool onePointPerPass) {
  return Request{v, ProtectedEntities{vertices, nV, edges, nE, faces, nF}, passes, insertPoints, force,
                 onePointPerPass};
}

}  // namespace

void SetBacktrackProbe(BacktrackProbe* p) { probe = p; }

const kernel::BallOperatorCriteria& BacktrackCavityCriteria() {
  static const kernel::BallOperatorCriteria criteria = [] {
    kernel::BallOperatorCriteria c;
    c.minVolume = 1e-8;
    c.maxCavitySize = INT_MAX;
    c.unused10 = INT_MAX;
    c.maxRemovals = INT_MAX;
    c.maxAdditions = INT_MAX;
    c.maxBoundaryFaces = INT_MAX;
    c.options = 0x40088;  // always locate, protect every vertex and the work-set vertices
    return c;
  }();
  return criteria;
}

int Insertion::Backtrack(Kernel& k, int v, const int* vertices, int nV, const int* edges, int nE, const int* faces,
                         int nF, int passes, bool insertPoints, bool force, Context& context, int* result,
                         BacktrackTotals* totals) {
  if (result == nullptr) return kFailed;
  BacktrackTotals own;
  try {
    return Run(k, context.cavityMap1, context.cavityMap3, context.missing,
               MakeRequest(v, vertices, nV, edges, nE, faces, nF, passes, insertPoints, force, false), result,
               totals != nullptr ? *totals : own);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
}

int Insertion::RecordDestroyedEntities(Kernel&, Context& context, const IndexMap& cavity) {
  try {
    return RecordOn(context.missing, cavity);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
}

int InsertionENR::Backtrack(Context& context, int v, const int* vertices, int nV, const int* edges, int nE,
                            const int* faces, int nF, int passes, bool insertPoints, bool force,
                            BacktrackTotals* totals) {
  int result = 0;
  BacktrackTotals own;
  kernel::CheckLegacyError(Run(context.kernel, context.cavityMap1, context.cavityMap2, context.missing,
                               MakeRequest(v, vertices, nV, edges, nE, faces, nF, passes, insertPoints, force, true),
                               &result, totals != nullptr ? *totals : own));
  return result;
}

void InsertionENR::RecordDestroyedEntities(Context& context, const IndexMap& cavity) {
  // A cavity without its lists is left alone; a list that cannot grow throws.
  (void)RecordOn(context.missing, cavity);
}

}  // namespace kyt::surface
