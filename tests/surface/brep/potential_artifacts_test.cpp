// Potential artifacts: the size limit, the version rule and the debug lines of the
// flagging (on lattices whose faces lie farther apart than the query's reach), a thin
// component between two close facing triangles; and the removal of the implicit-face
// triangles around enclosed components that see no domain.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/entity_creation.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "support/mesh_validator.hpp"
#include "support/message_capture.hpp"
#include "surface/brep/artifact_removal.hpp"
#include "surface/brep/component_identification.hpp"
#include "surface/brep/composition_fixture.hpp"
#include "surface/brep/potential_artifacts.hpp"

namespace kyt::surface::BrepConsolidation {
namespace {

using testing::ComponentOf;
using testing::LatticeComposition;
namespace KernelMesh = kernel::KernelMesh;

// The three vertices get kind 3, as the lookups of surface triangles want.
void MakeSurfaceVertices(Kernel& k, const int face[3]) {
  for (int i = 0; i < 3; ++i) {
    std::uint8_t& flags = kernel::VertexFlags(k.mesh, face[i]);
    flags = static_cast<std::uint8_t>((flags & ~kernel::kVertexKindMask) | kernel::kKindSurface);
  }
}

// Registers the four faces of tetrahedron t as triangles (kind 3 vertices), so that it
// becomes a component of its own.
void Isolate(Kernel& k, int t) {
  ASSERT_EQ(KernelMesh::BuildEdgeFaceHashes(k), 0);
  for (int f = 1; f <= 4; ++f) {
    int face[3];
    for (int i = 0; i < 3; ++i) face[i] = kernel::TetraVertices(k.mesh, t)[kernel::kFaceTableA[f][i] - 1];
    MakeSurfaceVertices(k, face);
    if (KernelMesh::FindTriangle(k, face) != 0) continue;
    int id = 0;
    ASSERT_EQ(KernelMesh::NewTriangle(k, face, &id), 0);
  }
}

// The unit cube x in [i, i + 1] of a row of cubes.
test::Box Cube(int i) { return {double(i), 0, 0, double(i + 1), 1, 1}; }

int CountContaining(const test::MessageCapture& capture, const std::string& text) {
  int n = 0;
  for (const std::string& d : capture.Descriptions()) n += d.find(text) != std::string::npos ? 1 : 0;
  return n;
}

TEST(PotentialArtifacts, SmallComponentsAreTestedFromVersion3AndFlaggedWithoutTestBelowIt) {
  // A row of eleven cubes (66 tetrahedra) with one tetrahedron cut out of each of the
  // given cubes: a large component of 66 - cuts and one component per cut tetrahedron.
  struct Row {
    const char* name;
    int version;  // 0: unset
    bool debugDeep;
    std::vector<int> cutCubes;
    std::size_t large;
    bool largeFlagged, singlesFlagged;
    int largeLines;  // "IsPotentialArtifact  NO." lines of the large component
  };
  const Row rows[] = {
      {"65 tetrahedra are never tested", 5, true, {10}, 65, false, false, 0},
      {"64 tetrahedra are tested", 5, true, {0, 10}, 64, false, false, 1},
      {"64 tetrahedra are tested below the version of the query's set", 4, true, {0, 10}, 64, false, false, 1},
      {"no line without debug deep", 5, false, {0, 10}, 64, false, false, 0},
      {"below version 3 every small component is one", 2, true, {0, 10}, 64, true, true, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    test::ScratchDirectory dir("artifacts");
    LatticeComposition lc(11, 1, 1);
    lc->params.version.Set(row.version);
    lc->params.debug.Set(true);
    lc->params.debugDeep.Set(row.debugDeep);
    lc->params.debugPrefix.Set(dir.Prefix("run"));
    lc->params.verbose.Set(2);
    std::vector<int> singles;
    for (const int cube : row.cutCubes) {
      singles.push_back(test::TetrahedraInside(*lc, Cube(cube)).front());
      Isolate(*lc, singles.back());
    }
    Composition c(*lc);
    IdentifyComponents(c);
    ASSERT_EQ(c.componentCount, 2 + static_cast<int>(singles.size()));
    const Component& large = c.components[c.tetraComponents[test::TetrahedraInside(*lc, Cube(5)).front()]];
    ASSERT_EQ(large.tetrahedra.size(), row.large);
    EXPECT_EQ(bool(large.potentialArtifact), row.largeFlagged);
    for (const int t : singles) {
      const Component& single = c.components[c.tetraComponents[t]];
      ASSERT_EQ(single.tetrahedra, std::vector<int>{t});
      EXPECT_EQ(bool(single.potentialArtifact), row.singlesFlagged);
      EXPECT_EQ(lc.k.capture.Count("pid -  :   Identified component " + std::to_string(single.id) +
                                   " as a potential artifact of 1 tetra"),
                row.singlesFlagged ? 1 : 0);
    }
    const std::string n = std::to_string(row.large);
    EXPECT_EQ(lc.k.capture.Count("pid -  :          IsPotentialArtifact  NO. component composed of " + n +
                                 " tetras and globalTetraFound composed of 0 tetras"),
              row.largeLines);
    const bool queried = row.version >= 3 && row.debugDeep;
    EXPECT_EQ(CountContaining(lc.k.capture, "IsPotentialArtifact"),
              row.largeLines + (queried ? static_cast<int>(singles.size()) : 0));
    EXPECT_EQ(CountContaining(lc.k.capture, "IsPotentialArtifact  YES"), 0) << "no faces within the query's reach";
    EXPECT_EQ(CountContaining(lc.k.capture, "Identified component"),
              (row.largeFlagged ? 1 : 0) + (row.singlesFlagged ? static_cast<int>(singles.size()) : 0));
  }
}

TEST(PotentialArtifacts, AThinComponentBetweenTwoCloseFacingTrianglesIsOne) {
  // One cube flattened to a slab 0.01 thick between its bottom and top triangles: its six
  // tetrahedra are one component, an artifact when the query reaches (4 x the resolution)
  // across the slab.
  struct Row {
    const char* name;
    double resolution;
    bool artifact;
  };
  for (const Row row : {Row{"reach 0.012 across 0.01", 0.003, true}, Row{"reach 0.008 across 0.01", 0.002, false}}) {
    SCOPED_TRACE(row.name);
    LatticeComposition lc(1, 1, 1);
    test::RegisterBoxFaces(*lc, {0, 0, 0, 1, 1, 0});
    test::RegisterBoxFaces(*lc, {0, 0, 1, 1, 1, 1});
    for (int v = 1; v <= lc->mesh.vertexCount; ++v) kernel::VertexPoint(lc->mesh, v)[2] *= 0.01;
    lc->mesh.options.numericalResolution = row.resolution;
    lc->params.debug.Set(false);
    lc->params.debugDeep.Set(false);
    Composition c(*lc);
    IdentifyComponents(c);
    const Component& slab = c.components[c.tetraComponents[1]];
    ASSERT_EQ(slab.tetrahedra.size(), 6u);
    EXPECT_EQ(bool(slab.potentialArtifact), row.artifact);
    EXPECT_EQ(IsPotentialArtifact(c, slab.tetrahedra, 4 * row.resolution), row.artifact);
  }
}

TEST(PotentialArtifacts, ASmallComponentNeedsTheVersion) {
  LatticeComposition lc(1, 1, 1);
  lc->params.version = {};
  Composition c(*lc);
  try {
    IdentifyComponents(c);
    ADD_FAILURE() << "no exception";
  } catch (const kernel::KernelException& e) {
    EXPECT_NE(std::string(e.what()).find("No default for version"), std::string::npos) << e.what();
  }
}

// Three nested regions of a 5 x 5 x 5 lattice: the shell between the hull and the box
// [1, 4]^3 (outer, touching the hull), the shell between [1, 4]^3 and [2, 3]^3 (middle,
// labelled with an implicit original domain on both its sides) and the cube [2, 3]^3
// (inner, unlabelled, so seeing no domain). Every triangle lies on an implicit topo face
// but those of the inner cube's side x = 2, which lie on an explicit one; the inner cube
// also holds one triangle inside it.
struct NestedRegions {
  LatticeComposition lc{5, 5, 5};
  std::vector<int> outerBox, innerBox, explicitSide, insideInner;
  int middleDomain = 0;
  NestedRegions() {
    outerBox = test::RegisterBoxFaces(*lc, {1, 1, 1, 4, 4, 4});
    innerBox = test::RegisterBoxFaces(*lc, {2, 2, 2, 3, 3, 3});
    explicitSide = test::TrianglesInside(*lc, {2, 2, 2, 2, 3, 3});
    EXPECT_EQ(innerBox.size(), 12u);
    EXPECT_EQ(explicitSide.size(), 2u);
    const int implicitFace = lc.NewFace(0, true), explicitFace = lc.NewFace(31, false);
    for (int T = 1; T <= lc->mesh.triangleCount; ++T) KernelMesh::SetTriangleTopoFace(*lc, T, implicitFace);
    for (const int T : explicitSide) KernelMesh::SetTriangleTopoFace(*lc, T, explicitFace);
    // A face of a tetrahedron of the inner cube that lies inside the cube.
    const int t = test::TetrahedraInside(*lc, {2, 2, 2, 3, 3, 3}).front();
    const test::Box inner{2, 2, 2, 3, 3, 3};
    for (int f = 1; f <= 4 && insideInner.empty(); ++f) {
      int face[3];
      for (int i = 0; i < 3; ++i) face[i] = kernel::TetraVertices(lc->mesh, t)[kernel::kFaceTableA[f][i] - 1];
      if (KernelMesh::FindTriangle(*lc, face) != 0) continue;
      MakeSurfaceVertices(*lc, face);
      int id = 0;
      EXPECT_EQ(KernelMesh::NewTriangle(*lc, face, &id), 0);
      KernelMesh::SetTriangleTopoFace(*lc, id, implicitFace);
      insideInner.push_back(id);
    }
    middleDomain = lc.NewDomain(41, true);
    lc.Label({{{1, 1, 1, 4, 4, 4}, middleDomain}, {inner, 0}});
  }
  Kernel& operator*() { return *lc; }
};

TEST(PotentialArtifacts, AnEnclosedComponentSeeingNoDomainLosesItsImplicitFaceTriangles) {
  struct Row {
    const char* name;
    bool secondDomain;  // the middle shell also sees another implicit original domain
    bool opened;
  };
  for (const Row row : {Row{"one implicit original domain around it", false, true},
                        Row{"two implicit original domains around it", true, false}}) {
    SCOPED_TRACE(row.name);
    NestedRegions nr;
    Kernel& k = *nr;
    if (row.secondDomain) {
      const int other = nr.lc.NewDomain(42, true);
      // The middle shell's side of one triangle of the outer box.
      const int T = nr.outerBox.front();
      for (const int slot : {0, 1}) {
        int& label = kernel::TriangleSideDomain(k.mesh, T, slot);
        if (label == nr.middleDomain) label = other;
      }
    }
    std::vector<int> innerCorners;
    for (int v = 1; v <= k.mesh.vertexCount; ++v) {
      const double* p = kernel::VertexPoint(k.mesh, v);
      if (p[0] >= 2 && p[0] <= 3 && p[1] >= 2 && p[1] <= 3 && p[2] >= 2 && p[2] <= 3) innerCorners.push_back(v);
    }
    std::vector<int> kinds;
    for (const int v : innerCorners) kinds.push_back(kernel::VertexKind(k.mesh, v));

    Composition c(k);
    IdentifyArtifacts(c);

    ASSERT_EQ(c.componentCount, 4);
    const int inner = ComponentOf(c, k, {2, 2, 2, 3, 3, 3});
    EXPECT_TRUE(c.components[inner].seenDomains.empty());
    for (const int T : nr.outerBox) EXPECT_TRUE(kernel::IsLiveTriangle(k.mesh, T)) << "kept around the outer shell";
    for (const int T : nr.explicitSide) EXPECT_TRUE(kernel::IsLiveTriangle(k.mesh, T)) << "explicit face kept";
    int removed = 0;
    for (const int T : nr.innerBox) removed += kernel::IsLiveTriangle(k.mesh, T) ? 0 : 1;
    EXPECT_EQ(removed, row.opened ? 10 : 0);
    EXPECT_EQ(kernel::IsLiveTriangle(k.mesh, nr.insideInner.front()), !row.opened)
        << "the triangle with the component on both sides goes once";
    for (std::size_t i = 0; i < innerCorners.size(); ++i) {
      const int v = innerCorners[i];
      // Every edge of a corner off the explicit side served only removed triangles.
      const bool lostEdges = row.opened && kernel::VertexPoint(k.mesh, v)[0] == 3;
      EXPECT_EQ(kernel::VertexKind(k.mesh, v), lostEdges ? kernel::kKindFreePoint : kinds[i]) << "vertex " << v;
      EXPECT_EQ(KernelMesh::CountVertexEdges(k, v) == 0, lostEdges) << "vertex " << v;
    }
    EXPECT_MESH_VALID(k);
  }
}

}  // namespace
}  // namespace kyt::surface::BrepConsolidation
