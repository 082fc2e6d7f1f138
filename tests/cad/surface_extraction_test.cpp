// The CAD step's last operation over scripted meshes of the surface mesher's recording
// mode: the kernel entities it appends, their topological records found through the
// original ids, the faces reported as not fully meshed, the debug file and the failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/mesh/mesh_access.hpp"
#include "cad_fixture.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "host/tarnvelt/gamma_reader.h"
#include "support/mesh_validator.hpp"

namespace kyt::cad {
namespace {

using namespace cadtest;
using kernel::Kernel;
using kernel::TopoModel;
namespace KernelMesh = kernel::KernelMesh;

// The boundary of a tetrahedron: four vertices tagged 11 (a known topological vertex), 0,
// and twice 99 (unknown); edges tagged 21 (known) and 0; triangles tagged 31 (known), 0 and
// twice 77 (unknown).
const double kXyz[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
const int kVertexTags[4] = {11, 0, 99, 99};
const int kEdges[2][2] = {{1, 2}, {2, 3}};
const int kEdgeTags[2] = {21, 0};
const int kTriangles[4][3] = {{1, 3, 2}, {1, 2, 4}, {2, 3, 4}, {1, 4, 3}};
const int kTriangleTags[4] = {31, 0, 77, 77};

kernel::TarnveltMeshPtr TetraBoundary(tarnvelt_context_t* context) {
  kernel::TarnveltMeshPtr mesh(tarnvelt_mesh_new_in_memory(context));
  tarnvelt_mesh_t* m = mesh.get();
  EXPECT_EQ(tarnvelt_mesh_set_vertex_count(m, 4), 0);
  for (int i = 0; i < 4; ++i) {
    tarnvelt_mesh_set_vertex_coordinates(m, i + 1, kXyz[i]);
    tarnvelt_mesh_set_vertex_tag(m, i + 1, kVertexTags[i]);
  }
  tarnvelt_mesh_set_edge_count(m, 2);
  for (int i = 0; i < 2; ++i) {
    tarnvelt_mesh_set_edge_vertices(m, i + 1, kEdges[i]);
    tarnvelt_mesh_set_edge_tag(m, i + 1, kEdgeTags[i]);
  }
  tarnvelt_mesh_set_triangle_count(m, 4);
  for (int i = 0; i < 4; ++i) {
    tarnvelt_mesh_set_triangle_vertices(m, i + 1, kTriangles[i]);
    tarnvelt_mesh_set_triangle_tag(m, i + 1, kTriangleTags[i]);
  }
  return mesh;
}

// A recording main kernel holding two vertices and one topological vertex, edge and face
// with the original ids 11, 21 and 31; the surface mesher hands over `mesh`.
struct ExtractionRun : RecordingCad {
  explicit ExtractionRun(const tarnvelt_mesh_t* mesh) {
    Kernel& k = Main();
    for (int i = 0; i < 2; ++i) {
      const int v = KernelMesh::AppendVertex(k, kernel::kKindVolume);
      for (int a = 0; a < 3; ++a) VertexPoint(k.mesh, v)[a] = -1.0 - i;
    }
    const int ids[3] = {11, 21, 31};
    TopoModel::NewTopoVertex(k, &ids[0], nullptr);
    TopoModel::NewTopoEdge(k, &ids[1], nullptr);
    TopoModel::NewTopoFace(k, &ids[2], nullptr);
    EXPECT_TRUE(recorder->SetMesh(mesh));
  }
  // The three operations, in order.
  void Run(ObservedStep& step) {
    step.CreateSessionAndSizemap(Main(), Main());
    step.ComputeSurfaceMesh(Main(), Main());
    step.ExtractSurfaceMesh(Main(), Main());
  }
  std::vector<std::size_t> Counts() {
    const Kernel& k = Main();
    return {static_cast<std::size_t>(k.mesh.vertexCount), static_cast<std::size_t>(k.mesh.edgeCount),
            static_cast<std::size_t>(k.mesh.triangleCount), k.topology.topoVertices.size(),
            k.topology.topoEdges.size(), k.topology.topoFaces.size()};
  }
};

TEST(SurfaceExtractionTest, TheMeshIsAppendedWithTheRecordsOfItsTags) {
  kernel::TarnveltContextPtr context(tarnvelt_context_new());
  kernel::TarnveltMeshPtr mesh = TetraBoundary(context.get());
  ExtractionRun r(mesh.get());
  // Face 31 reported twice, and a face 55 that no record carries.
  r.recorder->script = {{8001, "face\n", {31}, {}}, {8001, "face\n", {55}, {}}, {1008001, "face\n", {31}, {}}};
  r.recorder->result = 1;
  ObservedStep step(&r.scheduler);
  r.Run(step);
  Kernel& k = r.Main();

  ASSERT_EQ(k.mesh.vertexCount, 6);
  for (int i = 0; i < 4; ++i) {
    const int v = 3 + i;  // after the two vertices the kernel held
    SCOPED_TRACE(v);
    EXPECT_EQ(KernelMesh::VertexKind(k, v), kernel::kKindSurface);
    EXPECT_NE(k.mesh.vertexFlags[v - 1] & kernel::kVertexUntouched, 0);
    EXPECT_EQ(std::vector<double>(VertexPoint(k.mesh, v), k.mesh.coordinates + 3 * v),
              std::vector<double>(kXyz[i], kXyz[i] + 3));
  }
  // Tag 11 is record 1; 0 has none; the two 99 share one new empty record.
  ASSERT_EQ(k.topology.topoVertices.size(), 2u);
  EXPECT_EQ(k.topology.topoVertices[1].originalId, 0);
  const std::vector<int> topoVertices = {KernelMesh::GetVertexTopoVertex(k, 3), KernelMesh::GetVertexTopoVertex(k, 4),
                                         KernelMesh::GetVertexTopoVertex(k, 5), KernelMesh::GetVertexTopoVertex(k, 6)};
  EXPECT_EQ(topoVertices, (std::vector<int>{1, 0, 2, 2}));

  ASSERT_EQ(k.mesh.edgeCount, 2);
  EXPECT_EQ(std::vector<int>(k.mesh.edgeVertices, k.mesh.edgeVertices + 4), (std::vector<int>{3, 4, 4, 5}));
  EXPECT_EQ(KernelMesh::GetEdgeTopoEdge(k, 1), 1);
  EXPECT_EQ(KernelMesh::GetEdgeTopoEdge(k, 2), 0);
  EXPECT_EQ(k.topology.topoEdges.size(), 1u);

  ASSERT_EQ(k.mesh.triangleCount, 4);
  EXPECT_EQ(std::vector<int>(k.mesh.triangleVertices, k.mesh.triangleVertices + 3), (std::vector<int>{3, 5, 4}));
  std::vector<int> topoFaces;
  for (int t = 1; t <= 4; ++t) {
    EXPECT_NE(k.mesh.triangleFlags[t - 1] & kernel::kTriangleFromCad, 0);
    topoFaces.push_back(KernelMesh::GetTriangleTopoFace(k, t));
  }
  EXPECT_EQ(topoFaces, (std::vector<int>{1, 0, 2, 2}));
  ASSERT_EQ(k.topology.topoFaces.size(), 2u);

  // Face 31 is flagged, the face made for 77 is not, 55 was skipped; the count is the
  // number of reports.
  EXPECT_EQ(step.State().incompleteFaces, (std::vector<int>{31, 55, 31}));
  EXPECT_TRUE(TopoModel::IsTopoFaceIncomplete(k, 1));
  EXPECT_FALSE(TopoModel::IsTopoFaceIncomplete(k, 2));

  // One warning per unknown tag, none for a tag 0; the count lines.
  for (const char* kind : {"TopoVertex", "TopoFace"}) {
    EXPECT_EQ(r.capture.Count(std::string("pid - 1 : Cannot propagate associativity at ") + kind), 1) << kind;
  }
  EXPECT_EQ(r.capture.Count("pid - 1 : Cannot propagate associativity at TopoEdge"), 0);
  const std::vector<std::string> texts = r.capture.TextsOf("1");
  const std::vector<std::string> expectedTail = {
      "Extracting surface mesh ...",
      "Extracting 4 vertices from surface mesh",
      "Cannot propagate associativity at TopoVertex",
      "Extracting 2 edges from surface mesh",
      "Extracting 4 triangles from surface mesh",
      "Cannot propagate associativity at TopoFace",
      "3 number of incomplete faces",
      "Surface mesh has been successfully extracted !",
  };
  ASSERT_GE(texts.size(), expectedTail.size());
  EXPECT_EQ(std::vector<std::string>(texts.end() - static_cast<long>(expectedTail.size()), texts.end()), expectedTail);
  EXPECT_MESH_VALID(k);
}

TEST(SurfaceExtractionTest, AnEmptyMeshAppendsNothing) {
  ExtractionRun r(nullptr);  // the recording session hands over an empty mesh
  const std::vector<std::size_t> before = r.Counts();
  ObservedStep step(&r.scheduler);
  r.Run(step);
  EXPECT_EQ(r.Counts(), before);
  for (const char* what : {"vertices", "edges", "triangles"}) {
    EXPECT_TRUE(r.capture.Has("1", std::string("Extracting 0 ") + what + " from surface mesh")) << what;
  }
  EXPECT_FALSE(r.Logged("number of incomplete faces"));
  EXPECT_MESH_VALID(r.Main());
}

TEST(SurfaceExtractionTest, DebugModeWritesTheMeshItExtracts) {
  kernel::TarnveltContextPtr context(tarnvelt_context_new());
  kernel::TarnveltMeshPtr mesh = TetraBoundary(context.get());
  ExtractionRun r(mesh.get());
  kyt::test::ScratchDirectory dir("cad_extraction");
  r.Main().params.debug.Set(true);
  r.Main().params.debugPrefix.Set(dir.Prefix("run"));
  ObservedStep step(&r.scheduler);
  r.Run(step);
  const std::string file = dir.Prefix("run") + "_tmp.meshb";
  EXPECT_TRUE(r.capture.Has("1", "Exporting surface mesh : " + file));
  const tarnvelt_gamma::GammaMesh written = tarnvelt_gamma::ReadGammaFile(file);
  EXPECT_EQ(written.VertexCount(), 4);
  EXPECT_EQ(written.Of(tarnvelt_gamma::GammaKind::kEdges).Count(), 2);
  EXPECT_EQ(written.Of(tarnvelt_gamma::GammaKind::kTriangles).Count(), 4);
  EXPECT_EQ(r.Main().mesh.triangleCount, 4);
  EXPECT_MESH_VALID(r.Main());
}

TEST(SurfaceExtractionTest, NoMeshOrAVertexNumberOutsideTheMeshFailsBeforeAnythingIsAppended) {
  {  // the session has computed nothing
    ExtractionRun r(nullptr);
    ObservedStep step(&r.scheduler);
    step.CreateSessionAndSizemap(r.Main(), r.Main());
    EXPECT_EQ(FailureOf([&] { step.ExtractSurfaceMesh(r.Main(), r.Main()); }),
              "KYTCad-Exception : Failed to extract surface mesh");
  }
  // A triangle naming vertex n + 1 (the vertex count lowered after the elements were set).
  kernel::TarnveltContextPtr context(tarnvelt_context_new());
  kernel::TarnveltMeshPtr mesh = TetraBoundary(context.get());
  ASSERT_EQ(tarnvelt_mesh_set_vertex_count(mesh.get(), 3), 0);
  ExtractionRun r(mesh.get());
  const std::vector<std::size_t> before = r.Counts();
  ObservedStep step(&r.scheduler);
  EXPECT_EQ(FailureOf([&] { r.Run(step); }), "KYTCad-Exception : Failed to extract surface mesh");
  EXPECT_EQ(r.Counts(), before);
  EXPECT_FALSE(r.Logged("Cannot propagate associativity"));
  EXPECT_MESH_VALID(r.Main());
}

}  // namespace
}  // namespace kyt::cad
