#pragma once
// The hand-built kernel the output containers and meshes are tested on.
#include <gtest/gtest.h>

#include <cstdint>

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "support/mesh_fixtures.hpp"

namespace kyt::test {

// The unit cube's five tetrahedra (corners 1..8, all surface vertices): tetrahedron 1 in
// domain 2 (original, to keep, tag 45), 2 in domain 3 (not to keep), 3 to 5 in the infinite
// domain 1. Triangles: 1 (1, 4, 6) between tetrahedra 1 and 2 on face 1 (tag 41);
// 2 (1, 4, 7) between tetrahedra 1 and 3 on the implicit face 2 (tag 42); 3 (2, 3, 5),
// implicit without face. Edge 1 (1, 4) on topological edge 1 (tag 43), edge 2 (6, 7)
// without record. Vertex 1 on topological vertex 1 (tag 44), vertex 2 on vertex 2 (not to
// keep, ref 0). Every record is inserted and the three validity marks are set.
// "debug" and "debug deep" are set false and "version" 5; the topology mapping is computed.
inline void BuildContainersCube(kernel::Kernel& k) {
  using namespace kyt::kernel;
  k.params.debug.Set(false);
  k.params.debugDeep.Set(false);
  k.params.version.Set(5);
  test::BuildCubeFiveTets(k);
  for (int v = 1; v <= 8; ++v) k.mesh.vertexFlags[v - 1] = (k.mesh.vertexFlags[v - 1] & ~kVertexKindMask) | kKindSurface;
  for (int tag = 41; tag <= 45; ++tag) k.importedTags.push_back({100 + tag, tag});
  const int twenty = 20;
  TopoModel::NewTopoDomain(k, nullptr, nullptr, true, false, false);
  k.topology.topoDomains[0].flags[kDomainInfinite] = 1;
  TopoModel::NewTopoDomain(k, &twenty, nullptr, true, false, false);
  k.topology.topoDomains[1].ref = 5;
  TopoModel::NewTopoDomain(k, nullptr, nullptr, false, false, false);
  TopoModel::NewTopoFaceWithRef(k, nullptr, nullptr, 1);
  TopoModel::NewTopoFaceWithRef(k, nullptr, nullptr, 2);
  k.topology.topoFaces[1].flags[kFaceImplicit] = 1;
  TopoModel::NewTopoEdgeWithRef(k, nullptr, nullptr, 3);
  TopoModel::NewTopoVertexWithRef(k, nullptr, nullptr, 4);
  TopoModel::NewTopoVertex(k, nullptr, nullptr);
  k.topology.topoVertices[1].toKeep = false;
  for (auto* records : {&k.topology.topoDomains, &k.topology.topoFaces, &k.topology.topoEdges}) {
    for (TopoRecord& r : *records) r.inserted = true;
  }
  for (TopoVertexRecord& r : k.topology.topoVertices) r.inserted = true;
  // The hashes, built while there is nothing to derive, then kept exact by hand.
  EXPECT_EQ(KernelMesh::BuildEdgeFaceHashes(k), 0);
  const auto triangle = [&k](int a, int b, int c, std::uint8_t flags) {
    const int t = test::AddTriangle(k, a, b, c, flags);
    KernelMesh::HashTriangle(k, t);
    return t;
  };
  const auto edge = [&k](int a, int b) {
    const int e = test::AddEdge(k, a, b);
    KernelMesh::HashEdge(k, e);
    return e;
  };
  KernelMesh::SetTriangleTopoFace(k, triangle(1, 4, 6, 0), 1);
  KernelMesh::SetTriangleTopoFace(k, triangle(1, 4, 7, 0), 2);
  triangle(2, 3, 5, kTriangleImplicit);
  KernelMesh::SetEdgeTopoEdge(k, edge(1, 4), 1);
  edge(6, 7);
  TopoModel::SwitchToDomainTetraMode(k);
  const int labels[5] = {2, 3, 1, 1, 1};
  for (int t = 0; t < 5; ++t) k.mesh.tetraDomains[t] = labels[t];
  KernelMesh::SetVertexTopoVertex(k, 1, 1);
  KernelMesh::SetVertexTopoVertex(k, 2, 2);
  k.mesh.domainsValid = 1;
  k.topology.surfaceTopologyValid = true;
  k.topology.toKeepTopologyValid = true;
  TopoModel::ComputeTopologyMapping(k);
}

}  // namespace kyt::test
