#pragma once
// The work context of one crack-front morphing run, shared by every routine of the step:
// the requested front vertices in front order with their targets, the vertices that failed,
// the engine's requests and the sizes of the zone around the front. The routines are
// member functions returning the kernel's codes (0, -1, -5, or a kernel code passed up).
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "foundation/kernel/kernel_fwd.hpp"
#include "volume/morphing/crack_front_records.hpp"

namespace kyt::kernel {
struct IntList;
class LocalRemesher;
}

namespace kyt::volume {

struct IncrementalMorpher;
struct MorphRequest;

// Caller vertex index -> kernel vertex id, built for one reading of the constraints.
using CallerIndexMap = std::unordered_map<int, std::uint32_t>;
using FrontTargets = std::vector<std::unique_ptr<FrontTarget>>;

struct CrackFrontContext {
  // The defaults of a run; `densityAdjust` is the kernel's copy of
  // "SurfaceOptimizationDensity" (0 when unset).
  explicit CrackFrontContext(kernel::Kernel& k);
  CrackFrontContext(const CrackFrontContext&) = delete;
  CrackFrontContext& operator=(const CrackFrontContext&) = delete;

  kernel::Kernel* kernel;  // the master process's kernel; not owned
  FrontTargets front;      // the requested vertices in front order
  std::vector<std::uint32_t> failedVertices;    // vertices that did not reach their targets
  std::vector<std::uint32_t> newFrontVertices;  // front vertices the engine created
  // Requests for the engine: front vertices whose path meets the exterior surface, and end
  // vertices of the front whose path stays inside.
  std::vector<std::unique_ptr<MorphRequest>> frontRequests;
  std::vector<std::unique_ptr<MorphRequest>> neighbourRequests;
  std::int32_t closedFront = 0;  // 1: the front is a loop; 0: it has two ends
  double meanFrontEdgeLength = 0.0;
  double frontSize = -1.0;    // target element size at the front (kernel units); -1: unset
  double farSize = -1.0;      // size at the outer radius of the graded zone; -1: none
  double innerRadius = -1.0;  // radii of the size grading around the new front; -1: unset
  double outerRadius = -1.0;
  double operatorTolerance = 1e-8;  // handed to the step's local operators
  std::int32_t fineLayers = 5;      // element layers of size frontSize around the front
  std::int32_t transitionLayers = 7;
  std::uint8_t shortEdgePass = 1;  // the short-edge pass runs; cleared past 12 fine layers
  std::uint8_t densityAdjust = 0;

  // --- the run (driver/crack_front_run.cpp)
  // The whole step on the context's kernel: the front read from the constraints, the thin
  // layer behind it, the ends of an open front treated, the front moved, the engine where
  // it meets the body's surface, the layer vertices back to the old front, the sizes graded
  // and the mesh optimised. A failure throws std::runtime_error "ERROR while morphing
  // mesh"; running out of memory while moving the front or the layer throws
  // std::bad_alloc. Everything the run made for itself is freed on every path.
  void Run();

  // --- the front read from the constraints (kernel lists: vertex -> edge, edge -> triangle)
  // The map of every live vertex with a positive caller index (a later vertex replaces an
  // earlier one), then ReadMorphTargets and, when that gives 0 or more, ReadFrontSizes.
  int GetVertexConstraints();
  // The map of GetVertexConstraints: every live vertex with a positive caller index, a
  // later vertex replacing an earlier one. Throws std::bad_alloc.
  void MapCallerIndices(CallerIndexMap& map) const;
  // The morphing constraints of mapped indices, in the walk's order, ordered into `front`
  // (OrderFront); then every target into kernel coordinates. On failure the records are
  // freed and `front` is empty.
  int ReadMorphTargets(const CallerIndexMap& map);
  // Orders `records` along the front into `front`: from the first record with one front
  // edge (an end of an open front), else from the first record (a closed front,
  // closedFront 1). On success the records move into `front`; on failure `front` is empty
  // and `records` still own every record. -1 for a null record, a record off the chain, a
  // chain that does not close or end as its start said, or a code of
  // FindFrontEdgesAtVertex.
  int OrderFront(FrontTargets& records);
  // The first two front edges of v in its edge list order, and their count (1 or 2). None
  // or more than two: a level-1 line "FAILED-2 ..." or "FAILED-1 ..." with v and its kernel
  // coordinates, and -1.
  int FindFrontEdgesAtVertex(int v, int* count, int edges[2]);
  // The mean radius R and size S of the vertex size constraints of mapped indices:
  // fineLayers := R / S rounded half away from zero (at least 1; past 12 the short-edge
  // pass is turned off), frontSize := factor x S, farSize := -1. kNoSizeConstraint when
  // no entry is mapped; -1 for a mean size that is not a positive finite number and for a
  // scaling whose three factors are not one number.
  int ReadFrontSizes(const CallerIndexMap& map);
  // Every vertex of a live triangle gets the mean length of its sides at it over all its
  // triangles, through MorphMesh::SetVertexSize. -5 when a work array cannot be had; a
  // writer's -1 is passed up.
  int ResetTargetMeshSizeOnFaces();
  // meanFrontEdgeLength := the summed lengths of the listed edges / the entry count (a 0
  // entry adds 0; an empty list gives 0). -1 for a null list.
  int MeasureFrontEdges(const kernel::IntList* edges);
  // The first front edge of a's edge list whose other end is b, 0 for none.
  int FrontEdgeBetween(int a, int b) const;
  // The vertices of `front` in order and the front edges between consecutive ones, plus the
  // closing edge of a closed front. -1 for fewer than two records, a null record or two
  // consecutive vertices not joined by a front edge.
  int BuildFrontChain(std::vector<std::uint32_t>& vertices, std::vector<std::uint32_t>& edges) const;

