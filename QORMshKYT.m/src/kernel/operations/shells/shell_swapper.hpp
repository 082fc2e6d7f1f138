#pragma once
// Edge removal by re-triangulating the polygon of the edge's shell. The shell of edge
// (a, b) is the ring of tetrahedra holding both; its ring vertices r1..rn form a polygon
// around the edge, and each triangle (x, y, z) of a triangulation of that polygon becomes
// the two tetrahedra (z, y, x, a) and (x, y, z, b): n tetrahedra become 2(n - 2). The
// search is exhaustive over the precomputed triangulations of polygons of up to 11
// vertices. A surface edge (on the boundary or an internal interface) can be flipped
// together with its two surface triangles.
//
// One ShellSwapper per user, bound to one kernel for its life, used for one edge at a
// time:
//   set a, b (and as needed seedTetra, tagFilter, the labels, maxTetra and
//   kShellOpenAllowed); BuildShell; when built, SwapShell (or ShrinkAndSwapShell, or the
//   edge split on the shell); Reset before the next edge.
//
// Preconditions: the tetrahedron neighbours exist (-1 otherwise); the seed lookup also
// needs the vertex -> tetra link, the tetra marks and the kernel's scratch list; a volume
// function must be installed (and a quality function when qualities are asked for).
//
// Codes: 0 (the out flag says whether the work was done), -1 bad argument or missing
// array, -5 out of memory, or the code of a failing callee. Refusals return 0 with the out
// flag 0 and the mesh untouched. A -5 inside the commit leaves the mesh partly rewritten;
// callers treat it as fatal.
#include <cstdint>

#include "foundation/kernel/kernel_fwd.hpp"
#include "kernel/operations/shell_swap_options.hpp"

namespace kyt::kernel {

struct IntList;
class ShellSearchMemo;
struct KeyTable2;
struct KeyTable3;

// ShellSwapper::flags.
inline constexpr std::uint8_t kShellOpenAllowed = 0x01;     // set by the caller
inline constexpr std::uint8_t kShellIsOpen = 0x02;
inline constexpr std::uint8_t kShellSwappable = 0x04;
inline constexpr std::uint8_t kShellFlipNeeded = 0x08;
inline constexpr std::uint8_t kShellRecordFailures = 0x10;  // read by the edge split

struct ShellSwapper {
  static constexpr int kCandidates = 165;  // triangles among 11 ring positions

  Kernel* kernel;  // not owned
  int a, b;        // the edge; set by the caller before BuildShell
  int seedTetra;   // 0: looked up from a's linked tetrahedron
  // 0 = none; otherwise every shell tetrahedron must carry it as byte stamp, and the new
  // tetrahedra receive it.
  int tagFilter;
  int tetraLabel;     // 0 = none; the byte mark of every new tetrahedron
  int triangleLabel;  // 0 = none; given to new surface triangles
  int edgeLabel;      // 0 = none; given to the sides of new surface triangles
  IntList* shellTetras;   // ring order; after a swap, the new tetrahedra in slot order
  IntList* splitTetras;   // filled by the edge split on the shell
  IntList* ringVertices;  // r1..rn
  IntList* regionWork;    // breadth-first queue of CollectExistingFacets
  IntList* failedTetras;  // filled by the edge split on the shell
  KeyTable2* existingEdges;
  KeyTable3* existingFaces;
  int shellSize;  // shell tetrahedra found by the last BuildShell
  int maxTetra;   // 0 = none; otherwise larger tetrahedron ids may not join the shell
  int chosenTriangulation;  // 1-based global index found by the last search; 0 = none
  // Per candidate triangle: the volume measures of its tetrahedra on a and on b.
  double newVolumes[kCandidates][2];
  // The surface flip: ring positions p < q of the two surface triangles at the edge, the
  // sign of each stored triangle (+1: a rotation of (a, b, r), -1: of (a, r, b)) and the
  // domain on the side of each.
  int flipP, flipQ;
  int flipSignP, flipSignQ;
  int flipDomainP, flipDomainQ;
  double newQualities[kCandidates][2];
  std::uint8_t volumeDone[kCandidates];
  std::uint8_t qualityDone[kCandidates];
  std::uint8_t flags;  // kShell* bits above
  // Not owned; null = none. The failed searches this swapper (and others given the same
  // memo) remember and answer from it (shell_search_memo.hpp). Kept across Reset.
  ShellSearchMemo* searchMemo = nullptr;

