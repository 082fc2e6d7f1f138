// Every refusal of the cavity builder, each with its reason code, and the mesh left as it
// was after each one.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "foundation/complexes/complex_ops.hpp"
#include "foundation/connectivity/tetra_links.hpp"
#include "foundation/connectivity/work_sets.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/quality/measure_set_ops.hpp"
#include "kernel/operations/cavity/cavity_fixture.hpp"
#include "kernel/operations/cavity/cavity_ops.hpp"

namespace kyt::kernel::cavity_test {
namespace {

// The cube's tetrahedra: 1 is the inner one (corners 1, 4, 6, 7), 2..5 cut off the
// corners at vertices 2, 3, 5 and 8.
constexpr int kInner = 1;
constexpr int kCornerA = 2;  // holds kPointA
constexpr int kCornerD = 5;
const Point kPointA = {0.8 * kSide, 0.1 * kSide, 0.1 * kSide};
const Point kCentre = {0.5 * kSide, 0.5 * kSide, 0.5 * kSide};

// The live tetrahedron holding p (all four determinants positive), 0 when none.
int TetraHolding(const Kernel& k, const Point& p) {
  // Tetrahedron ids run from 1 to tetraCount, so 0 is free to mean that none was found. Slots of
  // deleted tetrahedra stay in that range, which is why each one is tested with Live first.
  for (int t = 1; t <= k.mesh.tetraCount; ++t) {
    if (!Live(k, t)) continue;
    const int* tv = Tetra(k, t);
    bool inside = true;
    // Each pass puts p in the place of one corner and takes the signed volume. All four stay
    // positive only when p is on the inner side of every face. The test is strict, so a point
    // lying exactly on a face, an edge or a vertex is held by no tetrahedron.
    for (int i = 0; i < 4 && inside; ++i) {
      const double* q[4] = {Coord(k, tv[0]), Coord(k, tv[1]), Coord(k, tv[2]), Coord(k, tv[3])};
      q[i] = p.data();
      inside = OrientedVolume(q[0], q[1], q[2], q[3]) > 0;
    }
    if (inside) return t;
  }
  return 0;
}

// With one vertex this gives the ball of a, with two the shell of edge (a, b), in rising order of
// id.
std::vector<int> TetrasHolding(const Kernel& k, int a, int b = 0) {
  std::vector<int> out;
  for (int t = 1; t <= k.mesh.tetraCount; ++t) {
    if (!Live(k, t)) continue;
    const int* tv = Tetra(k, t);
    // Vertex ids start at 1, so the default b = 0 matches every tetrahedron and leaves a as the
    // only condition.
    auto has = [&](int v) { return v == 0 || tv[0] == v || tv[1] == v || tv[2] == v || tv[3] == v; };
    if (has(a) && has(b)) out.push_back(t);
  }
  return out;
}

// What one refusal case prepares: the kernel state, the criteria, the point (or the
// vertex to re-insert) and the caller's tetrahedra.
struct RefusalSetup {
  explicit RefusalSetup(CavityKernel& kernel) : ck(kernel) {}
  CavityKernel& ck;
  BallOperatorCriteria criteria = DelaunayCriteria();
  Point point = kPointA;
  int reinsert = 0;  // an existing vertex to insert again instead of a new point
  // When this stays empty the test passes a null list to the builder, not an empty one.
  std::vector<int> initial;

