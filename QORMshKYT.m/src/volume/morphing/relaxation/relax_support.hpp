#pragma once
// Small pieces shared by the relaxation operators of the vertex morph context: the
// remesher settings of one operator, unit vectors between vertices, a triangle's corners
// other than a vertex and the first tetrahedron of a triangle.
#include <vector>

#include "foundation/connectivity/work_lists.hpp"
#include "foundation/containers/work_capacities.hpp"
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {
class LocalRemesher;
}

namespace kyt::volume {
struct VertexMorphContext;
}

namespace kyt::volume::relax {

// Squared lengths below this count as zero: no direction, no cosine.
inline constexpr double kTinySquaredLength = 1e-16;

// Reset, then the tolerance, the ridge angle limit (degrees, 0 = none) and the
// topological-edge condition of one relaxation operator; the surface-edge handling
// stays as Reset leaves it.
void PrepareRemesher(kernel::LocalRemesher& r, double tolerance, double ridgeAngle, bool topoEdges);

// The unit vector from vertex u to vertex w; false (out untouched) when they are closer
// than 1e-8.
bool UnitVector(const kernel::Kernel& k, int u, int w, double* out);

// The two corners of triangle t other than v, in the triangle's order; false when v is not
// a corner.
bool OtherCorners(const kernel::Kernel& k, int t, int v, int& a, int& b);

// The tetrahedron on the positive side of (a, b, c) (the first out-slot of
// FindTetrasOfTriangle), 0 when none; the lookup's code.
int FirstTetraOf(kernel::Kernel& k, int a, int b, int c, int& t);

// The positive local edge (1..6) of t holding a and b, 0 when t holds not both.
int LocalEdge(const kernel::Kernel& k, int t, int a, int b);

// Whether t is a live tetrahedron whose four vertices are still `corners`.
bool SameCorners(const kernel::Kernel& k, int t, const int* corners);

// v's incident edges in list order, and the end of e other than v (0 when e does not end
// at v).
std::vector<int> VertexEdges(const kernel::Kernel& k, int v);
int OtherEnd(const kernel::Kernel& k, int e, int v);

// The surface triangles around v (VertexMorphContext::CollectVertexTriangles) as a
// vector; -5 when the work list cannot be made.
int TrianglesAround(const VertexMorphContext& c, int v, std::vector<int>& out);

// The ball of a vertex as the pushes build it: work lists of capacity 111 on the vertex's
// linked tetrahedron, a closed ball. The constructor throws std::bad_alloc.
struct VertexBall {
  explicit VertexBall(kernel::Kernel& k) : owned(k, kernel::kLocalCapacity) {}
  // BuildBall's code; `built` false for an empty or refused ball.
  int Build(int u, bool& built);
  kernel::OwnedWorkLists owned;
};

// The tetrahedra of u's ball, empty when none was built; -5 when the lists cannot be made,
// else BuildBall's code.
int BallTetras(kernel::Kernel& k, int u, std::vector<int>& out);

// A surface vertex appended at p and inserted on the edge (a, b) by the remesher (reset,
// `tolerance`, ridge limit 15 degrees); its size is (1 - wB) size(a) + wB size(b). With
// (a, b) a free edge, `freeEdgeWarning` is logged at level 1. 0 with vertexOut 0 when (a, b)
// has no shell (the vertex stays unconnected); -1 when the remesher does not insert it (the
// vertex is deleted again).
int InsertVertexOnEdge(kernel::Kernel& k, kernel::LocalRemesher& r, int a, int b, const double* p, double tolerance,
                       double wB, const char* freeEdgeWarning, int& vertexOut);

// Records an operator of the cascade in the installed probe, if any.
void Record(const char* name, bool changed);

}  // namespace kyt::volume::relax
