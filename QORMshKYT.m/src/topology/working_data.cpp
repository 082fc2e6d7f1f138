// The working copy of a kernel: a fork that also holds the source's constraints, topology,
// the listed derived settings and the whole mesh with the same ids, so that a step can
// transform the copy without touching the kernel it came from.
//
// Derived arrays (neighbours, links, circumspheres, caches, marks) are rebuilt from the
// copied mesh rather than copied: the rebuild is what a fresh kernel would compute.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "foundation/complexes/complex_ops.hpp"
#include "foundation/connectivity/tetra_links.hpp"
#include "foundation/connectivity/tetra_neighbours.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/mesh/complex_table.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"

namespace kyt::kernel {
namespace {

// The first `n` elements of `from` into `to`, when both arrays exist.
template <class T>
void CopyPrefix(T* to, const T* from, long n) {
  // Null on either side or an n below 1 makes this a quiet no-op, so an optional array that one
  // kernel lacks is skipped rather than reported. The destination's capacity is not tested:
  // callers must have grown it to at least n elements first.
  if (to == nullptr || from == nullptr || n < 1) return;
  std::memcpy(to, from, static_cast<std::size_t>(n) * sizeof(T));
}

// The settings that the versioned-kernel initialisation derived and a working copy
// shares; every other option keeps what the fork gave.
void CopyDerivedSettings(const MeshStore& s, MeshStore& w) {
  // Runs before any array of W is requested, because metricSize fixes how many values per vertex
  // CopyMesh later moves, and both kernels must agree on it.
  const KernelOptions& a = s.options;
  KernelOptions& b = w.options;
  b.metricSize = a.metricSize;
  b.metricPropagation = a.metricPropagation;
  b.volumeGradation = a.volumeGradation;
  b.volumeGradationLog = a.volumeGradationLog;
  b.surfaceGradation = a.surfaceGradation;
  b.surfaceGradationLog = a.surfaceGradationLog;
  b.numericalResolution = a.numericalResolution;
  b.enforceNumericalResolution = a.enforceNumericalResolution;
  b.volumeMaxEdgeLength = a.volumeMaxEdgeLength;
  b.volumeMaxEdgeLength2 = a.volumeMaxEdgeLength2;
  b.volumeMinEdgeLength = a.volumeMinEdgeLength;
  b.volumeMinEdgeLength2 = a.volumeMinEdgeLength2;
  b.surfaceMaxEdgeLength = a.surfaceMaxEdgeLength;
  b.surfaceMaxEdgeLength2 = a.surfaceMaxEdgeLength2;
  b.surfaceMinEdgeLength = a.surfaceMinEdgeLength;
  b.surfaceMinEdgeLength2 = a.surfaceMinEdgeLength2;
  b.globalMinSize = a.globalMinSize;
  b.globalMaxSize = a.globalMaxSize;
  b.surfaceRidgeAngle = a.surfaceRidgeAngle;
  b.internalPointsRemovalEffort = a.internalPointsRemovalEffort;
  b.optimizationLevel = a.optimizationLevel;
  // A source level of 0 is replaced by 2 in the copy, while other values pass through: 0 gives 2,
  // 1 gives 1, 5 gives 5.
  b.internalLevel = a.internalLevel != 0 ? a.internalLevel : 2;
  b.mixedElements = a.mixedElements;
  std::copy(s.normOffset, s.normOffset + 3, w.normOffset);
  std::copy(s.normFactor, s.normFactor + 3, w.normFactor);
  std::copy(s.inputBoxOrigin, s.inputBoxOrigin + 3, w.inputBoxOrigin);
  std::copy(s.inputBoxSize, s.inputBoxSize + 3, w.inputBoxSize);
  std::copy(s.boxMin, s.boxMin + 3, w.boxMin);
  std::copy(s.boxMax, s.boxMax + 3, w.boxMax);
}

// The record vectors and the box record numbers travel together, since a number such as boxEdge is
// a 1-based position in its vector and means nothing against another kernel's records. The
// topology and tracker mappings are not assigned here.
void CopyTopology(const TopoModel& s, TopoModel& w) {
  w.topoVolumes = s.topoVolumes;
  w.topoDomains = s.topoDomains;
  w.topoFaces = s.topoFaces;
  w.topoEdges = s.topoEdges;
  w.topoVertices = s.topoVertices;
  w.infiniteDomain = s.infiniteDomain;
  w.boxImplicitFace = s.boxImplicitFace;
  w.boxArtificialFace = s.boxArtificialFace;
  w.boxEdge = s.boxEdge;
  w.boxTopologyCreated = s.boxTopologyCreated;
}

// The surface complexes of S in W: built, reserved to S's counts, then S's tables.
void CopySurfaceComplexes(Kernel& w, const ComplexTable& s) {
  // The table has to exist before it can be reserved or dereferenced, and the three reservations
  // must come before the copies below, which write without looking at capacity.
  CheckLegacyError(w, KernelMesh::BuildSurfaceComplexes(w));
  CheckLegacyError(w, KernelMesh::ReserveSurfaceComplexes(w, s.count));
  CheckLegacyError(w, KernelMesh::ReserveSurfaceComplexVertexStorage(w, s.vertexStorageUsed));
  CheckLegacyError(w, KernelMesh::ReserveSurfaceComplexTriangleStorage(w, s.elementStorageUsed));
  // Bound after the reservations, so the array pointers read through it are the ones left by any
  // growth.
  ComplexTable& t = *w.mesh.surfaceComplexes;
  CopyPrefix(t.kinds, s.kinds, s.count);
  CopyPrefix(t.references, s.references, s.count);
  CopyPrefix(t.vertexOffsets, s.vertexOffsets, s.count);
  CopyPrefix(t.elementOffsets, s.elementOffsets, s.count);
  // Storage is copied up to its used length with no compaction, so the offsets copied above still
  // point at the right entries.
  CopyPrefix(t.vertexStorage, s.vertexStorage, s.vertexStorageUsed);
  CopyPrefix(t.elementStorage, s.elementStorage, s.elementStorageUsed);
  // The counters are set by hand because the raw copies above bypass the table's own bookkeeping.
  t.count = s.count;
  t.deletedCount = s.deletedCount;
  t.vertexStorageUsed = s.vertexStorageUsed;
  t.vertexStorageFreed = s.vertexStorageFreed;
  t.elementStorageUsed = s.elementStorageUsed;
  t.elementStorageFreed = s.elementStorageFreed;
}

// The optional arrays W holds because S does, before W grows to S's capacities.
void CreateOptionalArrays(const Kernel& s, Kernel& w) {
  // An array missing from W here would be dropped silently, as CopyPrefix ignores a null
  // destination. Each one is therefore requested whenever S has it.
  const MeshStore& a = s.mesh;
  if (a.metric != nullptr) CheckLegacyError(w, KernelMesh::RequestVertexMetric(w));
  // The copy of a zeroed metric: zeroed too.
  if (a.backSizes != nullptr) CheckLegacyError(w, KernelMesh::RequestMetricCopy(w));
  if (a.tetraFlags != nullptr) CheckLegacyError(w, KernelMesh::RequestTetraFlags(w));
  if (a.surfaceComplexes != nullptr) CopySurfaceComplexes(w, *a.surfaceComplexes);
}

// Copies slots 1..count of each entity kind, deleted ones included, so ids in W equal ids in S and
// vertex numbers stored in edges, triangles and tetrahedra need no translation. W must already
// have room for S's counts.
void CopyMesh(const MeshStore& a, MeshStore& b) {
  // A size below 1 is read as 1, so vertices with a plain scalar still get copied. With metricSize
  // 6 and 100 vertices, 600 values move; with 0, 100 do.
  const long metricSize = a.options.metricSize > 0 ? a.options.metricSize : 1;
  CopyPrefix(b.coordinates, a.coordinates, 3L * a.vertexCount);
  CopyPrefix(b.vertexFlags, a.vertexFlags, a.vertexCount);
  CopyPrefix(b.metric, a.metric, metricSize * a.vertexCount);
  CopyPrefix(b.backSizes, a.backSizes, metricSize * a.vertexCount);
  b.vertexCount = a.vertexCount;
  // Deleted slots were copied as they stand, so their count has to follow, or W's idea of its live
  // entities would differ from S's.
  b.deletedVertexCount = a.deletedVertexCount;

  CopyPrefix(b.edgeVertices, a.edgeVertices, 2L * a.edgeCount);
  CopyPrefix(b.edgeFlags, a.edgeFlags, a.edgeCount);
  b.edgeCount = a.edgeCount;
  b.deletedEdgeCount = a.deletedEdgeCount;

  CopyPrefix(b.triangleVertices, a.triangleVertices, 3L * a.triangleCount);
  CopyPrefix(b.triangleFlags, a.triangleFlags, a.triangleCount);
  // The two sides of a triangle are kept in separate arrays, each with one entry per triangle.
  for (int side = 0; side < 2; ++side) {
    CopyPrefix(b.triangleSideDomains[side], a.triangleSideDomains[side], a.triangleCount);
  }
  CopyPrefix(b.triangleSurfaceComplex, a.triangleSurfaceComplex, a.triangleCount);
  b.triangleCount = a.triangleCount;
  b.deletedTriangleCount = a.deletedTriangleCount;

  CopyPrefix(b.tetraVertices, a.tetraVertices, 4L * a.tetraCount);
  CopyPrefix(b.tetraFlags, a.tetraFlags, a.tetraCount);
  CopyPrefix(b.tetraDomains, a.tetraDomains, a.tetraCount);
  b.tetraCount = a.tetraCount;
  b.deletedTetraCount = a.deletedTetraCount;
}

// What derives from the mesh, made in W wherever S has it.
void RebuildDerived(const MeshStore& a, Kernel& w) {
  // Must run after CopyMesh, since these structures are made from W's own vertices and tetrahedra.
  // The source serves just as a list of what to make: a null array there means the matching one is
  // not requested here.
  if (a.incidentTetraCounts != nullptr) CheckLegacyError(w, KernelMesh::BuildVertexTetraCounts(w));
  if (a.sizeRecords != nullptr) CheckLegacyError(w, KernelMesh::RequestEnrichedMetric(w));
  if (a.vertexTetra != nullptr) CheckLegacyError(w, KernelMesh::BuildVertexToTetra(w));
  if (a.tetraNeighbours != nullptr) CheckLegacyError(w, KernelMesh::BuildTetraNeighbours(w));
  // One call makes the whole cache, so it is made when S holds both centres and squared radii; one
  // of them alone does not trigger it.
  if (a.circumcentres != nullptr && a.circumradii2 != nullptr) {
    CheckLegacyError(w, KernelMesh::BuildTetraCircumsphereCache(w));
  }
  if (a.tetraVolumes != nullptr) CheckLegacyError(w, KernelMesh::ResetTetraVolumeCache(w));
  if (a.tetraQualities != nullptr) CheckLegacyError(w, KernelMesh::ResetTetraQualityCache(w));
  if (a.tetraMarks != nullptr) CheckLegacyError(w, KernelMesh::RequestTetraMarks(w));
}

}  // namespace

// Forks the source, copies records and settings, sizes the arrays, then copies the mesh and
// rebuilds what derives from it. The order matters: settings decide array layout, arrays must
// exist before the copy, and the rebuild reads the copied mesh. The unique_ptr owns the copy
// throughout, so an exception on the way destroys the partial kernel.
template <class Traits>
std::unique_ptr<SingleKernel<Traits>> SingleKernel<Traits>::FillWorkingData(SingleKernel& source) {
  SingleKernel& s = source;
  std::unique_ptr<SingleKernel> w = s.Fork();

  w->constraints = s.constraints;
  CopyTopology(s.topology, w->topology);
  w->vectors.topoVertex = s.vectors.topoVertex;
  w->vectors.topoEdge = s.vectors.topoEdge;
  w->vectors.topoFace = s.vectors.topoFace;
  w->importedTags = s.importedTags;
  w->importedTagIndex = s.importedTagIndex;
  CopyDerivedSettings(s.mesh, w->mesh);
  w->measures = s.measures;

  // The mode is switched before entities are allocated and before tetraDomains is copied. At most
  // one of the two calls runs; in another mode the fork's state is left alone.
  if (s.mesh.domainMode == kDomainModeBrep) TopoModel::SwitchToDomainBrepMode(*w);
  if (s.mesh.domainMode == kDomainModeTetra) TopoModel::SwitchToDomainTetraMode(*w);

  constexpr int kFirstCapacity = 10;
  // A small first allocation gives the base arrays something to stand on while the optional ones
  // are requested. The second call then grows them together.
  CheckLegacyError(*w, KernelMesh::ReallocEntities(*w, kFirstCapacity, kFirstCapacity, kFirstCapacity, kFirstCapacity));
  CreateOptionalArrays(s, *w);
  const MeshStore& a = s.mesh;
  // Sized by S's capacities rather than its counts, so the copy starts with the same spare room as
  // the source.
  CheckLegacyError(*w, KernelMesh::ReallocEntities(*w, a.vertexCapacity, a.edgeCapacity, a.triangleCapacity,
                                                    a.tetraCapacity));
  LogNormal(*w, "Filling workingData ...");
  CopyMesh(a, w->mesh);
  RebuildDerived(a, *w);
  return w;
}

// The result is assigned after the copy is complete. If the fill throws, out keeps the kernel it
// had; otherwise that older kernel is destroyed at the assignment.
template <class Traits>
void SingleKernel<Traits>::FillWorkingData(SingleKernel& source, std::unique_ptr<SingleKernel>& out) {
  out = FillWorkingData(source);
}

// The template bodies live in this source file, so other translation units can link to them
// through these explicit instantiations.
template std::unique_ptr<Kernel> Kernel::FillWorkingData(Kernel& source);
template void Kernel::FillWorkingData(Kernel& source, std::unique_ptr<Kernel>& out);

}  // namespace kyt::kernel
