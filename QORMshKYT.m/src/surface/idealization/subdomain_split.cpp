/*
 * Separates a label that is no longer connected into pieces by scanning the tetrahedra in id order
 * and growing a region from each one not yet seen. Both splits record what they have seen in
 * SplitWork, whose list holds the piece grown last; MakeNewSubdomain relabels that list, so it has
 * to follow GrowPiece directly. Relabelled tetrahedra keep their piece number, which stops the
 * scan from taking them up again. An error returns at once, and pieces already relabelled stay so.
 */
#include "surface/idealization/subdomain_split.hpp"

#include <algorithm>
#include <new>
#include <vector>

#include "foundation/connectivity/regions.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/location/point_walks.hpp"
#include "surface/idealization/cube_corners.hpp"
#include "surface/idealization/thin_part_sets.hpp"

namespace kyt::kernel {
namespace {

// The work of one split: the piece each tetrahedron was given (0: not seen, -1: seen,
// not a piece of the split label) and the list the pieces grow in.
struct SplitWork {
  // SplitRemainingSubdomain numbers its pieces from 1. SplitRemainingExteriorDomain writes -1 for
  // regions around a box corner and -2 for pieces made into new subdomains.
  std::vector<int> piece;
  IntList* list = nullptr;
  ~SplitWork() { IntList::Free(list); }
};

int StartWork(const Kernel& k, int sizeHint, SplitWork& w) {
  try {
    w.piece.assign(static_cast<std::size_t>(k.mesh.tetraCount) + 1, 0);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  // A hint below 16 is raised to 16; the list is freed by the destructor on each way out of a
  // split.
  w.list = IntList::Create(std::max(sizeHint, 16));
  return w.list == nullptr ? kNoMemory : 0;
}

// Grows the piece seeded at t in t's label and gives its tetrahedra the piece number.
int GrowPiece(Kernel& k, int t, int number, SplitWork& w) {
  IntList::Clear(w.list);
  if (IntList::Append(w.list, t) == 0) return kNoMemory;
  if (const int c = KernelMesh::GrowTetraRegion(k, w.list); c != 0) return c;
  for (int i = 1; i <= w.list->count; ++i) w.piece[IntList::At(w.list, i)] = number;
  return 0;
}

// An absent label reads as 0, the same as a label with nothing left.
int MapValue(const LegacyIntMap* map, int key) {
  const int e = KeyTable1::Find(map->keyTable, &key);
  return e == 0 ? 0 : map->values[e];
}

int SetMapValue(LegacyIntMap* map, int key, int value) {
  return LegacyIntMap::Insert(map, key, value) == 0 ? kNoMemory : 0;
}

// The piece in w.list becomes a new subdomain whose only part is `label`.
int MakeNewSubdomain(Kernel& k, int label, SplitWork& w, LegacyIntMap* map) {
  int d = 0;
  // A failed allocation in the topology model leaves here as a result code, before any tetrahedron
  // is relabelled.
  try {
    d = TopoModel::NewParentDomainOfParts(k, &label, 1);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  TopoModel::Domain(k, d)->inserted = true;
  for (int i = 1; i <= w.list->count; ++i) TetraDomain(k.mesh, IntList::At(w.list, i)) = d;
  return SetMapValue(map, d, IntList::At(w.list, 1));
}

bool Ready(const Kernel& k, const int* outCount, const LegacyIntMap* map) {
  return outCount != nullptr && map != nullptr && k.mesh.tetraNeighbours != nullptr &&
         k.mesh.tetraDomains != nullptr;
}

}  // namespace

// With a label in three pieces and a hint of 10, piece 1 keeps the label, pieces 2 and 3 get new
// records and the count out is 13.
int KernelMesh::SplitRemainingSubdomain(Kernel& k, int label, int sizeHint, int* outCount, LegacyIntMap* labelMap) {
  if (!Ready(k, outCount, labelMap)) return kFailed;
  SplitWork w;
  if (const int c = StartWork(k, sizeHint, w); c != 0) return c;
  MeshStore& m = k.mesh;
  int pieces = 0;
  for (int t = 1; t <= m.tetraCount; ++t) {
    if (!IsLiveTetra(m, t) || w.piece[t] != 0) continue;
    if (TetraDomain(m, t) != label) {
      w.piece[t] = -1;
      continue;
    }
    ++pieces;
    if (const int c = GrowPiece(k, t, pieces, w); c != 0) return c;
    if (pieces == 1) {
      // An existing seed is kept if it lies in piece 1. Otherwise it would point into a piece
      // about to lose the label: with seed 40 and a first piece grown from 12 without 40, the map
      // value becomes 12.
      const int seed = MapValue(labelMap, label);
      const bool inPiece = seed >= 1 && seed <= m.tetraCount && w.piece[seed] == 1;
      if (!inPiece) {
        if (const int c = SetMapValue(labelMap, label, t); c != 0) return c;
      }
    } else if (const int c = MakeNewSubdomain(k, label, w, labelMap); c != 0) {
      return c;
    }
  }
  if (pieces == 0) {
    if (const int c = SetMapValue(labelMap, label, 0); c != 0) return c;
  }
  *outCount = pieces + sizeHint;
  return 0;
}

int KernelMesh::SplitRemainingExteriorDomain(Kernel& k, int exteriorLabel, int sizeHint, int* outCount,
                                             LegacyIntMap* labelMap) {
  if (!Ready(k, outCount, labelMap)) return kFailed;
  *outCount = sizeHint;
  SplitWork w;
  if (const int c = StartWork(k, sizeHint, w); c != 0) return c;
  idealization::OwnedList owned(8);
  IntList* corners = owned.list;
  if (corners == nullptr) return kNoMemory;
  if (const int c = CollectCubeCorners(k, corners); c != 0) return c;
  // The count out is already set, so this early success and the two below still deliver it.
  if (corners->count == 0) return 0;

  if (const int c = RequestTetraMarks(k); c != 0) return c;
  MeshStore& m = k.mesh;
  const int start = idealization::WalkStartTetra(k);
  if (start == 0) return 0;
  int lastRegion = 0;
  for (int i = 1; i <= corners->count; ++i) {
    int t = 0;
    if (const int c = LocatePoint(k, VertexPoint(m, IntList::At(corners, i)), start, &t); c != 0) return c;
    // A corner found in no tetrahedron ends the split before any label or map value has changed.
    if (t == 0) return 0;
    // Corners often share a region, which is then grown only for the first of them.
    if (w.piece[t] == 0) {
      if (const int c = GrowPiece(k, t, -1, w); c != 0) return c;
    }
    lastRegion = t;
  }
  // The region around the last corner: its first tetrahedron is the one the walk found.
  if (const int c = SetMapValue(labelMap, exteriorLabel, lastRegion); c != 0) return c;
  // This scan must come after all corners are handled: their marks are what keeps those regions in
  // the exterior label.
  for (int t = 1; t <= m.tetraCount; ++t) {
    if (!IsLiveTetra(m, t) || w.piece[t] != 0 || TetraDomain(m, t) != exteriorLabel) continue;
    if (const int c = GrowPiece(k, t, -2, w); c != 0) return c;
    if (const int c = MakeNewSubdomain(k, exteriorLabel, w, labelMap); c != 0) return c;
  }
  return 0;
}

}  // namespace kyt::kernel
