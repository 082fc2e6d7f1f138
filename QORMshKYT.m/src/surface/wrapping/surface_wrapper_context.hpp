#pragma once
// The state the precise wrap works on: two copies of the tetrahedron classes (saved and
// working), the list of vertices of the wrapped surface with reference counts, cached face
// areas and triangle costs, the objective bookkeeping and the work structures of the
// moves. Both wrap engines carry it; their contexts differ only in a few rules (see
// SurfaceWrapperEngine).
//
// Sides. Classes 4 to 7 are on the non-domain side, 2 and 3 on the domain side. "a on the
// same side as b" holds when both are on the non-domain side, or when a is not on it and
// b is on the domain side; a is the class of the examined tetrahedron, b its neighbour's.
// A face whose two tetrahedra are not on the same side is a face of the wrapped surface.
#include <cstdint>

#include "foundation/kernel/kernel_fwd.hpp"
#include "surface/wrapping/model/wrap_classes.hpp"

namespace kyt::kernel {

struct IntList;
struct KernelWorkLists;
struct ShellSwapper;
struct IndexMap;
struct PreciseWrapSeam;

namespace NewWrap {
class WrapContext;
struct GenusCheckTables;
}  // namespace NewWrap

// One entry per vertex id; entry 0 is a dummy that absorbs writes through a zero link.
struct SurfaceVertexLink {
  int referenceCount;  // registered surface faces using the vertex; listed exactly when > 0
  int next;
  int previous;
};

struct WrapSurfaceState {
  int* tetraClasses;  // entries 0 to the tetrahedron capacity
  Kernel* kernel;
  int head;   // first listed vertex, 0 = empty
  int count;  // listed vertices
  SurfaceVertexLink* links;  // entries 0 to the vertex capacity
};

// The rules in which the two engines' contexts differ.
//   Older: class 5 is on the non-domain side only when "PreciseWrapGapRefinement" was set
//   at load; there is no saved-state valid flag; the objective counts the mesh-boundary
//   faces of non-domain tetrahedra in every mode; the start costs are c for every live
//   triangle; a flip that removes nothing is always rejected.
enum class SurfaceWrapperEngine { Newer, Older };

// What a context copies from its engine's wrap context. The mode is a NewWrapMode value
// for the newer engine and an OldWrapMode value for the older one (which never tests it
// in the rules here).
struct SurfaceWrapperSource {
  const int* tetraClasses = nullptr;  // entries 0..tetraClassCount
  int tetraClassCount = 0;
  double gapSize = 0.0;
  double gapHitAngleCos = 0.0;
  double externalSurfaceEffort = 0.0;
  double costFactor = 0.0;
  bool avoidExternalSurfaces = false;
  bool enforceGapFilling = false;
  bool preserveSurfaceGenus = false;
  double optimizationEffort = 0.0;
  bool skipArtificialTriangles = false;
  int mode = 0;
};

// The newer engine's source view of its wrap context.
SurfaceWrapperSource SourceOf(const NewWrap::WrapContext& context);

class SurfaceWrapperCore {
 public:
  static constexpr int kWorkSize = 1111;
  // The capacity rule for n entities: n + 11 + n / 10.
  static constexpr int CapacityFor(int n) { return n + 11 + n / 10; }

  // Builds every array, list and work structure (with a null source only the work
  // structures), registers the surface faces between live tetrahedra and copies the
  // working list into the saved state. std::bad_alloc, with everything made released.
  SurfaceWrapperCore(Kernel& k, const SurfaceWrapperSource* source, SurfaceWrapperEngine engine);
  ~SurfaceWrapperCore();
  SurfaceWrapperCore(const SurfaceWrapperCore&) = delete;
  SurfaceWrapperCore& operator=(const SurfaceWrapperCore&) = delete;

  // The side rule of this engine.
  bool OnNonDomainSide(int c) const;
  static bool OnDomainSide(int c) { return IsDomainTetraClass(c); }
  bool OnSameSide(int a, int b) const { return OnNonDomainSide(a) ? OnNonDomainSide(b) : OnDomainSide(b); }
  // The working class of t; entry 0 for a missing neighbour, Unclassified past the count.
  int WorkingClass(int t) const { return WrapClassAt(working.tetraClasses, tetraCount, t); }

  // Face k (1 to 4, outward face table) of t as a wrapped-surface face: its three vertices
  // counted up or down in the working list. Nothing for a face carrying a kernel triangle.
  void AddSurfaceFace(int t, int k);
  void RemoveSurfaceFace(int t, int k);
  void MoveVertexToFront(int v);
  // Marks vertices active for the next sweep (mark = next stamp, moved to the head): the
  // vertex at a random offset r always, every vertex for p >= 1, each with probability p
  // for 0 < p < 1, only the one at r for p <= 0. Returns how many were taken.
  int ActivateVertices(double p);

  double FaceArea(int t, int k);
  void InvalidateFaceArea(int t, int k);
  double FaceCost(int t, int k, double area);
  // The face's kernel triangle when it is one that costs (not free under the
  // skip-artificial rule), else 0.
  int CostingTriangle(int t, int k);

