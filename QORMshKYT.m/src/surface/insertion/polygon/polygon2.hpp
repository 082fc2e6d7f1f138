#pragma once
// The polygon that the resilient triangle insertion leaves open of a missing triangle, as
// the component reduction and the local wrapping see it.
//
// PolygonGeometry holds what both share: the vertex loop, the mean plane fitted to it and
// the tests of points and mesh edges against the polygon. Two objects build on it:
//   - ReductionPolygon, loaded once per front polygon (InitFromFront), carries the
//     component map that the reduction fills;
//   - Polygon2, reset for every component it wraps (InitFromLoop), collects the bubble:
//     the tetrahedra the polygon passes through, first from the shells of its border edges
//     and of the mesh edges that cross it, then by a greedy search across faces.
//
// Coordinates are the kernel's (normalised) ones; the plane tolerance and the distances
// are lengths of that frame. The projection drops the dominant axis of the normal: axis 0
// keeps (y, z), 1 keeps (x, z), 2 keeps (x, y).
#include <limits>

#include "foundation/containers/key_table.hpp"
#include "foundation/kernel/kernel_fwd.hpp"
#include "kernel/operations/shell_swap_options.hpp"
#include "kernel/operations/shells/shell_swapper.hpp"
#include "surface/insertion/containers/id_list.hpp"
#include "surface/insertion/context/context_members.hpp"
#include "surface/insertion/polygon/polygon_component.hpp"

namespace kyt::surface {

namespace InsertionENR {
class ListIterator;
}

class PolygonGeometry {
 public:
  static constexpr int kLoopCapacity = 111;
  // Added to the plane tolerance when mesh edges are tested against the polygon.
  static constexpr double kCrossingMargin = 1e-8;

  PolygonGeometry(kernel::Kernel& k, kernel::ShellSwapper& shell);

  // --- fields, in the order of the polygon's description
  kernel::Kernel* kernel;
  IdList loop{kLoopCapacity};  // the polygon's vertex ids in order; cyclic
  int triangle[3] = {0, 0, 0};  // the missing triangle (a, b, c)
  double normal[3] = {0, 0, 0};  // Newell normal of the loop, unit unless it is 0
  double centre[3] = {0, 0, 0};  // distance-weighted centre of the loop vertices
  // The largest distance of a loop vertex to the mean plane; -infinity before a fit.
  double planeTolerance = -std::numeric_limits<double>::infinity();
  int dominantAxis = -1;          // of the normal; -1 before a fit
  kernel::ShellSwapper* shell;    // the insertion context's first shell swapper
  kernel::ShellSwapOptions shellParameters;

  // Vertices on the loop.
  int VertexCount() const;
  // Whether v lies on the loop.
  bool OnLoop(int v) const;

  // Plane data zeroed, tolerance -infinity, dominant axis -1.
  void ClearPlane();
  // Newell normal (normalised when its length is positive), centre weighted by the
  // distance of each vertex to the mean of the vertices, tolerance and dominant axis
  // (2 when |n.z| is the largest, else 1 when |n.y| > |n.x|, else 0).
  void FitPlane();

  // a is on the loop and b is the cyclic successor or predecessor of a's first occurrence.
  bool IsBorderEdge(int a, int b) const;
  // The even-odd rule of `ring` (vertex ids) in the plane that drops the dominant axis;
  // false before a plane is fitted. The crossing side of each polygon edge is decided
  // exactly.
  bool ContainsProjected(const double* point, const IdList& ring) const;
  bool ContainsProjected(const double* point) const { return ContainsProjected(point, loop); }
  // The projection of x onto the mean plane is nearer than the kernel's numerical
  // resolution to some loop edge.
  bool IsNearBorder(const double* x) const;
  // Whether the mesh edge (a, b) passes through the polygon: always when both ends are
  // loop vertices, never when exactly one is; otherwise its crossing with the mean plane
  // (and with refine, with the plane of some corner of the loop) lies inside the projected
  // loop. Ends farther than the tolerance on one side of a plane do not cross it.
  bool EdgeCrosses(int a, int b, bool refine) const;

