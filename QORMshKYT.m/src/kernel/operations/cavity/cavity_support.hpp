#pragma once
// The state of one cavity construction, shared by the sources of the cavity builder.
// Internal to kernel/operations/cavity/.
//
// Tetra stamps: one construction reserves b .. b + 7 (see the Stamp names below); a
// tetrahedron is in the cavity when its mark is at least b + 2. Vertex stamps: m + 2
// values from vb, m the largest incident tetrahedron count; a vertex mark above vb
// counts the cavity tetrahedra holding the vertex.
#include <algorithm>
#include <cstdint>

#include "foundation/containers/int_list.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/geometry/exact_predicates.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "kernel/operations/ball_operator_criteria.hpp"
#include "kernel/operations/cavity/cavity_ops.hpp"
#include "kernel/operations/cavity/index_map.hpp"
#include "kernel/operations/location/location_support.hpp"

namespace kyt::kernel::cavity {

// Offsets from the construction's base stamp b.
enum Stamp : int {
  kRejected = 0,      // tested and refused by the in-sphere test (or not admissible)
  kRemoved = 1,       // taken out again by the star-shaping
  kSeed = 2,          // the cavity stamp
  kGrown = 3,
  kSeedChecked = 4,
  kGrownChecked = 5,
  kSeedReached = 6,
  kGrownReached = 7,
};

// Step outcome inside the construction: go on, refuse (result 0, ok = 0), or a negative
// code to return.
inline constexpr int kGoOn = 0;
inline constexpr int kRefuse = 1;
inline constexpr int kTooWide = 2;  // PairLocally: the boundary needs the edge map


// The three vertex ids of local face f of t in outward order (face table B).
inline void FaceIds(const int* tv, int f, int out[3]) {
  out[0] = tv[kFaceTableB[f][0] - 1];
  out[1] = tv[kFaceTableB[f][1] - 1];
  out[2] = tv[kFaceTableB[f][2] - 1];
}

// The protection options of the admissibility test.
// Room for the directed boundary edges of one cavity, split by direction; a cavity with
// more boundary edges registers them one by one.
inline constexpr int kHalfEdges = 384;

// Writes the directed edges a -> b, b -> c, c -> a of boundary face `face` with vertices
// `ids` (outward order) into `half` as (from, to, third, face, slot), the slot being the
// local position of the third vertex in the new tetrahedron (v, a, b, c): rising edges
// (from < to) at the front, counted by `up`, falling ones from the back, by `down`.
inline void WriteHalfEdges(int* half, const int ids[3], int face, int& up, int& down) {
  const int edge[3][4] = {{ids[0], ids[1], ids[2], 4}, {ids[1], ids[2], ids[0], 2}, {ids[2], ids[0], ids[1], 3}};
  for (const auto& e : edge) {
    const bool rising = e[0] < e[1];
    int* h = rising ? half + 5 * up : half + 5 * (kHalfEdges - 1 - down);
    h[0] = e[0];
    h[1] = e[1];
    h[2] = e[2];
    h[3] = face;
    h[4] = e[3];
    up += rising ? 1 : 0;
    down += rising ? 0 : 1;
  }
}

inline constexpr std::uint32_t kCavityProtections =
    kCavityProtectVertices | kCavityProtectSurfaceVertices | kCavityProtectSurfaceEdges |
    kCavityProtectSurfaceTriangles | kCavityProtectWorkSetVertices | kCavityProtectWorkSetEdges |
    kCavityProtectWorkSetTriangles;

// True when t cannot swallow anything protected: no protection option is set and none of
// its vertices is frozen (frozen vertices are always protected).
inline bool ProtectsNothing(const MeshStore& m, const int* tv, std::uint32_t options) {
  if ((options & kCavityProtections) != 0) return false;
  return ((VertexFlags(m, tv[0]) | VertexFlags(m, tv[1]) | VertexFlags(m, tv[2]) | VertexFlags(m, tv[3])) &
          kVertexFrozen) == 0;
}

// Whether a work set (a key table of protected triangles, edges or vertices) may find
// anything: an absent or empty one finds nothing.
template <class Table>
inline bool HoldsEntries(const Table* set) {
  return set != nullptr && set->count > 0;
}

// Bit f (1..4) set: the neighbour of a tetrahedron across face f (`around`, its neighbour
// ids) is in the cavity, its mark at least `stamp`. No neighbour (0) reads mark 0, which
// the construction keeps below every cavity stamp.
inline unsigned CavityFaces(const MeshStore& m, const int* around, int stamp) {
  const auto in = [&](int f) { return TetraMark(m, around[f - 1]) >= stamp ? 1u << f : 0u; };
  return in(1) | in(2) | in(3) | in(4);
}

// Marks t with `stamp` and counts t in the cavity counts of its vertices (the body of
// KernelMesh::AddToCavity).
inline void MarkInCavity(MeshStore& m, int t, int stamp, int vertexBase) {
  TetraMark(m, t) = stamp;
  const int* tv = TetraVertices(m, t);
  // The ids first: a mark written below is not re-read through them.
  const int w0 = tv[0], w1 = tv[1], w2 = tv[2], w3 = tv[3];
  const auto count = [&](int w) {
    int& mark = VertexMark(m, w);
    mark = (mark > vertexBase ? mark : vertexBase) + 1;
  };
  count(w0);
  count(w1);
  count(w2);
  count(w3);
}

// KernelMesh::CanAddToCavity past its ProtectsNothing test, for t whose faces toward the
// cavity are `inside` (CavityFaces at the context's cavity stamp).
bool CanAddBordering(const CavityContext& cx, int t, unsigned inside, int* reason);

// Reserves n consecutive vertex stamps (the point location's reservation).
using location::ReserveVertexStamps;

// Walks the shell of edge (a, b) from t across t's face opposite local vertex `across`,
// through tetrahedra whose mark is at least `inside`. True when it comes back to t (the
// whole shell lies in that set); false when it meets the hull or a tetrahedron below it.
bool ShellStaysInside(const MeshStore& m, int t, int a, int b, int across, int inside);

struct Construction {
  Construction(Kernel& kernel, IndexMap& workspace, const BallOperatorCriteria& criteria);

