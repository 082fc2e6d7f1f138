#pragma once
// Models of the precise-wrap tests: wrap grids whose classes a test sets by hand (with the
// operator arrays the mesh moves need), and boxes of the wrap fixture classified by the
// voxel classification in a mode-0 wrap context.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "support/operation_fixtures.hpp"
#include "support/wrap_fixtures.hpp"
#include "surface/wrapping/class_operations.hpp"
#include "surface/wrapping/model/wrap_context.hpp"
#include "surface/wrapping/voxel_classification.hpp"
#include "surface/wrapping/wrap_surface_fixtures.hpp"

namespace kyt::test {

// The vertex at lattice point (x, y, z), 0 when none.
inline int LatticeVertex(const kernel::Kernel& k, double x, double y, double z) {
  for (int v = 1; v <= k.mesh.vertexCount; ++v) {
    const double* p = kernel::VertexPoint(k.mesh, v);
    if (p[0] == x && p[1] == y && p[2] == z) return v;
  }
  return 0;
}

// A wrap grid ready for the mesh moves: measures, neighbours, links, counts and marks.
struct MoveGrid : WrapGrid {
  explicit MoveGrid(int n) : WrapGrid(n) {
    k->params.version.Set(6);
    PrepareOperatorArrays(*k);
  }
};

// Every live vertex lies in a live tetrahedron (its link names one holding it).
inline std::vector<int> VerticesWithoutTetra(const kernel::Kernel& k) {
  const kernel::MeshStore& m = k.mesh;
  std::vector<bool> used(static_cast<std::size_t>(m.vertexCount) + 1, false);
  for (int t = 1; t <= m.tetraCount; ++t) {
    if (!kernel::IsLiveTetra(m, t)) continue;
    for (int j = 0; j < 4; ++j) used[static_cast<std::size_t>(kernel::TetraVertices(m, t)[j])] = true;
  }
  std::vector<int> lonely;
  for (int v = 1; v <= m.vertexCount; ++v) {
    if (!kernel::IsVertexDeleted(m, v) && !used[static_cast<std::size_t>(v)]) lonely.push_back(v);
  }
  return lonely;
}

struct WrapModel {
  std::unique_ptr<kernel::Kernel> kernel;
  std::unique_ptr<kernel::NewWrap::WrapContext> context;
};

// An n^3 lattice around the box [1, n - 1]^3 (with a w x w hole in its top when w > 0) in
// a mode-0 wrap context, its outside and box-touching tetrahedra DomainDefinitely as a
// mode run starts, classified by the voxel classification with voxel size `voxel` and
// hole size 2; version 6, effort `effort`, the default cost factor, the operator arrays
// ready.
inline WrapModel VoxelBoxModel(int n, int w, double voxel, double effort) {
  WrapModel model;
  model.kernel = NewWrapGrid(n, n, n);
  kernel::Kernel& k = *model.kernel;
  k.params.version.Set(6);
  k.mesh.options.numericalResolution = 1e-6;
  const int face = AddWrapTopoFace(k, 1);
  const int inside = AddWrapDomain(k, {}), outside = AddWrapDomain(k, {2});
  const Box box = {1, 1, 1, static_cast<double>(n - 1), static_cast<double>(n - 1), static_cast<double>(n - 1)};
  if (w == 0) {
    AddClosedBox(k, box, face, inside, outside);
  } else {
    AddBoxWithHole(k, box, w, face, inside, outside);
  }
  PrepareOperatorArrays(k);
  for (int a = 0; a < 3; ++a) {  // the kernel box bounds every vertex
    k.mesh.boxMin[a] = 0;
    k.mesh.boxMax[a] = n;
  }
  model.context = std::make_unique<kernel::NewWrap::WrapContext>(k, kernel::NewWrapMode::External, 0, false,
                                                                  kernel::NewWrap::WrapContext::ProgressFunction{});
  EXPECT_EQ(kernel::NewWrap::InitTetraClasses(*model.context), 0);
  EXPECT_EQ(kernel::NewWrap::MarkDomainSeeds(*model.context), 0);
  model.context->voxelSize = voxel;
  model.context->holeSize = 2;
  model.context->optimizationEffort = effort;
  EXPECT_EQ(kernel::NewWrap::ClassifyWithVoxelShrinkWrap(*model.context), 0);
  return model;
}

// An n^3 wrap grid in a mode-0 wrap context whose classes `rule` gives by centroid;
// version 6, effort `effort`, the operator arrays ready.
inline WrapModel HandWrapModel(int n, const std::function<int(const double*)>& rule, double effort) {
  WrapModel model;
  model.kernel = NewWrapGrid(n, n, n);
  kernel::Kernel& k = *model.kernel;
  k.params.version.Set(6);
  PrepareOperatorArrays(k);
  model.context = std::make_unique<kernel::NewWrap::WrapContext>(k, kernel::NewWrapMode::External, 0, false,
                                                                  kernel::NewWrap::WrapContext::ProgressFunction{});
  EXPECT_EQ(kernel::NewWrap::InitTetraClasses(*model.context), 0);
  for (int t = 1; t <= model.context->tetraClassCount && t <= k.mesh.tetraCount; ++t) {
    model.context->tetraClasses[t] = rule(TetraCentroid(k, t).data());
  }
  model.context->optimizationEffort = effort;
  return model;
}

inline std::vector<int> ClassesOf(const kernel::NewWrap::WrapContext& context) {
  return std::vector<int>(context.tetraClasses, context.tetraClasses + context.tetraClassCount + 1);
}

}  // namespace kyt::test
