#pragma once
// The polygon front of the generalised insertion of one missing boundary triangle.
//
// The part of the triangle that no mesh face covers yet is bounded by the front: one or
// more closed polygons of mesh vertices. The front starts as the triangle's sides (with
// the vertices that split them in the mesh), split into simple polygons where it passes
// twice through a vertex; it advances by apexes: each triangle (v, w, x) added on a
// front edge (v, w) joins the created surface, and the front closes when the triangle is
// covered. The candidate tests (front_candidates.cpp) decide which apexes and which new
// points are admissible; the link table (front_link_table.cpp) edits and lists the
// created triangles afterwards.
//
// One class serves the plain recovery and the resilient one; they differ only in the
// values the two factories give (capacity, vertex-table rows, margin factor) and in
// three behaviours of the form:
//   - a boundary pair in no tetrahedron: the plain form returns false silently, the
//     resilient form after three level-1 lines and a dump of the chain on standard output;
//   - the split into simple polygons: occurrence counts (plain) or a pinch stack
//     (resilient), which give the same polygons as cyclic sequences;
//   - the exception of the front texts and of a failed kernel work-set call:
//     SurfaceException (plain) or KernelException (resilient).
#include <memory>
#include <string>
#include <vector>

#include "foundation/containers/int_list.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/containers/multi_map.hpp"
#include "foundation/kernel/kernel_fwd.hpp"
#include "surface/insertion/containers/id_list.hpp"
#include "surface/insertion/containers/valued_key_table2.hpp"
#include "surface/insertion/reports/surface_messages.hpp"

namespace kyt::surface {

enum class FrontForm { Plain, Resilient };

namespace InsertionENR {
class ListIterator;
}

class GeneralisedInsertionContext {
 public:
  // The plain form: capacity 10000, vertex rows of 7, no margin factor.
  static std::unique_ptr<GeneralisedInsertionContext> Plain(kernel::Kernel& k);
  // The plain form of the EnforceNumericalResolution recovery: capacity 10000, vertex rows
  // of 7, margin factor 2.000001.
  static std::unique_ptr<GeneralisedInsertionContext> PlainAtResolution(kernel::Kernel& k);
  // The resilient form: capacity 1111, vertex rows of 4, margin factor 2.000001.
  static std::unique_ptr<GeneralisedInsertionContext> Resilient(kernel::Kernel& k);

  // The vertex table with room for n + 1 keys (rows of `rowWidth` chains and as many
  // values per key), the edge table with 3n + 1 buckets and entries, the triangle table
  // with 2n + 1, the front-vertex list with n + 1, the stack and the chain with 111; all
  // doubles and counters 0. std::bad_alloc after freeing what was built.
  GeneralisedInsertionContext(kernel::Kernel& k, double marginFactor, int capacity, FrontForm form);
  ~GeneralisedInsertionContext();
  GeneralisedInsertionContext(const GeneralisedInsertionContext&) = delete;
  GeneralisedInsertionContext& operator=(const GeneralisedInsertionContext&) = delete;

  // --- fields, in the order of the front's description
  kernel::Kernel* kernel;
  int polygonCount = 0;     // polygons in use, 1-based
  int polygonCapacity = 0;  // slots of `polygons`
  std::vector<std::unique_ptr<IdList>> polygons;  // polygon i at i - 1, vertex ids in front order
  // Key: vertex id; values: 0 once the vertex has been on the front, plus the index of
  // every polygon it currently belongs to.
  std::unique_ptr<kernel::MultiMap> vertexTable;
  // Unordered vertex pairs; value: 1 for each edge of the initial boundary, plus 1 for
  // every created triangle that has the edge.
  std::unique_ptr<KeyTable2> edgeTable;
  struct TableFree {
    void operator()(kernel::KeyTable3* t) const { kernel::KeyTable3::Free(t); }
    void operator()(kernel::IntList* l) const { kernel::IntList::Free(l); }
  };
  std::unique_ptr<kernel::KeyTable3, TableFree> triangleTable;  // the created triangles, in creation order
  std::unique_ptr<kernel::IntList, TableFree> frontVertices;    // apexes in order of joining
  int triangle[3] = {0, 0, 0};
  double boxMin[3] = {0, 0, 0};
  double boxMax[3] = {0, 0, 0};
  double enlarged[3][3] = {};  // a, b, c moved from the centroid by 1e-6 of their offset
  double normal[3] = {0, 0, 0};
  double centroid[3] = {0, 0, 0};
  double orientationSign = 0;  // +1, -1 or 0: (a, b, c) projected along the dominant axis
  double triangleArea = 0;
  double insertedArea = 0;
  int dominantAxis = 0;        // of the largest absolute normal component, ties to the lower
  int frontEdgeCount = 0;
  int splitVertexCount = 0;
  int duplicateEdgeCount = 0;
  std::unique_ptr<IdList> chain;                        // the boundary chain while it is built
  std::unique_ptr<kernel::IntList, TableFree> stack;    // work stack of the polygon split
  double marginFactor;
  FrontForm form;

  // --- the polygons
  // Grows the polygon array: capacity n becomes n + n/4 + 11, every new slot an empty
  // IdList of 111.
  void GrowPolygons();
  // A new empty polygon; its index.
  int NewPolygon();
  IdList* Polygon(int index) const { return polygons[static_cast<std::size_t>(index - 1)].get(); }
  // The vertices of polygon `index` in front order.
  std::vector<int> PolygonVertices(int index) const;
  // x belongs to at least one current polygon.
  bool IsFrontVertex(int x) const;
  // x has been on the front (it has a row in the vertex table).
  bool HasBeenOnFront(int x) const;
  // Appends the front-vertex list to `out`; std::bad_alloc unless every id was copied.
  void CopyFrontVertices(kernel::IntList* out) const;
  // Frees every polygon, the lists and the tables (the context is then only destroyed).
  void Clear();

