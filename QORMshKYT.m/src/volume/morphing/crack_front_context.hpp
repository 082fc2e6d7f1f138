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

  // --- the front read from the constraints (kernel lists: vertex -> edge, edge -> triangle)
  // The map of every live vertex with a positive caller index (a later vertex replaces an
  // earlier one), then ReadMorphTargets and, when that gives 0 or more, ReadFrontSizes.
  int GetVertexConstraints();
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
};

}  // namespace kyt::volume
