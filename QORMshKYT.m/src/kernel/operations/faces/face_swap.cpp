// The 2-3 face swap: two tetrahedra sharing face (a, b, c), with apexes d and e, become
// three sharing the new edge (d, e).
#include <algorithm>

#include "foundation/complexes/complex_ops.hpp"
#include "foundation/connectivity/entity_creation.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/connectivity/work_sets.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/quality/measure_set_ops.hpp"
#include "foundation/queries/entity_queries.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "kernel/operations/balls/ball_ops.hpp"
#include "kernel/operations/faces/face_ops.hpp"
#include "kernel/operations/faces/face_support.hpp"
#include "kernel/operations/shell_swap_options.hpp"

namespace kyt::kernel {


namespace {

// Left squared because the edge-length limits it is compared with are squared too, which saves the
// root.
double SquaredDistance(const double* p, const double* q) {
  const double dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
  return dx * dx + dy * dy + dz * dz;
}

// True when a tetrahedron around the five vertices of t1 and t2 (outside them) holds both
// d and e, i.e. the edge (d, e) already exists. `failed` is set when the walk could not
// run (no mark arrays, or its list could not grow); the swap is refused then.
bool EdgeExistsAround(Kernel& k, int t1, int t2, int d, int e, bool* failed) {
  MeshStore& m = k.mesh;
  *failed = false;
  if (m.tetraMarks == nullptr || m.vertexMarks == nullptr) {
    *failed = true;
    return false;
  }
  // Fresh stamps set this walk's marks apart from earlier ones without clearing the arrays.
  const int tetraStamp = KernelMesh::NewTetraStamp(k);
  const int vertexStamp = KernelMesh::NewVertexStamp(k);
  IntList* list = IntList::Create(21);
  if (list == nullptr) {
    *failed = true;
    return false;
  }
  bool found = false;
  // Marking t1 and t2 first keeps the walk from returning to them, and stamping their vertices
  // defines the set of five that later tetrahedra must touch.
  for (int t : {t1, t2}) {
    TetraMark(m, t) = tetraStamp;
    const int* tv = TetraVertices(m, t);
    for (int i = 0; i < 4; ++i) VertexMark(m, tv[i]) = vertexStamp;
    if (IntList::Append(list, t) == 0) *failed = true;
  }
  // The list serves as queue and visited record at once: it grows while it is scanned, so count is
  // read again on each pass. Positions start at 1.
  for (int i = 1; !found && !*failed && i <= list->count; ++i) {
    const int t = IntList::At(list, i);
    for (int f = 1; f <= 4 && !found; ++f) {
      const int n = TetraNeighbours(m, t)[f - 1];
      if (n == 0 || TetraMark(m, n) == tetraStamp) continue;
      const int* nv = TetraVertices(m, n);
      if (nv[0] == 0) continue;
      bool touches = false, hasD = false, hasE = false;
      for (int j = 0; j < 4; ++j) {
        touches = touches || VertexMark(m, nv[j]) == vertexStamp;
        hasD = hasD || nv[j] == d;
        hasE = hasE || nv[j] == e;
      }
      // This bounds the walk to tetrahedra with at least one of the five vertices. Those outside
      // stay unmarked and may be looked at again from another neighbour, which costs time but does
      // not change the answer.
      if (!touches) continue;
      TetraMark(m, n) = tetraStamp;
      if (hasD && hasE) {
        found = true;
      } else if (IntList::Append(list, n) == 0) {
        *failed = true;
        break;
      }
    }
  }
  IntList::Free(list);
  return found;
}

}  // namespace

// The tests run roughly from cheap to costly and the first refusal returns at once, so volumes and
// qualities are complete only when the result is 1. SwapTetraFace then stores them as the cached
// measures of the new tetrahedra.
int KernelMesh::FindFaceSwap(KernelRef* ref, const int* face, const int* apexes, int t1, int t2,
                              const ShellSwapOptions* options, double* volumes, double* qualities) {
  if (ref == nullptr || ref->kernel == nullptr || face == nullptr || apexes == nullptr || options == nullptr ||
      volumes == nullptr || qualities == nullptr) {
    return 0;
  }
  Kernel& k = *ref->kernel;
  MeshStore& m = k.mesh;
  if (k.measures.volume == nullptr || k.measures.tetraQuality == nullptr) return 0;
  const int a = face[0], b = face[1], c = face[2], d = apexes[0], e = apexes[1];
  const std::uint32_t flags = options->flags;
  // The three tetrahedra go round the new edge (d, e), each taking one side of the old face: ab,
  // bc and ca. SwapTetraFace writes its contents in this same order, so entry i of the measures
  // belongs to its slot i.
  const int fresh[3][4] = {{a, d, b, e}, {b, d, c, e}, {c, d, a, e}};

  // Cheap conditions first: key tables, defect counts, the new edge's length.
  if ((flags & kShellRefuseKeyEdge) && HasEdgeKey(k, d, e) != 0) return 0;
  if ((flags & kShellRefuseKeyFace) &&
      (HasTriangleKey(k, d, e, a) != 0 || HasTriangleKey(k, d, e, b) != 0 || HasTriangleKey(k, d, e, c) != 0)) {
    return 0;
  }
  const int countEdges = (flags & kShellCountEdgeDefects) ? 1 : 0;
  const int countFaces = (flags & kShellCountFaceDefects) ? 1 : 0;
  if (countEdges || countFaces) {
    const int before = KernelMesh::CountTetraDefects(k, a, b, c, d, countEdges, countFaces) +
                       KernelMesh::CountTetraDefects(k, c, b, a, e, countEdges, countFaces);
    int after = 0;
    for (const auto& n : fresh) {
      after += KernelMesh::CountTetraDefects(k, n[0], n[1], n[2], n[3], countEdges, countFaces);
      // The sum only has to stay within the old total, so an equal count passes. With 2 defects
      // before and 1 in each new tetrahedron, the running sum 1, 2, 3 is refused at the third.
      if (after > before) return 0;
    }
  }
  if (flags & (kShellUpperEdgeLength | kShellLowerEdgeLength)) {
    const double length2 = SquaredDistance(VertexPoint(m, d), VertexPoint(m, e));
    const double upper = m.options.volumeMaxEdgeLength2, lower = m.options.volumeMinEdgeLength2;
    // A limit of zero or less means no limit, even when its flag is set.
    if ((flags & kShellUpperEdgeLength) && upper > 0.0 && length2 > upper) return 0;
    if ((flags & kShellLowerEdgeLength) && lower > 0.0 && length2 < lower) return 0;
  }

  // Volumes.
  const bool given = t1 != 0 && t2 != 0;
  const double v1 = given ? KernelMesh::CachedTetraMeasure(k, t1) : k.measures.volume(k, a, b, c, d);
  const double v2 = given ? KernelMesh::CachedTetraMeasure(k, t2) : k.measures.volume(k, c, b, a, e);
  const double vOld = std::min(v1, v2);
  for (int i = 0; i < 3; ++i) volumes[i] = k.measures.volume(k, fresh[i][0], fresh[i][1], fresh[i][2], fresh[i][3]);
  const double vNew = std::min({volumes[0], volumes[1], volumes[2]});
  // The smaller of the two values is the bar, so a pair that is already poor can still be swapped.
  // With volumeFloor 0.5, an old minimum of 2.0 gives the bar 0.5, while an old minimum of 0.1
  // gives 0.1.
  if (vNew < std::min(vOld, options->volumeFloor)) return 0;
  // The factor is a separate, additional test: with factor 0.5 and an old minimum of 2.0, a new
  // minimum of 0.8 passes the floor above but fails here against 1.0.
  if (options->volumeFactor > 0.0 && vNew < options->volumeFactor * vOld) return 0;

  // Qualities.
  if (options->qualityFactor > 0.0 || options->qualityFloor > 0.0) {
    double q1, q2;
    if (given) {
      q1 = KernelMesh::CachedTetraQuality(k, t1, v1);
      q2 = KernelMesh::CachedTetraQuality(k, t2, v2);
    } else {
      q1 = k.measures.tetraQuality(k, a, b, c, d, v1);
      q2 = k.measures.tetraQuality(k, c, b, a, e, v2);
    }
    const double bar = std::max(options->qualityFloor, options->qualityFactor * std::min(q1, q2));
    for (int i = 0; i < 3; ++i) {
      qualities[i] = k.measures.tetraQuality(k, fresh[i][0], fresh[i][1], fresh[i][2], fresh[i][3], volumes[i]);
      // Equality is refused, so each new quality must be strictly above the bar. With old
      // qualities 0.4 and 0.6, factor 1.0 and floor 0.1, the bar is 0.4 and a new tetrahedron of
      // exactly 0.4 is rejected.
      if (qualities[i] <= bar) return 0;
    }
  } else {
    qualities[0] = qualities[1] = qualities[2] = kQualityNotComputed;
  }

  // A nearly flat new tetrahedron may hide an existing edge (d, e) elsewhere; look for it
  // around the five vertices.
  if (given) {
    const int five[5] = {a, b, c, d, e};
    if (vNew <= KernelMesh::VertexListVolumeTolerance(k, five, 5)) {
      bool failed = false;
      // The call fills failed before the right-hand side reads it, so a walk that could not finish
      // refuses the swap just as a found edge does.
      if (EdgeExistsAround(k, t1, t2, d, e, &failed) || failed) return 0;
    }
  }

  // The swap would create (d, e), so it is refused when that pair is a stored edge with a recorded
  // split vertex.
  if (m.edgeSplitVertex != nullptr && IsSurfaceVertex(k.mesh, d) && IsSurfaceVertex(k.mesh, e)) {
    const int edge = KernelMesh::FindEdgeOfSurfaceVertices(k, d, e);
    if (edge != 0 && KernelMesh::GetEdgeSplitVertex(k, edge) != 0) return 0;
  }
  return 1;
}

int KernelMesh::FindFaceSwapDefault(KernelRef* ref, const int* face, const int* apexes,
                                     const ShellSwapOptions* options) {
  // The measures go to local arrays and are dropped; the caller gets the verdict alone.
  double volumes[3], qualities[3];
  return FindFaceSwap(ref, face, apexes, 0, 0, options, volumes, qualities);
}

// Every refusal comes before NewTetra, and connectivity is written only after it succeeds, so
// there is no rollback path. Keep new conditions above that call.
int KernelMesh::SwapTetraFace(KernelRef* ref, int t1, int k1, int tagFilter, int tetraLabel,
                               const ShellSwapOptions* options, int* swapped) {
  if (options == nullptr || swapped == nullptr) return kFailed;
  *swapped = 0;
  if (ref == nullptr || ref->kernel == nullptr) return kFailed;
  Kernel& k = *ref->kernel;
  MeshStore& m = k.mesh;
  if (m.tetraNeighbours == nullptr || !IsLiveTetra(k.mesh, t1) || k1 < 1 || k1 > 4) return kFailed;
  if (tagFilter != 0 && m.tetraByteStamps == nullptr) return kFailed;
  if (k.measures.volume == nullptr || k.measures.tetraQuality == nullptr) return kFailed;
  // Counted after the argument checks, so refused swaps count as tried but bad arguments do not.
  ++m.counters.faceSwapTried;

  const int t2 = TetraNeighbours(m, t1)[k1 - 1];
  if (t2 == 0) return 0;
  if (tagFilter != 0 && (TetraByteStamp(m, t1) != tagFilter || TetraByteStamp(m, t2) != tagFilter)) return 0;
  if (m.tetraFlags != nullptr &&
      (TopoModel::IsTetraInInfiniteDomain(k, t1) != TopoModel::IsTetraInInfiniteDomain(k, t2) ||
       IsLockedTetra(k.mesh, t1) || IsLockedTetra(k.mesh, t2))) {
    return 0;
  }
  if (m.tetraDomains != nullptr && TetraDomain(m, t1) != TetraDomain(m, t2)) return 0;
  if (faces::InComplex(k, t1) || faces::InComplex(k, t2)) return 0;

  const int* v1 = TetraVertices(m, t1);
  const int* row = kFaceTableA[k1];
  // The row (x, y, z) is read as (y, z, x). A cyclic shift keeps the orientation, so (a, b, c, d)
  // stays positive.
  const int a = v1[row[1] - 1], b = v1[row[2] - 1], c = v1[row[0] - 1], d = v1[k1 - 1];
  if ((options->flags & kShellRefuseSurfaceFace) && FindUnsplitTriangle(k, a, b, c) != 0) return 0;
  if (m.workSets.triangles != nullptr) {
    const int triple[3] = {a, b, c};
    if (KeyTable3::Find(m.workSets.triangles, triple) != 0) return 0;
  }

  // t2's apex, and the outer neighbours across the faces opposite a, b and c.
  const int* v2 = TetraVertices(m, t2);
  // For each shared vertex the loop records the neighbour opposite it, suffix 1 on t1's side and 2
  // on t2's. These six outer neighbours are needed later, when the slots of t1 and t2 are
  // overwritten.
  int e = 0, others = 0;
  int a1 = 0, b1 = 0, c1 = 0, a2 = 0, b2 = 0, c2 = 0;
  for (int j = 0; j < 4; ++j) {
    const int x = v2[j];
    const int n = TetraNeighbours(m, t2)[j];
    if (x == a) {
      a2 = n;
    } else if (x == b) {
      b2 = n;
    } else if (x == c) {
      c2 = n;
    } else {
      e = x;
      ++others;
    }
    const int y = v1[j];
    const int n1 = TetraNeighbours(m, t1)[j];
    if (y == a) a1 = n1;
    if (y == b) b1 = n1;
    if (y == c) c1 = n1;
  }
  // A proper pair shares exactly three vertices. Equal apexes would mean two tetrahedra on the
  // same four vertices, and the new edge would have no length.
  if (others != 1 || e == d) return 0;

  const int face[3] = {a, b, c}, apexes[2] = {d, e};
  double volumes[3], qualities[3];
  if (FindFaceSwap(ref, face, apexes, t1, t2, options, volumes, qualities) == 0) return 0;

  const int t3 = KernelMesh::NewTetra(k);
  // When no slot can be had, the two old tetrahedra are still intact and swapped is still 0.
  if (t3 == 0) return kNoMemory;
  *swapped = 1;
  ++m.counters.faceSwapDone;

  // The arrays may have moved with the new slot.
  const int contents[3][4] = {{a, d, b, e}, {b, d, c, e}, {c, d, a, e}};
  // Entry j lies opposite vertex j of the matching contents row. In the first row (a, d, b, e),
  // the face opposite d is (a, b, e), which was t2's face opposite c, hence c2.
  const int neighbours[3][4] = {{t2, c2, t3, c1}, {t3, a2, t1, a1}, {t1, b2, t2, b1}};
  const int slots[3] = {t1, t2, t3};
  for (int i = 0; i < 3; ++i) {
    std::copy(contents[i], contents[i] + 4, TetraVertices(m, slots[i]));
    std::copy(neighbours[i], neighbours[i] + 4, TetraNeighbours(m, slots[i]));
  }
  // Only four outer neighbours change partner. The face towards c1 stays with t1 and the one
  // towards a2 stays with t2, so their back links already hold.
  faces::RepointNeighbour(k, a1, t1, t2);
  faces::RepointNeighbour(k, b1, t1, t3);
  faces::RepointNeighbour(k, b2, t2, t3);
  faces::RepointNeighbour(k, c2, t2, t1);

  for (int i = 0; i < 3; ++i) {
    // Invalidation comes before the stores, so it cannot discard the measures written next.
    KernelMesh::InvalidateTetra(k, slots[i]);
    if (m.tetraVolumes) TetraVolume(m, slots[i]) = volumes[i];
    if (m.tetraQualities) TetraQuality(m, slots[i]) = qualities[i];
  }
  if (m.vertexTetra) {
    VertexTetra(m, a) = VertexTetra(m, b) = VertexTetra(m, d) = VertexTetra(m, e) = t1;
    // c is the one vertex of the five that t1 no longer contains, so it needs another tetrahedron
    // to link to.
    VertexTetra(m, c) = t2;
  }
  for (int v : {a, b, c, d, e}) faces::ClearUntouched(k, v);

  // Only the new slot needs the stamp, because t1 and t2 were required to carry it already.
  if (tagFilter != 0) TetraByteStamp(m, t3) = static_cast<std::uint8_t>(tagFilter);
  if (tetraLabel != 0 && m.tetraByteMarks != nullptr) {
    for (int t : {t3, t1, t2}) {
      const int rep = KernelMesh::GetComplexFirstTetra(k, t);
      if (rep != 0) TetraByteMark(m, rep) = static_cast<std::uint8_t>(tetraLabel);
    }
  }
  if (m.tetraFlags) {
    TetraFlags(m, t3) =
        static_cast<std::uint8_t>((TetraFlags(m, t3) & ~kTetraLocked) | (TetraFlags(m, t1) & kTetraLocked));
  }
  // Both old tetrahedra were checked to have the same label, so either could supply it.
  if (m.tetraDomains) TetraDomain(m, t3) = TetraDomain(m, t1);
  // Each of a, b and c was in two of the old tetrahedra and is in two of the new ones, so their
  // counts stand. d and e go from one to three.
  faces::AddIncident(k, d, 2);
  faces::AddIncident(k, e, 2);
  return 0;
}

int KernelMesh::SwapTetraFaceWithTag(KernelRef* ref, int t1, int k, int tagFilter,
                                      const ShellSwapOptions* options, int* swapped) {
  // In this wrapper k is the local face number, not the kernel. The label 0 means no byte marks
  // are written.
  return SwapTetraFace(ref, t1, k, tagFilter, 0, options, swapped);
}

int KernelMesh::SwapTetraFaceDefault(KernelRef* ref, int t1, int k, const ShellSwapOptions* options,
                                      int* swapped) {
  return SwapTetraFace(ref, t1, k, 0, 0, options, swapped);
}

}  // namespace kyt::kernel
