// Cavity construction: argument checks, point location, seeds and growth (the Delaunay
// in-sphere test, the flat-face and the quality growth), then the later steps in order.
#include <climits>

#include "foundation/complexes/complex_ops.hpp"
#include "foundation/connectivity/tetra_links.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/geometry/exact_predicates.hpp"
#include "foundation/geometry/mesh_geometry_ops.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/quality/element_quality_functions.hpp"
#include "foundation/quality/measure_set_ops.hpp"
#include "kernel/operations/cavity/cavity_support.hpp"
#include "kernel/operations/location/entity_location.hpp"
#include "kernel/operations/location/exact_location.hpp"
#include "kernel/operations/location/tolerant_location.hpp"

namespace kyt::kernel {

namespace cavity {

bool ShellStaysInside(const MeshStore& m, int t, int a, int b, int across, int inside) {
  int previous = t;
  int current = TetraNeighbours(m, t)[across - 1];
  for (int guard = 0; guard <= m.tetraCount; ++guard) {
    if (current == t) return true;
    if (current == 0 || TetraMark(m, current) < inside) return false;
    // The two faces of `current` that hold the edge are opposite its two other vertices.
    const int* cv = TetraVertices(m, current);
    int faces[2] = {0, 0}, found = 0;
    for (int i = 0; i < 4 && found < 2; ++i) {
      if (cv[i] != a && cv[i] != b) faces[found++] = i + 1;
    }
    if (found < 2) return false;
    const int n1 = TetraNeighbours(m, current)[faces[0] - 1];
    const int next = n1 != previous ? n1 : TetraNeighbours(m, current)[faces[1] - 1];
    previous = current;
    current = next;
  }
  return false;
}

Construction::Construction(Kernel& kernel, IndexMap& workspace, const BallOperatorCriteria& criteria)
    : k(kernel), m(kernel.mesh), map(workspace), c(criteria), opt(criteria.options) {
  v = map.vertex;
  q = VertexPoint(m, v);
  existing = VertexTetra(m, v) != 0;
  vmin = c.minVolume;
  if (c.relativeVolume > 0.0) vmin = std::max(c.minVolume, c.relativeVolume * map.volumeScale);
  plainVolume = k.measures.volume == nullptr || k.measures.volume == KernelMesh::TetraVolume;
  // A floor of at least 0 on the plain volume is decided with the exact orientation.
  exactVisibility = plainVolume && vmin >= 0.0;
  // A checked volume at or above a floor far above the underflow range has the sign of the
  // exact orientation (its filter is the exact test's), so the faces it sees are seen
  // strictly as well.
  strictVisibility = exactVisibility ||
                     (k.measures.volume == KernelMesh::CheckedTetraVolume && vmin >= 4.0 * exact::kTinyPermanent);
  const MeshStore& store = kernel.mesh;
  plain = (map.optionsA & kCavityMetricInSphere) == 0 && plainVolume && (opt & kCavityProtections) == 0 &&
          store.tetraFlags == nullptr && store.tetraDomains == nullptr && store.volumeComplexes == nullptr &&
          map.byteTag == 0;
  anyFaceGuarded = ((opt & kCavityProtectWorkSetTriangles) != 0 && HoldsEntries(store.workSets.triangles)) ||
                   ((opt & kCavityProtectSurfaceTriangles) != 0 && store.tetraFaceTriangles != nullptr);
  anyEdgeGuarded = (opt & kCavityProtectWorkSetEdges) != 0 && HoldsEntries(store.workSets.edges);
  surfaceGuarded = (opt & (kCavityProtectSurfaceTriangles | kCavityProtectSurfaceEdges)) != 0;
  // The plain Delaunay criterion with nothing that the tolerant location serves (the
  // protections' proximity tests, a caller's choice of location): locate exactly.
  exactLocation = (map.optionsA & kCavityMetricInSphere) == 0 && plainVolume &&
                  (opt & (kCavityProtections | kCavityAlwaysLocateTetras | kCavityLocateBacktrack)) == 0;
}

bool Construction::InComplex(int t) const {
  return m.volumeComplexes != nullptr && KernelMesh::GetTetraComplex(k, t) != 0;
}

int Construction::SeedFailure(int t) const {
  if (OtherByteStamp(t)) return kCavityReasonLocatedByteTag;
  if (Locked(t)) return kCavityReasonLocatedLocked;
  if (OtherLabel(t)) return kCavityReasonLocatedLabel;
  if (InComplex(t)) return kCavityReasonLocatedComplex;
  int why = 0;
  if (!KernelMesh::CanAddToCavity(context, t, &why)) return kCavityReasonLocatedVertex + why;
  return 0;
}

int Construction::CountUncounted() {
  const IntList* list = map.cavity;
  for (int j = counted; j < list->count; ++j) {
    const int t = list->data[j];
    if (const int rc = Add(t, TetraMark(m, t), false)) return rc;
  }
  counted = list->count;
  countsSkipped = false;
  return kGoOn;
}

int Construction::LocateExactly() {
  const int start = IsLiveTetra(m, map.startTetra) ? map.startTetra : 0;
  int t = 0;
  // Far more steps than a walk on a Delaunay mesh takes; the scan answers past them.
  const int steps = 1000 + m.tetraCount / 8;
  if (const int rc = KernelMesh::LocatePointExactly(k, q, start, steps, &t)) return rc;
  if (t == 0) {
    map.reason = kCavityReasonNotLocated;
    return kRefuse;
  }
  const int* tv = TetraVertices(m, t);
  for (int i = 0; i < 4; ++i) {
    const double* p = VertexPoint(m, tv[i]);
    if (p[0] == q[0] && p[1] == q[1] && p[2] == q[2]) {
      map.reason = kCavityReasonDuplicatePoint;
      return kRefuse;
    }
  }
  IntList::Clear(map.cavity);
  exactSeed = true;
  return IntList::Append(map.cavity, t) == 0 ? kNoMemory : kGoOn;
}

double Construction::Quality(int t) {
  if (m.tetraQualities != nullptr && TetraQuality(m, t) != kQualityNotComputed) return TetraQuality(m, t);
  return KernelMesh::CachedTetraQualityFromVertices(k, t);
}

int Construction::Locate() {
  if (exactLocation) return LocateExactly();
  IntList* list = map.cavity;
  // A start that is no longer a live tetrahedron (an earlier insertion freed it) only
  // loses the hint.
  const int start = IsLiveTetra(m, map.startTetra) ? map.startTetra : 0;
  const int mode = (opt & kCavityLocateBacktrack) != 0 ? 1 : 0;
  int rc = 0;
  if ((opt & kCavityAlwaysLocateTetras) != 0 || !KernelMesh::UsesCheckedVolume(k)) {
    rc = KernelMesh::LocatePointTetras(k, q, start, mode, list);
  } else if (k.params.GetVersion() < 5) {  // unset: "No default for version", not caught
    int status = 0;
    rc = KernelMesh::LocatePointEntity(k, q, start, map.work, list, &status);
    if (rc == 0 && status < 0) rc = KernelMesh::LocatePointTetras(k, q, start, mode, list);
    IntList::Clear(map.work);
  } else {
    rc = CatchToLegacyCode([&] {
      KernelMesh::CollectTetrasNearPoint(k, q, start, list);
      return 0;
    });
  }
  if (rc != 0) return rc;
  // Nothing near enough by the tolerances: a point inside the mesh is still located.
  if (list->count == 0) return LocateExactly();
  return kGoOn;
}

int Construction::Seed(const IntList* initial) {
  IntList* list = map.cavity;
  const int seed = b + kSeed;
  if (!existing) {
    // Located tetrahedra, each once, in the order location gave them.
    int kept = 0;
    for (int i = 0; i < list->count; ++i) {
      const int t = list->data[i];
      if (Mark(t) == seed) continue;
      if (const int r = SeedFailure(t)) {
        map.reason = r;
        return kRefuse;
      }
      list->data[kept++] = t;
      if (const int rc = Add(t, seed, false)) return rc;
    }
    list->count = kept;
  } else {
    // The whole ball of v, breadth-first from its linked tetrahedron.
    for (int i = 0; i < list->count; ++i) {
      const int t = list->data[i];
      if (i + 1 < list->count) PrefetchNeighbourRecords(m, list->data[i + 1], true, true);
      const int* tv = TetraVertices(m, t);
      if (i == 0) {
        if (const int r = SeedFailure(t)) {
          map.reason = r == kCavityReasonLocatedByteTag ? 0 : r;
          return kRefuse;
        }
        if (const int rc = Add(t, seed, false)) return rc;
      }
      for (int f = 1; f <= 4; ++f) {
        if (tv[f - 1] == v) continue;  // the face opposite v does not hold it
        const int n = TetraNeighbours(m, t)[f - 1];
        if (n == 0) return kRefuse;  // the ball reaches the outer boundary
        if (Mark(n) == seed) continue;
        if (const int r = SeedFailure(n)) {
          map.reason = r == kCavityReasonLocatedByteTag ? 0 : r;
          return kRefuse;
        }
        if (const int rc = Add(n, seed, true)) return rc;
      }
      if (c.maxCavitySize > 0 && list->count > c.maxCavitySize) return kRefuse;
    }
  }
  map.initialSize = list->count;

  if (initial != nullptr) {
    for (int i = 0; i < initial->count; ++i) {
      const int t = initial->data[i];
      if (!IsLiveTetra(m, t)) return kFailed;
      if (Mark(t) == seed) continue;
      if (const int r = SeedFailure(t)) {
        map.reason = r + (kCavityReasonGivenByteTag - kCavityReasonLocatedByteTag);
        return kRefuse;
      }
      if (const int rc = Add(t, seed, true)) return rc;
    }
  }
  return kGoOn;
}

int Construction::Grow(bool* straight) {
  IntList* list = map.cavity;
  long budget = c.maxCavitySize > 0 ? static_cast<long>(c.maxCavitySize) - list->count : INT_MAX;
  if (budget < 1) {
    *straight = true;
    return kGoOn;
  }
  const int rejected = b + kRejected;
  const int grown = b + kGrown;

  // Flat faces: a tetrahedron whose face v sees too flat pulls in the neighbour behind
  // its flattest such face, so that a protected surface edge is not left on a sliver.
  if (!existing && (opt & (kCavityProtectSurfaceEdges | kCavityProtectWorkSetEdges)) != 0) {
    const int before = list->count;
    for (int i = 0; i < before; ++i) {
      const int t = list->data[i];
      int flattest = 0;
      double least = vmin;
      for (int f = 1; f <= 4; ++f) {
        const int n = TetraNeighbours(m, t)[f - 1];
        if (n == 0 || InCavity(n) || Mark(n) == rejected) continue;
        const double volume = FaceVolume(t, f);
        if (volume < least) {
          least = volume;
          flattest = f;
        }
      }
      if (flattest == 0) continue;
      const int n = TetraNeighbours(m, t)[flattest - 1];
      if (Admissible(n)) {
        if (const int rc = Add(n, grown, true)) return rc;
      }
    }
  }

  // Delaunay growth, breadth-first; tetrahedra appended on the way are examined too.
  if (plain) {
    if (const int rc = GrowPlain(budget, straight)) return rc;
    if (*straight) return kGoOn;
  } else {
    if (const int rc = GrowGeneral(budget, straight)) return rc;
    if (*straight) return kGoOn;
  }

  if (opt & kCavityQualityGrowth) {
    grownSeen = false;  // the masks of the growth no longer hold
    for (int i = list->count - 1; i >= 0; --i) {
      const int t = list->data[i];
      for (int f = 1; f <= 4; ++f) {
        const int n = TetraNeighbours(m, t)[f - 1];
        if (n == 0 || InCavity(n) || !Admissible(n)) continue;
        if (Quality(n) <= c.growthQualityBound) {
          if (const int rc = Add(n, grown, true)) return rc;
        }
      }
    }
  }
  return kGoOn;
}

int Construction::GrowGeneral(long budget, bool* straight) {
  IntList* list = map.cavity;
  const int rejected = b + kRejected;
  const int grown = b + kGrown;
  // As in the plain growth, every face of a tetrahedron is settled when its turn comes (a
  // neighbour tested once is never tested again), so the boundary masks, the faces for
  // the local pairing and the visibility test of the star-shaping come along.
  bool seen = true;
  halfFaces = 0;
  for (int i = 0; i < list->count; ++i) {
    if (i >= map.boundaryMaskCapacity) KYT_CHECK(ReserveBoundaryMasks(list->capacity));
    const int t = list->data[i];
    if (i + 1 < list->count) PrefetchNeighbourRecords(m, list->data[i + 1], true, true);
    // t's neighbours and vertices stay as they are while its faces are settled.
    const int* around = TetraNeighbours(m, t);
    const int neighbours[4] = {around[0], around[1], around[2], around[3]};
    const int* tv = TetraVertices(m, t);
    const int vertices[4] = {tv[0], tv[1], tv[2], tv[3]};
    unsigned mask = 0;
    for (int f = 1; f <= 4; ++f) {
      const int n = neighbours[f - 1];
      bool outside = true;
      if (n != 0 && Mark(n) >= rejected) {
        outside = !InCavity(n);  // tested already, or in the cavity
      } else if (n != 0 && !OtherByteStamp(n)) {
        TetraMark(m, n) = rejected;
        if (InSphere(n) && AdmissibleBesideByteTag(n)) {
          if (--budget < 0) {
            *straight = true;
            return kGoOn;
          }
          if (const int rc = Add(n, grown, true)) return rc;
          __builtin_prefetch(TetraNeighbours(m, n));
          outside = false;
        }
      }
      if (outside) {
        mask |= 1u << (f - 1);
        int ids[3];
        FaceIds(vertices, f, ids);
        if (seen && !Sees(ids)) seen = false;
        RecordFaceIds(ids);
      }
    }
    map.boundaryMasks[i] = static_cast<std::uint8_t>(mask);
  }
  grownSeen = seen;
  return kGoOn;
}

int Construction::GrowPlain(long budget, bool* straight) {
  IntList* list = map.cavity;
  const int rejected = b + kRejected;
  const int grown = b + kGrown;
  int* marks = m.tetraMarks;
  // Every face of a tetrahedron is settled when its turn comes (a neighbour is in the
  // cavity, refused for good, or tested now), so the boundary masks and the visibility
  // test of the star-shaping come along.
  bool seen = true;
  // When v has the highest rank, every tie counts as outside, so v lies on the plane of
  // no face between a tetrahedron it conflicts with and one it does not (on that plane
  // both spheres cut the same circle): each such face is seen strictly, and only hull
  // faces need the test. A frozen vertex's refusal breaks that (checked after the loop).
  const bool seenByConflict = exactSeed && exactVisibility && vmin == 0.0 && v == m.vertexCount;
  bool refusedInConflict = false;
  // There no vertex leaves the mesh either (every point is a vertex of its Delaunay
  // triangulation, ties broken by rank included), so the cavity counts of the vertices
  // serve only a frozen vertex's protection and the steps after a growth that is not
  // all seen: they are taken when one of those comes.
  countsSkipped = seenByConflict && (opt & kCavityQualityGrowth) == 0;
  counted = list->count;  // the seeds are counted
  auto finish = [&](int rc) { return rc == kGoOn && countsSkipped && (*straight || !grownSeen) ? CountUncounted() : rc; };
  halfFaces = 0;
  for (int i = 0; i < list->count; ++i) {
    if (i >= map.boundaryMaskCapacity) KYT_CHECK(ReserveBoundaryMasks(list->capacity));
    const int t = list->data[i];
    // The next tetrahedron's neighbours: their marks and vertices come next.
    if (i + 1 < list->count) PrefetchNeighbourRecords(m, list->data[i + 1], true, false);
    const int* around = TetraNeighbours(m, t);
    unsigned mask = 0;
    for (int f = 0; f < 4; ++f) {
      const int n = around[f];
      bool outside = n == 0 || marks[n] == rejected;
      if (!outside && marks[n] < rejected) {
        marks[n] = rejected;
        const int* tv = TetraVertices(m, n);
        const double *p0 = VertexPoint(m, tv[0]), *p1 = VertexPoint(m, tv[1]), *p2 = VertexPoint(m, tv[2]),
                     *p3 = VertexPoint(m, tv[3]);
        // A cospherical tie goes by rank.
        outside = PerturbedInSphereSign(p0, p1, p2, p3, q, tv, v) <= 0;
        // Frozen vertices stay protected.
        if (!outside &&
            ((VertexFlags(m, tv[0]) | VertexFlags(m, tv[1]) | VertexFlags(m, tv[2]) | VertexFlags(m, tv[3])) &
             kVertexFrozen) != 0) {
          int why = 0;
          if (countsSkipped) {
            if (const int rc = CountUncounted()) return rc;
          }
          outside = !KernelMesh::CanAddToCavity(context, n, &why);
          refusedInConflict = refusedInConflict || outside;
        }
        if (!outside) {
          if (--budget < 0) {
            *straight = true;
            return finish(kGoOn);
          }
          if (!countsSkipped) {
            if (const int rc = Add(n, grown, true)) return rc;
            counted = list->count;
          } else {
            marks[n] = grown;
            if (list->count < list->capacity) {
              list->data[list->count++] = n;
            } else if (IntList::Append(list, n) == 0) {
              return kNoMemory;
            }
          }
          __builtin_prefetch(TetraNeighbours(m, n));
        }
      }
      if (outside) {
        // The starring rewrites the outer neighbour's entry toward the cavity.
        if (n != 0) __builtin_prefetch(TetraNeighbours(m, n), 1);
        mask |= 1u << f;
        if (seen && (!seenByConflict || n == 0) && !Sees(t, f + 1)) seen = false;
        RecordFace(TetraVertices(m, t), f + 1);
      }
    }
    map.boundaryMasks[i] = static_cast<std::uint8_t>(mask);
  }
  // A refused tetrahedron in conflict leaves faces that were not tested: the
  // star-shaping tests them all.
  grownSeen = seen && !(seenByConflict && refusedInConflict);
  return finish(kGoOn);
}

namespace {

// Every tetrahedron holds v and none has all four neighbours in the cavity: the cavity of
// a re-inserted vertex is its ball and re-inserting it would change nothing.
bool IsExactlyBall(const Construction& s) {
  const IntList* list = s.map.cavity;
  for (int i = 0; i < list->count; ++i) {
    const int t = list->data[i];
    const int* tv = TetraVertices(s.m, t);
    if (tv[0] != s.v && tv[1] != s.v && tv[2] != s.v && tv[3] != s.v) return false;
    int inside = 0;
    for (int f = 1; f <= 4; ++f) inside += s.InCavity(TetraNeighbours(s.m, t)[f - 1]) ? 1 : 0;
    if (inside == 4) return false;
  }
  return true;
}

int Run(Construction& s, const IntList* initial) {
  MeshStore& m = s.m;
  IndexMap& map = s.map;
  IntList* list = map.cavity;

  if (!s.existing) {
    if (const int rc = s.Locate()) return rc;
  } else {
    const int t = VertexTetra(m, s.v);
    if (!IsLiveTetra(m, t)) return kFailed;
    if (IntList::Append(list, t) == 0) return kNoMemory;
  }
  if (m.volumeComplexes != nullptr) {
    for (int i = 0; i < list->count; ++i) {
      if (s.InComplex(list->data[i])) {
        map.reason = kCavityReasonLocatedComplex;
        return kRefuse;
      }
    }
  }
  if (s.existing && (s.opt & (kCavityRefuseSurfaceReinsertA | kCavityRefuseSurfaceReinsertB)) != 0 &&
      KernelMesh::VertexKind(s.k, s.v) == kKindSurface) {
    return kRefuse;
  }

  s.label = m.tetraDomains != nullptr ? TetraDomain(m, list->data[0]) : 0;
  s.b = KernelMesh::SetTetraStamp(s.k, 8);
  const int largest = KernelMesh::MaxVertexTetraCount(s.k);
  s.vb = ReserveVertexStamps(m, largest + 2);
  s.vlimit = s.vb + largest;
  map.cavityStamp = s.b + kSeed;
  TetraMark(m, 0) = 0;
  s.context = CavityContext{&s.k, &map, s.b + kSeed, s.opt, s.vb};

  if (const int rc = s.Seed(initial)) return rc;
  if (initial != nullptr) s.exactSeed = false;

  bool straight = false;
  if ((s.opt & kCavityNoGrowth) == 0) {
    if (const int rc = s.Grow(&straight)) return rc;
  }
  if (!straight) {
    if (s.c.minCavitySize > 0 && list->count < s.c.minCavitySize) return kRefuse;
    if (s.existing && IsExactlyBall(s)) return kRefuse;
  }

  if (s.grownSeen && !straight) {
    // The growth found every boundary face seen: nothing for the star-shaping to do.
    s.boundaryKnown = true;
    s.certified = s.strictVisibility;
  } else if (const int rc = s.StarShape()) {
    return rc;
  }
  if (const int rc = s.CheckConnected(initial != nullptr)) return rc;
  if (s.existing) {
    if (const int rc = s.CheckExistingVertex()) return rc;
    if (s.removed && IsExactlyBall(s)) return kRefuse;
  }
  if (s.c.qualityFloor != 0.0 || s.c.qualityFactor != 0.0) {
    if (const int rc = s.AcceptQuality()) return rc;
  }
  if (const int rc = s.AcceptEdgeLengths()) return rc;
  if (const int rc = s.BuildBoundary()) return rc;
  if (map.optionsB & kCavityCollectSwallowed) {
    if (const int rc = s.CollectSwallowed()) return rc;
  }
  return kGoOn;
}

}  // namespace

}  // namespace cavity

int KernelMesh::BuildCavity(Kernel& k, IndexMap& map, const IntList* initial, const BallOperatorCriteria* criteria,
                               int* ok) {
  if (criteria == nullptr || ok == nullptr) return kFailed;
  *ok = 0;
  MeshStore& m = k.mesh;
  if (map.cavity == nullptr || map.work == nullptr || m.incidentTetraCounts == nullptr) return kFailed;
  if ((map.optionsB & kCavityRecordRejectedFaces) && map.rejectedFaces == nullptr) return kFailed;
  if ((map.optionsB & kCavityCollectSwallowed) &&
      (map.swallowedVertices == nullptr || map.swallowedEdges == nullptr || map.swallowedTriangles == nullptr)) {
    return kFailed;
  }
  if (m.tetraNeighbours == nullptr || m.tetraMarks == nullptr || m.vertexMarks == nullptr || m.vertexTetra == nullptr) {
    return kFailed;
  }
  if (map.vertex < 1 || map.vertex > m.vertexCount || KernelMesh::IsVertexDeleted(k, map.vertex)) return kFailed;
  const bool needsQuality = (criteria->options & kCavityQualityGrowth) != 0 || criteria->qualityFloor != 0.0 ||
                            criteria->qualityFactor != 0.0;
  if (needsQuality && (k.measures.volume == nullptr || k.measures.tetraQuality == nullptr)) return kFailed;

  ++m.counters.cavityBuildTried;
  map.reason = kCavityReasonNone;
  map.pairedLocally = false;
  if (map.optionsB & kCavityRecordRejectedFaces) KeyTable2::Clear(map.rejectedFaces);
  IntList::Clear(map.cavity);

  cavity::Construction s(k, map, *criteria);
  const int rc = cavity::Run(s, initial);
  if (rc < 0) return rc;
  if (rc == cavity::kRefuse) return 0;
  map.cavitySize = map.cavity->count;
  *ok = 1;
  ++m.counters.cavityBuildDone;
  return 0;
}

}  // namespace kyt::kernel
