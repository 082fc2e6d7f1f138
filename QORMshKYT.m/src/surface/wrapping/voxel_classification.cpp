/*
 * Classifies tetrahedra by handing the kernel's triangles to a voxel shrink-wrap session and
 * asking for the states of sample points. The lengths are settled first, with fallbacks for unset
 * ones; then the session is created, fed and run, and tetrahedron classes are rewritten only after
 * a successful run. The decision for one tetrahedron depends only on how many samples fell into
 * each state and on the rule in force. Classes already definite on entry are kept, so a caller
 * sets them before this step.
 */
#include "surface/wrapping/voxel_classification.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "foundation/connectivity/entity_creation.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "surface/wrapping/model/wrap_classes.hpp"

namespace kyt::kernel {
namespace {

// The fifteen samples of a tetrahedron, as barycentric weights of its four vertices: the
// vertices, the edge midpoints 1-2, 1-3, 1-4, 2-3, 2-4, 3-4, the face centroids 1-2-3,
// 1-2-4, 1-3-4, 2-3-4 and the centroid.
constexpr double kThird = 1.0 / 3.0;
// Each row sums to 1, so a sample lies inside the tetrahedron or on its boundary. Only the last
// row has four positive weights; the other fourteen samples lie on vertices, edges or faces, which
// neighbouring tetrahedra can share.
constexpr double kSampleWeights[15][4] = {
    {1, 0, 0, 0},       {0, 1, 0, 0},           {0, 0, 1, 0},           {0, 0, 0, 1},
    {0.5, 0.5, 0, 0},   {0.5, 0, 0.5, 0},       {0.5, 0, 0, 0.5},       {0, 0.5, 0.5, 0},
    {0, 0.5, 0, 0.5},   {0, 0, 0.5, 0.5},       {kThird, kThird, kThird, 0},
    {kThird, kThird, 0, kThird},                {kThird, 0, kThird, kThird},
    {0, kThird, kThird, kThird},                {0.25, 0.25, 0.25, 0.25},
};

// The coordinates of every live triangle passed to the library, in id order (9 doubles
// each), the artificial ones left out when asked. Returns the triangle count.
int CollectTriangles(const Kernel& k, bool skipArtificialTriangles, double* buffer) {
  const MeshStore& m = k.mesh;
  int n = 0;
  for (int t = 1; t <= m.triangleCount; ++t) {
    // Deleted triangles keep their ids, so n can lag behind t while the buffer is still filled
    // without holes.
    if (IsTriangleDeleted(m, t)) continue;
    if (skipArtificialTriangles && KernelMesh::IsTriangleValid(k, t)) continue;
    const int* tv = TriangleVertices(m, t);
    // Triangle n starts at double 9n and its corners follow three doubles apart: n = 2, i = 1
    // fills entries 21 to 23.
    for (int i = 0; i < 3; ++i) std::copy_n(VertexPoint(m, tv[i]), 3, buffer + 9L * n + 3 * i);
    ++n;
  }
  return n;
}

// Pairs Allocator::Malloc with Allocator::Free; the default deleter of unique_ptr would apply
// delete to memory that new did not make.
struct BufferDeleter {
  void operator()(double* block) const { Allocator::Free(block); }
};

}  // namespace

VoxelWrapParameters VoxelParametersOf(const VoxelWrapSizes& sizes, double diagonal, double r, bool zeroGap) {
  VoxelWrapParameters p{};
  p.resolution = r;
  p.holeSize = sizes.holeSize > 0 ? 0.5 * sizes.holeSize : r;
  // The fallback is the hole size as already halved above, so these two assignments cannot change
  // places.
  p.penetrationDepth = sizes.penetrationDepth > 0 ? sizes.penetrationDepth : p.holeSize;
  p.minimumPenetrationDepth = sizes.minimumPenetrationDepth > 0 ? sizes.minimumPenetrationDepth : 0.0;
  p.gapSize = sizes.gapSize > 0 ? sizes.gapSize : r;
  // Uses the gap size before it may be zeroed below. With diagonal 100, r 0.01, hole size 10, gap
  // size 8 and no voxel size, the candidates are 0.1, 0.01, 0.8 and 0.5, giving 0.8; zeroing the
  // gap first would give 0.5.
  p.voxelSize = sizes.voxelSize > 0 ? sizes.voxelSize
                                    : std::max({0.001 * diagonal, r, 0.1 * p.gapSize, 0.1 * p.holeSize});
  if (zeroGap) p.gapSize = 0.0;
  return p;
}

VoxelWrapParameters VoxelParameters(const Kernel& k, const VoxelWrapSizes& sizes, VoxelWrapEngine engine) {
  const double* lo = k.mesh.boxMin;
  const double* hi = k.mesh.boxMax;
  const double diagonal = std::hypot(hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]);
  // The engine is tested first, so the older engine never asks for the version here. The
  // classification derives its class rule from the same condition, and the two have to stay in
  // step.
  const bool zeroGap = engine == VoxelWrapEngine::Newer && k.params.IsVersionAtLeast(6);
  return VoxelParametersOf(sizes, diagonal, k.mesh.options.numericalResolution, zeroGap);
}

