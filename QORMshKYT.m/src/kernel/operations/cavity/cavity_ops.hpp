#pragma once
// Vertex insertion through the Delaunay cavity: building the cavity of a vertex (grown by
// the in-sphere test, optionally by volume and quality, corrected until the vertex sees
// every boundary face and the boundary is one closed surface), starring it, and the
// queries callers ask of a built cavity. Routines of the namespace KernelMesh.
//
// Preconditions of the construction: the tetrahedron neighbours, the vertex -> tetra
// links, the tetrahedron and vertex marks and the incident tetrahedron counts exist, and
// the vertex has been appended with its coordinates (and metric). A refused construction
// leaves the mesh as it was: only marks, stamps, measure and face caches and the
// workspace change.
#include <cstdint>

#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

struct IndexMap;
struct IntList;
struct BallOperatorCriteria;

// What the admissibility test of one tetrahedron reads.
struct CavityContext {
  Kernel* kernel;
  IndexMap* map;          // the vertex being inserted
  int cavityStamp;        // tetra marks at or above it are in the cavity
  std::uint32_t options;  // the criteria's option word
  int vertexBase;         // a vertex mark above it counts the cavity tetrahedra holding it
};

namespace KernelMesh {
// Builds the cavity of map.vertex. `initial`, when given, lists tetrahedra the caller
// wants in the cavity besides the located ones. ok = 1 when a cavity was built; a
// refusal returns 0 with ok = 0 and, for most refusals, map.reason set. Returns 0, -1
// (null criteria or ok, missing workspace lists or tables, missing kernel arrays), -5,
// or the code of point location. With the checked volume measure in use the kernel
// version decides how the point is located: unset, KernelException "No default for
// version" is thrown.
int BuildCavity(Kernel& k, IndexMap& map, const IntList* initial, const BallOperatorCriteria* criteria,
                int* ok);
inline int BuildCavityDefault(Kernel& k, IndexMap& map, const BallOperatorCriteria* criteria, int* ok) {
  return BuildCavity(k, map, nullptr, criteria, ok);
}

// Whether tetrahedron t may join the cavity without swallowing a protected entity;
// `reason` receives 0 (vertex), 1 (edge) or 2 (triangle) on refusal.
bool CanAddToCavity(const CavityContext& context, int t, int* reason);
// Marks t with `stamp` and counts t in the cavity counts of its vertices.
void AddToCavity(const CavityContext& context, int t, int stamp);
// The in-sphere test of map.vertex against tetrahedron t under the sum of the five
// vertices' metric tensors.
bool InMetricCircumsphere(Kernel& k, const IndexMap& map, int vertex, int t);

// Replaces the cavity built last on `map` by the tetrahedra joining map.vertex to its
// boundary faces. Must follow a successful BuildCavity with no change to the kernel in
// between. 0; -5 when the new-tetrahedron list is missing or cannot grow; the code of
// ReserveTetrahedra. Both are checked before anything changes.
int StarCavity(Kernel& k, IndexMap& map, int* ok);

// BuildCavity, then StarCavity when a cavity was built. The first non-zero code or 0;
// ok tells whether the vertex was inserted (-1 when ok is null).
int InsertVertex(Kernel& k, IndexMap& map, const BallOperatorCriteria* criteria, int* ok);
int InsertVertexWithInitialCavity(Kernel& k, IndexMap& map, const IntList* initial,
                                  const BallOperatorCriteria* criteria, int* ok);

// Queries after a successful BuildCavity, valid until stamps are next taken.
bool IsTetraStampCurrent(const Kernel& k, const IndexMap& map, int t);
bool IsVertexStampCurrent(const Kernel& k, const IndexMap& map, int w);
bool HasEdgeWithinStamp(const Kernel& k, const IndexMap& map, int a, int b);
bool HasTriangleWithinStamp(const Kernel& k, const IndexMap& map, int a, int b, int c);

// The edge (a, b) of two surface vertices when it has a recorded split vertex, else 0.
int FindFlaggedEdgeOfSurfaceVertices(const Kernel& k, int a, int b);
// (EvaluateTetraQuality, the installed volume then quality function on a tetrahedron,
// lives with the complex qualities.)
}  // namespace KernelMesh

}  // namespace kyt::kernel
