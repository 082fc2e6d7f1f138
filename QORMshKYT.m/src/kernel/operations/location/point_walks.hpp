#pragma once
// Walks through the tetrahedra of the kernel mesh: the plain walk toward a point, the
// walk along a segment that stops at surface triangles, and the nearest-vertex search
// that rides on the plain walk.
//
// All need the tetrahedron neighbours and the tetrahedron marks (the nearest-vertex
// search also the vertex marks); without them they return -1. Each call takes a fresh
// stamp, so marks left by earlier calls never need clearing.
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

struct IntList;

namespace KernelMesh {
// Walks from `start` (0: the last live tetrahedron) toward q and writes the tetrahedron
// reached: the one holding q on a convex mesh, a hull tetrahedron when q is outside.
// A face stops the walk only when q lies beyond it by more than 1e-14 x D(t); the walk
// never enters a tetrahedron twice and never leaves the mesh. On a mesh that is not
// Delaunay the walk can find every way toward q through tetrahedra it has visited: the
// tetrahedra around where it stopped are then searched, ring by ring (at most 4096), for
// the one holding q; without one the walk's end is written. An empty mesh gives 0.
// 0, or -1 for a null argument, missing arrays or a start that is not a live tetrahedron.
int LocatePoint(Kernel& k, const double* q, int start, int* outTetra);

// The same walk, telling also whether the tetrahedron reached holds q with a margin:
// every barycentric coordinate of q in it above 1e-10 (false on the hull, near a face,
// edge or vertex, and for an empty mesh). A walk from elsewhere ends in that tetrahedron
// too unless it stops in a neighbour within its tolerance; a caller with a good guess of
// where q lies walks from the guess and keeps its end when this is true.
int LocatePointWithin(Kernel& k, const double* q, int start, int* outTetra, bool* within);

// Walks from `start`, entered through its local face `entryFace` (1..4, 0 = none), along
// the segment from `origin` to origin + length x direction, for at most 9999 steps.
// Stops at the first face carrying a stored surface triangle, unless `passThrough` is
// set and the triangle lies on `domain`; then writes the tetrahedron, the local face
// (1..4), the point where the segment meets the face plane (the segment's midpoint when
// it runs parallel to it) and the dot product of the face's inward unit normal with
// `direction` (negative when the walk leaves the tetrahedron through it). Reaching the
// target, leaving the mesh, running out of ways on or out of steps leaves the out ids 0.
// `visited`, when given, is emptied and receives every tetrahedron entered, in order.
// 0; -1 for a null pointer, an entry face outside 0..4, a start that is neither 0 nor
// live, or missing arrays; -5 when `visited` cannot grow.
int WalkTowardPoint(Kernel& k, int start, int entryFace, const double* origin, const double* direction,
                    double length, int passThrough, int domain, int* outTetra, int* outFace, double* outHit,
                    double* outDot, IntList* visited = nullptr);

// The vertex nearest to q: a first bound from the tetrahedra met by a walk from `start`
// (0: from where q is located) and their face neighbours; with `exhaustive` set, every
// live vertex linked to a tetrahedron is measured as well (needs the vertex -> tetra
// link). Writes the vertex and its squared distance (0 and +infinity when nothing was
// found). 0, or -1 for a null argument or missing arrays.
int FindNearestVertex(Kernel& k, const double* q, int start, int exhaustive, double* outDistance2,
                      int* outVertex);
// The name the recovery steps use.
inline int WalkToClosestVertex(Kernel& k, const double* q, int start, int exhaustive, double* outDistance2,
                               int* outVertex) {
  return FindNearestVertex(k, q, start, exhaustive, outDistance2, outVertex);
}
}  // namespace KernelMesh

}  // namespace kyt::kernel