  // The kernel coordinates of vertex v.
  const double* Point(int v) const;

  // Builds the shell of the mesh edge (p, q) afresh in the shell swapper; false when
  // there is none. std::bad_alloc for -5 from the build, KernelException "A KYT Legacy
  // kernel error occurred" for any other code.
  bool BuildShell(int p, int q);

 protected:
  // "debug deep" on (KernelException "No default for debug deep" when it is unset): the
  // level-1 line `title` a b c, then the loop in IdList::Print form.
  void TraceLoad(const char* title) const;
};

// The polygon object of the reduction: the loop of one front polygon, and the components
// the reduction leaves of it.
class ReductionPolygon : public PolygonGeometry {
 public:
  using PolygonGeometry::PolygonGeometry;

  ComponentMap components;
  int componentCounter = 0;  // the largest component id given

  // Empties loop, plane, components and counter, stores (a, b, c), steps the cursor
  // (ListIterator::Next) and loads the vertices of the polygon it reaches, in order, up to
  // that polygon's end; then fits the plane. False when nothing was loaded.
  bool InitFromFront(InsertionENR::ListIterator& cursor, int a, int b, int c);
};

// The polygon object of the local wrapping.
class Polygon2 : public PolygonGeometry {
 public:
  // The capacities the wrapper gives its tables.
  static constexpr int kCrossingCapacity = 111;
  static constexpr int kBorderCapacity = 10;
  static constexpr int kProducedCapacity = 111;
  static constexpr int kBubbleCapacity = 21;
  // Tetrahedra the greedy search may add per border edge still missing.
  static constexpr int kGreedyPerMissingEdge = 50;

  Polygon2(kernel::Kernel& k, kernel::ShellSwapper& shell);

  // Tetrahedron byte stamps of the current collection: stamp 1 marks a collected
  // tetrahedron, stamp 2 one that also holds a border edge. Stamps of earlier collections
  // are smaller and count as not collected.
  int stamp1 = 0;
  int stamp2 = 0;
  Owned<kernel::KeyTable2> crossingEdges{kCrossingCapacity, kCrossingCapacity};  // in order of finding
  Owned<kernel::KeyTable2> borderEdges{kBorderCapacity, kBorderCapacity};  // loop edges met
  Owned<kernel::KeyTable3> producedTriangles{kProducedCapacity, kProducedCapacity};  // the wrap's faces
  Owned<kernel::KeyTable1> bubble{kBubbleCapacity, kBubbleCapacity};  // tetrahedra in order of collection

  // Reset, stores (a, b, c) and copies the component loop from its first element. False
  // when the loop is empty.
  bool InitFromLoop(const IdList& componentLoop, int a, int b, int c);
  // Empties loop, plane and the four tables and takes two fresh tetrahedron byte stamps
  // (every stamp zeroed first when the counter would pass 254); 0 and 1 without stamps.
  void Reset();

  // Fits the plane and collects the bubble; true when every border edge was met.
  bool CollectBubble();
  // The collection from the shells of the border edges, then of the crossing edges.
  // False when a shell cannot be built, or when not every border edge was met.
  bool CollectBubbleByShells();
  // Grows the bubble across tetrahedron faces until every border edge is met or the
  // limit of added tetrahedra is passed; true in the first case.
  bool GreedySearch();

 private:
  int Stamp(int t) const;
  void SetStamp(int t, int stamp) const;
  bool Collected(int t) const;
  // Each (r1, r2) of the shell's ring and each (e, r) of an end e of the shell's edge into
  // the border-edge table when it is a border edge, else into the crossing-edge table when
  // it crosses; with `ringPairsAsBorder` off the ring pairs only go to the crossing table.
  void SortShellEdges(bool ringPairsAsBorder);
  // t joins the bubble when it is not in it; true when it joined.
  bool Collect(int t);
  // t gets stamp 2 when it holds a loop vertex and that vertex's successor; each such
  // border edge into the border-edge table.
  bool StampBorderEdges(int t, bool record);
};

}  // namespace kyt::surface