  Kernel& k;
  MeshStore& m;
  IndexMap& map;
  const BallOperatorCriteria& c;
  std::uint32_t opt;
  int v = 0;
  const double* q = nullptr;
  bool existing = false;   // v already has tetrahedra: re-insertion
  double vmin = 0.0;
  bool plainVolume = true;  // the volume function is the plain determinant
  bool exactVisibility = false;  // Sees decides by the exact orientation
  bool strictVisibility = false;  // every face Sees accepts has a positive exact orientation
  bool exactLocation = false;    // Locate walks with exact orientations
  // The only seed is a tetrahedron that holds v (closed), found by the exact walk.
  bool exactSeed = false;
  // The plain case: the isotropic criterion, the plain volume, no protection option, no
  // tetra flags, labels, complexes or byte tag. Only frozen vertices refuse a tetrahedron.
  bool plain = false;
  int b = 0;                // base tetra stamp
  int vb = 0;               // base vertex stamp
  int vlimit = 0;           // a vertex mark here means the count reached the largest count
  int label = 0;            // D
  int removals = 0;
  int additions = 0;
  bool removed = false;
  int touched = 0;  // distinct vertices counted into the cavity (exact while none is removed)
  // The plain growth left the vertex counts of the cavity entries from `counted` on
  // untaken, knowing that no vertex is enclosed.
  bool countsSkipped = false;
  int counted = 0;
  // The vertex marks from vb still count the cavity tetrahedra at each vertex (no step
  // stamped over them).
  bool countsInMarks = true;
  // The star-shaping left the cavity as it found it, so the boundary masks it wrote hold.
  bool boundaryKnown = false;
  // Every boundary face passed the strict visibility test of the star-shaping (nothing
  // left the cavity after it).
  bool certified = false;
  // The plain growth wrote the boundary masks and saw every boundary face.
  bool grownSeen = false;
  // The vertex ids (outward order) of the boundary faces in boundary order, as the plain
  // growth settles them; halfFaces counts the faces, past kLocalFaces the boundary step
  // finds them itself.
  int faceIds[3 * kLocalFaces];
  int halfFaces = 0;
  bool FacesReady() const { return grownSeen && halfFaces <= kLocalFaces; }
  void RecordFace(const int* tv, int f) {
    const int face = halfFaces++;
    if (face < kLocalFaces) FaceIds(tv, f, faceIds + 3 * face);
  }
  // The same with the face's vertex ids at hand.
  void RecordFaceIds(const int ids[3]) {
    const int face = halfFaces++;
    if (face < kLocalFaces) {
      faceIds[3 * face] = ids[0];
      faceIds[3 * face + 1] = ids[1];
      faceIds[3 * face + 2] = ids[2];
    }
  }
  CavityContext context{};

