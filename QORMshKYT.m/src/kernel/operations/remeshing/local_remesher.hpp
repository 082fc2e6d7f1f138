#pragma once
// The work context of the local remeshing operators that the optimization, wrapping,
// boundary-layer and morphing steps share: edge collapse, vertex move, edge split, surface
// edge swap and surface triangle split, and the repair cascade they fall back on when
// their elementary kernel operation (a ball, shell, face or cavity operation) fails.
//
// Usage: construct once per pass on one kernel (the constructor builds every workspace,
// two of them ~12 MB cavity maps), then for each operation: Reset, set the parameters,
// call one operator, read `done`, the return code and `outcome`.
//
// Operators return 0 when no error occurred, whether or not they applied the change
// (read `done` and `outcome`), -5 when memory ran out, or the code of a failing
// elementary operator (the kernel may then hold repairs already made; there is no undo).
//
// The implementation is split by concern: local_remesher.cpp (construction, Reset, the
// result lists), remesher_support.cpp (the shared surface predicates and criteria),
// remesher_collapse.cpp (Collapse and the escalation ladder), repair_cascade.cpp and
// steiner_candidates.cpp (the repairs). The other operators live in their own files.
#include <cstdint>
#include <memory>

#include "foundation/connectivity/work_lists.hpp"
#include "foundation/kernel/kernel_fwd.hpp"
#include "kernel/operations/ball_operator_criteria.hpp"
#include "kernel/operations/kernel_ref.hpp"
#include "kernel/operations/shell_swap_options.hpp"

namespace kyt::kernel {

struct IntList;
struct KeyTable1;
struct KeyTable3;
struct KeyTable3Map;
struct KeyTable5Map;
struct IndexMap;
struct ShellSwapper;

// Outcome codes of every local remeshing operator.
enum RemeshOutcome : int {
  kRemeshNone = 0,  // no operator has run since Reset
  kRemeshApplied = 1,
  kRemeshRefused = 2,      // locks, tags, labels, topology, lengths, existing entities, ball not built
  kRemeshRidge = 3,        // coplanarity or straightness (ridgeAngle)
  kRemeshShape = 4,        // surface shape, area, orientation or volume sign
  kRemeshNotRepaired = 5,  // the elementary operation failed and the escalation gave up
};

// Repair stages, in the order RepairStage runs them; stage 5 does not exist.
enum RepairStageId : int {
  kStageOffsetPoint = 0,
  kStageTriangleCandidates = 1,
  kStageSwapSteiner = 2,
  kStageEdgeCandidates = 3,
  kStageCollapseSteiner = 4,
  kStageExhausted = 6,
};

// Option bits handed over for surface complexes; the ball and shell operators do not
// read them at present.
inline constexpr std::uint32_t kBallKeepSurfaceComplexes = 0x800;
inline constexpr std::uint32_t kShellKeepSurfaceComplexes = 0x2000;

// Indices of the work contexts: which operator owns which bundle, shell context, cavity
// map and kernel handle.
enum RemesherBundle : int {
  kBundleSteiner = 0,
  kBundleRepair,
  kBundleObstacles,
  kBundleCollapse,
  kBundleMove,
  kBundleSegment,
  kBundleCount
};
enum RemesherShell : int {
  kShellSteiner = 0,
  kShellRepair,
  kShellObstacles,
  kShellLoop,
  kShellInsert,
  kShellSwap,
  kShellCount
};
enum RemesherCavity : int { kCavityCandidates = 0, kCavityRepair, kCavityCount };
enum RemesherHandle : int { kHandleFaces = 0, kHandleSearch, kHandleCount };
enum RemesherScratch : int { kCollapseVisited = 0, kCollapseLocked, kMoveVisited, kMoveLocked, kScratchCount };

class LocalRemesher {
 public:
  // Builds every table, list and work context, then Reset. Throws std::bad_alloc (after
  // releasing what was built) when an allocation fails.
  explicit LocalRemesher(Kernel& kernel);
  ~LocalRemesher();
  LocalRemesher(const LocalRemesher&) = delete;
  LocalRemesher& operator=(const LocalRemesher&) = delete;

  // Parameters to 0 except surfaceCollapse (1); reference results, repairStage and
  // outcome to 0; the five operator tables and both result lists emptied (storage kept).
  // Work contexts and scratch sets are left alone.
  void Reset();

  // failedTetras (ListSize, ListItem) and flippedTriangles (SecondListSize,
  // SecondListItem); 1-based; 0 when the list does not exist or i is out of range.
  int ListSize() const;
  int ListItem(int i) const;
  int SecondListSize() const;
  int SecondListItem(int i) const;

  // --- operators
  // Collapses the oriented local edge k (+-1..6) of tetrahedron t: its first vertex goes,
  // the second stays.
  int Collapse(int t, int k, int* done);
  // Defined with the other operators in their own files.
  int Move(int t, int localVertex, const double* target, int* done);
  int Insert(int p, int t, int k, int* done);
  int Swap(int t, int k, int* done);
  int SplitSurfaceTriangle(int p, int t, int face, int* done);
  int SurfaceEdgeOperator(int p, int t, int face, int* done) { return SplitSurfaceTriangle(p, t, face, done); }
  int ShellSwapLoop(int a, int b, int* done);
  int ShellEdgeOperator(int a, int b, int* done);

