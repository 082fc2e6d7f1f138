// The plain debug mesh file: what each tag mode writes, which entities each switch
// selects, and that the export leaves the kernel as it was.
#include <string>
#include <vector>

#include "debug_fixture.hpp"
#include "foundation/debug/debug_file_ops.hpp"
#include "foundation/errors/exceptions.hpp"
#include "support/mesh_validator.hpp"

namespace kyt::kernel::testing {
namespace {

using tarnvelt_gamma::GammaKind;
using tarnvelt_gamma::GammaMesh;
using tarnvelt_gamma::ReadGammaFile;

// The expected file for one tag mode. Triangles and tetrahedra carry tags only, because the same
// ones are written in all the modes when both switches and infinite domains are on; the edges
// written depend on the mode.
struct ModeRow {
  int mode;
  // Deleted edge 5 never appears. Implicit edges 2 and 3 are normally left out, but mode 1 adds
  // edge 3, which has a topo edge, and mode 5 adds both.
  std::vector<int> edges;       // kernel ids of the edges written, in order
  // Parallel to edges. In mode 2, edge 1 reaches topo edge 1 with ref 2, hence the second imported
  // value, 202; edge 4 has no topo edge and gets 0.
  std::vector<int> edgeTags;
  std::vector<int> triangleTags;  // triangles 1, 2, 4
  // In mode 1 the label 99 names no domain and becomes 0. In mode 7 only tetrahedron 2 gets 1,
  // because its corners 1, 2, 4 and 6 are all size locked.
  std::vector<int> tetraTags;     // tetrahedra 1..5 (infinite domains included)
};

// Expected values follow from the TaggedCube description in debug_fixture.hpp.
const ModeRow kModes[] = {
    {0, {1, 4}, {0, 0}, {0, 0, 0}, {0, 0, 0, 0, 0}},
    {1, {1, 3, 4}, {1, 2, 0}, {1, 0, 2}, {2, 2, 1, 0, 0}},
    {2, {1, 4}, {202, 0}, {101, 0, 404}, {303, 303, 0, 0, 0}},
    {3, {1, 4}, {10, 40}, {20, 40, 80}, {7, 14, 21, 28, 35}},
    {4, {1, 4}, {2, 5}, {3, 6, 12}, {101, 102, 103, 104, 105}},
    {5, {1, 2, 3, 4}, {51, 52, 53, 54}, {61, 62, 64}, {201, 202, 203, 204, 205}},
    {6, {1, 4}, {0, 0}, {0, 0, 1}, {1, 1, 2, 0, 0}},
    {7, {1, 4}, {1, 0}, {1, 0, 0}, {0, 1, 0, 0, 0}},
    {8, {1, 4}, {0, 0}, {0, 0, 1}, {1, 1, 0, 1, 1}},
    {9, {1, 4}, {0, 1}, {1, 1, 0}, {0, 0, 0, 0, 0}},
    {10, {1, 4}, {0, 0}, {0, 0, 0}, {0, 0, 0, 0, 0}},
};

class MeshFileTest : public DebugFileTest {};

TEST_F(MeshFileTest, EachTagModeWritesItsTagsOnTheSelectedEntities) {
  auto k = TaggedCube();
  // The modes share one kernel, so an export that changed the marks or labels it reads could upset
  // the rows after it.
  for (const ModeRow& row : kModes) {
    SCOPED_TRACE("mode " + std::to_string(row.mode));
    const std::string file = PathOf("mode" + std::to_string(row.mode) + ".meshb");
    // After the file name come the switch for input units, the switch for edges and triangles,
    // their tag mode, the switch for tetrahedra, the switch that keeps infinite domains, and the
    // tetrahedron tag mode.
    KernelMesh::WriteMeshFile(*k, file.c_str(), false, true, row.mode, true, true, row.mode);
    const GammaMesh g = ReadGammaFile(file);

    ASSERT_EQ(g.VertexCount(), 9);
    const auto& edges = g.Of(GammaKind::kEdges);
    std::vector<int> edgeIds;
    for (const int e : row.edges) {
      // File vertex numbers can be compared directly with kernel ids because deleted vertex slots
      // are written too, so nothing is renumbered.
      const auto ids = Ids(k->mesh.edgeVertices, 2, e);
      edgeIds.insert(edgeIds.end(), ids.begin(), ids.end());
    }
    EXPECT_EQ(edges.vertices, edgeIds);
    EXPECT_EQ(edges.refs, row.edgeTags);

    const auto& triangles = g.Of(GammaKind::kTriangles);
    std::vector<int> triangleIds;
    // Triangle 3 is deleted, so the file closes the gap and its third triangle is kernel triangle
    // 4.
    for (const int t : {1, 2, 4}) {
      const auto ids = Ids(k->mesh.triangleVertices, 3, t);
      triangleIds.insert(triangleIds.end(), ids.begin(), ids.end());
    }
    EXPECT_EQ(triangles.vertices, triangleIds);
    EXPECT_EQ(triangles.refs, row.triangleTags);

    const auto& tetras = g.Of(GammaKind::kTetrahedra);
    // Five tetrahedra of four corners make 20 ids; the free slot 6 must not be written.
    EXPECT_EQ(tetras.vertices, std::vector<int>(k->mesh.tetraVertices, k->mesh.tetraVertices + 20));
    EXPECT_EQ(tetras.refs, row.tetraTags);
  }
  EXPECT_MESH_VALID(*k);
}

TEST_F(MeshFileTest, CallerModePairsTagSurfaceAndVolumeIndependently) {
  auto k = TaggedCube();
  // (surface, volume) pairs the steps use beside the equal ones.
  const struct {
    int surface, volume;
  } pairs[] = {{2, 6}, {3, 0}, {9, 8}};
  for (const auto& p : pairs) {
    SCOPED_TRACE(std::to_string(p.surface) + "," + std::to_string(p.volume));
    const std::string file = PathOf("pair.meshb");
    KernelMesh::WriteMeshFile(*k, file.c_str(), false, true, p.surface, true, true, p.volume);
    const GammaMesh g = ReadGammaFile(file);
    // kModes is indexed by mode number, so its rows must stay in mode order starting from 0. For
    // the pair (2, 6) the triangles carry 101, 0, 404 and the tetrahedra 1, 1, 2, 0, 0.
    EXPECT_EQ(g.Of(GammaKind::kTriangles).refs, kModes[p.surface].triangleTags);
    EXPECT_EQ(g.Of(GammaKind::kTetrahedra).refs, kModes[p.volume].tetraTags);
  }
}

TEST_F(MeshFileTest, AsciiAndBinaryFilesHoldTheSameMesh) {
  auto k = TaggedCube();
  // The file extension selects the format: .mesh gives text, .meshb binary.
  KernelMesh::WriteMeshFile(*k, PathOf("m.mesh").c_str(), false, true, 1, true, true, 1);
  KernelMesh::WriteMeshFile(*k, PathOf("m.meshb").c_str(), false, true, 1, true, true, 1);
  const GammaMesh a = ReadGammaFile(PathOf("m.mesh"));
  const GammaMesh b = ReadGammaFile(PathOf("m.meshb"));
  EXPECT_FALSE(a.binary);
  EXPECT_TRUE(b.binary);
  // Compared without a tolerance, so the text form must not lose any digits of these coordinates.
  EXPECT_EQ(a.coordinates, b.coordinates);
  // Covers the element kinds the plain file does not fill as well; those must agree in both files
  // too.
  for (int kind = 0; kind < tarnvelt_gamma::kGammaKindCount; ++kind) {
    EXPECT_EQ(a.elements[kind].vertices, b.elements[kind].vertices) << kind;
    EXPECT_EQ(a.elements[kind].refs, b.elements[kind].refs) << kind;
  }
}

TEST_F(MeshFileTest, DeletedVertexSlotsAreWrittenWithTheirCoordinates) {
  auto k = TaggedCube();
  KernelMesh::WriteMeshFile(*k, PathOf("v.meshb").c_str(), false, true, 1, true, true, 1);
  const GammaMesh g = ReadGammaFile(PathOf("v.meshb"));
  // Stops the test before the ranges below could run past a shorter coordinate array.
  ASSERT_EQ(g.VertexCount(), 9);
  // 27 values are 9 vertices times 3 axes, the last three being the deleted vertex at (7, 8, 9).
  EXPECT_EQ(std::vector<double>(g.coordinates.begin(), g.coordinates.begin() + 27),
            std::vector<double>(k->mesh.coordinates, k->mesh.coordinates + 27));
  EXPECT_EQ(g.vertexRefs, std::vector<int>(9, 0));
}

TEST_F(MeshFileTest, NormaliseBringsCoordinatesBackToInputUnits) {
  auto k = TaggedCube();
  // The written value is (x - offset) / factor. Vertex 9 at (7, 8, 9) becomes (1.5, 2.5, 2.125).
  const double offset[3] = {1.0, -2.0, 0.5};
  const double factor[3] = {4.0, 4.0, 4.0};
  for (int axis = 0; axis < 3; ++axis) {
    k->mesh.normOffset[axis] = offset[axis];
    k->mesh.normFactor[axis] = factor[axis];
  }
  KernelMesh::WriteMeshFile(*k, PathOf("n.meshb").c_str(), true, false, 1, false, false, 1);
  const GammaMesh g = ReadGammaFile(PathOf("n.meshb"));
  ASSERT_EQ(g.VertexCount(), 9);
  // i % 3 picks the axis, as coordinates lie in x, y, z order. Offsets and factors are exact in
  // binary, so exact equality is a fair check.
  for (int i = 0; i < 27; ++i) {
    EXPECT_EQ(g.coordinates[i], (k->mesh.coordinates[i] - offset[i % 3]) / factor[i % 3]) << i;
  }
}

TEST_F(MeshFileTest, SwitchesOffWriteZeroCounts) {
  auto k = TaggedCube();
  KernelMesh::WriteMeshFile(*k, PathOf("s.meshb").c_str(), false, false, 1, true, true, 1);
  GammaMesh g = ReadGammaFile(PathOf("s.meshb"));
  EXPECT_EQ(g.Of(GammaKind::kEdges).Count(), 0);
  EXPECT_EQ(g.Of(GammaKind::kTriangles).Count(), 0);
  // All five are counted, since the switch for infinite domains is on and keeps tetrahedron 3.
  EXPECT_EQ(g.Of(GammaKind::kTetrahedra).Count(), 5);

  KernelMesh::WriteMeshFile(*k, PathOf("t.meshb").c_str(), false, true, 1, false, true, 1);
  g = ReadGammaFile(PathOf("t.meshb"));
  // Mode 1 selects edges 1, 3 and 4. The switch for infinite domains has no effect once tetrahedra
  // are off.
  EXPECT_EQ(g.Of(GammaKind::kEdges).Count(), 3);
  EXPECT_EQ(g.Of(GammaKind::kTriangles).Count(), 3);
  EXPECT_EQ(g.Of(GammaKind::kTetrahedra).Count(), 0);
  EXPECT_EQ(g.VertexCount(), 9);
}

TEST_F(MeshFileTest, InfiniteDomainsAreLeftOutInTetraModeOnly) {
  auto k = TaggedCube();
  // Tetrahedron 3 lies in the infinite domain.
  KernelMesh::WriteMeshFile(*k, PathOf("tetra.meshb").c_str(), false, false, 1, true, false, 1);
  GammaMesh g = ReadGammaFile(PathOf("tetra.meshb"));
  // Tetrahedra 4 and 5, with the labels 99 and 0, belong to no known domain. That does not count
  // as infinite, so they are written with tag 0.
  EXPECT_EQ(g.Of(GammaKind::kTetrahedra).refs, (std::vector<int>{2, 2, 0, 0}));
  std::vector<int> expected;
  for (const int t : {1, 2, 4, 5}) {
    const auto ids = Ids(k->mesh.tetraVertices, 4, t);
    expected.insert(expected.end(), ids.begin(), ids.end());
  }
  EXPECT_EQ(g.Of(GammaKind::kTetrahedra).vertices, expected);

  // In BREP mode every tetrahedron is written and the domain tags of modes 1, 2 and 6
  // (TETRA mode only) are 0.
  k->mesh.domainMode = kDomainModeBrep;
  // The expected vector has five tags, so this also proves that tetrahedron 3 is back although
  // infinite domains are still switched off.
  for (const int mode : {1, 2, 6}) {
    KernelMesh::WriteMeshFile(*k, PathOf("brep.meshb").c_str(), false, false, mode, true, false, mode);
    g = ReadGammaFile(PathOf("brep.meshb"));
    EXPECT_EQ(g.Of(GammaKind::kTetrahedra).refs, std::vector<int>(5, 0)) << mode;
  }
}

TEST_F(MeshFileTest, TarnveltFailuresThrowAndLeaveNoFile) {
  auto k = TaggedCube();
  // tarnvelt refuses a file name that is neither .mesh nor .meshb (status -1).
  try {
    KernelMesh::WriteMeshFile(*k, PathOf("m.txt").c_str(), false, true, 1, true, true, 1);
    // Reached only when the call returns normally; without it a missing exception would pass
    // unnoticed.
    ADD_FAILURE() << "expected a failure";
  } catch (const KernelException& e) {
    // The text is the general kernel error and does not carry the status of the failed write.
    EXPECT_STREQ(e.what(), "KYTKernel-Exception : A KYT Legacy kernel error occurred");
  }
  EXPECT_FALSE(Exists("m.txt"));
  // A null file name ends in the same exception type rather than a silent return.
  EXPECT_THROW(KernelMesh::WriteMeshFile(*k, nullptr, false, true, 1, true, true, 1), KernelException);
  // A folder that does not exist: the write itself fails (status -2).
  EXPECT_THROW(KernelMesh::WriteMeshFile(*k, PathOf("none/m.meshb").c_str(), false, true, 1, true, true, 1),
               KernelException);
}

TEST_F(MeshFileTest, EmptyKernelWritesAnEmptyMesh) {
  auto k = test::NewKernel();
  // Both switches are on, so the zero counts come from the empty kernel and the file is still
  // created and readable.
  KernelMesh::WriteMeshFile(*k, PathOf("e.mesh").c_str(), false, true, 1, true, true, 1);
  const GammaMesh g = ReadGammaFile(PathOf("e.mesh"));
  EXPECT_EQ(g.VertexCount(), 0);
  for (int kind = 0; kind < tarnvelt_gamma::kGammaKindCount; ++kind) EXPECT_EQ(g.elements[kind].Count(), 0);
}

}  // namespace
}  // namespace kyt::kernel::testing