  // MorphMesh::IsInteriorTriangle on the context's kernel.
  bool IsInteriorTriangle(int t) const;

  // --- the thin layer behind the front (thin_layer.cpp). `vertices` and `edges` are a
  // front chain (BuildFrontChain); `records` has room for one record per chain vertex and
  // `count` counts those written.
  // One layer vertex behind every chain vertex whose layer edge and target allow it; every
  // vertex is tried, the last non-zero code is returned. -1 for null records.
  int CreateThinLayer(kernel::LocalRemesher& r, const std::vector<std::uint32_t>& vertices,
                      const std::vector<std::uint32_t>& edges, LayerRecord* records, int& count);
  // The layer edge of an end vertex (one front edge e) and of an inner vertex (front edges
  // e1, e2), then CreateLayerBehindVertex. -1 when v has no such edge.
  int LayerAtEndVertex(kernel::LocalRemesher& r, int v, int e, LayerRecord* records, int& count);
  int LayerAtInnerVertex(kernel::LocalRemesher& r, int v, int e1, int e2, LayerRecord* records, int& count);
  // The layer vertex on edge f behind v, whose front runs along t: at 0.15 of f (recorded),
  // or, for a move shorter than half the front size, where it ends half the front size
  // from v's target (not recorded), or none.
  int CreateLayerBehindVertex(kernel::LocalRemesher& r, int v, const double* t, int f, LayerRecord* records,
                              int& count);
  // A surface vertex at p inserted on edge f = (a, b), p = a + phi (b - a), with the size
  // interpolated between a's and b's. 0 with no vertex connected when f has no shell.
  int InsertVertexOnEdge(kernel::LocalRemesher& r, int f, const double* p, double phi, int& vertexOut);
  // (b - a) / |b - a|, left as it is when a and b coincide.
  void UnitDirection(const double* a, const double* b, double* out) const;
  // Swaps away the edges that join recorded front vertices to old vertices (ids up to
  // oldVertexCount) across the crack; a second pass only when the first asks for it.
  int CleanLayer(kernel::LocalRemesher& r, LayerRecord* records, const std::vector<std::uint32_t>& vertices,
                 const std::vector<std::uint32_t>& edges, int oldVertexCount, int count);
  int CleanLayerAtVertex(kernel::LocalRemesher& r, int v, int a, int b, int oldVertexCount, bool& more);
  // --- the front's move and the engine's requests (front/front_requests.cpp)
  // Moves every front vertex toward its target in increments (an open front's ends
  // sliding on the boundary, their targets limited first), then turns the paths into
  // engine requests. `optimizationApplied` tells whether the morpher's help ran. -1 for an
  // empty front; else the last code.
  int MorphFrontVertices(bool& optimizationApplied);
  // At an open front's end e with front neighbour n: unless the front edge runs within 30
  // degrees of the surface normal at e, T is pulled back to 0.9 |x_n - x_e| from x_e when
  // it lies farther. -1 for a null record, else VertexSurfaceNormal's code or 0.
  int LimitEndTarget(const FrontTarget* e, const FrontTarget* neighbour, double* target);
  // The normalised mean of the unit normals of the surface triangles at v's edges (each
  // once). -1 when there is none.
  int VertexSurfaceNormal(int v, double* normal);
  // One request per moved vertex of the morpher: traced to the exterior surface ahead, a
  // vertex whose trace fails moved back a little and traced again. Found paths go to
  // frontRequests, failed vertices to failedVertices, end vertices whose path stays inside
  // to neighbourRequests (in place). A vertex that did not move gives no request.
  int BuildRequests(const IncrementalMorpher& morpher);