  int Mark(int t) const { return TetraMark(m, t); }
  bool InCavity(int t) const { return t != 0 && TetraMark(m, t) >= b + kSeed; }

  // V(v, a, b, c) over face f of t: positive when v lies on the inner side of the face.
  double FaceVolume(int t, int f) const {
    int ids[3];
    FaceIds(TetraVertices(m, t), f, ids);
    return FaceVolume(ids);
  }
  // The same for the face with vertex ids `ids` (outward order).
  double FaceVolume(const int ids[3]) const {
    if (plainVolume) return OrientedVolume(q, VertexPoint(m, ids[0]), VertexPoint(m, ids[1]), VertexPoint(m, ids[2]));
    return k.measures.volume(k, v, ids[0], ids[1], ids[2]);
  }

  // Calls fn(ids) with the vertices of each face of a cavity tetrahedron whose neighbour
  // lies outside the cavity, in cavity order; stops at, and returns true for, the first
  // call that returns true.
  template <class Fn>
  bool VisitBoundaryFaces(Fn&& fn) const {
    const IntList* list = map.cavity;
    for (int i = 0; i < list->count; ++i) {
      const int t = list->data[i];
      for (int f = 1; f <= 4; ++f) {
        if (InCavity(TetraNeighbours(m, t)[f - 1])) continue;
        int ids[3];
        FaceIds(TetraVertices(m, t), f, ids);
        if (fn(static_cast<const int*>(ids))) return true;
      }
    }
    return false;
  }

  bool Locked(int t) const { return m.tetraFlags != nullptr && (TetraFlags(m, t) & kTetraLocked) != 0; }
  bool OtherLabel(int t) const { return m.tetraDomains != nullptr && TetraDomain(m, t) != label; }
  bool OtherByteStamp(int t) const {
    return map.byteTag != 0 && (m.tetraByteStamps == nullptr || TetraByteStamp(m, t) != map.byteTag);
  }
  bool InComplex(int t) const;
  // Every admissibility test; `why` receives CanAddToCavity's reason when that refuses.
  bool Admissible(int t) const { return !OtherByteStamp(t) && AdmissibleBesideByteTag(t); }
  // Every admissibility test but the byte tag's (for a caller that settled that one).
  bool AdmissibleBesideByteTag(int t) const {
    return !Locked(t) && !OtherLabel(t) && !InComplex(t) &&
           (ProtectsNothing(m, TetraVertices(m, t), opt) || AdmitsGuarded(t));
  }
  // Which look-ups of the protections may find something on any face or edge (a work
  // set holding entries, or the face cache of the surface triangles), and which only
  // where every vertex lies on the surface (the surface tables); set by the constructor
  // (no step of the construction changes the work sets).
  bool anyFaceGuarded = false;
  bool anyEdgeGuarded = false;
  bool surfaceGuarded = false;
  // CanAddToCavity for a tetrahedron that ProtectsNothing does not clear. One that borders
  // the cavity through two faces at most loses those faces and, for two, their common
  // edge, all of which hold the vertices the faces share: when one of those is off the
  // surface and no look-up that ignores the surface applies, nothing protected goes.
  [[gnu::always_inline]] bool AdmitsGuarded(int t) const {
    const unsigned inside = CavityFaces(m, TetraNeighbours(m, t), b + kSeed);
    const unsigned two = inside & (inside - 1);
    if ((two & (two - 1)) == 0 && !anyFaceGuarded && (two == 0 || !anyEdgeGuarded)) {
      if (inside == 0 || !surfaceGuarded) return true;
      // Face f leaves out local vertex f - 1: the faces share the vertices of `shared`.
      const unsigned shared = 0xFu & ~(inside >> 1);
      const int* tv = TetraVertices(m, t);
      for (int i = 0; i < 4; ++i) {
        if ((shared >> i & 1u) != 0 && VertexKind(m, tv[i]) != kKindSurface) return true;
      }
    }
    int why = 0;
    return CanAddBordering(context, t, inside, &why);
  }
  // The seed tests in their order (byte tag, locked, label, complex, CanAddToCavity): 0
  // when t passes, else the reason code of a located seed (2, 6, 7, 8, 3 + CanAddToCavity's
  // reason); a caller-given seed's code is that plus 7.
  int SeedFailure(int t) const;

