// Writing the chosen re-triangulation into the mesh, and the swap that chains the search,
// the surface flip and the commit.
#include <algorithm>

#include "foundation/connectivity/tetra_links.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/shells/polygon_triangulations.hpp"
#include "kernel/operations/shells/shell_support.hpp"

namespace kyt::kernel {

using shells::BackFace;

namespace {

// Bounds the stack arrays of the commit, so the ring size has to be tested against it before any
// of them is filled.
constexpr int kMaxRing = PolygonTriangulationTables::kMaxPolygon;

// An outer neighbour of the shell and its local face that points back into the shell.
struct OuterLink {
  int tetra = 0;
  int face = 0;
};

// Points the outer neighbour back at the new tetrahedron t. A hull face has tetra 0 and nothing to
// update.
void LinkOuter(Kernel& k, const OuterLink& outer, int t) {
  if (outer.tetra != 0 && outer.face != 0) TetraNeighbours(k.mesh, outer.tetra)[outer.face - 1] = t;
}

}  // namespace

// Returns 0 without touching the mesh when no triangulation is chosen. Otherwise each of the n - 2
// ring triangles becomes two tetrahedra, one with apex a and one with apex b, written into the old
// shell's slots first.
int ShellSwapper::CommitTriangulation() {
  if (chosenTriangulation == 0) return 0;
  Kernel& k = *kernel;
  MeshStore& m = k.mesh;
  const PolygonTriangulationTables& tab = PolygonTriangulations();
  const int n = ringVertices->count;
  const int shellCount = shellTetras->count;
  const int g = chosenTriangulation - 1;
  // g must lie in the table range for polygons of n corners, since a triangulation of another ring
  // size would index the wrong ring vertices.
  if (n < 3 || n > kMaxRing || g < tab.rangeBegin[n] || g >= tab.rangeEnd[n]) return kFailed;
  const int triangles = n - 2;
  int ring[kMaxRing + 2];
  for (int i = 1; i <= n; ++i) ring[i] = shells::RingVertex(*this, i);

  // 1. The outer neighbours of each shell position: across (a, ri, ri+1), the face
  // opposite b, and across (b, ri, ri+1), the face opposite a.
  OuterLink outerA[kMaxRing + 1], outerB[kMaxRing + 1];
  // The outer links are saved first because the lookups need the old vertices and neighbours,
  // which the steps below overwrite.
  for (int i = 1; i <= shellCount && i <= n; ++i) {
    const int t = shells::ShellTetra(*this, i);
    const int oa = TetraNeighbours(k.mesh, t)[LocalVertexOf(k.mesh, t, b) - 1];
    const int ob = TetraNeighbours(k.mesh, t)[LocalVertexOf(k.mesh, t, a) - 1];
    outerA[i] = {oa, BackFace(k, oa, t)};
    outerB[i] = {ob, BackFace(k, ob, t)};
  }

  // 2. and 3. The slots: the shell's first, then new ones at the end.
  const int needed = 2 * triangles;
  // A closed ring of 5 has 3 triangles and needs 6 tetrahedra, one more than its shell. Reserving
  // here means a refusal returns before this method has changed the mesh.
  if (needed > shellCount) {
    const int code = KernelMesh::ReserveTetrahedra(k, needed - shellCount);
    if (code != 0) return code;
  }
  int slots[2 * kMaxRing];
  for (int s = 0; s < needed; ++s) {
    if (s < shellCount) {
      const int t = shells::ShellTetra(*this, s + 1);
      const int* tv = TetraVertices(k.mesh, t);
      // The old vertices give up their counts while they can still be read; the new ones are
      // counted when the pairs are written.
      for (int j = 0; j < 4; ++j) KernelMesh::AddVertexTetraCount(k, tv[j], -1);
      KernelMesh::InvalidateTetra(k, t);
      slots[s] = t;
    } else {
      const int t = KernelMesh::NewTetra(k);
      if (t == 0) return kNoMemory;
      slots[s] = t;
    }
  }
  // 4. Shell slots left over (three tetrahedra become two) are freed.
  for (int s = needed; s < shellCount; ++s) {
    const int t = shells::ShellTetra(*this, s + 1);
    int* tv = TetraVertices(k.mesh, t);
    for (int j = 0; j < 4; ++j) KernelMesh::AddVertexTetraCount(k, tv[j], -1);
    KernelMesh::InvalidateTetra(k, t);
    std::fill(TetraNeighbours(k.mesh, t), TetraNeighbours(k.mesh, t) + 4, 0);
    // A zero first vertex marks the slot as deleted, so it is written after the vertex counts have
    // been lowered.
    tv[0] = 0;
    ++m.deletedTetraCount;
  }

  // Read before the loop below assigns domains. Position 1 is a reused slot, as at least two are
  // needed.
  const int domain = m.tetraDomains != nullptr && shellCount > 0 ? TetraDomain(m, shells::ShellTetra(*this, 1)) : 0;
  const bool flip = (flags & kShellFlipNeeded) != 0;
  const int firstEntry = tab.first[g];
  // 5. and 6. The tetrahedron pair of each triangle and its neighbours.
  for (int t = 0; t < triangles; ++t) {
    const int entry = firstEntry + t;
    const int c = tab.entries[entry];
    const int* p = tab.triangles[c];
    const int x = ring[p[0]], y = ring[p[1]], z = ring[p[2]];
    const int A = slots[2 * t], B = slots[2 * t + 1];
    int* av = TetraVertices(k.mesh, A);
    int* bv = TetraVertices(k.mesh, B);
    // A lists the triangle in reverse because a and b lie on opposite sides of it; this gives both
    // tetrahedra the same orientation. The apex comes last, so face 4 is the one the pair shares.
    av[0] = z, av[1] = y, av[2] = x, av[3] = a;
    bv[0] = x, bv[1] = y, bv[2] = z, bv[3] = b;
    for (int j = 0; j < 4; ++j) {
      KernelMesh::AddVertexTetraCount(k, av[j], 1);
      KernelMesh::AddVertexTetraCount(k, bv[j], 1);
    }
    TetraNeighbours(k.mesh, A)[3] = B;
    TetraNeighbours(k.mesh, B)[3] = A;
    if (m.tetraFlags != nullptr) {
      TetraFlags(m, A) &= static_cast<std::uint8_t>(~kTetraLocked);
      TetraFlags(m, B) &= static_cast<std::uint8_t>(~kTetraLocked);
    }
    if (m.tetraDomains != nullptr) {
      int d = domain;
      if (flip) {
        // The chord from flipP to flipQ separates the two domains. With flipP = 1 and flipQ = 3 in
        // a ring of 4, triangle (1, 2, 3) has corner 2 between them and gets flipDomainP, while
        // (1, 3, 4) gets flipDomainQ.
        const bool between = (p[0] > flipP && p[0] < flipQ) || (p[1] > flipP && p[1] < flipQ) ||
                             (p[2] > flipP && p[2] < flipQ);
        d = between ? flipDomainP : flipDomainQ;
      }
      TetraDomain(m, A) = TetraDomain(m, B) = d;
    }
    // Measures are indexed by the triangle c, not by the triangulation, and are copied only where
    // they have been computed.
    if (m.tetraVolumes != nullptr && volumeDone[c]) {
      TetraVolume(m, A) = newVolumes[c][0];
      TetraVolume(m, B) = newVolumes[c][1];
    }
    if (m.tetraQualities != nullptr && qualityDone[c]) {
      TetraQuality(m, A) = newQualities[c][0];
      TetraQuality(m, B) = newQualities[c][1];
    }
    // Sides (x, y), (y, z), (z, x): the faces of A opposite its local 1, 3, 2 and of B
    // opposite its local 3, 1, 2.
    static constexpr int kFaceOfA[3] = {1, 3, 2};
    static constexpr int kFaceOfB[3] = {3, 1, 2};
    for (int j = 0; j < 3; ++j) {
      // A positive entry is the 1-based number of a triangle in this triangulation: 2 leads to
      // slots[2] and slots[3]. A negative one is a ring side: -4 is the side leaving ring vertex
      // 4.
      const int adj = tab.adjacency[3L * entry + j];
      int& na = TetraNeighbours(k.mesh, A)[kFaceOfA[j] - 1];
      int& nb = TetraNeighbours(k.mesh, B)[kFaceOfB[j] - 1];
      if (adj > 0) {
        na = slots[2 * (adj - 1)];
        nb = slots[2 * (adj - 1) + 1];
      } else {
        const int side = -adj;
        // An open shell has one tetrahedron fewer than ring vertices, so its closing side has no
        // outer link. With 4 ring vertices and 3 tetrahedra, side 4 gets neighbour 0.
        const bool recorded = side <= shellCount;
        na = recorded ? outerA[side].tetra : 0;
        nb = recorded ? outerB[side].tetra : 0;
        if (recorded) {
          LinkOuter(k, outerA[side], A);
          LinkOuter(k, outerB[side], B);
        }
      }
    }
  }

  // 7. The vertices around changed tetrahedra lose the untouched mark.
  auto clearUntouched = [&](int v) { VertexFlags(m, v) &= static_cast<std::uint8_t>(~kVertexUntouched); };
  clearUntouched(a);
  clearUntouched(b);
  for (int i = 1; i <= n; ++i) clearUntouched(ring[i]);
  // 8. to 10.
  if (m.vertexTetra != nullptr) {
    // A vertex may still refer to a freed slot or to one that no longer holds it. The new
    // tetrahedra together cover a, b and the whole ring, so this pass renews them all.
    for (int s = 0; s < needed; ++s) KernelMesh::SetVertexToTetra(k, slots[s]);
  }
  // Emptied only now, since the steps above read the old shell from it. Afterwards it lists the
  // new tetrahedra, none of which contains both a and b.
  IntList::Clear(shellTetras);
  for (int s = 0; s < needed; ++s) {
    if (IntList::Append(shellTetras, slots[s]) == 0) return kNoMemory;
  }
  for (int s = 0; s < needed; ++s) {
    if (m.tetraByteStamps != nullptr) TetraByteStamp(m, slots[s]) = static_cast<std::uint8_t>(tagFilter);
    // A label of 0 leaves the marks alone, whereas the stamp above is written even for a tagFilter
    // of 0.
    if (tetraLabel != 0 && m.tetraByteMarks != nullptr) TetraByteMark(m, slots[s]) = static_cast<std::uint8_t>(tetraLabel);
  }
  shellSize = shellTetras->count;
  ++m.counters.shellSwapDone;
  return 0;
}

// A result of 0 with swapped still 0 means that no triangulation was found; failures are told
// apart by the returned code.
int ShellSwapper::SwapShell(const ShellSwapOptions* options, int* swapped) {
  if (options == nullptr || swapped == nullptr) return kFailed;
  *swapped = 0;
  int found = 0;
  int code = SearchTriangulation(options, &found);
  if (code != 0 || found == 0) return code;
  // The surface goes first, so a failing flip returns before the commit rewrites any tetrahedron.
  code = FlipSurfaceEdge();
  if (code != 0) return code;
  code = CommitTriangulation();
  if (code != 0) return code;
  *swapped = 1;
  return 0;
}

}  // namespace kyt::kernel
