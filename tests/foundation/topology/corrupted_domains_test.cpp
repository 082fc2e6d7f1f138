// The idealization of corrupted domains on lattice slabs separated by triangles: a label
// in several regions keeps its largest, the others go to the label they touch most.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/tetra_neighbours.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/topology/corrupted_domains.hpp"
#include "foundation/topology/topology_fixture.hpp"
#include "support/mesh_validator.hpp"
#include "support/region_fixtures.hpp"

namespace kyt::kernel {
namespace {

using test::Box;

Box Slab(double x0, double x1) { return {x0, 0, 0, x1, 1, 1}; }

// A 9 x 1 x 1 lattice cut by triangles at x = 1, 2, 6 and 7 into slabs of 1, 1, 4, 1 and
// 2 cubes (6, 6, 24, 6 and 12 tetrahedra), TETRA mode, the owner lists built.
struct Slabs {
  testing::CapturedKernel k;
  int l = 0, m = 0;
  Slabs() {
    test::BuildLatticeBox(*k, 9, 1, 1);
    for (const double x : {1.0, 2.0, 6.0, 7.0}) test::RegisterBoxFaces(*k, {x, 0, 0, x, 1, 1});
    TopoModel::CreateDefaultTopoRecords(*k);
    EXPECT_EQ(KernelMesh::BuildTetraNeighbours(*k), 0);
    TopoModel::SwitchToDomainTetraMode(*k);
    EXPECT_EQ(KernelMesh::BuildVertexEdgeLists(*k), 0);
    EXPECT_EQ(KernelMesh::BuildEdgeTriangleLists(*k), 0);
    l = TopoModel::NewTopoDomain(*k, nullptr, nullptr, true, false, false);
    m = TopoModel::NewTopoDomain(*k, nullptr, nullptr, true, false, false);
    k->params.verbose.Set(2);
    k.capture.Clear();
  }
  void Label(const Box& b, int d) { test::LabelInside(*k, b, d); }
  int LabelOf(const Box& b) {
    std::set<int> labels;
    for (const int t : test::TetrahedraInside(*k, b)) labels.insert(TetraDomain(k->mesh, t));
    return labels.size() == 1 ? *labels.begin() : -1;
  }
  int Said(const std::string& text) { return k.capture.Count("pid -  : " + text); }
  void Run() {
    CorruptedDomainIdealizer w(*k);
    Kernel::IdealizeCorruptedDomains(w);
  }
};

TEST(CorruptedDomainIdealization, EveryLabelInOneRegionChangesNothing) {
  Slabs r;
  const int a = TopoModel::NewTopoDomain(*r.k, nullptr, nullptr, true, false, false);
  const int b = TopoModel::NewTopoDomain(*r.k, nullptr, nullptr, true, false, false);
  const int c = TopoModel::NewTopoDomain(*r.k, nullptr, nullptr, true, false, false);
  r.Label(Slab(0, 1), r.m);
  r.Label(Slab(1, 2), r.l);
  r.Label(Slab(2, 6), a);
  r.Label(Slab(6, 7), b);
  r.Label(Slab(7, 9), c);
  const int triangles = r.k->mesh.triangleCount - r.k->mesh.deletedTriangleCount;
  r.Run();
  EXPECT_EQ(r.Said("Idealizing corrupted domains ..."), 1) << "one pass";
  EXPECT_EQ(static_cast<int>(r.k.capture.Descriptions().size()), 1);
  EXPECT_EQ(r.LabelOf(Slab(1, 2)), r.l);
  EXPECT_EQ(r.k->mesh.triangleCount - r.k->mesh.deletedTriangleCount, triangles);
}

TEST(CorruptedDomainIdealization, TheLargestRegionKeepsTheLabelAndTheOthersJoinTheirNeighbour) {
  Slabs r;
  const int n = TopoModel::NewTopoDomain(*r.k, nullptr, nullptr, true, false, false);
  r.Label(Slab(0, 9), r.l);
  r.Label(Slab(1, 2), r.m);
  r.Label(Slab(6, 7), n);  // l in three regions: 6, 24 and 12 tetrahedra
  r.Run();
  EXPECT_EQ(r.Said("  corrupted topo domain : " + std::to_string(r.l) + " (3)"), 1);
  EXPECT_EQ(r.LabelOf(Slab(2, 6)), r.l) << "the largest region";
  EXPECT_EQ(r.LabelOf(Slab(0, 2)), r.m) << "each smaller region joins its only neighbour";
  EXPECT_EQ(r.LabelOf(Slab(6, 9)), n);
  EXPECT_EQ(r.Said("  number of corrupted components : 2"), 1);
  EXPECT_EQ(r.Said("Idealizing corrupted domains ..."), 2) << "the second pass finds none";
  // The triangles between the given-away regions and m went with them.
  for (const double x : {1.0, 7.0}) EXPECT_TRUE(test::TrianglesInside(*r.k, {x, 0, 0, x, 1, 1}).empty()) << x;
  EXPECT_FALSE(test::TrianglesInside(*r.k, {2, 0, 0, 2, 1, 1}).empty());
  EXPECT_MESH_VALID(*r.k);
}

TEST(CorruptedDomainIdealization, LabelsOutsideTheRecordsNeverMakeADomainCorrupted) {
  Slabs r;
  r.Label(Slab(0, 9), 0);
  r.Label(Slab(2, 6), r.l);  // 0 on both sides of l: two regions of label 0
  r.Run();
  EXPECT_EQ(r.LabelOf(Slab(0, 2)), 0);
  EXPECT_EQ(r.LabelOf(Slab(6, 9)), 0);
  EXPECT_EQ(r.Said("Idealizing corrupted domains ..."), 1);
}

}  // namespace
}  // namespace kyt::kernel