  // Adds t with `stamp` (appending it when `append`): kGoOn, kRefuse (reason 20) or -5.
  int Add(int t, int stamp, bool append) {
    const int* tv = TetraVertices(m, t);
    // The marks as they stand before MarkInCavity writes them.
    const int mark0 = VertexMark(m, tv[0]), mark1 = VertexMark(m, tv[1]);
    const int mark2 = VertexMark(m, tv[2]), mark3 = VertexMark(m, tv[3]);
    // A vertex would lie in more cavity tetrahedra than any vertex has: stale counts.
    if (std::max(std::max(mark0, mark1), std::max(mark2, mark3)) >= vlimit) {
      map.reason = kCavityReasonStaleCounts;
      return kRefuse;
    }
    touched += (mark0 <= vb ? 1 : 0) + (mark1 <= vb ? 1 : 0) + (mark2 <= vb ? 1 : 0) + (mark3 <= vb ? 1 : 0);
    MarkInCavity(m, t, stamp, vb);  // KernelMesh::AddToCavity
    if (!append) return kGoOn;
    IntList* list = map.cavity;
    if (list->count < list->capacity) {
      list->data[list->count++] = t;
      return kGoOn;
    }
    return IntList::Append(list, t) == 0 ? kNoMemory : kGoOn;
  }
  // Takes the vertex counts of the cavity entries from `counted` on (as Add does).
  int CountUncounted();
  bool InSphere(int t) {
    if (map.optionsA & kCavityMetricInSphere) return KernelMesh::InMetricCircumsphere(k, map, v, t);
    // Exact, with cospherical ties broken by vertex rank: each point set has one
    // triangulation and no cavity grows through a tie.
    const int* tv = TetraVertices(m, t);
    return PerturbedInSphereSign(VertexPoint(m, tv[0]), VertexPoint(m, tv[1]), VertexPoint(m, tv[2]),
                                 VertexPoint(m, tv[3]), q, tv, v) > 0;
  }
  // Whether v sees face f of t: the volume V(v, a, b, c) reaches the floor, the sign
  // decided exactly (and a flat face never seen) when the floor is at least 0 on the
  // plain volume.
  bool Sees(int t, int f) const {
    int ids[3];
    FaceIds(TetraVertices(m, t), f, ids);
    return Sees(ids);
  }
  // The same for the face with vertex ids `ids` (outward order).
  bool Sees(const int ids[3]) const {
    if (!exactVisibility) return FaceVolume(ids) >= vmin;
    const double* a = VertexPoint(m, ids[0]);
    const double* bb = VertexPoint(m, ids[1]);
    const double* cc = VertexPoint(m, ids[2]);
    // The volume is the determinant the sign's filter takes first: one evaluation serves both.
    if (vmin > 0.0 && !(OrientedVolume(q, a, bb, cc) >= vmin)) return false;
    return OrientationSign(q, a, bb, cc) > 0;
  }
  double Quality(int t);

  // Steps of the construction (cavity_build.cpp, cavity_star_shape.cpp, cavity_checks.cpp).
  // Room for n boundary masks in the workspace: 0 or -5.
  int ReserveBoundaryMasks(int n);
  int Locate();
  // The exact walk's tetrahedron as the only seed (reason 1 outside the mesh, reason 19
  // on an existing vertex's position).
  int LocateExactly();
  int Seed(const IntList* initial);
  int Grow(bool* budgetSpent);
  // The Delaunay growth of the plain case: the same steps with the admissibility tests
  // that cannot refuse left out.
  int GrowPlain(long budget, bool* budgetSpent);
  // The Delaunay growth of every other case.
  int GrowGeneral(long budget, bool* budgetSpent);
  int StarShape();
  // Whether v sees every boundary face (`all`); writes the boundary masks on the way and
  // changes no mark. 0 or -5.
  int SeesEveryFace(bool* all);
  int CheckConnected(bool given);
  int CheckExistingVertex();
  int AcceptQuality();
  int AcceptEdgeLengths();
  int BuildBoundary();
  // The boundary step of the fused insertion: pairs the recorded faces' edges through the
  // local numbers of their vertices (no edge map). kGoOn, kRefuse, or kTooWide when the
  // boundary has more vertices than the local table holds (nothing is registered then).
  int PairLocally();
  // The topology checks of the boundary registered in the map (faces F, vertices V) and
  // its counts in the workspace: kGoOn or kRefuse.
  int CheckBoundary(int faces, int vertices);
  int CollectSwallowed();
};

}  // namespace kyt::kernel::cavity
