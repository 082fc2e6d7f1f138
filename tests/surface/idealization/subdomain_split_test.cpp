// The split of what is left of a subdomain into its connected pieces, the exterior split
// that keeps the pieces at the box corners, and the corners themselves on a real run.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "api/mesher_run.hpp"
#include "foundation/connectivity/tetra_neighbours.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "support/mesh_validator.hpp"
#include "support/region_fixtures.hpp"
#include "surface/idealization/cube_corners.hpp"
#include "surface/idealization/subdomain_split.hpp"
#include "surface/idealization/swap_fixture.hpp"

namespace kyt::kernel {
namespace {

using testing::SwapKernel;
using test::Box;

// Spans the full unit cross-section in y and z, so consecutive whole numbers select exactly one
// cube of the row.
Box Slab(double x0, double x1) { return {x0, 0, 0, x1, 1, 1}; }
Box Plane(double x) { return {x, 0, 0, x, 1, 1}; }

struct LabelMap {
  // The object owns the map and frees it at the end of its scope; the tests hand only the raw
  // pointer to the functions.
  LegacyIntMap* map = LegacyIntMap::Create(101);
  ~LabelMap() { LegacyIntMap::Free(map); }
  int Value(int key) const {
    // Find gives 0 for a missing key, which is reported as -1. A stored value of 0 therefore stays
    // distinguishable from no entry.
    const int e = KeyTable1::Find(map->keyTable, &key);
    return e == 0 ? -1 : map->values[e];
  }
};

// The one label of the tetrahedra inside the box; -1 when they differ.
int LabelOf(SwapKernel& r, const Box& b) {
  // Collecting into a set makes the size tell the cases apart: 1 for a uniform label, more for a
  // mixture. A box without tetrahedra gives size 0 and also returns -1.
  std::set<int> labels;
  for (const int t : test::TetrahedraInside(*r, b)) labels.insert(r.Label(t));
  return labels.size() == 1 ? *labels.begin() : -1;
}

// Five slabs of a 5 x 1 x 1 lattice, separated by triangles; L on slabs 1, 3 and 5.
struct Slabs : SwapKernel {
  int l = 0, m = 0;
  Slabs() {
    BuildLattice(5, 1, 1, {Plane(1), Plane(2), Plane(3), Plane(4)});
    l = NewDomain();
    m = NewDomain();
    // The whole row gets m first, then three slabs are overwritten with l. The reverse order would
    // wipe out l; this one leaves m on the slabs from 1 to 2 and from 3 to 4, which separate the
    // three pieces.
    test::LabelInside(**this, Slab(0, 5), m);
    for (const double x : {0.0, 2.0, 4.0}) test::LabelInside(**this, Slab(x, x + 1), l);
  }
};

TEST(SubdomainSplit, APieceKeepsTheLabelAndEveryFurtherOneBecomesANewSubdomain) {
  Slabs r;
  LabelMap map;
  // The seed is deliberately placed in the last slab, which will lose the label. The split must
  // then replace the map entry by a tetrahedron of the piece that keeps it.
  const int lastPieceTetra = test::TetrahedraInside(*r, Slab(4, 5)).front();
  LegacyIntMap::Insert(map.map, r.l, lastPieceTetra);
  const int records = static_cast<int>(r->topology.topoDomains.size());
  int count = 0;

  ASSERT_EQ(KernelMesh::SplitRemainingSubdomain(*r, r.l, 7, &count, map.map), 0);
  // The number passed in is a starting value to which the pieces are added, including the one that
  // keeps its label: 7 + 3 = 10.
  EXPECT_EQ(count, 3 + 7);
  EXPECT_EQ(LabelOf(r, Slab(0, 1)), r.l) << "the piece of the lowest tetrahedron id";
  EXPECT_EQ(map.Value(r.l), test::TetrahedraInside(*r, Slab(0, 1)).front()) << "the old seed left the label";
  ASSERT_EQ(static_cast<int>(r->topology.topoDomains.size()), records + 2);
  std::set<int> made;
  for (const double x : {2.0, 4.0}) {
    const int d = LabelOf(r, Slab(x, x + 1));
    // Ids follow the number of records, so anything above the old count is a newly created domain.
    ASSERT_GT(d, records);
    made.insert(d);
    const TopoRecord* rec = TopoModel::Domain(*r, d);
    EXPECT_EQ(rec->parts, std::vector<int>{r.l});
    EXPECT_TRUE(rec->inserted);
    EXPECT_EQ(map.Value(d), test::TetrahedraInside(*r, Slab(x, x + 1)).front());
  }
  EXPECT_EQ(made.size(), 2u);
  EXPECT_EQ(LabelOf(r, Slab(1, 2)), r.m) << "other labels untouched";
  EXPECT_MESH_VALID(*r);
}

TEST(SubdomainSplit, AWhollyHandedOverLabelGetsMapValueZeroAndArgumentsAreChecked) {
  Slabs r;
  LabelMap map;
  const int gone = r.NewDomain();
  // No tetrahedron carries this label, so the seed 3 is stale. The entry must be set to 0 and not
  // removed, since a missing key would read as -1.
  LegacyIntMap::Insert(map.map, gone, 3);
  int count = -1;
  ASSERT_EQ(KernelMesh::SplitRemainingSubdomain(*r, gone, 4, &count, map.map), 0);
  EXPECT_EQ(map.Value(gone), 0);
  // With no piece found the starting value 4 comes back unchanged, and it replaces the -1 that
  // count held before.
  EXPECT_EQ(count, 4);

  // The count pointer and the map are both required by both functions, and leaving out either
  // gives -1.
  EXPECT_EQ(KernelMesh::SplitRemainingSubdomain(*r, r.l, 0, nullptr, map.map), -1);
  EXPECT_EQ(KernelMesh::SplitRemainingSubdomain(*r, r.l, 0, &count, nullptr), -1);
  EXPECT_EQ(KernelMesh::SplitRemainingExteriorDomain(*r, r.m, 0, nullptr, map.map), -1);
  EXPECT_EQ(KernelMesh::SplitRemainingExteriorDomain(*r, r.m, 0, &count, nullptr), -1);
}

TEST(SubdomainSplit, ExteriorPiecesAtACornerKeepTheLabelAndPocketsBecomeSubdomains) {
  // Slabs 1 and 5 hold the lattice's corners at x = 0 and x = 5; slab 3 is a pocket.
  Slabs r;
  for (int v = 1; v <= r->mesh.vertexCount; ++v) {
    const double* p = VertexPoint(r->mesh, v);
    const bool corner = (p[0] == 0 || p[0] == 5) && (p[1] == 0 || p[1] == 1) && (p[2] == 0 || p[2] == 1);
    // Clearing the kind bits is what turns these eight vertices into box corners for the split;
    // the other flag bits are kept.
    if (corner) VertexFlags(r->mesh, v) = static_cast<std::uint8_t>(VertexFlags(r->mesh, v) & ~kVertexKindMask);
  }
  LabelMap map;
  const int records = static_cast<int>(r->topology.topoDomains.size());
  int count = 0;
  ASSERT_EQ(KernelMesh::SplitRemainingExteriorDomain(*r, r.l, 5, &count, map.map), 0);
  // The starting value comes back as it was. Neither the corner pieces nor the pocket is added to
  // it, unlike in the split of an ordinary subdomain.
  EXPECT_EQ(count, 5);
  EXPECT_EQ(LabelOf(r, Slab(0, 1)), r.l);
  EXPECT_EQ(LabelOf(r, Slab(4, 5)), r.l);
  const int pocket = LabelOf(r, Slab(2, 3));
  ASSERT_EQ(pocket, records + 1);
  EXPECT_EQ(TopoModel::Domain(*r, pocket)->parts, std::vector<int>{r.l});
  const std::vector<int> last = test::TetrahedraInside(*r, Slab(4, 5));
  EXPECT_NE(std::find(last.begin(), last.end(), map.Value(r.l)), last.end()) << "a tetrahedron at the last corner";

  // Without box corners nothing changes.
  Slabs plain;
  int again = 0;
  ASSERT_EQ(KernelMesh::SplitRemainingExteriorDomain(*plain, plain.l, 2, &again, map.map), 0);
  EXPECT_EQ(LabelOf(plain, Slab(2, 3)), plain.l);
  EXPECT_EQ(plain->topology.topoDomains.size(), static_cast<std::size_t>(records));
}

// After the vertex step on fandisk the eight corners of the box stand after its vertices;
// an exterior labelled around them keeps its label, a pocket labelled exterior inside
// becomes a subdomain of its own.
TEST(SubdomainSplit, FandiskCornersAreTheBoxCornersAndTheExteriorSplitKeepsThem) {
  test::MesherRun run;
  run.Import("fandisk.off");
  ASSERT_EQ(run.RunVertexAlgorithms(), QOR_S_OK);
  Kernel& k = run.MasterKernel();
  // The coordinates are stored as x, y, z in a row, so a third of their number is the count of
  // input vertices, and the corners are expected at n + 1 to n + 8.
  const int n = static_cast<int>(run.off.coordinates.size() / 3);
  IntList* corners = IntList::Create(8);
  ASSERT_EQ(KernelMesh::CollectCubeCorners(k, corners), 0);
  std::vector<int> ids(corners->data, corners->data + corners->count);
  IntList::Free(corners);
  std::vector<int> expected;
  for (int v = n + 1; v <= n + 8; ++v) expected.push_back(v);
  EXPECT_EQ(ids, expected);

  // The neighbour table is read below to choose the pocket, and the domain table is written there,
  // so both must exist before the loop.
  if (k.mesh.tetraNeighbours == nullptr) {
    ASSERT_EQ(KernelMesh::BuildTetraNeighbours(k), 0);
  }
  if (k.mesh.tetraDomains == nullptr) TopoModel::SwitchToDomainTetraMode(k);
  ASSERT_NE(k.mesh.tetraDomains, nullptr);
  const int exterior = TopoModel::NewTopoDomain(k, nullptr, nullptr, false, false, false);
  const int other = TopoModel::NewTopoDomain(k, nullptr, nullptr, true, false, false);
  MeshStore& m = k.mesh;
  const auto atCorner = [&](int t) {
    for (int i = 0; i < 4; ++i) {
      if (TetraVertices(m, t)[i] > n && TetraVertices(m, t)[i] <= n + 8) return true;
    }
    return false;
  };
  int pocket = 0;
  for (int t = 1; t <= m.tetraCount; ++t) {
    if (!IsLiveTetra(m, t)) continue;
    TetraDomain(m, t) = atCorner(t) ? exterior : other;
    // The loop does not stop once a pocket is found, because the remaining tetrahedra still need
    // their labels.
    if (pocket != 0 || atCorner(t)) continue;
    bool nearCorner = false;
    for (int f = 0; f < 4; ++f) {
      const int u = TetraNeighbours(m, t)[f];
      nearCorner = nearCorner || (u != 0 && atCorner(u));
    }
    // Takes the first tetrahedron that touches no corner and has no face neighbour touching one.
    // Labelled exterior, it then shares no face with the rest of the exterior and forms a piece of
    // its own.
    if (!nearCorner) pocket = t;
  }
  ASSERT_NE(pocket, 0);
  // The relabelling waits until the loop is over, so the pocket is surrounded by tetrahedra of the
  // other domain or by the hull.
  TetraDomain(m, pocket) = exterior;
  LabelMap map;
  const int records = static_cast<int>(k.topology.topoDomains.size());
  int count = 0;
  ASSERT_EQ(KernelMesh::SplitRemainingExteriorDomain(k, exterior, 0, &count, map.map), 0);
  ASSERT_EQ(static_cast<int>(k.topology.topoDomains.size()), records + 1);
  EXPECT_EQ(TetraDomain(m, pocket), records + 1);
  // Every live tetrahedron at a corner is checked, not just one per corner, so a corner piece
  // turned into a subdomain by mistake would be found.
  for (int t = 1; t <= m.tetraCount; ++t) {
    if (IsLiveTetra(m, t) && atCorner(t)) {
      EXPECT_EQ(TetraDomain(m, t), exterior) << t;
    }
  }
}

}  // namespace
}  // namespace kyt::kernel