  // --- repair cascade
  // Collapses every listed Steiner vertex that can go (best neighbour, ballQualityFactor).
  int CollapseSteinerVertices();
  // One pass of Steiner collapses under the given quality factor; count = collapses.
  int CollapseSteinerPass(double qualityFactor, int* count);
  // Removes bad tetrahedron t by an edge swap, a face swap, a vertex optimisation or a
  // centroid vertex, whichever works first. done = 1 when the mesh changed.
  int RepairTetra(int t, int* done);
  // Clears the neighbourhood of the built ball `bundle` (centre a): each ball vertex is
  // optimised, collapsed onto a, or its edge to a swapped. count = changes made.
  int ClearBallObstacles(KernelWorkLists& bundle, int* count);
  // Runs the current stage and advances; done = 0 only once the stages are used up.
  int RepairStage(int* done);
  int InsertOffsetPoint();
  int MakeCandidatePoints();
  int InsertTriangleCandidates(int* count);
  int InsertEdgeCandidates(int* count);
  int SwapAroundSteinerVertices(int* count);

  // --- routines shared by the operators
  // The surface edge is a feature edge that Collapse and Move keep in place.
  bool IsLockedEdge(int e) const;
  // The unit normals of the two triangles are within ridgeAngle of parallel or
  // antiparallel (always true with ridgeAngle 0).
  bool IsNearlyCoplanar(int t1, int t2) const;
  // Finds or adds the oriented triple (equal up to rotation) in triedTriangles. 0 or -5.
  int RegisterTriedTriangle(int x, int y, int z);
  // KernelMesh::SurfaceComplexShape of the triangle's complex, else its shape measure.
  double SurfaceShape(int t) const;

  // The escalation ladder of Collapse and Move, one rung per call. `rung` keeps the
  // ladder's place across retries (start at 0); `retries` counts the retries of the
  // current rung. changed = 1 when a repair changed the mesh and the operation should be
  // retried; 0 when the ladder is exhausted.
  int EscalateBallFailure(KernelWorkLists& bundle, int* rung, int* retries, int* changed);

  // Criteria records handed to the elementary operators by the repairs.
  BallOperatorCriteria RepairBallCriteria(double qualityFactor) const;
  ShellSwapOptions RepairShellOptions() const;
  BallOperatorCriteria RepairCavityCriteria(double qualityFactor, bool offsetPoint) const;

  // Appends a Steiner (kind 7) vertex at p; 0 when the vertex storage cannot grow.
  int AppendSteinerVertex(const double* p);
  // Deletes vertex v: the count drops when it is the last, else it is flagged deleted.
  void DeleteVertex(int v);

  // --- state, in the order of the context
  Kernel* kernel;

  double minVolume;
  double ballQualityFloor;
  double ballQualityFactor;
  double minTriangleArea;
  double minSurfaceQuality;
  double minSurfaceQualityRatio;
  double ridgeAngle;  // degrees
  double minSquaredLength;
  double maxSquaredLength;
  int topoFace;
  int checkMetricLength;
  int surfaceCollapse;
  int keepSurfaceComplexes;
  int complexSidesOnly;
  int keepLayerVertices;
  int noRepair;
  int implicitEdgesOnly;
  int surfaceMode;
  int foldLocksEdges;
  int singleMoveAttempt;
  int respectTopoEdges;
  int protectEdge;
  int tagFilter;
  int edgeLabel;
  int triangleLabel;
  int tetraLabel;
  int recordFlippedTriangles;
  int recordFailedTetras;
  // Collapse refuses to remove a vertex that carries a topological vertex.
  int keepTopoVertices;
  // Collapse of a manifold surface edge checks the whole link condition (no vertex joined
  // to both ends but the edge's apexes), so that the surface stays a 2-manifold; the
  // surface optimisation sets it. Callers that reshape crack fronts or non-manifold
  // lines on purpose leave it off.
  int keepSurfaceManifold;
  // The crack-front sweep's extra collapse option; set by its collapses, read by no
  // operator yet (what it should change in Collapse is not settled).
  std::uint8_t extraCollapse;

  KeyTable1* touchedVertices = nullptr;
  KeyTable3Map* candidateTrianglePoints = nullptr;  // keys equal up to rotation
  KeyTable5Map* candidateEdgePoints = nullptr;
  KeyTable1* steinerVertices = nullptr;
  KeyTable3* triedTriangles = nullptr;  // keys equal up to rotation

  // Of the last manifold surface edge an operator worked on.
  double referenceNormal[3];
  double referenceLength;
  double referencePoint[3];
  int referenceVertex;

  int repairStage;
  int outcome;

  IntList* flippedTriangles = nullptr;
  IntList* failedTetras = nullptr;

  KernelWorkLists bundles[kBundleCount]{};
  std::unique_ptr<ShellSwapper> shells[kShellCount];
  std::unique_ptr<IndexMap> cavities[kCavityCount];
  KernelRef handles[kHandleCount];
  IntList* seedLists[2] = {nullptr, nullptr};
  KeyTable1* scratchSets[kScratchCount] = {nullptr, nullptr, nullptr, nullptr};
  KeyTable3* candidateTriangles = nullptr;  // MakeCandidatePoints; keys equal in any order

  // Retries of one rung of the escalation ladder before it moves on: a safeguard against
  // repairs that keep changing the mesh without ever unblocking the operation.
  static constexpr int kMaxRungRetries = 50;

 private:
  void Release() noexcept;
};

}  // namespace kyt::kernel
