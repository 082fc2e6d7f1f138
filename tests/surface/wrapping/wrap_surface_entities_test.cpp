// The wrap surface of a mode run on the wrap grid with hand-set classes: the new
// triangles of the WrapTopoFace and their side domains, the input triangles on the class
// boundary, the inner-face pass of the internal modes, and the lid step that makes wrap
// patches part of the faces they continue.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <array>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "support/mesh_validator.hpp"
#include "support/message_capture.hpp"
#include "support/per_test_folder.hpp"
#include "support/region_fixtures.hpp"
#include "support/wrap_run_fixtures.hpp"
#include "surface/wrapping/surface_entities.hpp"

namespace kyt::test {
namespace {

// Derives from PerTestFolder for `dir_`, which the message test hands to the wrap's debug output;
// the other tests write nothing there themselves.
class WrapSurfaceEntities : public PerTestFolder {
 protected:
  WrapSurfaceEntities() : PerTestFolder("wrap_surface") {}
};

using kernel::Kernel;
using kernel::NewWrapMode;
using kernel::TopoModel;
namespace KernelMesh = kernel::KernelMesh;
namespace NewWrap = kernel::NewWrap;
namespace TC = kernel::WrapTetraClass;

// The centre cell of a 3 x 3 x 3 grid, so its tetrahedra have neighbours on all faces and its six
// sides are inside the mesh.
const Box kMiddle = {1, 1, 1, 2, 2, 2};
// Each model callback adds this domain before any other and checks the returned id, because the
// run is given the id before the callback has created the domain.
constexpr int kDomain = 2;  // the run's domain id in these fixtures (added first)

int Face(const Kernel& k, int f) { return KernelMesh::GetTriangleTopoFace(k, f); }
int Side(const Kernel& k, int f, int side) { return kernel::TriangleSideDomain(k.mesh, f, side); }

// The run's domain and the model of a closed middle box whose sides carry `inside` and
// `outside`; the middle cell NonDomain, the rest Domain.
WrapRun MiddleBoxRun(NewWrapMode mode, int& inside, int& outside, bool artificialOutside = false) {
  // The callback fills these locals while NewWrapRun builds the model; they are copied to the
  // caller's references once the run exists.
  int in = 0, out = 0;
  WrapRun run = NewWrapRun(3, 3, 3, mode, kDomain, [&](Kernel& k) {
    EXPECT_EQ(AddWrapDomain(k, {}), kDomain);
    in = AddWrapDomain(k, {.originalId = 2});
    out = AddWrapDomain(k, {.originalId = 3});
    if (artificialOutside) TopoModel::Domain(k, out)->flags[kernel::kDomainArtificial] = 1;
    AddClosedBox(k, kMiddle, AddWrapTopoFace(k, 1), in, out);
  });
  // Order matters: the blanket class comes first, then the middle cell overwrites it. Reversed,
  // the NonDomain cell would be lost and there would be no class boundary.
  run.SetAllClasses(TC::Domain);
  run.SetClassInside(kMiddle, TC::NonDomain);
  inside = in;
  outside = out;
  return run;
}

TEST_F(WrapSurfaceEntities, NewTrianglesOfTheWrapTopoFace) {
  for (const int neighbourClass : {TC::Domain, TC::Unclassified}) {
    SCOPED_TRACE("the other tetrahedra of class " + std::to_string(neighbourClass));
    WrapRun run = NewWrapRun(3, 3, 3, NewWrapMode::InternalExplicit, kDomain,
                             [](Kernel& k) { EXPECT_EQ(AddWrapDomain(k, {}), kDomain); });
    Kernel& k = run.k();
    run.SetAllClasses(neighbourClass);
    // This box covers the whole grid, so it replaces the class just set for every tetrahedron; the
    // neighbour class is given back below to the four neighbours of t only.
    run.SetClassInside({0, 0, 0, 3, 3, 3}, TC::DomainDefinitely);
    // One NonDomain tetrahedron in the middle cell; its four neighbours of the class.
    const int t = TetrahedraInside(k, kMiddle)[0];
    run.w().tetraClasses[t] = TC::NonDomain;
    const int* nb = kernel::TetraNeighbours(k.mesh, t);
    for (int i = 0; i < 4; ++i) run.w().tetraClasses[nb[i]] = neighbourClass;
    // Taken before the call. Face ids start at 1, so the one face appended by the call has the id
    // faces + 1.
    const int faces = static_cast<int>(k.topology.topoFaces.size());

    ASSERT_EQ(NewWrap::CreateSurfaceEntities(run.w()), 0);
    EXPECT_MESH_VALID(k);
    ASSERT_EQ(static_cast<int>(k.topology.topoFaces.size()), faces + 1) << "one WrapTopoFace";
    const int wrapFace = faces + 1;
    EXPECT_TRUE(TopoModel::IsTopoFaceImplicit(k, wrapFace));
    // A class-1 neighbour bounds the domain like a domain one; being no domain
    // tetrahedron itself, it also gets triangles toward its DomainDefinitely neighbours.
    EXPECT_EQ(k.mesh.triangleCount, neighbourClass == TC::Domain ? 4 : 16);
    // The model starts without triangles, so the created count must equal the mesh's total.
    EXPECT_EQ(run.w().createdTriangleCount, k.mesh.triangleCount);
    const int* tv = kernel::TetraVertices(k.mesh, t);
    for (int face = 0; face < 4; ++face) {
      const int n = nb[face];
      // The neighbour nb[face] lies across the face opposite local vertex `face`, which is made of
      // the other three vertices. For face = 2 these are tv[3], tv[0] and tv[1]. A result of 0
      // means no such triangle exists.
      const int f = KernelMesh::FindTriangleOfSurfaceVertices(k, tv[(face + 1) % 4], tv[(face + 2) % 4],
                                                              tv[(face + 3) % 4]);
      ASSERT_NE(f, 0) << "the face opposite vertex " << face + 1;
      EXPECT_EQ(Face(k, f), wrapFace);
      const int* fv = kernel::TriangleVertices(k.mesh, f);
      for (int i = 0; i < 3; ++i) EXPECT_EQ(kernel::VertexKind(k.mesh, fv[i]), kernel::kKindSurface);
      EXPECT_EQ(Side(k, f, SideTowards(k, n, f)), kDomain) << "the side facing the domain";
      EXPECT_EQ(Side(k, f, SideTowards(k, t, f)), 0) << "the side facing the NonDomain tetrahedron";
    }
  }
}

// The domains on the inner and the outer side of a triangle of the middle box.
std::pair<int, int> InnerOuter(Kernel& k, int f) {
  // Side 0 of a triangle belongs to the first tetrahedron of the pair and side 1 to the second, so
  // knowing whether the first is in the box settles which side is the inner one.
  const bool firstInside = TetraInside(k, TetrasOfTriangle(k, f).first, kMiddle);
  return {Side(k, f, firstInside ? 0 : 1), Side(k, f, firstInside ? 1 : 0)};
}

TEST_F(WrapSurfaceEntities, WithoutTheImplicitBoxFaceNothingIsCreated) {
  WrapRun run = NewWrapRun(3, 3, 3, NewWrapMode::InternalExplicit, kDomain,
                           [](Kernel& k) { EXPECT_EQ(AddWrapDomain(k, {}), kDomain); });
  run.SetAllClasses(TC::Domain);
  run.SetClassInside(kMiddle, TC::NonDomain);
  // The classes above do form a boundary around the middle cell, so only the missing implicit box
  // face can stop the call. Besides the -1, the checks make sure that neither a triangle nor a
  // topological face is left behind by the failed call.
  run.k().topology.boxImplicitFace = 0;
  const std::size_t faces = run.k().topology.topoFaces.size();
  EXPECT_EQ(NewWrap::CreateSurfaceEntities(run.w()), -1);
  EXPECT_EQ(run.k().mesh.triangleCount, 0);
  EXPECT_EQ(run.k().topology.topoFaces.size(), faces);
}

TEST_F(WrapSurfaceEntities, InputTrianglesOnTheClassBoundary) {
  struct Row {
    std::string name;
    bool artificialOutside;
    bool olderEngine;
    kernel::OldWrapMode olderMode;
    bool outerTakesDomain;
  };
  // The inner side is expected to stay the same in each row; the rows differ in whether the outer
  // side, which faces Domain tetrahedra, changes from `out` to the run's domain.
  const Row rows[] = {
      {"the domain on the domain side only", false, false, {}, true},
      {"skip-artificial: an artificial side domain is kept", true, false, {}, false},
      {"older engine, external mode: input triangles left alone", false, true, kernel::OldWrapMode::External, false},
      {"older engine, internal mode: as the newer one", false, true, kernel::OldWrapMode::Internal, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    int in = 0, out = 0;
    WrapRun run = MiddleBoxRun(NewWrapMode::InternalExplicit, in, out, row.artificialOutside);
    // Set for all rows, yet it changes the result only where the outer domain is flagged
    // artificial, which shows that ordinary side domains are still replaced.
    run.w().skipArtificialTriangles = 1;
    if (row.olderEngine) {
      // The older engine takes its own field record, which points at the same kernel and the same
      // class array as the run, so both engines start from identical input.
      kernel::VSWWrap::WrapRunFields fields{&run.k(), run.w().tetraClasses, run.w().tetraClassCount, row.olderMode,
                                            kDomain, true, 0};
      ASSERT_EQ(kernel::VSWWrap::CreateSurfaceEntities(fields), 0);
      EXPECT_EQ(fields.createdTriangleCount, 0);
    } else {
      ASSERT_EQ(NewWrap::CreateSurfaceEntities(run.w()), 0);
      EXPECT_EQ(run.w().createdTriangleCount, 0);
    }
    // The box has 6 sides of one cell, two triangles each. These 12 already cover the whole class
    // boundary, so the wrap has nothing to add.
    ASSERT_EQ(run.k().mesh.triangleCount, 12) << "no new triangle";
    for (int f = 1; f <= 12; ++f) {
      const auto [inner, outer] = InnerOuter(run.k(), f);
      EXPECT_EQ(inner, in) << "triangle " << f << ": the side facing the NonDomain cell is untouched";
      EXPECT_EQ(outer, row.outerTakesDomain ? kDomain : out) << "triangle " << f;
    }
  }
}

TEST_F(WrapSurfaceEntities, InnerTrianglesTakeTheDomainInTheInternalModesOnly) {
  const std::pair<NewWrapMode, bool> rows[] = {
      {NewWrapMode::External, false},        {NewWrapMode::IdealizeExternal, false},
      {NewWrapMode::InternalImplicit, true}, {NewWrapMode::InternalExplicit, true},
      {NewWrapMode::NoGapWork, true},
  };
  for (const auto& [mode, inner] : rows) {
    SCOPED_TRACE("mode " + std::to_string(static_cast<int>(mode)));
    int in = 0, out = 0;
    WrapRun run = MiddleBoxRun(mode, in, out);
    // Overrides the NonDomain middle cell of MiddleBoxRun. Both sides of every box triangle now
    // face Domain tetrahedra, so the triangles are inner faces and not part of a class boundary.
    run.SetAllClasses(TC::Domain);
    run.w().skipArtificialTriangles = 0;
    ASSERT_EQ(NewWrap::CreateSurfaceEntities(run.w()), 0);
    // Read from the run after the call, so the comparison uses the domain the run itself holds.
    const int d = run.w().domain;
    for (int f = 1; f <= run.k().mesh.triangleCount; ++f) {
      // The internal modes must put the domain on both sides. For the external modes the check
      // only asks that the two sides are not both the domain.
      EXPECT_EQ(Side(run.k(), f, 0) == d && Side(run.k(), f, 1) == d, inner) << "triangle " << f;
    }
  }
}

// Orients every triangle so that its normal points along +axis (dir 1) or -axis (dir -1),
// keeping the side domains with their sides.
void Orient(Kernel& k, const std::vector<int>& triangles, int axis, int dir) {
  for (const int f : triangles) {
    int* v = kernel::TriangleVertices(k.mesh, f);
    const double* a = kernel::VertexPoint(k.mesh, v[0]);
    const double* b = kernel::VertexPoint(k.mesh, v[1]);
    const double* c = kernel::VertexPoint(k.mesh, v[2]);
    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    // The cross product of the two edges from v[0]. For (0,0,0), (1,0,0), (0,1,0) it is (0,0,1),
    // so axis 2 with dir 1 keeps the triangle and dir -1 turns it. The axis must not lie in the
    // triangle's plane: the component would then be 0 and the triangle would be swapped whatever
    // dir is.
    const double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
    if (n[axis] * dir > 0) continue;
    // Exchanging two vertices reverses the normal. The vertex order also decides which side is 0
    // and which is 1, so the side domains have to be exchanged with it, or each would end up on
    // the wrong side in space.
    std::swap(v[0], v[1]);
    std::swap(kernel::TriangleSideDomain(k.mesh, f, 0), kernel::TriangleSideDomain(k.mesh, f, 1));
  }
}

// A lid plate of face `lid` in z = 1 (x from 2 to 3), normal +z, and wrap patches of
// implicit faces next to it.
struct LidModel {
  WrapRun run;
  int lid = 0;
  int wrapFace = 0;
  std::vector<int> lidTriangles;
};

// Each patch is a flat box with the direction its normal should take. With `lidIsDomainFace` false
// the same geometry is built, but the run is not told that the lid's face is one of its domain
// faces.
LidModel NewLidModel(const std::vector<std::pair<Box, int>>& patches, bool lidIsDomainFace = true) {
  LidModel model;
  model.run = NewWrapRun(5, 3, 2, NewWrapMode::InternalExplicit, kDomain, [&](Kernel& k) {
    EXPECT_EQ(AddWrapDomain(k, {}), kDomain);
    model.lid = AddWrapTopoFace(k, 1);
    model.wrapFace = AddWrapTopoFace(k, 0, true);
    // The centre of the cell above the lid, given as the point toward which the surface carries
    // kDomain; the other side gets 0.
    const double above[3] = {2.5, 1.5, 1.5};
    model.lidTriangles = AddWrapSurface(k, {2, 1, 1, 3, 2, 1}, above, model.lid, kDomain, 0);
    Orient(k, model.lidTriangles, 2, 1);
    for (const auto& [box, dir] : patches) {
      // The centre of the cell that starts at the patch's lower corner. For a patch in z = 1 this
      // is the cell above it, for the upright patch in x = 3 the cell beyond it.
      const double toward[3] = {box[0] + 0.5, box[1] + 0.5, box[2] + 0.5};
      const std::vector<int> made = AddWrapSurface(k, box, toward, model.wrapFace, kDomain, 0);
      // A box with equal z bounds is oriented along z, any other along x. A patch flat in y would
      // need a case of its own, since its normal has no x component.
      Orient(k, made, box[2] == box[5] ? 2 : 0, dir);
    }
  });
  // This list is what makes a face a lid for the merge; being next to the patch is not enough.
  if (lidIsDomainFace) model.run.w().domainFaces = {model.lid};
  return model;
}

// A copy of one triangle's vertices and side domains. It has to be a copy because the merge may
// reorder the vertices in place.
struct TriangleState {
  std::array<int, 3> vertices;
  int sides[2];
};
// Triangle f is stored at index f - 1, as triangle ids start at 1.
std::vector<TriangleState> States(const Kernel& k) {
  std::vector<TriangleState> out;
  for (int f = 1; f <= k.mesh.triangleCount; ++f) {
    const int* v = kernel::TriangleVertices(k.mesh, f);
    out.push_back({{v[0], v[1], v[2]}, {Side(k, f, 0), Side(k, f, 1)}});
  }
  return out;
}

TEST_F(WrapSurfaceEntities, WrapPatchesJoinTheLidsTheyContinue) {
  const Box coplanar = {3, 1, 1, 4, 2, 1};
  const Box upright = {3, 1, 1, 3, 2, 2};  // x = 3, meeting the lid at its edge
  // The patch is one unit long in x, so raising its far edge by tan(a) tilts it by the angle a.
  const double tan10 = std::tan(10.0 * M_PI / 180.0), tan30 = std::tan(30.0 * M_PI / 180.0);
  struct Row {
    std::string name;
    std::vector<std::pair<Box, int>> patches;
    double lift;  // the far edge of a coplanar patch raised by this: tilted by atan(lift)
    bool lidIsDomainFace;
    bool joins;
    bool turned;
  };
  // The angle is the one between the normals of lid and patch. A patch built with dir -1 starts at
  // 180 degrees, so a lift of tan10 brings it to 170 and tan30 to 150. The 30 and 150 degree rows
  // must both stay apart, while 10 and 170 both join.
  const Row rows[] = {
      {"same orientation (0 degrees) joins as it is", {{coplanar, 1}}, 0, true, true, false},
      {"10 degrees joins as it is", {{coplanar, 1}}, tan10, true, true, false},
      {"opposite orientation (180 degrees) joins turned", {{coplanar, -1}}, 0, true, true, true},
      {"170 degrees joins turned", {{coplanar, -1}}, tan10, true, true, true},
      {"at 30 degrees it stays", {{coplanar, 1}}, tan30, true, false, false},
      {"at 150 degrees it stays", {{coplanar, -1}}, tan30, true, false, false},
      {"at 90 degrees it stays", {{upright, 1}}, 0, true, false, false},
      {"a face that is no lid face is never joined", {{coplanar, 1}}, 0, false, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    LidModel model = NewLidModel(row.patches, row.lidIsDomainFace);
    Kernel& k = model.run.k();
    for (int v = 1; v <= k.mesh.vertexCount; ++v) {
      double* x = kernel::VertexPoint(k.mesh, v);
      // Picks the two far corners of the coplanar patch, at x = 4 and y = 1 or 2. The edge shared
      // with the lid at x = 3 does not move. tan30 is about 0.58, so the raised vertices stay
      // below the next grid plane z = 2.
      if (x[0] == 4 && x[2] == 1 && x[1] >= 1 && x[1] <= 2) x[2] += row.lift;
    }
    // Taken after the lift and before the merge, so any difference found later comes from the
    // merge alone.
    const std::vector<TriangleState> before = States(k);
    ASSERT_EQ(NewWrap::MergeWrapTrianglesIntoLids(model.run.w()), 0);
    EXPECT_MESH_VALID(k);
    const std::vector<TriangleState> after = States(k);
    for (int f = 1; f <= k.mesh.triangleCount; ++f) {
      // The lid's own triangles must keep their face; the joining and turning checks apply to the
      // patches only.
      if (std::count(model.lidTriangles.begin(), model.lidTriangles.end(), f) != 0) {
        EXPECT_EQ(Face(k, f), model.lid);
        continue;
      }
      EXPECT_EQ(Face(k, f), row.joins ? model.lid : model.wrapFace) << "triangle " << f;
      const TriangleState& b = before[f - 1];
      const TriangleState& a = after[f - 1];
      if (row.turned) {
        // A turned triangle has its first two vertices exchanged and its side domains exchanged
        // with them, so each domain still faces the same tetrahedron as before.
        EXPECT_EQ(a.vertices, (std::array<int, 3>{b.vertices[1], b.vertices[0], b.vertices[2]}));
        EXPECT_EQ(a.sides[0], b.sides[1]);
        EXPECT_EQ(a.sides[1], b.sides[0]);
      } else {
        EXPECT_EQ(a.vertices, b.vertices);
        EXPECT_EQ(a.sides[0], b.sides[0]);
      }
    }
    // Whether or not a patch joined, the edge-triangle lists must be gone when the merge returns.
    EXPECT_FALSE(KernelMesh::HasEdgeTriangleLists(k));
  }
}

TEST_F(WrapSurfaceEntities, PatchesMeetingAtThreeTriangleEdgesAreSeparateComponents) {
  // Both patches meet the lid at its edge x = 3: the coplanar one joins, the upright one,
  // reached from it only through that three-triangle edge, stays.
  LidModel model = NewLidModel({{{3, 1, 1, 4, 2, 1}, 1}, {{3, 1, 1, 3, 2, 2}, 1}});
  // The lid, the coplanar patch and the upright patch all have the edge from (3, 1, 1) to (3, 2,
  // 1), which makes it a three-triangle edge. If components grew across such edges, both patches
  // would form one and share one result.
  Kernel& k = model.run.k();
  ASSERT_EQ(NewWrap::MergeWrapTrianglesIntoLids(model.run.w()), 0);
  const std::vector<int> coplanar = TrianglesInside(k, {3, 1, 1, 4, 2, 1});
  const std::vector<int> upright = TrianglesInside(k, {3, 1, 1, 3, 2, 2});
  // Both patches cover one cell of two triangles. The size checks keep the loops below from
  // passing on empty lists.
  ASSERT_EQ(coplanar.size(), 2u);
  ASSERT_EQ(upright.size(), 2u);
  for (const int f : coplanar) EXPECT_EQ(Face(k, f), model.lid);
  for (const int f : upright) EXPECT_EQ(Face(k, f), model.wrapFace);
}

TEST_F(WrapSurfaceEntities, LidMergeMessagesAndInnerEdges) {
  // Two coplanar patches on either side of the lid: two components, each joining it.
  LidModel model = NewLidModel({{{3, 1, 1, 4, 2, 1}, 1}, {{1, 1, 1, 2, 2, 1}, -1}});
  Kernel& k = model.run.k();
  EnableWrapDebug(k, dir_.string());
  // Attached before the merge, as the messages to be counted are sent during it.
  MessageCapture messages;
  messages.Attach(k);
  // The edge between the lid and the first patch carries a topological edge.
  int shared = 0;
  for (int e = 1; e <= k.mesh.edgeCount; ++e) {
    const int* ev = kernel::EdgeVertices(k.mesh, e);
    // Lid and first patch meet on the line x = 3, z = 1, so both end vertices must lie on it. The
    // coordinates are those of the grid planes and can be compared exactly.
    if (kernel::VertexPoint(k.mesh, ev[0])[0] == 3 && kernel::VertexPoint(k.mesh, ev[1])[0] == 3 &&
        kernel::VertexPoint(k.mesh, ev[0])[2] == 1 && kernel::VertexPoint(k.mesh, ev[1])[2] == 1) {
      shared = e;
    }
  }
  ASSERT_NE(shared, 0);
  const int original = 5;
  const int topoEdge = TopoModel::NewTopoEdge(k, &original, nullptr);
  // Set by hand so that the last check can see the merge clear it again.
  TopoModel::Edge(k, topoEdge)->inserted = true;
  KernelMesh::SetEdgeTopoEdge(k, shared, topoEdge);
  // Bit 0x04 is cleared first, so finding it set afterwards proves that the merge set it. The
  // complement is computed as an int, hence the cast back to the flag's type.
  kernel::EdgeFlags(k.mesh, shared) &= static_cast<std::uint8_t>(~0x04);

  ASSERT_EQ(NewWrap::MergeWrapTrianglesIntoLids(model.run.w()), 0);
  // Compared as a whole string, leading space included. It must occur twice, once for each patch
  // of 2 triangles, while the total of 4 is reported once.
  const std::string component = " MergeWrapTrianglesIntoLids: Added a component of 2 triangles to a lid with TopoFaceIndex " +
                                std::to_string(model.lid);
  const std::vector<std::string> texts = messages.Texts();
  EXPECT_EQ(std::count(texts.begin(), texts.end(), component), 2);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), " MergeWrapTrianglesIntoLids: Added 4 triangles to lid"), 1);
  EXPECT_EQ(std::count(texts.begin(), texts.end(),
                       "changing orientation of wrap created triangle for topoFace " + std::to_string(model.lid)),
            2)
      << "the reversed patch's two triangles";
  // After the merge both triangles at this edge belong to the lid's face, so the edge no longer
  // separates two faces and must have lost its topological edge.
  EXPECT_EQ(KernelMesh::GetEdgeTopoEdge(k, shared), 0);
  EXPECT_NE(kernel::EdgeFlags(k.mesh, shared) & 0x04, 0);
  EXPECT_FALSE(TopoModel::Edge(k, topoEdge)->inserted);
}

TEST_F(WrapSurfaceEntities, OlderLidStepReadsItsLidFaceSet) {
  for (const bool listed : {true, false}) {
    // The lid is deliberately not listed in the run's domain faces: the older step takes the
    // kernel and a face set instead of the run, so the set alone must decide. With an empty set
    // the patch keeps its wrap face even though it is coplanar with the lid.
    LidModel model = NewLidModel({{{3, 1, 1, 4, 2, 1}, 1}}, false);
    Kernel& k = model.run.k();
    const std::unordered_set<int> lids = listed ? std::unordered_set<int>{model.lid} : std::unordered_set<int>{};
    ASSERT_EQ(kernel::VSWWrap::MergeWrapTrianglesIntoLids(k, lids), 0);
    for (const int f : TrianglesInside(k, {3, 1, 1, 4, 2, 1})) {
      EXPECT_EQ(Face(k, f), listed ? model.lid : model.wrapFace) << (listed ? "listed" : "not listed");
    }
  }
}

}  // namespace
}  // namespace kyt::test