  // Lists of the given capacity, the existing-edge table (21 buckets, room for 2) and the
  // existing-face table (11 buckets, room for 11). Throws std::bad_alloc.
  ShellSwapper(Kernel& k, int listCapacity);
  ~ShellSwapper();
  ShellSwapper(const ShellSwapper&) = delete;
  ShellSwapper& operator=(const ShellSwapper&) = delete;

  // Empties the lists and clears the edge, the settings, the shell size, the chosen
  // triangulation and flag bits 1 to 4 (kShellOpenAllowed stays).
  void Reset();

  // Collects the shell of (a, b) in ring order, (a, b, ri, ri+1) positive. A shell that
  // meets the boundary is built only with kShellOpenAllowed; it is then open (n - 1
  // tetrahedra, faces (a, b, r1) and (a, b, rn) on the hull) and swappable only when
  // (a, b) is an unsplit surface edge with exactly two triangles. Counts one "shell
  // build" attempt and, when built, one success.
  int BuildShell(int* built);
  // BuildShell without a seed tetrahedron, for a caller that already ran the look-up it
  // starts with, KernelMesh::FindTetraWithEdge(k, a, b, 0, &found), on the same mesh.
  int BuildShellFound(int found, int* built);
  // The best (mode 0) or first acceptable (modes 1 to 3) re-triangulation of the shell
  // under the options; sets chosenTriangulation. Counts one "shell swapped" attempt.
  int SearchTriangulation(const ShellSwapOptions* options, int* found);
  // Replaces the two surface triangles at (a, b) by the two on the new edge, keeping each
  // one's orientation and attributes; a no-op unless kShellFlipNeeded is set.
  int FlipSurfaceEdge();
  // Writes the chosen triangulation into the shell's slots (and new ones at the end),
  // wires the outer neighbours and counts one "shell swapped" success.
  int CommitTriangulation();
  // Search, flip, commit. swapped = 1 when the shell was replaced.
  int SwapShell(const ShellSwapOptions* options, int* swapped);
  // On a built shell: face swaps inside a shell larger than the maximum ring until it is
  // small enough (at most `budget` operations), then the shell swap. With force 0 a shell
  // already small enough is left alone. `count` (optional) receives the operations done.
  int ShrinkAndSwapShell(const ShellSwapOptions* options, int force, int budget, int* count, int* swapped);
  // The name the later steps use.
  int BuildAndSwapShell(const ShellSwapOptions* options, int force, int budget, int* count, int* swapped) {
    return ShrinkAndSwapShell(options, force, budget, count, swapped);
  }

  // Splits the edge of the built shell at the live vertex v (shell_edge_split.cpp): every
  // shell tetrahedron {a, b, ri, ri+1} becomes (a, v, ri, ri+1) and (v, b, ri, ri+1),
  // appended in pairs to splitTetras; with kShellFlipSurfaceEdge an unsplit surface edge
  // and its triangles are split at v as well. done = 1 when split. Refusals and failed
  // volume or quality checks change nothing (kShellRecordFailures then lists the failing
  // shell tetrahedron). -1 for null arguments, an unusable v or missing neighbours.
  int ProcessEdge(int v, const ShellSwapOptions* options, int* done);
  // Makes the stubborn edge of the built shell removable (shell_point_optimization.cpp):
  // face swaps inside the shell and small relocations of the vertices around a face pair
  // or, for a shell of three, around the final three-to-two swap, which it then makes.
  // With all three points given, no relocated vertex leaves its side of their plane.
  // changed = 1 after a face swap or the final swap, swapped = 1 when the edge is gone.
  int OptimizeAroundPoint(const double* p0, const double* p1, const double* p2, const ShellSwapOptions* options,
                          int* changed, int* swapped);

  // The edges and faces among the shell's vertices that exist in the tetrahedra around
  // the shell (the shell's own faces apart), into the two tables (emptied first). Takes
  // two tetra stamps and one vertex stamp. 0; -1 for a null argument or without tetra or
  // vertex marks; -5.
  static int CollectExistingFacets(Kernel& k, const IntList* shellTetras, KeyTable2* edges, KeyTable3* faces,
                                   IntList* work);

 private:
  // BuildShell, its first look-up answered with `found` when `searched`.
  int Build(bool searched, int found, int* built);
};

}  // namespace kyt::kernel