  // The start costs of every kernel triangle. KernelException "No default for version"
  // without a kernel version (newer engine).
  void ComputeTriangleCosts();
  // The objective of the saved state.
  void ComputeObjective();
  // Saves the working state when it improved (or nothing was saved yet); the relative
  // gain (1.0 for an objective of 0), 0 when nothing was saved.
  double SaveIfImproved();
  void RestoreSaved();
  // Follows the kernel after it gained vertices, triangles or tetrahedra. 0;
  // std::bad_alloc.
  int GrowToKernel();

  // Moves region R (tetrahedra of one class, 3 or 4) across the wrapped surface when the
  // cost change and the direction t accept it (t > 0: Domain regions only, t < 0:
  // NonDomain regions only; t = 0 greedy, else worse flips with probability (1 - rho)^2).
  // -1 without a list; 0 else, out = tetrahedra flipped (0 when rejected, and then
  // classes, gain, lists and vertex marks are as they were).
  int FlipRegion(const IntList* region, double t, int* out);
  // Cuts the candidates into connected same-class components (not across faces with a
  // live kernel triangle) and tries them from the list's end until one flips. The
  // candidate list is not modified.
  int FlipComponent(const IntList* candidates, double t, int* out);

  // The optimizer of the precise wrap and its two mesh moves (precise/): the three steps
  // of sweeps over the active vertices, keeping the best state in `saved`
  // (surface_wrapper_optimizer.hpp); the relocation, remeshing and spike retirement
  // around one wrapped-surface vertex, and the split of a sharp wrapped-surface edge
  // (vertex_ball_moves.hpp).
  int Optimize();
  int OptimizeVertexBall(KernelWorkLists* ball, int level, int* out);
  int SplitSharpEdge(ShellSwapper* shell, int* out);
  const PreciseWrapSeam* seam = nullptr;  // tests and benchmarks only

  Kernel* kernel;
  int tetraCount = 0, tetraCapacity = 0;
  int triangleCount = 0, triangleCapacity = 0;
  int vertexCount = 0, vertexCapacity = 0;
  double objective = 0.0;
  double gain = 0.0;
  std::uint8_t savedValid = 0;  // newer engine only
  WrapSurfaceState saved{};
  WrapSurfaceState working{};
  int* vertexMarks = nullptr;  // vertex capacity + 1; active when >= currentStamp
  int currentStamp = 0;
  int nextStamp = 0;
  double* faceAreas = nullptr;      // (t - 1) * 4 + (k - 1); -2.0 = not computed
  double* triangleCosts = nullptr;  // by triangle id, triangle capacity entries
  double exposureFactor = 0.0;
  IntList* regionList = nullptr;     // a single-tetrahedron region
  IntList* layerList = nullptr;      // the genus test's region and layer
  IntList* componentList = nullptr;  // the component a flip tries
  IntList* candidateList = nullptr;  // the candidates still to try
  IntList* ballList = nullptr;       // tetrahedra of a vertex-ball operation
  KernelWorkLists* workLists = nullptr;
  ShellSwapper* shells = nullptr;
  IndexMap* insertion = nullptr;
  NewWrap::GenusCheckTables* genus = nullptr;
  double gapSize = 0.0;
  double gapHitAngleCos = 0.0;
  double externalSurfaceEffort = 0.0;
  double costFactor = 0.0;
  std::uint8_t avoidExternalSurfaces = 0;
  std::uint8_t enforceGapFilling = 0;
  std::uint8_t preserveSurfaceGenus = 0;
  double optimizationEffort = 0.0;
  std::uint8_t legacySpikes = 0;
  std::uint8_t smoothSurface = 0;
  double smoothSurfaceAngle = 45.0;
  double smoothSurfaceEffort = 1.0;
  std::uint8_t skipArtificialTriangles = 0;
  int mode = 0;
  SurfaceWrapperEngine engine;

 private:
  bool IsNewer() const { return engine == SurfaceWrapperEngine::Newer; }
  bool InNewMode(NewWrapMode m) const { return IsNewer() && mode == static_cast<int>(m); }
  bool InternalMode() const {
    return InNewMode(NewWrapMode::InternalImplicit) || InNewMode(NewWrapMode::InternalExplicit);
  }
  void Release();
  // The area cache entry of face k of t as seen from the neighbour (face order 1, 2, 3,
  // else 4); null without a neighbour within the count.
  double* NeighbourAreaEntry(int t, int k);
  void CopyState(WrapSurfaceState& to, const WrapSurfaceState& from, int classes);
  void SaveWorking();
  // The genus test of region R of class c (the layer list is rebuilt); stamps s, s + 1.
  bool PassesGenusTest(const IntList* region, int c, int s);
};

namespace NewWrap {
class SurfaceWrapperContext : public SurfaceWrapperCore {
 public:
  // A null wrap context builds the work structures only.
  SurfaceWrapperContext(Kernel& k, const WrapContext* context);
};
}  // namespace NewWrap

namespace VSWWrap {
class SurfaceWrapperContext : public SurfaceWrapperCore {
 public:
  // The older engine's wrap context reads the same fields, given as a source view.
  SurfaceWrapperContext(Kernel& k, const SurfaceWrapperSource* source)
      : SurfaceWrapperCore(k, source, SurfaceWrapperEngine::Older) {}
};
}  // namespace VSWWrap

}  // namespace kyt::kernel
