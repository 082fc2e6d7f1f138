#pragma once
// Closed balls kept with the records they were read from, so that a ball asked for again
// on a mesh that did not change around its centre is not searched again.
//
// A ball search from the centre's incident tetrahedron reads nothing but the vertices
// and neighbours of the ball's own tetrahedra. When every one of them still holds the
// records it held at the search, and the centre still names the same incident
// tetrahedron, the search would take the same path and give the same lists: the memo
// hands these back, with everything the search leaves behind (the two new stamps and
// the marks they write, the bundle's flags and the kernel's counters).
//
// The same records answer the breadth-first searches for a tetrahedron of a remembered
// ball that holds given vertices (KernelMesh::FindTetraWithVertices, FindTetraWithEdge):
// such a search walks the ball in the order of the lists and reads the records of the
// tetrahedra it passes, so it is answered from the memo as far as those are unchanged.
//
// One memo per owner; it holds copies of the ids only, never pointers into the mesh, and
// stays right across renumberings, growth and compressions (a changed record is a miss).
#include <unordered_map>
#include <vector>

#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

struct KernelWorkLists;

class BallMemo {
 public:
  // KernelMesh::BuildBall(bundle, nullptr, built) with the same lists, flags, stamps,
  // marks, counters and code. Only a bundle without start tetrahedron, stamp filter and
  // tetrahedron bound is served from the memo; a closed ball it builds is remembered.
  int Build(KernelWorkLists& bundle, int* built);
  // KernelMesh::FindTetraWithVertices(k, a, b, c, exhaustive, outTetra), and with c = 0
  // KernelMesh::FindTetraWithEdge(k, a, b, exhaustive, outTetra): the same answer, code,
  // stamp and marks.
  int FindTetra(Kernel& k, int a, int b, int c, int exhaustive, int* outTetra);
  // Forgets every ball.
  void Clear() { balls_.clear(); }
  int Size() const { return static_cast<int>(balls_.size()); }

 private:
  struct Ball {
    std::vector<int> tetras;     // in discovery order, the start first
    std::vector<int> records;    // per tetrahedron its 4 vertices, then its 4 neighbours
    std::vector<int> vertices;   // the ball vertices
    std::vector<int> firstSeen;  // parallel to vertices
  };
  bool Replay(KernelWorkLists& bundle, const Ball& ball);
  // The search's answer through the remembered ball of a; false when a record it reads changed.
  bool Search(Kernel& k, const Ball& ball, int a, int b, int c, int* outTetra);
  void Remember(KernelWorkLists& bundle);

  std::unordered_map<int, Ball> balls_;  // by centre
};

}  // namespace kyt::kernel