int VoxelTetraClass(const int (&counts)[5], bool rule6) {
  const bool exterior = counts[VSWPointState::Exterior] > 0;
  if (!rule6) return exterior ? WrapTetraClass::Domain : WrapTetraClass::NonDomain;
  const bool undecided =
      counts[VSWPointState::Surface] > 0 || counts[VSWPointState::Sealed] > 0;
  // Samples in the Unknown state do not stand in the way of a definite class: 14 Exterior and 1
  // Unknown give DomainDefinitely, 14 Exterior and 1 Surface give Domain, and 15 Unknown give
  // NonDomain.
  if (exterior) {
    return counts[VSWPointState::Enclosed] == 0 && !undecided ? WrapTetraClass::DomainDefinitely
                                                              : WrapTetraClass::Domain;
  }
  return counts[VSWPointState::Enclosed] >= 1 && !undecided ? WrapTetraClass::NonDomainDefinitely
                                                            : WrapTetraClass::NonDomain;
}

int ClassifyByVoxelShrinkWrap(Kernel& k, const VoxelWrapSizes& sizes, bool skipArtificialTriangles,
                              int* tetraClasses, int classCount, VoxelWrapEngine engine,
                              const VoxelClassificationSeam* seam) {
  const VoxelWrapParameters p = VoxelParameters(k, sizes, engine);
  const bool rule6 = engine == VoxelWrapEngine::Newer && k.params.IsVersionAtLeast(6);
  KernelMesh::LogText(k, 1, " Wrapper : calling VSW with parameters : \n  voxel_size = ", p.voxelSize,
                      "\n  hole_size = ", p.holeSize, "\n  penetration_depth = ", p.penetrationDepth,
                      "\n  minimum_penetration_depth = ", p.minimumPenetrationDepth, "\n  gap_size = ", p.gapSize,
                      "\n  relatively to numerical precision of ", p.resolution);

  const VSWSessionHandle session(
      VSWSession::Create(p.voxelSize, p.holeSize, p.penetrationDepth, p.minimumPenetrationDepth, p.gapSize));
  if (session == nullptr) throw std::bad_alloc();
  {
    const MeshStore& m = k.mesh;
    // Nine doubles of 8 bytes per triangle, sized by the full id range and so an upper bound when
    // triangles are skipped. The extra byte keeps the request above zero for a mesh without
    // triangles.
    const std::size_t bytes = static_cast<std::size_t>(std::max(m.triangleCount, 0)) * 72 + 1;
    const std::unique_ptr<double, BufferDeleter> buffer(static_cast<double*>(Allocator::Malloc(bytes)));
    if (buffer == nullptr) throw std::bad_alloc();
    const int count = CollectTriangles(k, skipArtificialTriangles, buffer.get());
    VSWSession::AddTriangles(session.get(), buffer.get(), count);
  }
  if (VSWSession::Run(session.get()) != 0) return kFailed;

  KernelMesh::LogText(k, 2, " VSW succesfull");
  // A failed dump is only logged; the classification goes on.
  if (!session->Object()->dump("VSW_dump.raw")) KernelMesh::LogText(k, 0, " Cannot dump VSW debug data");
  KernelMesh::LogText(k, 2, " Using VSW classifcation");
  if (seam != nullptr && seam->inspect) seam->inspect(*session);

  const MeshStore& m = k.mesh;
  // Ids start at 1, so the array holds classCount + 1 entries. Without an array the session still
  // runs, but no tetrahedron is visited.
  const int last = tetraClasses != nullptr ? std::min(m.tetraCount, classCount) : 0;
  for (int t = 1; t <= last; ++t) {
    if (!IsLiveTetra(m, t)) continue;
    const int c = tetraClasses[t];
    if (c == WrapTetraClass::DomainDefinitely || c == WrapTetraClass::NonDomainDefinitely) continue;
    const int* tv = TetraVertices(m, t);
    const double* x[4] = {VertexPoint(m, tv[0]), VertexPoint(m, tv[1]), VertexPoint(m, tv[2]), VertexPoint(m, tv[3])};
    int counts[5] = {0, 0, 0, 0, 0};
    for (const auto& w : kSampleWeights) {
      double point[3];
      for (int a = 0; a < 3; ++a) point[a] = w[0] * x[0][a] + w[1] * x[1][a] + w[2] * x[2][a] + w[3] * x[3][a];
      const int state = seam != nullptr && seam->pointState ? seam->pointState(point)
                                                            : VSWSession::GetPointState(session.get(), point);
      // A state outside 0 to 4 is counted as Unknown, which keeps the index within counts.
      ++counts[state >= 0 && state <= 4 ? state : VSWPointState::Unknown];
    }
    tetraClasses[t] = VoxelTetraClass(counts, rule6);
  }
  KernelMesh::LogText(k, 2, " Closing VSW session ");
  return kOk;
}

namespace NewWrap {

int ClassifyWithVoxelShrinkWrap(WrapContext& context, const VoxelClassificationSeam* seam) {
  // The sizes are matched by position and are all doubles, so a changed member order in
  // VoxelWrapSizes would still compile but mix up the lengths.
  const VoxelWrapSizes sizes{context.voxelSize, context.holeSize, context.penetrationDepth,
                             context.minimumPenetrationDepth, context.gapSize};
  return ClassifyByVoxelShrinkWrap(context.GetKernel(), sizes, context.skipArtificialTriangles != 0,
                                   context.tetraClasses, context.tetraClassCount, VoxelWrapEngine::Newer, seam);
}

}  // namespace NewWrap
}  // namespace kyt::kernel
