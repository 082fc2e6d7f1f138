// How the gap passes look at a face: the source tetrahedra, the domain skip test, the
// orientation of a triangle on the faces of its two tetrahedra and the side class each
// face sees, the degenerate-face bound and the sliver test.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/tetra_faces.hpp"
#include "support/wrap_fixtures.hpp"
#include "surface/wrapping/face_scan.hpp"
#include "surface/wrapping/model/wrap_context.hpp"

namespace kyt::test {
namespace {

using kernel::Kernel;
using kernel::NewWrapMode;
using kernel::NewWrap::WrapContext;
namespace NewWrap = kernel::NewWrap;
namespace KernelMesh = kernel::KernelMesh;
namespace WrapTetraClass = kernel::WrapTetraClass;

constexpr double kPi = 3.14159265358979323846;

TEST(WrapFaceScan, ShapeQualitySmallestAngleAndSlivers) {
  // The points (c, s) and (c, -s) lie on the unit circle at plus and minus 0.25 degree, so the
  // needle built from them has an angle of 0.5 degree at the origin.
  const double s = std::sin(0.25 * kPi / 180), c = std::cos(0.25 * kPi / 180);
  struct Row {
    const char* name;
    double a[3], b[3], cc[3];
    double quality;        // expected, -1 when only bounded below
    double smallestAngle;  // degrees, -1 when not checked
    bool sliver;
  };
  // The flat row has a height of 0.0052 over a base of 1, so its base angles are atan(0.0052 /
  // 0.5), about 0.6 degree, close to the needle's 0.5. The collinear row has to read as plain
  // zeros: a NaN from dividing by its zero area would fail EXPECT_NEAR.
  const Row rows[] = {
      {"equilateral", {0, 0, 0}, {1, 0, 0}, {0.5, std::sqrt(3.0) / 2, 0}, 1.0, 60.0, false},
      {"right isosceles", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, -1, 45.0, false},
      {"an angle of 0.5 degree with a fair quality", {0, 0, 0}, {c, s, 0}, {c, -s, 0}, -1, 0.5, true},
      {"quality below 0.01", {0, 0, 0}, {1, 0, 0}, {0.5, 0.0052, 0}, -1, -1, true},
      {"no area", {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, 0.0, 0.0, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const NewWrap::TriangleShapeReading shape = NewWrap::ReadTriangleShape(row.a, row.b, row.cc);
    if (row.quality >= 0) {
      EXPECT_NEAR(shape.quality, row.quality, 1e-12);
    }
    if (row.smallestAngle >= 0) {
      EXPECT_NEAR(shape.smallestAngle, row.smallestAngle, 1e-9);
    }
    EXPECT_EQ(NewWrap::IsSliverTriangle(row.a, row.b, row.cc), row.sliver);
  }
  // The 0.5 degree needle fails on its angle alone; the flat one on its quality.
  EXPECT_GT(NewWrap::ReadTriangleShape(rows[2].a, rows[2].b, rows[2].cc).quality, 0.01);
  // The indices 2 and 3 follow the order of the table above, so a row inserted before them has to
  // shift both checks.
  EXPECT_LT(NewWrap::ReadTriangleShape(rows[3].a, rows[3].b, rows[3].cc).quality, 0.01);
}

TEST(WrapFaceScan, DegenerateFacesByTheNormalLength) {
  struct Row {
    double leg;
    bool degenerate;
  };
  // Twice the area is the leg squared: a leg of 1e-4 gives 1e-8 and counts as degenerate, 1e-2
  // gives 1e-4 and does not. The table therefore pins the bound between these two lengths.
  for (const Row row : {Row{1e-4, true}, Row{1e-2, false}, Row{0.0, true}}) {
    SCOPED_TRACE(row.leg);
    const double a[3] = {1, 1, 1}, b[3] = {1 + row.leg, 1, 1}, c[3] = {1, 1 + row.leg, 1};
    double n[3];
    const double length = NewWrap::UnitFaceNormal(a, b, c, n);
    EXPECT_NEAR(length, row.leg * row.leg, 1e-15) << "twice the area";
    EXPECT_EQ(NewWrap::IsDegenerateFace(length), row.degenerate);
    // A degenerate face can still have a unit normal, as the leg of 1e-4 shows. A length of zero
    // is the case in which there is no direction to scale.
    if (row.leg > 0) {
      EXPECT_NEAR(n[2], 1.0, 1e-12);
    } else {
      EXPECT_EQ(n[2], 0.0) << "a zero normal is not normalised";
    }
  }
}

// A plate at z = 1 in a column of two cubes: its triangles lie between a tetrahedron of
// each cube.
struct Column {
  std::unique_ptr<Kernel> k = NewWrapGrid(1, 1, 2);
  std::vector<int> plate;
  int domain = 0, other = 0;
  Column() {
    const int face = AddWrapTopoFace(*k, 1);
    domain = AddWrapDomain(*k, {1});
    other = AddWrapDomain(*k, {2});
    const double above[3] = {0.5, 0.5, 2};
    // The box runs from (0, 0, 1) to (1, 1, 1), so it has no height and yields a flat plate of
    // triangles instead of a closed surface.
    plate = AddWrapSurface(*k, {0, 0, 1, 1, 1, 1}, above, face, domain, other);
  }
  // The faces (tetrahedron, local face) on triangle T, in tetrahedron order.
  std::vector<std::pair<int, int>> FacesOn(int T) const {
    std::vector<std::pair<int, int>> out;
    // Local faces count from 1, so 0 can mean that T is not a face of t. Walking the ids upwards
    // puts the lower tetrahedron first, which fixes what faces[0] and faces[1] mean to the
    // callers.
    for (int t = 1; t <= k->mesh.tetraCount; ++t) {
      const int f = kernel::TetFaceOfTriangle(kernel::TetraVertices(k->mesh, t), kernel::TriangleVertices(k->mesh, T));
      if (f != 0) out.emplace_back(t, f);
    }
    return out;
  }
};

TEST(WrapFaceScan, OrientationAndSideClassOnTheTwoFacesOfATriangle) {
  Column col;
  Kernel& k = *col.k;
  const int T = col.plate.front();
  const auto faces = col.FacesOn(T);
  ASSERT_EQ(faces.size(), 2u);
  // The triangle listed in the cyclic order of the first face.
  int a, b, c;
  NewWrap::OrientedFaceVertices(k, faces[0].first, faces[0].second, a, b, c);
  int* tv = kernel::TriangleVertices(k.mesh, T);
  // The stored list starts at b, not at a, so the orientation test has to accept a rotated order
  // as equal. The tetrahedron on the other side lists the same three vertices in reverse, which is
  // why the expected values are 1 and then -1.
  tv[0] = b, tv[1] = c, tv[2] = a;
  WrapContext context(k, NewWrapMode::InternalExplicit, col.domain, false, {});
  ASSERT_EQ(kernel::NewWrap::InitTriangleClasses(context), 0);
  const int expected[2] = {1, -1};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const auto [t, f] = faces[i];
    EXPECT_EQ(KernelMesh::GetTetraFaceTriangle(k, t, f), T);
    NewWrap::OrientedFaceVertices(k, t, f, a, b, c);
    const int o = NewWrap::FaceOrientation(k, T, a, b, c);
    EXPECT_EQ(o, expected[i]);
    // This compares addresses, not class values: right after initialisation equal classes on both
    // sides could hide a mix-up. The result must point at entry T of the first-side array for
    // orientation 1 and of the second-side array for -1.
    EXPECT_EQ(NewWrap::SideClassSeenFromFace(context, T, o),
              o == 1 ? context.firstSideClasses + T : context.secondSideClasses + T);
  }
  EXPECT_EQ(NewWrap::SideClassSeenFromFace(context, T, 0), nullptr);
  // After the loop a and b still hold vertices of the second face. The grid has 2 x 2 x 3 = 12
  // vertices, so an id raised by 100 cannot belong to the triangle and no orientation matches.
  EXPECT_EQ(NewWrap::FaceOrientation(k, T, a, b, kernel::TetraVertices(k.mesh, faces[1].first)[0] + 100), 0);
  EXPECT_EQ(NewWrap::SideClassSeenFromFace(context, context.triangleClassCount + 1, 1), nullptr);

  // A face whose vertices are not all surface vertices has no triangle to examine.
  std::uint8_t& flags = kernel::VertexFlags(k.mesh, a);
  // The kind bits are replaced and the other flag bits kept. Vertex a belongs to T and so to both
  // faces, which is why the first face loses its triangle too. This changes the mesh, so it has to
  // stay behind the checks that need T to be found.
  flags = static_cast<std::uint8_t>((flags & ~kernel::kVertexKindMask) | kernel::kKindVolume);
  EXPECT_EQ(KernelMesh::GetTetraFaceTriangle(k, faces[0].first, faces[0].second), 0);
}

TEST(WrapFaceScan, SourceTetrahedraByModeAndLegacyFlag) {
  auto k = NewWrapGrid(1, 1, 1);
  struct Row {
    NewWrapMode mode;
    bool legacy;
    std::vector<bool> expected;  // tetrahedra 1..6, then one past the count
  };
  // Tetrahedra 1 to 6: DomainDefinitely, Domain, NonDomain, InGap, NonDomainDefinitely,
  // Domain but dead.
  const Row rows[] = {
      {NewWrapMode::External, false, {false, true, true, true, false, false, false}},
      {NewWrapMode::InternalImplicit, false, {false, true, true, true, false, false, false}},
      {NewWrapMode::InternalExplicit, false, {true, true, true, true, false, false, false}},
      {NewWrapMode::InternalExplicit, true, {false, true, true, true, false, false, false}},
  };
  // A zero first vertex marks tetrahedron 6 as dead for every row, since the rows share one mesh.
  // It still gets the class Domain below, so its false entry comes from being dead and not from
  // its class.
  kernel::TetraVertices(k->mesh, 6)[0] = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.mode) * 10 + (row.legacy ? 1 : 0));
    WrapContext context(*k, row.mode, 0, false, {});
    ASSERT_EQ(kernel::NewWrap::InitTetraClasses(context), 0);
    const int classes[] = {WrapTetraClass::DomainDefinitely, WrapTetraClass::Domain, WrapTetraClass::NonDomain,
                           WrapTetraClass::InGap, WrapTetraClass::NonDomainDefinitely, WrapTetraClass::Domain};
    // The initialisation has to come first because it sets up the array that is overwritten here.
    // Tetrahedron 1 is the one that tells the rows apart: DomainDefinitely is a source in
    // InternalExplicit without the legacy flag, and in none of the other rows.
    for (int t = 1; t <= 6; ++t) context.tetraClasses[t] = classes[t - 1];
    std::vector<bool> got;
    for (int t = 1; t <= 7; ++t) got.push_back(NewWrap::IsSourceTetra(context, t, row.legacy));
    EXPECT_EQ(got, row.expected);
  }
}

