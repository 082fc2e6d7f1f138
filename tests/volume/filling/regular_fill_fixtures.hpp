#pragma once
// The kernel state a regular fill starts from in the fill tests: a uniform isotropic size h
// without gradation, the operator arrays, optionally the hull triangles, a vertex grid over
// the box [lo, hi]^3, the byte stamps, every tetrahedron in one finite domain to keep, and
// the inside marked.
#include <gtest/gtest.h>

#include "foundation/connectivity/mesh_grids.hpp"
#include "foundation/connectivity/regions.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/metric/metric_ops.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/operation_fixtures.hpp"

namespace kyt::test {

// `metricSize` 6 gives every vertex the isotropic tensor of size h and size records.
inline void PrepareUniformFill(kernel::Kernel& k, double h, int internalLevel, bool hullTriangles, double lo,
                               double hi, int metricSize = 1) {
  namespace KernelMesh = kernel::KernelMesh;
  k.mesh.options.metricSize = metricSize;
  k.mesh.options.volumeGradation = 1.0;
  k.mesh.options.volumeMinSize = h;
  k.mesh.options.volumeMaxSize = h;
  k.mesh.options.internalLevel = internalLevel;
  PrepareOperatorArrays(k);
  if (hullTriangles) AddHullTriangles(k);
  EXPECT_EQ(KernelMesh::RequestVertexMetric(k), 0);
  if (metricSize == 6) {
    const double tensor[6] = {1 / (h * h), 0, 1 / (h * h), 0, 0, 1 / (h * h)};
    for (int v = 1; v <= k.mesh.vertexCount; ++v) EXPECT_EQ(KernelMesh::SetVertexMetric(k, v, tensor), 0);
    EXPECT_EQ(KernelMesh::RequestEnrichedMetric(k), 0);
  } else {
    for (int v = 1; v <= k.mesh.vertexCount; ++v) k.mesh.metric[v - 1] = h;
  }
  for (int a = 0; a < 3; ++a) {
    k.mesh.boxMin[a] = lo;
    k.mesh.boxMax[a] = hi;
  }
  EXPECT_EQ(KernelMesh::CreateVertexGrid(k), 0);
  EXPECT_EQ(KernelMesh::RequestTetraByteStamps(k), 0);
  k.mesh.tetraDomains = kernel::Allocator::AllocZeroed<int>(k.mesh.tetraCapacity);
  for (int t = 1; t <= k.mesh.tetraCount; ++t) k.mesh.tetraDomains[t - 1] = 1;
  k.topology.topoDomains.resize(1);
  k.topology.topoDomains[0].toKeep = true;
  EXPECT_EQ(KernelMesh::MarkInsideTetras(k), 0);
}

}  // namespace kyt::test
