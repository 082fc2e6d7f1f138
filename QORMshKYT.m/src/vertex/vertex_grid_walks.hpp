#pragma once
// Walks over the kernel's vertex grid: every vertex of the cells a box meets (the box
// walk), and the same restricted to the cells that reach into the unit ball of a metric
// around a point (the metric walk).
//
// A walk is a query held beside one of the grid's two search stacks, which the kernel
// creates and frees with the grid: the box walk uses the range stack
// (mesh.vertexGridSearch[0]), the metric walk the nearest-point stack
// (mesh.vertexGridSearch[1]). A walk allocates nothing and stays valid only while the
// grid is unchanged; starting a walk restarts its stack, so searches on one kernel run
// one at a time.
//
// The Next routines return an item index of the grid (its vertex is
// grid->items[node].value), 0 at the end. Items come cell by cell, in i, j, k order
// with k fastest, the cells of a child node before the next cell of its parent, and
// within a cell in chain order.
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

struct BucketGridSearch;

struct VertexGridBoxWalk {
  BucketGridSearch* stack;  // range frames
  double boxMin[3];
  double boxMax[3];
};

struct VertexGridMetricWalk {
  BucketGridSearch* stack;  // nearest-point frames, with the cell sizes of their nodes
  double boxMin[3];
  double boxMax[3];
  double point[3];
  double metric[6];  // xx, xy, yy, xz, yz, zz
};

namespace KernelMesh {
// The walks over the kernel's stacks; their stack is null while the grid is absent.
VertexGridBoxWalk VertexGridBoxWalkOf(Kernel& k);
VertexGridMetricWalk VertexGridMetricWalkOf(Kernel& k);

// Starts the box walk over [lo, hi] (each axis sorted): one frame on the root node.
// Nothing for a null pointer or a walk without stack.
void SearchBoxStart(VertexGridBoxWalk* walk, const double* lo, const double* hi);
int SearchBoxNext(VertexGridBoxWalk* walk);

// Starts the metric walk around p with the metric M over the box [p - r, p + r].
void SearchTreeStart(VertexGridMetricWalk* walk, const double* p, const double* metric, double r);
// As SearchBoxNext, except that a non-empty cell is entered only when its point nearest
// to p has q_M(e) <= 1, e the offset of that point from p.
int SearchTreeNext(VertexGridMetricWalk* walk);
}  // namespace KernelMesh

}  // namespace kyt::kernel