  Kernel& k() { return ck.k; }
  // Inserts a first vertex at kPointA (its cavity is the whole cube) and returns it.
  int InsertFirst() {
    // The non-fatal EXPECT macros are needed here because the ASSERT ones return without a value,
    // which does not compile in a function returning int.
    int ok = 0, v = 0;
    EXPECT_EQ(ck.Insert(kPointA, DelaunayCriteria(), &ok, &v), 0);
    EXPECT_EQ(ok, 1);
    return v;
  }
  void UseNearPointLocation() {
    // Version 5 together with the checked volume selects the location by nearness; the same
    // settings with version 4 take another location path.
    k().params.version.Set(5);
    k().mesh.options.enforceNumericalResolution = 1;
    k().mesh.options.numericalResolution = 1e-3;
    KernelMesh::UseCheckedVolumeMeasures(k());
  }
  void Labels(int all, int tetra, int label) {
    // Sized by the capacity, not the count, so that tetrahedra appended later have an entry too;
    // those beyond tetraCount stay zero. Labels(1, 2, 2) on the cube gives 1, 2, 1, 1, 1.
    k().mesh.tetraDomains = Allocator::AllocZeroed<int>(static_cast<std::size_t>(k().mesh.tetraCapacity));
    for (int t = 0; t < k().mesh.tetraCount; ++t) k().mesh.tetraDomains[t] = all;
    k().mesh.tetraDomains[tetra - 1] = label;
  }
  void Complex(int tetra) {
    const int ids[5] = {1, 2, 3, 4, 5};
    const int c = KernelMesh::NewComplex(k(), 1, ids, 5);
    ASSERT_NE(c, 0);
    ASSERT_EQ(KernelMesh::SetComplexTetras(k(), c, &tetra, 1), 0);
  }
  void Lock(int tetra) {
    // The flag array has to be requested before it is written. It is indexed by tetra - 1, and the
    // flag is or-ed in so that others already set survive.
    ASSERT_EQ(KernelMesh::RequestTetraFlags(k()), 0);
    k().mesh.tetraFlags[tetra - 1] |= kTetraLocked;
  }
  void ByteStamps(int tetra, std::uint8_t stamp, std::uint8_t others) {
    ASSERT_EQ(KernelMesh::RequestTetraByteStamps(k()), 0);
    // Byte stamps are indexed by the tetrahedron id itself, unlike the labels and flags, which use
    // id - 1.
    for (int t = 1; t <= k().mesh.tetraCount; ++t) k().mesh.tetraByteStamps[t] = others;
    k().mesh.tetraByteStamps[tetra] = stamp;
  }
};

// One row of the table. The test runs prepare after the mesh and workspace are ready and before
// the point is added, so prepare may insert vertices and set fields of the map.
struct RefusalCase {
  const char* name;
  int reason;
  bool lattice;  // the 2 x 2 x 2 lattice box instead of the cube
  std::function<void(RefusalSetup&)> prepare;
};

const RefusalCase kCases[] = {
    {"PointOutsideTheMesh", kCavityReasonNotLocated, false,
     [](RefusalSetup& s) { s.point = {2 * kSide, 2 * kSide, 2 * kSide}; }},
    {"LocatedByteStamp", kCavityReasonLocatedByteTag, false,
     [](RefusalSetup& s) {
       // Only the tetrahedron that holds the point differs from the map's tag of 3, so the refusal
       // can come from nothing else.
       s.ByteStamps(kCornerA, 0, 3);
       s.ck.map->byteTag = 3;
     }},
    {"LocatedSwallowsVertex", kCavityReasonLocatedVertex, false,
     [](RefusalSetup& s) {
       const int w = s.InsertFirst();
       s.UseNearPointLocation();
       s.point = {Coord(s.k(), w)[0], Coord(s.k(), w)[1], Coord(s.k(), w)[2]};  // its whole ball is located
       s.criteria.options = kCavityProtectVertices;
     }},
    {"BallSwallowsEdge", kCavityReasonLocatedEdge, false,
     [](RefusalSetup& s) {
       // The first vertex was starred to the whole cube, so it is joined to every corner. The edge
       // to vertex 1 therefore exists and lies inside the ball that the re-insertion takes as its
       // cavity.
       s.reinsert = s.InsertFirst();
       ASSERT_EQ(KernelMesh::CreateWorkSets(s.k(), 10, 10, 10), 0);
       ASSERT_EQ(KernelMesh::AddWorkSetEdgeIds(s.k(), s.reinsert, 1), 0);
       s.criteria.options = kCavityProtectWorkSetEdges;
     }},
    {"BallSwallowsTriangle", kCavityReasonLocatedTriangle, false,
     [](RefusalSetup& s) {
       s.reinsert = s.InsertFirst();
       ASSERT_EQ(KernelMesh::CreateWorkSets(s.k(), 10, 10, 10), 0);
       const int* tv = Tetra(s.k(), s.k().mesh.vertexTetra[s.reinsert - 1]);
       const int triple[3] = {tv[0], tv[1], tv[2]};  // holds the vertex, which comes first
       ASSERT_EQ(KernelMesh::AddWorkSetTriangle(s.k(), triple), 0);
       s.criteria.options = kCavityProtectWorkSetTriangles;
     }},
    {"LocatedLocked", kCavityReasonLocatedLocked, false, [](RefusalSetup& s) { s.Lock(kCornerA); }},
    {"LocatedOtherLabel", kCavityReasonLocatedLabel, false,
     [](RefusalSetup& s) {
       s.UseNearPointLocation();
       // The located set then mixes label 1 from the inner tetrahedron with label 2 from the
       // corner one.
       s.Labels(1, kCornerA, 2);
       s.point = {2.0 / 3 * kSide, 1.0 / 3 * kSide, 1.0 / 3 * kSide};  // on the face of tetrahedra 1 and 2
     }},
    {"LocatedInComplex", kCavityReasonLocatedComplex, false, [](RefusalSetup& s) { s.Complex(kCornerA); }},
    {"GivenByteStamp", kCavityReasonGivenByteTag, false,
     [](RefusalSetup& s) {
       // The point stays at kPointA in tetrahedron 2, whose stamp matches. The offending
       // tetrahedron is only in the given list, which yields the "given" reason instead of the
       // "located" one.
       s.ByteStamps(kCornerD, 0, 3);
       s.ck.map->byteTag = 3;
       // The cube's tetrahedra share one circumsphere, so ordinary growth would take them all.
       // Without it the cavity starts from the located and the given tetrahedra alone.
       s.criteria.options = kCavityNoGrowth;
       s.initial = {kCornerD};
     }},
    {"GivenSwallowsFrozenVertex", kCavityReasonGivenVertex, false,
     [](RefusalSetup& s) {
       const int w = s.InsertFirst();
       s.k().mesh.vertexFlags[w - 1] |= kVertexFrozen;  // protected without any option
       s.point = {0.2 * kSide, 0.8 * kSide, 0.75 * kSide};
       s.criteria.options = kCavityNoGrowth;
       // The whole ball of w is given, one tetrahedron for each of the 12 triangles on the cube's
       // surface, which leaves w strictly inside the cavity.
       s.initial = TetrasHolding(s.k(), w);
     }},
    {"GivenSwallowsEdge", kCavityReasonGivenEdge, false,
     [](RefusalSetup& s) {
       const int w = s.InsertFirst();
       ASSERT_EQ(KernelMesh::CreateWorkSets(s.k(), 10, 10, 10), 0);
       ASSERT_EQ(KernelMesh::AddWorkSetEdgeIds(s.k(), w, 1), 0);
       s.point = {0.2 * kSide, 0.8 * kSide, 0.75 * kSide};
       s.criteria.options = kCavityNoGrowth | kCavityProtectWorkSetEdges;
       // The full shell of edge (w, 1) encloses that edge but not w: 6 of the 12 tetrahedra around
       // w touch vertex 1, and the others stay out of the list.
       s.initial = TetrasHolding(s.k(), w, 1);
     }},
    {"GivenSwallowsTriangle", kCavityReasonGivenTriangle, false,
     [](RefusalSetup& s) {
       const int w = s.InsertFirst();
       ASSERT_EQ(KernelMesh::CreateWorkSets(s.k(), 10, 10, 10), 0);
       const std::vector<int> shell = TetrasHolding(s.k(), w, 1);
       // A face holding w and 1 is shared by two tetrahedra of the shell.
       const int* tv = Tetra(s.k(), shell[0]);
       int third = 0;
       for (int i = 0; i < 4 && third == 0; ++i) {
         if (tv[i] != w && tv[i] != 1) third = tv[i];
       }
       const int triple[3] = {w, 1, third};
       ASSERT_EQ(KernelMesh::AddWorkSetTriangle(s.k(), triple), 0);
       s.point = {0.2 * kSide, 0.8 * kSide, 0.75 * kSide};
       s.criteria.options = kCavityNoGrowth | kCavityProtectWorkSetTriangles;
       s.initial = TetrasHolding(s.k(), w, 1);
     }},
    {"GivenLocked", kCavityReasonGivenLocked, false,
     [](RefusalSetup& s) {
       s.Lock(kCornerD);
       s.criteria.options = kCavityNoGrowth;
       s.initial = {kCornerD};
     }},
    {"GivenOtherLabel", kCavityReasonGivenLabel, false,
     [](RefusalSetup& s) {
       s.Labels(1, kCornerD, 2);
       s.criteria.options = kCavityNoGrowth;
       s.initial = {kCornerD};
     }},
    {"GivenInComplex", kCavityReasonGivenComplex, false,
     [](RefusalSetup& s) {
       s.Complex(kCornerD);
       s.criteria.options = kCavityNoGrowth;
       s.initial = {kCornerD};
     }},
    {"TooManyBoundaryFaces", kCavityReasonTooManyFaces, false,
     [](RefusalSetup& s) {
       s.point = kCentre;  // in the inner tetrahedron, all of whose faces are interior
       s.criteria.options = kCavityNoGrowth;
       s.criteria.minVolume = 1e30;  // no face is seen well enough
       // Room for many repairs, so that the limit on boundary faces is what stops the build.
       s.criteria.maxAdditions = 100;
       s.criteria.maxBoundaryFaces = 1;
     }},
    {"UnrepairableFace", kCavityReasonUnrepairable, false,
     [](RefusalSetup& s) {
       s.point = kCentre;
       s.criteria.options = kCavityNoGrowth;
       s.criteria.minVolume = 1e30;
       // Needed for the test to find the failed face in rejectedFaces afterwards.
       s.ck.map->optionsB = kCavityRecordRejectedFaces;
     }},
    {"SeedCutOff", kCavityReasonSeedCutOff, true,
     [](RefusalSetup& s) {
       s.point = {0.1 * kSide, 0.12 * kSide, 0.14 * kSide};
       const Point far = {0.9 * kSide, 0.88 * kSide, 0.86 * kSide};
       // The point and this tetrahedron lie in opposite cells of the lattice, which meet only at
       // its central vertex, so no face joins the two parts. The three unequal coordinates keep
       // far off the diagonal planes, where TetraHolding could return 0.
       s.initial = {TetraHolding(s.k(), far)};
       s.criteria.options = kCavityNoGrowth;
       s.criteria.minVolume = -1e30;  // every face counts as seen: only the connectivity fails
     }},
    {"StaleIncidentCounts", kCavityReasonStaleCounts, false,
     [](RefusalSetup& s) { s.k().mesh.largestIncidentCount = 1; }},
};

class CavityRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(CavityRefusal, RefusesWithItsReasonAndLeavesTheMesh) {
  const RefusalCase& c = GetParam();
  CavityKernel ck;
  if (c.lattice) {
    test::BuildLatticeBox(ck.k, 2, 2, 2);
    // Scales the 2-cell box to side kSide, so that points given as fractions of kSide fall inside
    // it.
    for (int i = 0; i < 3 * ck.k.mesh.vertexCount; ++i) ck.k.mesh.coordinates[i] *= kSide / 2;
  } else {
    ck.BuildCube();
  }
  // Must precede prepare, because several cases insert a vertex or write to ck.map.
  ck.Prepare();
  RefusalSetup s(ck);
  c.prepare(s);
  // A failed ASSERT inside prepare leaves only that lambda or helper; this check ends the test
  // itself.
  ASSERT_FALSE(::testing::Test::HasFatalFailure());

