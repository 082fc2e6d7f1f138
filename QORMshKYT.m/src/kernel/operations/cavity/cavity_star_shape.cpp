// Star-shaping of the cavity (every boundary face must be seen from the vertex with at
// least the volume floor) and the connectivity re-check after removals.
#include <cstring>

#include "foundation/containers/int_list.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "kernel/operations/cavity/cavity_support.hpp"

namespace kyt::kernel::cavity {

int Construction::SeesEveryFace(bool* all) {
  *all = false;
  const IntList* list = map.cavity;
  KYT_CHECK(ReserveBoundaryMasks(list->count));
  for (int i = 0; i < list->count; ++i) {
    const int t = list->data[i];
    std::uint8_t mask = 0;
    for (int f = 1; f <= 4; ++f) {
      if (InCavity(TetraNeighbours(m, t)[f - 1])) continue;
      if (!Sees(t, f)) return 0;
      mask = static_cast<std::uint8_t>(mask | (1u << (f - 1)));
    }
    map.boundaryMasks[i] = mask;
  }
  *all = true;
  return 0;
}

int Construction::StarShape() {
  IntList* list = map.cavity;
  // Most cavities need no repair: one pass that only looks, and the full algorithm from
  // the start when a face fails.
  bool all = false;
  KYT_CHECK(SeesEveryFace(&all));
  if (all) {
    boundaryKnown = true;
    certified = strictVisibility;
    return kGoOn;
  }
  IntList* work = map.work;
  // Bound on the add-and-remove cycles: past it on both counts, tetrahedra stop growing.
  const long bound = 13L * list->count + 1597;
  IntList::Clear(work);
  int faces = 0;
  int cursor = 0;
  int cavityCount = list->count;
  const int removedMark = b + kRemoved;
  // Boundary faces per list entry, for the boundary step; they stay true only while no
  // tetrahedron joins or leaves.
  KYT_CHECK(ReserveBoundaryMasks(list->count));
  const int masked = list->count;

  for (;;) {
    int t = 0;
    bool mayGrow = false;
    int position = -1;  // list position of t when it comes from the cursor
    if (work->count > 0) {
      t = work->data[--work->count];
    } else {
      if (cursor >= list->count) break;
      position = cursor;
      t = list->data[cursor++];
      mayGrow = !(additions > bound && removals > bound);
    }
    int mark = Mark(t);
    if (mark == removedMark || mark >= b + kSeedChecked || mark < b + kSeed) continue;
    mark += kSeedChecked - kSeed;  // seed -> seed checked, grown -> grown checked
    TetraMark(m, t) = mark;

    std::uint8_t mask = 0;
    for (int f = 1; f <= 4; ++f) {
      const int n = TetraNeighbours(m, t)[f - 1];
      if (InCavity(n)) continue;
      mask = static_cast<std::uint8_t>(mask | (1u << (f - 1)));
      ++faces;
      if (Sees(t, f)) continue;
      // v does not see face f of t well enough.
      if (c.maxBoundaryFaces > 0 && faces > c.maxBoundaryFaces) {
        map.reason = kCavityReasonTooManyFaces;
        return kRefuse;
      }
      if (mayGrow && additions < c.maxAdditions && (c.maxCavitySize <= 0 || c.maxCavitySize > cavityCount) &&
          n != 0 && Mark(n) != removedMark && Admissible(n)) {
        // n is checked when the cursor reaches it.
        if (const int rc = Add(n, b + kGrown, true)) return rc;
        ++additions;
        ++cavityCount;
        continue;
      }
      if (removals < c.maxRemovals && mark == b + kGrownChecked) {
        TetraMark(m, t) = removedMark;
        const int* tv = TetraVertices(m, t);
        for (int i = 0; i < 4; ++i) --VertexMark(m, tv[i]);
        ++removals;
        --cavityCount;
        removed = true;
        // Its cavity neighbours gain a boundary face: check them again.
        for (int g = 1; g <= 4; ++g) {
          const int x = TetraNeighbours(m, t)[g - 1];
          if (!InCavity(x)) continue;
          if (Mark(x) >= b + kSeedChecked) TetraMark(m, x) -= kSeedChecked - kSeed;
          if (IntList::Append(work, x) == 0) return kNoMemory;
        }
        break;
      }
      map.reason = kCavityReasonUnrepairable;
      if (map.optionsB & kCavityRecordRejectedFaces) {
        const int key[2] = {t, f};
        if (FindOrInsertOrderedPair(map.rejectedFaces, key) == 0) return kNoMemory;
      }
      return kRefuse;
    }
    if (position >= 0 && position < masked) map.boundaryMasks[position] = mask;
  }
  boundaryKnown = additions == 0 && removals == 0;
  certified = strictVisibility;

  // Keep the checked tetrahedra (the last entry fills each gap) and give them back their
  // seed and grown marks.
  int i = 0;
  while (i < list->count) {
    const int t = list->data[i];
    const int mark = Mark(t);
    if (mark == b + kSeedChecked || mark == b + kGrownChecked) {
      TetraMark(m, t) = mark - (kSeedChecked - kSeed);
      ++i;
    } else {
      list->data[i] = list->data[--list->count];
    }
  }
  return kGoOn;
}

int Construction::CheckConnected(bool given) {
  if (!given && !removed) return kGoOn;
  IntList* list = map.cavity;
  IntList* work = map.work;
  IntList::Clear(work);
  if (list->count == 0) return kGoOn;
  const int reachOffset = kSeedReached - kSeed;
  auto reach = [&](int t) {
    TetraMark(m, t) += reachOffset;
    return IntList::Append(work, t) != 0;
  };
  if (!reach(list->data[0])) return kNoMemory;
  for (int i = 0; i < work->count; ++i) {
    const int t = work->data[i];
    for (int f = 1; f <= 4; ++f) {
      const int n = TetraNeighbours(m, t)[f - 1];
      if (n == 0) continue;
      const int mark = Mark(n);
      if ((mark == b + kSeed || mark == b + kGrown) && !reach(n)) return kNoMemory;
    }
  }
  if (work->count < list->count) {
    for (int j = 0; j < list->count; ++j) {
      if (Mark(list->data[j]) == b + kSeed) {
        map.reason = kCavityReasonSeedCutOff;
        return kRefuse;
      }
    }
    // Grown tetrahedra cut off from the first seed leave the cavity.
    for (int j = 0; j < list->count; ++j) {
      const int t = list->data[j];
      if (Mark(t) == b + kGrown) {
        TetraMark(m, t) = b + kRemoved;
        const int* tv = TetraVertices(m, t);
        for (int x = 0; x < 4; ++x) --VertexMark(m, tv[x]);
        removed = true;
      }
    }
    std::memcpy(list->data, work->data, sizeof(int) * static_cast<std::size_t>(work->count));
    list->count = work->count;
    boundaryKnown = false;
    certified = false;
  }
  for (int j = 0; j < list->count; ++j) TetraMark(m, list->data[j]) -= reachOffset;
  IntList::Clear(work);
  return kGoOn;
}

}  // namespace kyt::kernel::cavity