  // --- building and advancing the front
  // The front of the missing triangle (a, b, c): the chain of its sides, each side of two
  // surface vertices replaced by its split vertex while the mesh records one; spikes
  // removed; split into simple polygons (those below three vertices left empty); the
  // tables, the work sets and the triangle data. False when a side is in no tetrahedron
  // (see the header comment), when the chain cannot be split, or when the split records
  // lead round in a circle (more split vertices than the mesh has edges).
  bool BuildPolygons(int a, int b, int c);
  // The triangle (v, w, x) on the cursor's front edge (v, w) joins the created surface.
  void AdvanceFront(InsertionENR::ListIterator& cursor, int x);
  // Moves the vertices after v up to x (already on the front) into a new polygon, whose
  // index is written to `out`: the old polygon keeps (..., v, x, ...), the new one holds
  // (w, ..., x).
  void SplitPolygon(InsertionENR::ListIterator& cursor, int x, int* out);

  // --- candidate tests (front_candidates.cpp); none changes any state
  double PlaneDistance(const double* point) const;
  double PlaneDistanceSquared(const double* point) const;
  // The segment from vertex u to point p (between vertices u1 and u2) crosses an edge of
  // polygon `index` that has not u (neither of them) as an end.
  bool CrossesFrontFromVertex(int u, const double* p, int index, int axis) const;
  bool CrossesFrontBetween(int u1, int u2, int index, int axis) const;
  // Whether mesh vertex x (the new point p) may be the apex on the cursor's front edge.
  bool AcceptsApex(const InsertionENR::ListIterator& cursor, int x) const;
  bool AcceptsPoint(const InsertionENR::ListIterator& cursor, const double* p) const;

  // --- the steps of BuildPolygons on a cyclic chain of vertex ids
  // Removes, pass after pass, every vertex whose neighbours are equal or that equals a
  // neighbour, while three vertices or more remain.
  static void RemoveSpikes(std::vector<int>& chain);
  // The plain split into simple polygons by occurrence counts; false when the chain
  // cannot be split (a polygon closes with nothing left to return to, or two or more
  // remain open).
  static bool SplitByCounts(const std::vector<int>& chain, std::vector<std::vector<int>>& out);
  // The resilient split at the pinch vertices (more than one way out of them).
  static void SplitByPinches(const std::vector<int>& chain, std::vector<std::vector<int>>& out);

  // Throws the form's exception with `text`.
  [[noreturn]] void Fail(const char* text) const;
  // The kernel coordinates of vertex v.
  const double* Point(int v) const;

 private:
  bool CollectChainSides();
  void FillTables();
  void SetTriangleData(int a, int b, int c);
  bool InBox(const double* p) const;
  bool InEnlargedTriangle(const double* p) const;
  void CheckWorkSet(int code) const;
};

namespace InsertionENR {

// A cursor over all polygons of one context: the polygon position (1-based, 0 before the
// first polygon) and an IdCursor on that polygon, walked forward.
class ListIterator {
 public:
  explicit ListIterator(GeneralisedInsertionContext& context) : context_(&context) {}

  // Before the first polygon, no list.
  void Rewind();
  // The next front vertex over all polygons: the next one of the current polygon, else
  // the first of the next polygon that has one; false when no polygon is left.
  bool Next();
  // Moves to the next polygon that has a first element, before that element.
  bool NextPolygon();
  // The next vertex inside the current polygon; false at its end.
  bool Advance();
  // The vertex at the cursor; 0 without list.
  int Current() const;
  // The front edge at the cursor: the vertex there and the one after it (the polygon's
  // first after its last); (0, 0) without list.
  void CurrentPair(int* v, int* w) const;

  int polygon() const { return polygon_; }
  IdCursor& cursor() { return cursor_; }
  const IdCursor& cursor() const { return cursor_; }
  GeneralisedInsertionContext& context() const { return *context_; }

 private:
  GeneralisedInsertionContext* context_;
  int polygon_ = 0;
  IdCursor cursor_;
};

}  // namespace InsertionENR

}  // namespace kyt::surface

namespace kyt::kernel {

// The orientation of (a, b, c) with the axis dropped (0 keeps (y, z), 1 keeps (x, z), 2
// keeps (x, y)): 1.0, -1.0, or 0.0 when the determinant is within 1e-8 of zero.
double Orient2DProjected(const double* a, const double* b, const double* c, int axis);
// The point where the line (p0, p1) meets the plane of (A, B, C), and its parameter t
// along p0 -> p1 (0.5 when the line is exactly parallel). Nothing is computed unless the
// five points are given (false); each output is written only when asked for.
bool SegmentPlaneIntersection(const double* p0, const double* p1, const double* a, const double* b,
                              const double* c, double* point, double* t);
// 1.0 when p lies inside the projected triangle, 0.5 on one side, 0.25 at a corner, 0
// outside; 0.5 for a degenerate triangle (tolerance 1e-8).
double PointInTriangleProjected(const surface::GeneralisedInsertionContext& context, const double* p,
                                const double* a, const double* b, const double* c, int axis);
// Whether the projected segments (a, b) and (c, d) meet (raw determinants, 1e-8): ends
// that touch within the tolerance count.
bool SegmentsIntersectProjected(const surface::GeneralisedInsertionContext& context, const double* a,
                                const double* b, const double* c, const double* d, int axis);

}  // namespace kyt::kernel
