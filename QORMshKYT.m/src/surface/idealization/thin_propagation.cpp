// Absorption of thin leftovers, the flat-triangle rule and the propagation of a handover
// through what is left of a label.
#include <vector>

#include "foundation/connectivity/regions.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/connectivity/tetra_links.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/geometry/plane_distance.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"
#include "surface/idealization/tetra_swap.hpp"
#include "surface/idealization/thin_part_sets.hpp"
#include "surface/idealization/thin_parts.hpp"

namespace kyt::kernel {

using namespace idealization;

namespace {

// The propagation also stops as soon as the front is empty; when this cap is reached, what has
// been selected so far stays selected.
constexpr int kMaxPropagationRounds = 101;

double MinHeight(const Kernel& k, int t) {
  const MeshStore& m = k.mesh;
  const int* v = TetraVertices(m, t);
  return TetraMinHeight(VertexPoint(m, v[0]), VertexPoint(m, v[1]), VertexPoint(m, v[2]), VertexPoint(m, v[3]));
}

// Moves every member of `from` that is in K out of K (K's order changes).
void RemoveAll(KeyTable1* piece, const KeyTable1* from) {
  for (int e = 1; e <= Count(from); ++e) {
    int t = At(from, e);
    KeyTable1::Remove(piece, &t);
  }
}

}  // namespace

int KernelMesh::AbsorbThinPieces(Kernel& k, double tol, KeyTable1* region, KeyTable1* selection) {
  if (region == nullptr || selection == nullptr) return kFailed;
  if (const int c = RequestTetraMarks(k); c != 0) return c;
  MeshStore& m = k.mesh;
  std::vector<char> visited(static_cast<std::size_t>(m.tetraCount) + 1, 0);
  std::vector<int> absorbed;
  OwnedList piece(64);
  if (piece.list == nullptr) return kNoMemory;
  for (int e = 1; e <= Count(region); ++e) {
    const int seed = At(region, e);
    if (!IsLiveTetra(m, seed) || visited[seed] != 0 || Has(selection, seed)) continue;
    // A fresh stamp per piece lets the mark mean membership of this piece alone; the border test
    // below relies on it.
    const int stamp = NewTetraStamp(k);
    IntList::Clear(piece.list);
    if (IntList::Append(piece.list, seed) == 0) return kNoMemory;
    TetraMark(m, seed) = stamp;
    for (int i = 1; i <= piece.list->count; ++i) {
      const int t = IntList::At(piece.list, i);
      for (int f = 1; f <= 4; ++f) {
        const int u = NeighbourAcross(k, t, f);
        if (u == 0 || !IsLiveTetra(m, u) || TetraMark(m, u) == stamp) continue;
        if (GetTetraFaceTriangle(k, t, f) != 0 || Has(selection, u)) continue;
        TetraMark(m, u) = stamp;
        if (IntList::Append(piece.list, u) == 0) return kNoMemory;
      }
    }
    bool thin = true;
    for (int i = 1; i <= piece.list->count && thin; ++i) {
      thin = MinHeight(k, IntList::At(piece.list, i)) <= 2 * tol;
    }
    // Rejected pieces are marked too, so their other members in the region do not flood them
    // again.
    for (int i = 1; i <= piece.list->count; ++i) visited[IntList::At(piece.list, i)] = 1;
    for (int i = 1; i <= piece.list->count && thin; ++i) {
      const int t = IntList::At(piece.list, i);
      for (int f = 1; f <= 4 && thin; ++f) {
        const int u = NeighbourAcross(k, t, f);
        // A hull face does not block the piece; an unselected tetrahedron behind a stored triangle
        // does.
        thin = u == 0 || TetraMark(m, u) == stamp || Has(selection, u);
      }
    }
    if (thin) absorbed.insert(absorbed.end(), piece.list->data, piece.list->data + piece.list->count);
  }
  // Added only after the last piece is judged: the tests above see the selection as it came in, so
  // the outcome does not depend on the region's order.
  for (const int t : absorbed) {
    if (Add(selection, t) != 0) return kNoMemory;
  }
  return 0;
}

// Works in passes: each judges the flat triangles against the selection left by the pass before,
// then adds the accepted tetrahedra and drops their triangles from `flat`. A further pass needs at
// least one newly selected tetrahedron, so the loop ends.
int KernelMesh::SelectTetrasAtFlatTriangles(Kernel& k, KeyTable1* flat, int label, KeyTable1* /*region*/,
                                            KeyTable1* selection, int* outFlag) {
  if (flat == nullptr || selection == nullptr || outFlag == nullptr) return kFailed;
  *outFlag = 0;
  // The side searches walk the balls of the triangle's vertices.
  if (const int c = RequestTetraMarks(k); c != 0) return c;
  if (const int c = BuildVertexToTetra(k); c != 0) return c;
  const MeshStore& m = k.mesh;
  for (;;) {
    std::vector<int> accepted;
    std::vector<int> used;
    for (int e = 1; e <= Count(flat); ++e) {
      const int tri = At(flat, e);
      const int* v = TriangleVertices(m, tri);
      int pos = 0;
      int neg = 0;
      if (const int c = FindTetrasOfTriangle(k, v[0], v[1], v[2], 1, &pos, &neg); c != 0) return c;
      // pos is taken when it carries the label, otherwise neg; with the label on both sides only
      // pos is judged, even if it is already selected.
      const int t = LabelOf(k, pos) == label && pos != 0 ? pos : neg;
      if (t == 0 || LabelOf(k, t) != label || Has(selection, t)) continue;
      int nt = 0;
      int no = 0;
      for (int f = 1; f <= 4; ++f) {
        const int u = NeighbourAcross(k, t, f);
        if (u == 0) continue;
        if (GetTetraFaceTriangle(k, t, f) != 0) ++nt;
        if (!Has(selection, u)) ++no;
      }
      // nt counts neighbours behind a stored triangle, no the neighbours still unselected; hull
      // faces enter neither. With four neighbours, two triangle faces need exactly two selected
      // neighbours and one triangle face exactly one: nt 2 with a single selected neighbour gives
      // no 3 and is refused.
      if (nt >= 3 || (nt == 2 && no == 2) || (nt == 1 && no == 3)) {
        accepted.push_back(t);
        used.push_back(tri);
      }
    }
    if (accepted.empty()) return 0;
    for (const int t : accepted) {
      if (Add(selection, t) != 0) return kNoMemory;
    }
    // Removal reorders `flat`, so it waits until the loop over its positions is done.
    for (int tri : used) KeyTable1::Remove(flat, &tri);
    *outFlag = 1;
  }
}

int KernelMesh::PropagateThinSelection(Kernel& k, double tol, int label, KeyTable1* region, KeyTable1* selection,
                                       int* outCount) {
  if (region == nullptr || selection == nullptr || outCount == nullptr) return kFailed;
  *outCount = 0;
  const MeshStore& m = k.mesh;
  std::vector<char> visited(static_cast<std::size_t>(m.tetraCount) + 1, 0);
  OwnedList piece(64);
  if (piece.list == nullptr) return kNoMemory;
  for (int e = 1; e <= Count(region); ++e) {
    const int t = At(region, e);
    if (!IsLiveTetra(m, t) || LabelOf(k, t) != label || visited[t] != 0) continue;
    IntList::Clear(piece.list);
    if (IntList::Append(piece.list, t) == 0) return kNoMemory;
    if (const int c = GrowTetraRegion(k, piece.list); c != 0) return c;
    for (int i = 1; i <= piece.list->count; ++i) visited[IntList::At(piece.list, i)] = 1;
    int added = 0;
    if (const int c = PropagateThinSelectionInPiece(k, tol, label, piece.list, selection, &added); c != 0) return c;
    *outCount += added;
  }
  // The swap waits for the last piece, so the label tests and the growth above all run before any
  // handover; with nothing added it is skipped.
  if (*outCount >= 1) return SwapSelectedTetras(k, tol, selection, label);
  return 0;
}

// Spreads the selection from the outer faces of one piece inward, front by front. inPiece holds
// the members not yet reached, `front` those the current round starts from and `next` those the
// following round will start from.
int KernelMesh::PropagateThinSelectionInPiece(Kernel& k, double tol, int /*label*/, const IntList* piece,
                                              KeyTable1* selection, int* outCount) {
  if (piece == nullptr || selection == nullptr || outCount == nullptr) return kFailed;
  *outCount = 0;
  const int n = piece->count;
  OwnedTable<KeyTable1> inPiece(NewIdTable(n));
  OwnedTable<KeyTable1> front(NewIdTable(n));
  OwnedTable<KeyTable1> next(NewIdTable(n));
  OwnedTable<KeyTable1> crossed(NewIdTable(n));
  if (!inPiece.table || !front.table || !next.table || !crossed.table) return kNoMemory;
  for (int i = 1; i <= n; ++i) {
    if (Add(inPiece, IntList::At(piece, i)) != 0) return kNoMemory;
  }
  // Squares are compared, so tol 0.1 is tested as 0.01. A face whose apex is farther away leaves
  // `crossed` as it was and counts as success.
  const auto sample = [&](int t, int face) {
    const TetraFace f = FaceOfTetra(k, t, face);
    if (ApexDistance2(k, f) > tol * tol) return 0;
    return CollectThinCrossings(k, kSampleResolution, kMinNormalLength, tol, t, face, inPiece, crossed);
  };

  // Seeds: the faces of the piece toward what lies outside it.
  for (int e = 1; e <= Count(inPiece); ++e) {
    const int t = At(inPiece, e);
    for (int face = 1; face <= 4; ++face) {
      const int u = NeighbourAcross(k, t, face);
      if (u == 0 || Has(inPiece, u)) continue;
      if (const int c = sample(t, face); c != 0) return c;
      for (int i = 1; i <= Count(crossed); ++i) {
        const int x = At(crossed, i);
        if (!Has(inPiece, x)) continue;
        if (Add(front, x) != 0) return kNoMemory;
        // A member selected earlier still joins the front, so the spread continues from it, but it
        // is not counted.
        if (!Has(selection, x)) {
          if (Add(selection, x) != 0) return kNoMemory;
          ++*outCount;
        }
      }
    }
  }
  if (Count(front) == 0) return 0;
  // The front leaves inPiece only now: the seed loop walks inPiece by position and uses it to tell
  // the inside of the piece from the outside.
  RemoveAll(inPiece, front);

  // Rounds from the front inward; one more only after a round that added tetrahedra.
  for (int round = 0; round < kMaxPropagationRounds && Count(front) > 0; ++round) {
    KeyTable1::Clear(crossed);
    for (int e = 1; e <= Count(front); ++e) {
      const int a = At(front, e);
      for (int face = 1; face <= 4; ++face) {
        const int x = NeighbourAcross(k, a, face);
        if (!Has(inPiece, x)) continue;
        // The face number is a's; the sampling looks from x, so the same three vertices are looked
        // up among x's faces.
        const TetraFace shared = FaceOfTetra(k, a, face);
        if (const int c = sample(x, LocalFaceOf(k, x, shared.vertices)); c != 0) return c;
        for (int i = 1; i <= Count(crossed); ++i) {
          int c = At(crossed, i);
          if (!Has(inPiece, c)) continue;
          if (!Has(front, c) && !Has(selection, c)) {
            if (Add(next, c) != 0 || Add(selection, c) != 0) return kNoMemory;
            ++*outCount;
          }
          // Leaving inPiece at once keeps a member from being taken twice when a later face
          // crosses it again. One that was already selected goes without entering `next`, so here,
          // unlike at seeding, the spread does not continue from it.
          KeyTable1::Remove(inPiece, &c);
        }
      }
    }
    KeyTable1::Clear(front);
    for (int e = 1; e <= Count(next); ++e) {
      if (Add(front, At(next, e)) != 0) return kNoMemory;
    }
    RemoveAll(inPiece, next);
    KeyTable1::Clear(next);
  }
  if (*outCount > 0) return SelectIsolatedFlatTetras(k, tol, inPiece, selection, outCount);
  return 0;
}

// Takes members with no neighbour in `piece` and a minimum height under tol, half the limit of
// AbsorbThinPieces. Two flat tetrahedra sharing a face both stay, as neither is alone.
int KernelMesh::SelectIsolatedFlatTetras(Kernel& k, double tol, KeyTable1* piece, KeyTable1* selection,
                                         int* inOutCount) {
  if (piece == nullptr || selection == nullptr || inOutCount == nullptr) return kFailed;
  std::vector<int> isolated;
  for (int e = 1; e <= Count(piece); ++e) {
    const int t = At(piece, e);
    bool alone = true;
    for (int f = 1; f <= 4 && alone; ++f) alone = !Has(piece, NeighbourAcross(k, t, f));
    if (alone && MinHeight(k, t) < tol) isolated.push_back(t);
  }
  // Moved after the walk, because Remove reorders `piece`.
  for (int t : isolated) {
    if (Add(selection, t) != 0) return kNoMemory;
    ++*inOutCount;
    KeyTable1::Remove(piece, &t);
  }
  return 0;
}

}  // namespace kyt::kernel