  ck.map->vertex = s.reinsert != 0 ? s.reinsert : ck.AddPoint(s.point);
  IntList* initial = nullptr;
  if (!s.initial.empty()) {
    initial = IntList::Create(static_cast<int>(s.initial.size()));
    for (int t : s.initial) IntList::Append(initial, t);
  }
  // Taken after AddPoint, so the appended but unconnected vertex belongs to the state that must
  // not change.
  const MeshSnapshot before = MeshSnapshot::Of(ck.k);
  // Cases that call InsertFirst have already raised this counter, so the test compares against its
  // present value and not against zero.
  const int tried = ck.k.mesh.counters.cavityBuildTried;
  // Starts at 1 so that the 0 expected below must have been written by the call.
  int ok = 1;
  const int rc = KernelMesh::InsertVertexWithInitialCavity(ck.k, *ck.map, initial, &s.criteria, &ok);
  IntList::Free(initial);

  // A refusal is an ordinary outcome, not an error: the return code is 0, ok is 0 and the map
  // carries the reason.
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(ck.map->reason, c.reason);
  EXPECT_EQ(ck.k.mesh.counters.cavityBuildTried, tried + 1);
  EXPECT_TRUE(MeshSnapshot::Of(ck.k) == before) << "the refusal changed the mesh";
  if (c.reason == kCavityReasonUnrepairable) {
    // The face that could not be repaired is recorded, ordered as (tetrahedron, face).
    ASSERT_EQ(ck.map->rejectedFaces->count, 1);
    // Entries are pairs of keys and the first one sits at indices 2 and 3.
    EXPECT_EQ(ck.map->rejectedFaces->keys[2], kInner);
    EXPECT_EQ(ck.map->rejectedFaces->keys[3], 1);
  }
  // This case falsified largestIncidentCount on purpose; the recount restores it before the
  // validator looks at the mesh.
  if (c.reason == kCavityReasonStaleCounts) KernelMesh::CountVertexTetras(ck.k);
  EXPECT_MESH_VALID(ck.k);
}

// The case names become part of the test names, so they have to be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Reasons, CavityRefusal, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kyt::kernel::cavity_test