  // --- the ends of an open front (front/front_ends.cpp)
  // Shortens the inner target next to the end b to at most half the way to where its path
  // meets the surface (when the end's move does not follow it), then refines the end
  // with the run's remesher.
  int TreatFrontEnd(kernel::LocalRemesher& r, FrontTarget* a, const FrontTarget* b);
  // Whether the path of a toward its target meets the exterior surface while b's move
  // (projected on the surface) turns away from it by more than 30 degrees; `traced` gets
  // the trace.
  int TraceEndNeighbour(const FrontTarget& a, const FrontTarget& b, bool& holds, MorphRequest& traced);
  // Swaps the crack triangle's edge (a, c) at the end triangle (a, b, c) whose edge (b, c)
  // meets the body's surface (three surface triangles) for the other diagonal (b, d), then
  // adds a surface vertex a quarter of the way from a to c in the crack triangle of (b, d)
  // that holds it. Nothing changes when (b, c) is not on the surface or the swap is
  // refused; a split that neither triangle takes adds nothing.
  int RefineFrontEnd(kernel::LocalRemesher& r, int a, int b);
  // The engine run over copies of both request lists; the new front vertices appended to
  // newFrontVertices, then sized.
  int SplitPartBoundaries();

  // --- sizes and optimisation around the new front (front/front_sizes.cpp,
  // front/front_optimization.cpp). Every size goes through MorphMesh's writer and reader.
  // The far size on every vertex of the tetrahedra within (transition + fine layers) x
  // frontSize of the new front vertices (none: 0), estimated first when unset.
  int SizeNewFront();
  // farSize from the mean edge length outside the region grown around the front.
  int EstimateFarSize();
  // IncrementalMorpher::CollectTetrasNearFailed with the seeds given.
  int CollectTetrasNearNewFront(const std::vector<std::uint32_t>& seeds, kernel::IntList* out, double radius);
  // Every MakeE constraint entry of the caller-index map naming a vertex with a front edge:
  // stamped with `stamp` and appended to `seeds` once per entry.
  int CollectRequestedFrontVertices(int stamp, kernel::IntList* seeds);
  // The work lists of one grading: `inner` the vertices nearer to a seed than innerRadius
  // (the seeds first), `outer` those nearer than outerRadius, `tetras` the region;
  // `distances` the squared distance of a graded vertex to its seed. `inside` and
  // `outside` are the vertex stamps of graded vertices.
  struct GradedRegion {
    kernel::IntList* seeds = nullptr;
    kernel::IntList* inner = nullptr;
    kernel::IntList* outer = nullptr;
    kernel::IntList* tetras = nullptr;
    double* distances = nullptr;
    int inside = 0, outside = 0, tetraStamp = 0;
  };
  // Grades the three vertices of face f (1..4) of t; when one is inside, t's neighbour
  // across f joins the region. -1 for a missing list.
  int GradeFace(GradedRegion& g, int t, int f, double inner2, double outer2);
  // The region from the requested front vertices, grown across faces with a graded vertex
  // (innerRadius, outerRadius). -1 for fewer than two seeds.
  int GrowGradedRegion(GradedRegion& g);
  // farSize := the mean length of the edges of the body's tetrahedra outside `region`
  // (each pair of vertices taken once), frontSize when there is none.
  int FarSizeFromOutside(const kernel::IntList* region);
  // frontSize within innerRadius of the front, growing linearly to farSize at the outer
  // radius (the far size measured first when unset); `triangles` every live triangle.
  int GradeSizesAroundFront(std::vector<int>& triangles);
  // The surface-volume optimisation over `triangles`, then CompressMesh. The kernel lists
  // it builds are freed on every path; a failed set-up of the optimiser gives -5.
  int OptimizeMesh(const std::vector<int>& triangles);
  // Forced compressions of the triangles, edges and vertices; newFrontVertices follows
  // the renumbering of the vertices (removed ones dropped).
  int CompressMesh();
  // Up to five passes of CollapseShortEdgesOfTetra over the region around the front,
  // until few tetrahedra have short edges or few collapses happen.
  int CollapseShortEdges(kernel::LocalRemesher& r);
  // The tetrahedra around the front edges within outerRadius of them (inner and
  // transition classes), every graded vertex given its size.
  int CollectShortEdgeRegion(kernel::IntList* out);
  // Collapses t's shortest edge against the sizes of its ends (1.5 L < mean size), edges
  // between two surface vertices excepted and a surface vertex kept; `surface` flags the
  // vertices of live triangles by id (later ids count by their kind).
  int CollapseShortEdgesOfTetra(kernel::LocalRemesher& r, int t, const std::vector<std::uint8_t>& surface,
                                bool& hasShort, bool& collapsed);
};

}  // namespace kyt::volume