TEST(WrapFaceScan, DomainSkipTest) {
  struct Row {
    const char* name;
    bool skipFlag;
    int domainChoice;  // 0: an invalid id; 1: a domain sharing a part with the triangle's; 2: one sharing none
    bool artificialSides;
    bool skipped;
  };
  const Row rows[] = {
      {"flag off", false, 0, true, false},
      {"invalid id, artificial sides: a valid triangle", true, 0, true, true},
      {"invalid id, original sides", true, 0, false, false},
      {"a domain sharing a part with a side", true, 1, false, true},
      {"a domain sharing none", true, 2, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Column col;
    Kernel& k = *col.k;
    // The new domain's id is put into the parts of both the triangle's own domain and `sharing`,
    // which makes it their common part. `apart` gets no such entry.
    const int part = AddWrapDomain(k, {3});
    const int sharing = AddWrapDomain(k, {4}), apart = AddWrapDomain(k, {5});
    kernel::TopoModel::Domain(k, col.domain)->parts.push_back(part);
    kernel::TopoModel::Domain(k, sharing)->parts.push_back(part);
    // The common part gets the same artificial flag as the two sides. In the sharing row all three
    // are original, so the skip there comes from the common part and not from the flag.
    for (const int d : {col.domain, col.other, part}) {
      kernel::TopoModel::Domain(k, d)->flags[kernel::kDomainArtificial] = row.artificialSides ? 1 : 0;
    }
    const int domain = row.domainChoice == 0 ? 99 : row.domainChoice == 1 ? sharing : apart;
    const int T = col.plate.front();
    // The two overloads must agree: this one takes the flag and the domain as arguments, the one
    // below reads them from the context. The flag is assigned after construction because the
    // constructor call does not receive it.
    EXPECT_EQ(NewWrap::SkipsFaceOfDomain(k, row.skipFlag, domain, T), row.skipped);
    WrapContext context(k, NewWrapMode::InternalExplicit, domain, false, {});
    context.skipDomainFaces = row.skipFlag ? 1 : 0;
    EXPECT_EQ(NewWrap::SkipsFaceOfDomain(context, T), row.skipped);
  }
}

}  // namespace
}  // namespace kyt::test
