#pragma once
// The edge -> triangle and vertex -> edge lists: per owner a singly linked chain of
// entries in a shared pool with a free list (entry i at index i - 1, heads by owner id).
// Creation and removal of edges and triangles keep them exact while they exist.
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

struct MeshOwnerListOps {
  // Lists of each edge's triangles (only sides whose two vertices are surface vertices
  // and whose edge is hashed). 0 or -5 (then nothing is left); a no-op when built; with no
  // edges nothing is built.
  static int BuildEdgeTriangleLists(Kernel& k);
  // The entry, 0 when the pool cannot grow (or the lists are absent). Every list call
  // ignores an owner outside 1..count (adds nothing, counts and reads 0).
  static int AddEdgeTriangle(Kernel& k, int e, int t);
  static void RemoveEdgeTriangle(Kernel& k, int e, int t);
  static int CountEdgeTriangles(const Kernel& k, int e);
  // The k-th triangle (k < 2 gives the first), 0 past the end.
  static int GetEdgeTriangle(const Kernel& k, int e, int index);
  static bool HasEdgeTriangleLists(const Kernel& k);
  static void DestroyEdgeTriangleLists(Kernel& k);
  static void FreeEdgeTriangleLists(Kernel& k) { DestroyEdgeTriangleLists(k); }

  static int BuildVertexEdgeLists(Kernel& k);
  static int AddVertexEdge(Kernel& k, int v, int e);
  static void RemoveVertexEdge(Kernel& k, int v, int e);
  static int CountVertexEdges(const Kernel& k, int v);
  static int FirstVertexEdge(const Kernel& k, int v);
  static bool HasVertexEdgeLists(const Kernel& k);
  static void DestroyVertexEdgeLists(Kernel& k);
  static void FreeVertexEdgeLists(Kernel& k) { DestroyVertexEdgeLists(k); }
};

}  // namespace kyt::kernel
