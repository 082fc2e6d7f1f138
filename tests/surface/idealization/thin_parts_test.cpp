// Thin parts of a component on a lattice model: a slab of one layer between two thick
// labels inside an exterior shell, the box corners of kind 0. With tol = 2 the slab is
// half the tolerance thick, with tol = 0.5 twice it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/connectivity/regions.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/geometry/plane_distance.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "support/mesh_validator.hpp"
#include "support/region_fixtures.hpp"
#include "surface/idealization/idealization_summary.hpp"
#include "surface/idealization/swap_fixture.hpp"
#include "surface/idealization/thin_parts.hpp"
#include "surface/idealization/volume_idealization.hpp"
#include "support/per_test_folder.hpp"
#include "foundation/kernel/topo_model.hpp"

namespace kyt::kernel {
namespace {

using testing::SwapKernel;
using test::Box;

// Owns its table from construction to destruction. The numbers in it are tetrahedra, except for
// the set D of the flat-triangle test, which holds triangle numbers. Add fails the running test
// when the insertion returns 0.
struct Ids {
  KeyTable1* table = KeyTable1::Create(211, 0);
  ~Ids() { KeyTable1::Free(table); }
  void Add(int t) { ASSERT_NE(KeyTable1::FindOrInsert(table, &t), 0); }
  bool Has(int t) const { return KeyTable1::Find(table, &t) != 0; }
};

// Owns the list that the region calls fill. Its entries are read with IntList::At from 1 to count,
// not from 0.
struct List {
  IntList* list = IntList::Create(16);
  ~List() { IntList::Free(list); }
};

// x: exterior [0, 1], A [1, 4], slab B [4, 5], C [5, 8], exterior [8, 9]; y and z: the
// exterior shell around [1, 5]. Triangles on the inner box and the planes x = 4 and 5.
// Without the slab's far side the slab runs on into C's place (no surface opposite
// x = 4). Enclosed: the slab is [4, 5] x [2, 4] x [2, 4] inside A, which fills the box.
enum class SlabKind { Between, NoFarSide, Enclosed };

struct SlabModel : SwapKernel {
  int ext = 0, a = 0, b = 0, c = 0;
  explicit SlabModel(SlabKind kind = SlabKind::Between) {
    std::vector<Box> surfaces = {{1, 1, 1, 8, 5, 5}};
    if (kind == SlabKind::Enclosed) {
      surfaces.push_back({4, 2, 2, 5, 4, 4});
    } else {
      surfaces.push_back({4, 1, 1, 4, 5, 5});
      if (kind == SlabKind::Between) surfaces.push_back({5, 1, 1, 5, 5, 5});
    }
    BuildLattice(9, 6, 6, surfaces);
    ext = NewDomain();
    a = NewDomain();
    b = NewDomain();
    c = NewDomain();
    // The order of the labels matters, as each call overwrites the one before: the whole lattice
    // becomes exterior, then the inner boxes are taken out of it. In the enclosed case b has to
    // follow a, because the slab's box lies inside A's. Label c gets tetrahedra in the Between
    // case only, so that model has four components and the enclosed one three.
    test::LabelInside(**this, {0, 0, 0, 9, 6, 6}, ext);
    if (kind == SlabKind::Enclosed) {
      test::LabelInside(**this, {1, 1, 1, 8, 5, 5}, a);
      test::LabelInside(**this, {4, 2, 2, 5, 4, 4}, b);
    } else {
      test::LabelInside(**this, {1, 1, 1, 4, 5, 5}, a);
      test::LabelInside(**this, {4, 1, 1, 5, 5, 5}, b);
      test::LabelInside(**this, {5, 1, 1, 8, 5, 5}, kind == SlabKind::Between ? c : b);
    }
    for (int v = 1; v <= (*this)->mesh.vertexCount; ++v) {
      const double* p = VertexPoint((*this)->mesh, v);
      // Each coordinate has to be at an end of the lattice, which picks its eight corners;
      // clearing the kind bits gives them kind 0 and leaves their other flags alone.
      if ((p[0] == 0 || p[0] == 9) && (p[1] == 0 || p[1] == 6) && (p[2] == 0 || p[2] == 6)) {
        VertexFlags((*this)->mesh, v) &= static_cast<std::uint8_t>(~kVertexKindMask);
      }
    }
    (*this)->params.verbose.Set(2);
  }
  int CountOf(int label) {
    int n = 0;
    for (int t = 1; t <= (*this)->mesh.tetraCount; ++t) n += Label(t) == label ? 1 : 0;
    return n;
  }
  // The region of the first tetrahedron carrying `label`, grown as the driver grows it.
  void Region(int label, IntList* out) {
    // The seed is the lowest-numbered tetrahedron with the label, and one growth from it is enough
    // when the label is connected. A label without tetrahedra leaves the list as it was and raises
    // no failure.
    for (int t = 1; t <= (*this)->mesh.tetraCount; ++t) {
      if (Label(t) != label) continue;
      IntList::Append(out, t);
      ASSERT_EQ(KernelMesh::GrowTetraRegion(**this, out), 0);
      return;
    }
  }
  // Adds the prefix of the captured messages, so callers write the message alone, with its own
  // leading blanks. One occurrence or more is enough.
  bool Said(const std::string& text) { return k.capture.Count("pid -  : " + text) > 0; }
};

struct TreatmentRow {
  const char* name;
  double tol;
  SlabKind kind;
  bool handedOver;
};

class ThinPartsTreatment : public ::testing::TestWithParam<TreatmentRow> {};

TEST_P(ThinPartsTreatment, TheSlabIsHandedOverOnlyWhenThinAndFacingASurface) {
  const TreatmentRow& row = GetParam();
  SlabModel r(row.kind);
  const int slab = r.CountOf(r.b);
  const int beforeA = r.CountOf(r.a);
  // The deleted triangles are still part of triangleCount, so the live number is the difference.
  // Comparing it before and after shows whether a refused treatment left the surfaces alone.
  const int triangles = r->mesh.triangleCount - r->mesh.deletedTriangleCount;
  List region;
  r.Region(r.b, region.list);
  // The region must be the whole label. With a part of it, tetrahedra outside the region would
  // keep b, and the count of 0 below would fail for a reason that has nothing to do with
  // thickness.
  ASSERT_EQ(region.list->count, slab);
  IdealizationSummary summary;

  ASSERT_EQ(KernelMesh::IdealizeComponent(*r, region.list, r.ext, row.tol, r.b, &summary), 0);
  // Between two labels the slab can go to A and to C, while the enclosed one borders A alone. The
  // check therefore asks that A grows, not by how much.
  if (row.handedOver) {
    EXPECT_EQ(r.CountOf(r.b), 0) << "the label has no tetrahedron left";
    EXPECT_GT(r.CountOf(r.a), beforeA) << "the slab goes to the labels beyond its surfaces";
  } else {
    EXPECT_EQ(r.CountOf(r.b), slab);
    EXPECT_EQ(r->mesh.triangleCount - r->mesh.deletedTriangleCount, triangles) << "nothing swapped";
  }
  EXPECT_MESH_VALID(*r);
}

// The slab is 1 thick: within a tolerance of 2, beyond one of 0.5. Without the far side, label b
// fills x from 4 to 8, so the surface opposite x = 4 is 4 away and a tolerance of 2 does not reach
// it. The enclosed slab is 1 x 2 x 2 and thin along x.
INSTANTIATE_TEST_SUITE_P(Rows, ThinPartsTreatment,
                         ::testing::Values(TreatmentRow{"HalfTheTolerance", 2, SlabKind::Between, true},
                                           TreatmentRow{"TwiceTheTolerance", 0.5, SlabKind::Between, false},
                                           TreatmentRow{"NoFacingSurface", 2, SlabKind::NoFarSide, false},
                                           TreatmentRow{"Enclosed", 2, SlabKind::Enclosed, true}),
                         [](const ::testing::TestParamInfo<TreatmentRow>& info) { return std::string(info.param.name); });

TEST(ThinParts, AbsorptionTakesALeftoverOnlyWhenEveryTetrahedronIsLowEnough) {
  SlabModel r;
  List region;
  r.Region(r.b, region.list);
  Ids all;
  for (int i = 1; i <= region.list->count; ++i) all.Add(IntList::At(region.list, i));
  // A slab tetrahedron whose four neighbours are slab tetrahedra: the leftover.
  int inner = 0;
  // Stops at the first match. As its four neighbours are all in the slab, selecting every slab
  // tetrahedron but this one leaves a piece of exactly one tetrahedron, whose height alone
  // decides.
  for (int i = 1; i <= region.list->count && inner == 0; ++i) {
    const int t = IntList::At(region.list, i);
    bool enclosed = true;
    for (int f = 1; f <= 4; ++f) enclosed = enclosed && all.Has(r.Neighbour(t, f));
    if (enclosed) inner = t;
  }
  ASSERT_NE(inner, 0);
  const int* v = TetraVertices(r->mesh, inner);
  const double h = TetraMinHeight(VertexPoint(r->mesh, v[0]), VertexPoint(r->mesh, v[1]), VertexPoint(r->mesh, v[2]),
                                  VertexPoint(r->mesh, v[3]));
  // The height is 2 times the first tolerance and 2.1 times the second. The piece is still taken
  // at 2 and no longer at 2.1, which pins the limit from both sides.
  for (const double tol : {h / 2, h / 2.1}) {
    // The call adds to the selection, so each tolerance starts from a new set that lacks only the
    // inner tetrahedron.
    Ids s;
    for (int i = 1; i <= region.list->count; ++i) {
      if (IntList::At(region.list, i) != inner) s.Add(IntList::At(region.list, i));
    }
    ASSERT_EQ(KernelMesh::AbsorbThinPieces(*r, tol, all.table, s.table), 0);
    // The exact comparison of doubles holds here, since tol was set from the same expression h /
    // 2.
    EXPECT_EQ(s.Has(inner), tol == h / 2) << "tol " << tol << ", height " << h;
  }
}

// The central tetrahedron of the five-tetrahedron cube beside a degenerate triangle of D:
// nt of its faces carry triangles, and `selected` of its four neighbours are in S.
struct FlatRow {
  int nt;
  int selected;
  bool accepted;
};

class ThinPartsFlatTriangles : public ::testing::TestWithParam<FlatRow> {};

TEST_P(ThinPartsFlatTriangles, TheFaceCountsDecide) {
  const FlatRow& row = GetParam();
  SwapKernel r;
  r.BuildFiveTets();
  const int l = r.NewDomain(), other = r.NewDomain();
  // The four corner tetrahedra share one label and the central one has its own. Its region is
  // therefore tetrahedron 1 alone, and each of its faces lies between two labels whether or not it
  // carries a triangle.
  for (int t = 2; t <= 5; ++t) r.Label(t) = other;
  r.Label(1) = l;
  int first = 0;
  for (int f = 1; f <= row.nt; ++f) {
    const int tri = r.MakeTriangle(1, f);
    if (first == 0) first = tri;
  }
  Ids d, s, region;
  // Only the triangle of face 1 enters D; those of the further faces exist in the mesh and count
  // as triangle faces, but are not listed as degenerate.
  d.Add(first);
  region.Add(1);
  for (int f = 1; f <= row.selected; ++f) s.Add(r.Neighbour(1, f));
  // Starts at a value that is neither answer, so the check below also shows that the call writes 0
  // on a refusal.
  int flag = -1;
  ASSERT_EQ(KernelMesh::SelectTetrasAtFlatTriangles(*r, d.table, l, region.table, s.table, &flag), 0);
  EXPECT_EQ(s.Has(1), row.accepted);
  EXPECT_EQ(flag, row.accepted ? 1 : 0);
  EXPECT_EQ(d.Has(first), !row.accepted) << "an accepted tetrahedron's triangle leaves D";
}

// Triangles and selected neighbours are both dealt out from face 1 upward. In the row 2, 2 the
// selected neighbours are those beyond the two triangle faces; in 2, 3 the third lies beyond a
// bare face, and the tetrahedron is refused. The rows 1, 1 and 1, 2 show the same step with one
// triangle, and with three or four triangle faces no selected neighbour is needed.
INSTANTIATE_TEST_SUITE_P(Rows, ThinPartsFlatTriangles,
                         ::testing::Values(FlatRow{3, 0, true}, FlatRow{4, 0, true}, FlatRow{2, 2, true},
                                           FlatRow{2, 3, false}, FlatRow{2, 0, false}, FlatRow{1, 1, true},
                                           FlatRow{1, 2, false}));

TEST(ThinParts, TheReportCountsWhatTheHandoverTook) {
  SlabModel r;
  List region;
  r.Region(r.a, region.list);
  Ids rset;
  for (int i = 1; i <= region.list->count; ++i) rset.Add(IntList::At(region.list, i));
  Ids none;
  const int n = region.list->count;
  {
    // Each block takes a new summary, so the counters checked are those of a single call.
    IdealizationSummary s;
    ASSERT_EQ(KernelMesh::ReportComponentIdealization(*r, none.table, rset.table, n, r.a, 5, 0.0, &s), 0);
    EXPECT_EQ(s.swappedTetras, 0);
    // The capture was cleared when the lattice was finished, so the list is empty only if nothing
    // since then has reported either.
    EXPECT_TRUE(r.k.capture.Descriptions().empty()) << "a zero volume reports nothing";
  }
  {
    IdealizationSummary s;
    // The number selected equals the size of the region and none is left over, which makes this
    // the case of a whole subdomain handed over.
    ASSERT_EQ(KernelMesh::ReportComponentIdealization(*r, none.table, rset.table, n, r.a, n, 1.5, &s), 0);
    EXPECT_EQ(s.entirelyIdealized, 1);
    EXPECT_EQ(s.swappedTetras, n);
    EXPECT_DOUBLE_EQ(s.swappedVolume, 1.5);
    EXPECT_TRUE(r.Said("      Idealisation : volume of the " + std::to_string(n) +
                       " swapped tetrahedra for this component :   1.50000e+00 \n"));
    EXPECT_TRUE(r.Said("      Idealisation of the entire subdomain :  1 subdomain deleted \n"));
  }
  {
    // A in two pieces after a part was handed over: one created subdomain; two selected
    // tetrahedra left in place.
    for (const int t : test::TetrahedraInside(*r, {1, 1, 1, 4, 5, 2})) r.Label(t) = r.c;
    // A spans z from 1 to 5. Taking out the layers 1 to 2 and 3 to 4 leaves 2 to 3 and 4 to 5,
    // which do not touch: two pieces, one more than before, hence one created subdomain.
    for (const int t : test::TetrahedraInside(*r, {1, 1, 3, 4, 5, 4})) r.Label(t) = r.c;
    Ids left;
    left.Add(IntList::At(region.list, 1));
    left.Add(IntList::At(region.list, 2));
    IdealizationSummary s;
    // Removes the messages of the previous block, so that the texts below can only come from this
    // call.
    r.k.capture.Clear();
    // The 40 is passed in as the number selected and not counted from the labels; less the 2 left
    // over it gives the 38 swapped.
    ASSERT_EQ(KernelMesh::ReportComponentIdealization(*r, left.table, rset.table, n, r.a, 40, 2.0, &s), 0);
    EXPECT_EQ(s.partiallyIdealized, 1);
    EXPECT_EQ(s.createdSubdomains, 1);
    EXPECT_EQ(s.withProblems, 1);
    EXPECT_EQ(s.swappedTetras, 38);
    EXPECT_TRUE(r.Said("      Idealisation of a part of this subdomain \n"));
    EXPECT_TRUE(r.Said("      1 created subdomains  \n"));
    EXPECT_TRUE(r.Said("      Idealisation partially succeeded for this component :  2 selected tetras are not "
                       "swapped in another subdomain\n"));
  }
}

TEST(IdealizationCheck, ZeroAfterTheTreatmentAndMinusTheLeftoverBefore) {
  {
    SlabModel r(SlabKind::Enclosed);
    // Starts positive, a value that neither outcome has, so a result that was never written would
    // fail the check.
    int result = 1;
    ASSERT_EQ(KernelMesh::CheckIdealization(*r, 2, &result), 0);
    EXPECT_LT(result, 0) << "the untreated slab is a thin part";
    int listed = 0;
    // Texts that do not fit the pattern are passed over; the numbers of the others are summed, and
    // the sum has to be the result with its sign turned.
    for (const std::string& text : r.k.capture.TextsOf("")) {
      int n = 0;
      if (std::sscanf(text.c_str(), "       %i tetrahedra not swapped\n", &n) == 1) listed += n;
    }
    EXPECT_EQ(listed, -result) << "the components' lines add up to the result";
    EXPECT_TRUE(r.Said("  Idealisation check: number of volume components 3"));

    List region;
    r.Region(r.b, region.list);
    IdealizationSummary summary;
    // The handover empties label b, so the second check finds the exterior and A only: 2
    // components instead of 3.
    ASSERT_EQ(KernelMesh::IdealizeComponent(*r, region.list, r.ext, 2, r.b, &summary), 0);
    EXPECT_EQ(r.CountOf(r.b), 0);
    r.k.capture.Clear();
    ASSERT_EQ(KernelMesh::CheckIdealization(*r, 2, &result), 0);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(r.Said("  Idealisation check: number of volume components 2"));
    EXPECT_MESH_VALID(*r);
  }
  {
    SlabModel r;
    // With the option off the exterior is still numbered as 1 of 4 but gets no treatment line, so
    // A keeps its number 2.
    r->mesh.options.idealizationProcessExternalDomain = 0;
    int result = 1;
    ASSERT_EQ(KernelMesh::CheckIdealization(*r, 2, &result), 0);
    EXPECT_TRUE(r.Said("  Idealisation check: number of volume components 4")) << "the exterior still counts";
    EXPECT_FALSE(r.Said("    Idealisation check: treatment of the volume components 1/4 ( number of tetras : " +
                        std::to_string(r.CountOf(r.ext)) + ")"));
    EXPECT_TRUE(r.Said("    Idealisation check: treatment of the volume components 2/4 ( number of tetras : " +
                       std::to_string(r.CountOf(r.a)) + ")"));
  }
}

// The driver over every component of the slab model, smallest first.
class SurfaceIdealizationDriver : public test::PerTestFolder {
 protected:
  // Gives the tests a folder of their own, which the debug run below uses for its output prefix.
  SurfaceIdealizationDriver() : PerTestFolder("idealization") {}
};

TEST_F(SurfaceIdealizationDriver, TheThinSlabIsDissolvedAndItsRecordLeaves) {
  for (const double tol : {2.0, 0.5}) {
    SlabModel r;
    // The records are marked before the run; otherwise the flag of b could be false at the end
    // without the driver having cleared it, and those of a and c could not show that they were
    // spared.
    for (const int d : {r.ext, r.a, r.b, r.c}) TopoModel::Domain(*r, d)->inserted = true;
    r->mesh.options.idealizationTolerance = tol;
    const int slab = r.CountOf(r.b);
    ASSERT_EQ(KernelMesh::IdealizeVolumeComponents(*r), 0);
    const bool thin = tol == 2.0;
    EXPECT_EQ(r.CountOf(r.b), thin ? 0 : slab) << "tol " << tol;
    EXPECT_EQ(TopoModel::Domain(*r, r.b)->inserted, !thin);
    EXPECT_TRUE(TopoModel::Domain(*r, r.a)->inserted);
    EXPECT_TRUE(TopoModel::Domain(*r, r.c)->inserted);
    EXPECT_TRUE(r.Said("  Idealisation : number of volume components 4"));
    EXPECT_FALSE(r.Said("  Idealisation summary: \n")) << "outside debug mode";
    EXPECT_MESH_VALID(*r);
  }
}

TEST_F(SurfaceIdealizationDriver, InDebugModeTheCheckAndTheSummaryFollow) {
  SlabModel r(SlabKind::Enclosed);
  // c is left out, as no tetrahedron carries it in the enclosed model.
  for (const int d : {r.ext, r.a, r.b}) TopoModel::Domain(*r, d)->inserted = true;
  r->mesh.options.idealizationTolerance = 2;
  r->params.debug.Set(true);
  r->params.debugPrefix.Set(PathOf("run"));
  // Counted in advance, since label b is empty after the run. The slab fills 1 x 2 x 2 = 4 lattice
  // cells, against 108 for A and 212 for the exterior, so it comes first in the order by size.
  const int slab = r.CountOf(r.b);
  ASSERT_EQ(KernelMesh::IdealizeVolumeComponents(*r), 0);
  EXPECT_EQ(r.CountOf(r.b), 0);
  EXPECT_TRUE(r.Said("    Idealisation : treatment of the 1ith volume components / 3 (local volume tag " +
                     std::to_string(r.b) + ") (" + std::to_string(slab) + " tetras)"))
      << "the smallest component first";
  EXPECT_TRUE(r.Said("    Idealisation check : success \n"));
  EXPECT_TRUE(r.Said("     number of subdomain entirely idealized : 1"));
  EXPECT_TRUE(r.Said("     number of swapped tetrahedra : " + std::to_string(slab)));
  EXPECT_TRUE(r.Said("     number of tetrahedra not swapped : 0"));
}


// Memory running out anywhere in the driver: the run either reports -5 or ends exactly as
// a run without the failure; it never reports success with other labels. The failure is
// put at allocations spread over the whole clean run.
TEST_F(SurfaceIdealizationDriver, AFailedAllocationIsReportedNotSwallowed) {
  const auto labels = [](SlabModel& r) {
    std::vector<int> out;
    // Listed by tetrahedron number, which makes runs comparable one by one because each starts
    // from an identically built model.
    for (int t = 1; t <= r->mesh.tetraCount; ++t) out.push_back(r.Label(t));
    return out;
  };
  std::vector<int> clean;
  int attempts = 0;
  {
    SlabModel r;
    r->mesh.options.idealizationTolerance = 2;
    // A failure this far out is not meant to be met; the scope serves to count the attempts, which
    // are read while it is still open.
    ScopedAllocFailure count(1 << 30);
    ASSERT_EQ(KernelMesh::IdealizeVolumeComponents(*r), 0);
    attempts = AllocFailureInjector::Attempts();
    clean = labels(r);
  }
  ASSERT_GT(attempts, 10);
  int failures = 0;
  // Spreads the runs over the whole count: 400 attempts give a stride of 10 and 40 runs, at 1, 11
  // and so on to 391. Below 40 attempts the division gives 0, and the lower bound of 1 keeps the
  // loop moving.
  const int stride = std::max(1, attempts / 40);
  for (int n = 1; n <= attempts; n += stride) {
    SCOPED_TRACE(n);
    SlabModel r;
    r->mesh.options.idealizationTolerance = 2;
    int code = 0;
    {
      // The model is built before this scope and its labels are read after it, so the failure can
      // strike the driver alone.
      ScopedAllocFailure fail(n);
      code = KernelMesh::IdealizeVolumeComponents(*r);
    }
    if (code == 0) {
      EXPECT_EQ(labels(r), clean);
    } else {
      EXPECT_EQ(code, -5);
      ++failures;
    }
  }
  // Without at least one reported failure the loop would prove nothing, as each run could have
  // ended without meeting the injected one.
  EXPECT_GT(failures, 0);
}

}  // namespace
}  // namespace kyt::kernel
