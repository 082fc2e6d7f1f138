#pragma once
// The context of one mode run of the newer wrap engine: the tetrahedron and triangle
// classes of the run, its parameters (lengths in normalised units where the kernel
// options scale them), its seeds and switches, and the local-operator context its steps
// share. Built by the mode dispatcher, classified by the run's steps, merged into the job
// classes (all modes but NoGapWork) and destroyed with everything it owns.
#include <cstdint>
#include <vector>

#include "kernel/operations/kernel_ref.hpp"
#include "kernel/operations/remeshing/wrap_operator_context.hpp"
#include "surface/wrapping/model/wrap_classes.hpp"
#include "surface/wrapping/wrap_engine_context.hpp"

namespace kyt::kernel::NewWrap {

class WrapContext : public WrapEngineContext {
 public:
  // The class arrays stay absent (counts 0) until InitTetraClasses and
  // InitTriangleClasses. Copies the parameters of k.mesh.options: the external gap size
  // in the external modes, the internal one else; avoid-external-surfaces and its effort
  // only in the external modes (false and 0 else). The domain is 0 in the external
  // modes. Building the operator context recreates the kernel's work sets (std::bad_alloc,
  // or KernelException when they cannot be made).
  WrapContext(Kernel& k, NewWrapMode mode, int domain, bool createSurfaceEntities, ProgressFunction progress);
  ~WrapContext();

  // The job rule for the tetrahedron classes; the three triangle arrays likewise by the
  // kernel's triangle slots. 0; std::bad_alloc (counts then unchanged).
  int GrowClasses();

  // Class readers: Unclassified past the array's count.
  int TetraClass(int t) const { return WrapClassAt(tetraClasses, tetraClassCount, t); }
  int TriangleClass(int f) const { return WrapClassAt(triangleClasses, triangleClassCount, f); }
  int FirstSideClass(int f) const { return WrapClassAt(firstSideClasses, triangleClassCount, f); }
  int SecondSideClass(int f) const { return WrapClassAt(secondSideClasses, triangleClassCount, f); }

  int tetraClassCount = 0;
  int triangleClassCount = 0;
  int domain;                   // the topological domain the run wraps; 0 in the external modes
  int* tetraClasses = nullptr;  // tetraClassCount + 1 entries; entry 0 the outside of the mesh
  // triangleClassCount + 1 entries each: the whole triangle; the side toward the first
  // tetrahedron of KernelMesh::FindTetrasOfTriangle (whose face lists the triangle's
  // vertices in the triangle's own cyclic order); the opposite side.
  int* triangleClasses = nullptr;
  int* firstSideClasses = nullptr;
  int* secondSideClasses = nullptr;
  int createdTriangleCount = 0;  // wrap triangles the surface-entity step made
  NewWrapMode mode;
  double voxelSize;
  double holeSize;
  double penetrationDepth;
  double minimumPenetrationDepth;
  double gapSize;
  double gapHitAngleCos;
  double avoidExternalSurfacesEffort;
  double boundaryFaceCostFactor;
  bool avoidExternalSurfaces;
  bool enforceGapFilling;
  bool preserveSurfaceGenus;
  double optimizationEffort;
  std::vector<int> domainFaces;     // topological faces of the domain (internal modes)
  std::vector<int> domainSeeds;     // tetrahedron ids
  std::vector<int> nonDomainSeeds;  // tetrahedron ids
  std::uint8_t createSurfaceEntities;
  // Cleared by the driver when the run's domain is a valid domain that is not implicit.
  std::uint8_t skipArtificialTriangles = 1;
  std::uint8_t skipDomainFaces = 1;  // read by the gap passes; always set in this engine
  std::uint8_t enforceCavityExtraction;
  KernelRef kernelRef;
  OperatorContext operators;
};

// The tetrahedron classes anew: kernel tetrahedron slots + 1 entries, all Unclassified
// (entry 0 included). 0; std::bad_alloc.
int InitTetraClasses(WrapContext& context);
// The three triangle class arrays anew (freed first when present): kernel triangle slots
// + 1 entries each, all Unclassified. 0; std::bad_alloc.
int InitTriangleClasses(WrapContext& context);

}  // namespace kyt::kernel::NewWrap
