// Consolidation of the domains and of the to-keep topology on lattice regions separated
// by registered triangles, and the marks that make each consolidation run once.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "foundation/connectivity/entity_creation.hpp"
#include "foundation/connectivity/tetra_neighbours.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "topology/domain_modes.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/topology/topology_fixture.hpp"
#include "support/mesh_validator.hpp"
#include "support/region_fixtures.hpp"

namespace kyt::kernel {
namespace {

using test::Box;

// The prefix is added here, so a test passes just the words of the message. If the prefix of the
// messages changed, the counts would fall to 0, and the checks that expect 0 would pass without
// noticing.
int Count(const test::MessageCapture& capture, const std::string& text) { return capture.Count("pid -  : " + text); }

Box Cube(double lo, double hi) { return {lo, lo, lo, hi, hi, hi}; }
// Spans y and z from 0 to 1, so it covers whole cells only on lattices that are one cell wide in y
// and z, such as 5 x 1 x 1.
Box Slab(double x0, double x1) { return {x0, 0, 0, x1, 1, 1}; }
// A box of no thickness: its lower and upper x are equal, so it picks out the triangles lying in
// that plane and can hold no tetrahedron.
Box Plane(double x) { return {x, 0, 0, x, 1, 1}; }

// A lattice in TETRA mode with the default records, the neighbours and every label 0,
// version 5 and the domains of the kernel kept.
struct RegionKernel {
  // Holds both the kernel and the message capture; the operators below reach the kernel, while
  // tests read messages through r.k.capture.
  testing::CapturedKernel k;
  RegionKernel(int nx, int ny, int nz, const std::vector<Box>& surfaces) {
    test::BuildLatticeBox(*k, nx, ny, nz);
    for (const Box& b : surfaces) test::RegisterBoxFaces(*k, b);
    TopoModel::CreateDefaultTopoRecords(*k);
    // EXPECT and not ASSERT, because a fatal gtest assertion returns from the function and cannot
    // be used in a constructor. A failure is recorded and the set-up goes on.
    EXPECT_EQ(KernelMesh::BuildTetraNeighbours(*k), 0);
    k->params.version.Set(5);
    k->mesh.options.keepNonOriginalDomains = 1;
    TopoModel::SwitchToDomainTetraMode(*k);
    // Cleared last, so that the counts in the tests cover what is sent after the set-up and not
    // the messages of the set-up itself.
    k.capture.Clear();
  }
  Kernel& operator*() { return *k; }
  Kernel* operator->() { return k.kernel.get(); }
  // No original id, and the first flag true makes the record one to keep; ToKeepKernel passes
  // false there for its dropped domain.
  int NewDomain() { return TopoModel::NewTopoDomain(*k, nullptr, nullptr, true, false, false); }
  void Label(const Box& box, int d) { test::LabelInside(*k, box, d); }
  // The one label of the tetrahedra inside `box`; -1 when they differ.
  int LabelOf(const Box& box) {
    // Stays 0 when the box holds no tetrahedron or when none of them has a label, so tests that
    // need a real label check for a value above 0.
    int label = 0;
    for (const int t : test::TetrahedraInside(*k, box)) {
      const int d = k->mesh.tetraDomains[t - 1];
      if (label != 0 && d != label) return -1;
      label = d;
    }
    return label;
  }
  // Domain ids start at 1 and their records at index 0. Id 0 means no label and must not be
  // passed.
  const TopoRecord& Record(int d) { return k->topology.topoDomains[d - 1]; }
};

// Registered faces around [1, 2]^3 split the lattice into a shell and an inner cube, both
// unlabelled. The shell holds the box corner and becomes outside; the cube has no such vertex and
// gets an implicit domain. That makes two new records.
TEST(DomainConsolidationTest, UnlabelledRegionsGetOutsideOrNewImplicitDomains) {
  RegionKernel r(3, 3, 3, {Cube(1, 2)});
  // The box corner is what marks a region as the outside one. Without it the shell would be
  // treated like the inner cube.
  r->mesh.vertexFlags[0] = kKindBoxCorner;  // (0, 0, 0)
  const int before = static_cast<int>(r->topology.topoDomains.size());

  TopoModel::ConsolidateDomains(*r);
  // One corner cell stands for the shell: the shell is not a box, and a box around it would take
  // in the inner cube too.
  const int outer = r.LabelOf({0, 0, 0, 1, 1, 1});
  const int inner = r.LabelOf(Cube(1, 2));
  ASSERT_GT(outer, before);
  ASSERT_GT(inner, before);
  EXPECT_EQ(r.LabelOf(Cube(0, 3)), -1) << "two regions";
  // The outer region gets a record of its own whose single part is the infinite domain; it is
  // infinite through that part and does not carry the infinite domain's id as its label.
  EXPECT_EQ(r.Record(outer).parts, std::vector<int>{r->topology.infiniteDomain});
  EXPECT_TRUE(TopoModel::IsDomainInfinite(*r, outer));
  EXPECT_FALSE(r.Record(outer).toKeep);
  EXPECT_TRUE(r.Record(inner).parts.empty());
  EXPECT_TRUE(TopoModel::IsDomainImplicit(*r, inner));
  EXPECT_TRUE(r.Record(inner).toKeep);
  EXPECT_FALSE(TopoModel::IsDomainInfinite(*r, inner));
  EXPECT_EQ(static_cast<int>(r->topology.topoDomains.size()), before + 2);
  for (const int d : {outer, inner}) EXPECT_TRUE(r.Record(d).inserted);
  EXPECT_FALSE(r.Record(r->topology.infiniteDomain).inserted) << "it labels no tetrahedron";
  EXPECT_EQ(Count(r.k.capture, "Consolidating domains ..."), 1);
  EXPECT_NE(r->mesh.domainsValid, 0);
  EXPECT_MESH_VALID(*r);
}

// Planes 1 to 4 cut five regions. The label a covers three of them, so the first keeps a and two
// get new records. The infinite domain covers two, which go on sharing its id. The record count
// therefore grows by 2, not 3.
TEST(DomainConsolidationTest, LaterRegionsOfOneFiniteLabelGetRecordsOfTheirOwn) {
  RegionKernel r(5, 1, 1, {Plane(1), Plane(2), Plane(3), Plane(4)});
  const int a = r.NewDomain();
  // A value other than the default, so the check on the new records shows that they take over the
  // ref of the domain they were split from.
  r->topology.topoDomains[a - 1].ref = 7;
  const int inf = r->topology.infiniteDomain;
  r.Label(Slab(0, 3), a);  // three regions under a
  r.Label(Slab(3, 5), inf);  // two regions of the infinite domain
  // Taken after the set-up has made its records, so a label above this number can only belong to a
  // record made by the consolidation.
  const int before = static_cast<int>(r->topology.topoDomains.size());

  TopoModel::ConsolidateDomains(*r);
  EXPECT_EQ(Count(r.k.capture, "2 new deduplicated domains"), 1);
  EXPECT_EQ(r.LabelOf(Slab(0, 1)), a) << "the first region keeps the label";
  std::set<int> made;
  for (const double x : {1.0, 2.0}) {
    const int d = r.LabelOf(Slab(x, x + 1));
    ASSERT_GT(d, before);
    made.insert(d);
    EXPECT_EQ(r.Record(d).parts, std::vector<int>{a});
    EXPECT_EQ(r.Record(d).ref, 7);
    EXPECT_EQ(r.Record(d).originalId, 0);
    // The new record's own flag is off, yet IsDomainToKeep says true because it follows the parts
    // to a. Code that reads toKeep directly gets a different answer from code that calls the
    // function.
    EXPECT_FALSE(r.Record(d).toKeep);
    EXPECT_TRUE(r.Record(d).inserted);
    EXPECT_TRUE(TopoModel::IsDomainToKeep(*r, d)) << "through its part";
  }
  EXPECT_EQ(made.size(), 2u);
  EXPECT_EQ(r.LabelOf(Slab(3, 5)), inf) << "regions of infinite domains are never split";
  EXPECT_EQ(static_cast<int>(r->topology.topoDomains.size()), before + 2);
}

// Unlabelled regions between the regions of a finite label (every slab is a region of its
// own): each unlabelled one gets an implicit domain of its own that is never split, while
// the later regions of the finite label still get records of their own, whatever label
// lies between them.
TEST(DomainConsolidationTest, ImplicitRegionsAmongSplitRegionsOfOneLabel) {
  struct Case {
    const char* slabs;  // per unit slab along x: 'a' the finite label, 'i' infinite, '0' none
    int deduplicated;
    int implicitDomains;
  };
  // In "a0a0a" three slabs carry a, so 3 - 1 = 2 new records, and two unlabelled slabs give 2
  // implicit domains. In "00aa0" the two a slabs touch, but the plane between them still parts
  // them: 1 new record. In "0000a" there is nothing to split.
  const Case cases[] = {{"a0a0a", 2, 2}, {"0a0a0", 1, 3}, {"a0aia", 2, 1}, {"00aa0", 1, 3}, {"0000a", 0, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slabs);
    // A fresh kernel for each case, since a consolidation changes labels and records and sets a
    // mark that turns the next call into a no-op. No box corner is set, so the unlabelled slabs
    // become implicit and not outside.
    RegionKernel r(5, 1, 1, {Plane(1), Plane(2), Plane(3), Plane(4)});
    const int a = r.NewDomain();
    for (int x = 0; x < 5; ++x) {
      if (c.slabs[x] == 'a') r.Label(Slab(x, x + 1), a);
      if (c.slabs[x] == 'i') r.Label(Slab(x, x + 1), r->topology.infiniteDomain);
    }
    const int before = static_cast<int>(r->topology.topoDomains.size());

    TopoModel::ConsolidateDomains(*r);
    const std::string message = std::to_string(c.deduplicated) + " new deduplicated domains";
    // When nothing is split, no line with the number 0 may be sent: for "0000a" the text "0 new
    // deduplicated domains" must be counted 0 times.
    EXPECT_EQ(Count(r.k.capture, message), c.deduplicated == 0 ? 0 : 1);
    std::set<int> labels, implicit;
    for (int x = 0; x < 5; ++x) {
      const int d = r.LabelOf(Slab(x, x + 1));
      ASSERT_GT(d, 0) << "slab " << x << " has one label";
      // The insertion fails if an earlier slab already has this label, so the loop proves that
      // five slabs end with five different labels.
      EXPECT_TRUE(labels.insert(d).second) << "slab " << x << ": the planes part every slab";
      if (c.slabs[x] == '0') {
        EXPECT_TRUE(TopoModel::IsDomainImplicit(*r, d));
        EXPECT_TRUE(r.Record(d).parts.empty());
        implicit.insert(d);
      }
      EXPECT_TRUE(r.Record(d).inserted);
    }
    EXPECT_EQ(static_cast<int>(implicit.size()), c.implicitDomains);
    // For "a0a0a" this is before + 2 + 2. The total also catches a record that was made but labels
    // no slab.
    EXPECT_EQ(static_cast<int>(r->topology.topoDomains.size()), before + c.deduplicated + c.implicitDomains);
    EXPECT_MESH_VALID(*r);
  }
}

// A 5 x 5 x 5 lattice: the outer shell around [1, 4]^3 outside, the shell around
// [2, 3]^3 domain A, the inner cube domain B.
struct NestedKernel : RegionKernel {
  int a = 0, b = 0;
  explicit NestedKernel(bool corner) : RegionKernel(5, 5, 5, {Cube(1, 4), Cube(2, 3)}) {
    a = NewDomain();
    b = NewDomain();
    // The boxes are nested and labelled from the outside in, each call overwriting the labels
    // inside its smaller box. In the reverse order the last call would put the whole lattice under
    // the infinite domain.
    Label(Cube(0, 5), k->topology.infiniteDomain);
    Label(Cube(1, 4), a);
    Label(Cube(2, 3), b);
    if (corner) k->mesh.vertexFlags[0] = kKindBoxCorner;
    // With the value 1 only domains next to the outside region stay finite; 0 leaves the finite
    // domains as they are, which the third block of the test below uses.
    k->mesh.options.components = 1;
  }
};

TEST(DomainConsolidationTest, OutsideComponentsMakeEnclosedDomainsInfinite) {
  {
    // The corner makes the outer shell the outside region. A touches it and stays finite; B
    // touches A alone, so it is the 1 new infinite domain.
    NestedKernel r(true);
    TopoModel::ConsolidateDomains(*r);
    EXPECT_EQ(Count(r.k.capture, "Only outside domains expected, assign others to inf"), 1);
    EXPECT_EQ(Count(r.k.capture, "1 new inf domains"), 1);
    EXPECT_FALSE(TopoModel::IsDomainInfinite(*r, r.a)) << "A bounds the outside region";
    EXPECT_TRUE(TopoModel::IsDomainInfinite(*r, r.b)) << "the cavity joins the infinite domain";
    EXPECT_EQ(r.Record(r.b).parts, std::vector<int>{r->topology.infiniteDomain});
  }
  {
    // With no outside region there is nothing for A to bound, so A and B both become infinite,
    // hence the count of 2.
    NestedKernel r(false);  // no corner: no outside region
    TopoModel::ConsolidateDomains(*r);
    EXPECT_EQ(Count(r.k.capture, "2 new inf domains"), 1);
    EXPECT_TRUE(TopoModel::IsDomainInfinite(*r, r.a));
    EXPECT_TRUE(TopoModel::IsDomainInfinite(*r, r.b));
  }
  {
    NestedKernel r(true);
    // Overrides the value set by the constructor, and must come before the consolidation, which
    // reads it.
    r->mesh.options.components = 0;  // "All"
    TopoModel::ConsolidateDomains(*r);
    EXPECT_EQ(Count(r.k.capture, "Only outside domains expected, assign others to inf"), 0);
    EXPECT_FALSE(TopoModel::IsDomainInfinite(*r, r.b));
  }
}

// Two domains, both created to keep, differ in one point: the first has an original id. With the
// option off the first stays to keep, while the one without an original id loses its flag, as does
// the infinite domain.
TEST(DomainConsolidationTest, WithoutNonOriginalDomainsToKeepKernelRecordsLoseTheirOwnFlag) {
  RegionKernel r(2, 1, 1, {Plane(1)});
  const int original = 42;
  const int input = TopoModel::NewTopoDomain(*r, &original, nullptr, true, false, false);
  const int made = r.NewDomain();
  r.Label(Slab(0, 1), input);
  r.Label(Slab(1, 2), made);
  // The RegionKernel constructor sets this option to 1, so it has to be turned off here, before
  // the call.
  r->mesh.options.keepNonOriginalDomains = 0;
  TopoModel::ConsolidateDomains(*r);
  EXPECT_TRUE(r.Record(input).toKeep);
  EXPECT_FALSE(r.Record(made).toKeep);
  EXPECT_FALSE(r.Record(r->topology.infiniteDomain).toKeep);
}

TEST(DomainConsolidationTest, ASetMarkMakesTheCallDoNothing) {
  RegionKernel r(2, 1, 1, {Plane(1)});
  // The mark is set by hand although nothing was consolidated. The call trusts it and returns
  // before it sends a message, adds a record or labels a tetrahedron.
  r->mesh.domainsValid = 1;
  const std::size_t records = r->topology.topoDomains.size();
  TopoModel::ConsolidateDomains(*r);
  EXPECT_TRUE(r.k.capture.Descriptions().empty());
  EXPECT_EQ(r->topology.topoDomains.size(), records);
  EXPECT_EQ(r.LabelOf(Slab(0, 2)), 0) << "no label given";
}

// The order is domains, surface topology, to-keep topology. Running one clears the marks of those
// after it, so a caller who wants all three valid must run them in that order.
TEST(DomainConsolidationTest, ConsolidationsSetTheirMarkOnceAndClearTheLaterOnes) {
  testing::CapturedKernel k;
  TopoModel::ConsolidateToKeepTopology(*k);
  TopoModel::ConsolidateSurfaceTopology(*k);  // clears the to-keep mark again
  EXPECT_TRUE(k->topology.surfaceTopologyValid);
  EXPECT_FALSE(k->topology.toKeepTopologyValid);

  TopoModel::ConsolidateToKeepTopology(*k);
  TopoModel::ConsolidateDomains(*k);  // clears both
  EXPECT_NE(k->mesh.domainsValid, 0);
  EXPECT_FALSE(k->topology.surfaceTopologyValid);
  EXPECT_FALSE(k->topology.toKeepTopologyValid);

  // The domains mark is still set from above, so running the two later steps in order leaves all
  // three marks set for the silent calls below.
  TopoModel::ConsolidateSurfaceTopology(*k);
  TopoModel::ConsolidateToKeepTopology(*k);
  k.capture.Clear();
  TopoModel::ConsolidateDomains(*k);
  TopoModel::ConsolidateSurfaceTopology(*k);
  TopoModel::ConsolidateToKeepTopology(*k);
  EXPECT_TRUE(k.capture.Descriptions().empty()) << "a set mark makes each consolidation return at once";

  // The capture was cleared before the three silent calls, so the one message counted here comes
  // from this call.
  TopoModel::InvalidateDomains(*k);
  EXPECT_EQ(k->mesh.domainsValid, 0);
  EXPECT_EQ(Count(k.capture, "Invalidating domains"), 1);
}

// ---- to-keep topology

// Slabs [0, 1] infinite, [1, 3] dropped, [3, 4] kept; the triangles of plane x = 1 on
// topo face f1, of x = 3 on f3.
struct ToKeepKernel : RegionKernel {
  int dropped = 0, kept = 0, f1 = 0, f3 = 0;
  ToKeepKernel() : RegionKernel(4, 1, 1, {Plane(1), Plane(3)}) {
    const std::vector<int> plane1 = test::TrianglesInside(*k, Plane(1));
    const std::vector<int> plane3 = test::TrianglesInside(*k, Plane(3));
    f1 = TopoModel::NewEmptyTopoFace(*k);
    f3 = TopoModel::NewEmptyTopoFace(*k);
    for (const int t : plane1) KernelMesh::SetTriangleTopoFace(*k, t, f1);
    for (const int t : plane3) KernelMesh::SetTriangleTopoFace(*k, t, f3);
    dropped = TopoModel::NewTopoDomain(*k, nullptr, nullptr, false, false, false);
    kept = NewDomain();
    Label(Slab(0, 1), k->topology.infiniteDomain);
    Label(Slab(1, 3), dropped);
    Label(Slab(3, 4), kept);
    // The flags are cleared so that one found true after the consolidation must have been set by
    // it, not left over from the creation of the face.
    for (TopoRecord& f : k->topology.topoFaces) f.toKeep = false;
  }
  // The vertex at (x, y, z) of the lattice.
  static int At(int x, int y, int z) { return 1 + x + 5 * (y + 2 * z); }
};

TEST(ToKeepTopologyTest, AFaceBetweenAKeptAndADroppedDomainStaysToKeep) {
  ToKeepKernel r;
  TopoModel::ConsolidateToKeepTopology(*r);
  EXPECT_FALSE(r->topology.topoFaces[r.f1 - 1].toKeep) << "between the dropped and the infinite domain";
  EXPECT_TRUE(r->topology.topoFaces[r.f3 - 1].toKeep) << "between the dropped and the kept domain";
  EXPECT_TRUE(r->topology.toKeepTopologyValid);
  EXPECT_EQ(Count(r.k.capture, "Consolidating tokeep topology ..."), 1);
  // Their flags were cleared in the set-up too, so true here means that the consolidation sets the
  // faces to keep first and then takes the flag away from those it finds between unkept domains.
  for (const int box : {r->topology.boxImplicitFace, r->topology.boxArtificialFace}) {
    EXPECT_TRUE(r->topology.topoFaces[box - 1].toKeep) << "no tetrahedron touches it";
  }
}

TEST(ToKeepTopologyTest, EdgesAreLookedUpOnlyBetweenSurfaceVertices) {
  ToKeepKernel r;
  // Two edges inside the dropped slab, at x = 2: one between two surface vertices, one
  // whose second end is a volume vertex.
  const int lone = ToKeepKernel::At(2, 1, 1);
  // The vertex has id 1 + 2 + 5 * (1 + 2 * 1) = 18, so its flag is at index 17. Making it a volume
  // vertex is the one thing that keeps its edge from being looked up, since both edges lie in the
  // dropped slab.
  r->mesh.vertexFlags[lone - 1] = kKindVolume;
  int surfaceEdge = 0, volumeEdge = 0;
  ASSERT_EQ(KernelMesh::NewEdgeFromIds(*r, ToKeepKernel::At(2, 0, 0), ToKeepKernel::At(2, 1, 0), &surfaceEdge), 0);
  ASSERT_EQ(KernelMesh::NewEdgeFromIds(*r, ToKeepKernel::At(2, 0, 1), lone, &volumeEdge), 0);
  const int e1 = TopoModel::NewEmptyTopoEdge(*r), e2 = TopoModel::NewEmptyTopoEdge(*r);
  KernelMesh::SetEdgeTopoEdge(*r, surfaceEdge, e1);
  KernelMesh::SetEdgeTopoEdge(*r, volumeEdge, e2);
  // Vertices: one touched by dropped tetrahedra only, one on the kept side's plane.
  const int v1 = TopoModel::NewEmptyTopoVertex(*r), v3 = TopoModel::NewEmptyTopoVertex(*r);
  KernelMesh::SetVertexTopoVertex(*r, ToKeepKernel::At(2, 0, 0), v1);
  KernelMesh::SetVertexTopoVertex(*r, ToKeepKernel::At(3, 0, 0), v3);
  // Cleared after the new records are made, so the true flags expected below can only come from
  // the consolidation.
  for (TopoRecord& e : r->topology.topoEdges) e.toKeep = false;
  for (TopoVertexRecord& v : r->topology.topoVertices) v.toKeep = false;

  TopoModel::ConsolidateToKeepTopology(*r);
  EXPECT_FALSE(r->topology.topoEdges[e1 - 1].toKeep);
  EXPECT_TRUE(r->topology.topoEdges[e2 - 1].toKeep) << "never looked up: the flag of the first pass";
  EXPECT_FALSE(r->topology.topoVertices[v1 - 1].toKeep);
  // This vertex lies on plane x = 3 and is touched by tetrahedra of the kept slab [3, 4] as well
  // as dropped ones; one kept neighbour is enough.
  EXPECT_TRUE(r->topology.topoVertices[v3 - 1].toKeep);
}

}  // namespace
}  // namespace kyt::kernel
