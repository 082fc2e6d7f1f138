// Bad arguments, unwritable files and exhausted memory give error codes, change nothing
// and leave no file behind.
#include <functional>

#include "tarnvelt_fixture.hpp"

namespace kyt::test::tarnvelt {
namespace {

namespace fs = std::filesystem;

// A mesh of 2 vertices, 1 edge and 1 tetrahedron, every entity set.
void FillSmall(tarnvelt_mesh_t* mesh) {
  SampleMesh s;
  s.coordinates = {0, 0, 0, 1, 1, 1};
  s.vertexTags = {1, 2};
  s.vertices[0] = {1, 2};
  s.tags[0] = {3};
  s.vertices[3] = {1, 2, 2, 1};
  s.tags[3] = {4};
  Fill(mesh, s);
}

struct Case {
  const char* name;
  std::function<int(tarnvelt_mesh_t*)> call;
};

TEST(MeshArguments, RefusedCallsReturnBadArgumentAndChangeNothing) {
  const double xyz[3] = {9, 9, 9};
  const int ids[8] = {1, 2, 1, 2, 1, 2, 1, 2};
  const int zeroId[2] = {1, 0};
  const int negativeId[4] = {1, 2, -3, 1};
  double xyzOut[3];
  int out = 0;
  const Case cases[] = {
      {"null mesh, count", [&](tarnvelt_mesh_t*) { return tarnvelt_mesh_set_vertex_count(nullptr, 1); }},
      {"null mesh, getter", [&](tarnvelt_mesh_t*) { return tarnvelt_mesh_get_edge_count(nullptr, &out); }},
      {"null output", [&](tarnvelt_mesh_t* m) { return tarnvelt_mesh_get_vertex_count(m, nullptr); }},
      {"negative vertex count", [&](tarnvelt_mesh_t* m) { return tarnvelt_mesh_set_vertex_count(m, -1); }},
      {"negative element count", [&](tarnvelt_mesh_t* m) { return tarnvelt_mesh_set_prism_count(m, -2); }},
      {"vertex index 0", [&](tarnvelt_mesh_t* m) { return tarnvelt_mesh_set_vertex_coordinates(m, 0, xyz); }},
      {"vertex index past count", [&](tarnvelt_mesh_t* m) { return tarnvelt_mesh_set_vertex_tag(m, 3, 1); }},
      {"null coordinates", [&](tarnvelt_mesh_t* m) { return tarnvelt_mesh_set_vertex_coordinates(m, 1, nullptr); }},
      {"get coordinates past count",
       [&](tarnvelt_mesh_t* m) { return tarnvelt_mesh_get_vertex_coordinates(m, 3, xyzOut); }},
      {"element vertex id 0", [&](tarnvelt_mesh_t* m) { return tarnvelt_mesh_set_edge_vertices(m, 1, zeroId); }},
      {"negative element vertex id",
       [&](tarnvelt_mesh_t* m) { return tarnvelt_mesh_set_tetrahedron_vertices(m, 1, negativeId); }},
      {"null element vertices", [&](tarnvelt_mesh_t* m) { return tarnvelt_mesh_set_edge_vertices(m, 1, nullptr); }},
      {"element index 0", [&](tarnvelt_mesh_t* m) { return tarnvelt_mesh_set_tetrahedron_tag(m, 0, 1); }},
      {"memory limit on null context", [&](tarnvelt_mesh_t*) { return tarnvelt_context_set_mesh_memory_limit(nullptr, 1); }},
  };
  for (const Case& c : cases) {
    MeshHandle h;
    FillSmall(h.mesh);
    EXPECT_EQ(c.call(h.mesh), TARNVELT_STATUS_BAD_ARGUMENT) << c.name;
    int count = 0, tag = 0, edge[2] = {0, 0};
    double p[3] = {0, 0, 0};
    tarnvelt_mesh_get_vertex_count(h.mesh, &count);
    tarnvelt_mesh_get_vertex_coordinates(h.mesh, 1, p);
    tarnvelt_mesh_get_edge_vertices(h.mesh, 1, edge);
    tarnvelt_mesh_get_tetrahedron_tag(h.mesh, 1, &tag);
    EXPECT_EQ(count, 2) << c.name;
    EXPECT_EQ(p[0], 0.0) << c.name;
    EXPECT_EQ(edge[1], 2) << c.name;
    EXPECT_EQ(tag, 4) << c.name;
  }

  // Every kind checks its index range.
  MeshHandle h;
  for (const KindApi& kind : kKinds) {
    ASSERT_EQ(kind.setCount(h.mesh, 2), TARNVELT_STATUS_OK);
    EXPECT_EQ(kind.setVertices(h.mesh, 3, ids), TARNVELT_STATUS_BAD_ARGUMENT) << kind.name;
    EXPECT_EQ(kind.setTag(h.mesh, -1, 0), TARNVELT_STATUS_BAD_ARGUMENT) << kind.name;
    EXPECT_EQ(kind.getVertices(h.mesh, 3, const_cast<int*>(ids)), TARNVELT_STATUS_BAD_ARGUMENT) << kind.name;
    EXPECT_EQ(kind.getTag(h.mesh, 0, &out), TARNVELT_STATUS_BAD_ARGUMENT) << kind.name;
  }
}

TEST(MeshArguments, CreatorsReturnNullWithoutContextAndDeletersAcceptNull) {
  EXPECT_EQ(tarnvelt_mesh_new_in_memory(nullptr), nullptr);
  EXPECT_EQ(tarnvelt_cad_new(nullptr), nullptr);
  EXPECT_EQ(tarnvelt_mesh_delete(nullptr), TARNVELT_STATUS_OK);
  EXPECT_EQ(tarnvelt_cad_delete(nullptr), TARNVELT_STATUS_OK);
  EXPECT_EQ(tarnvelt_context_delete(nullptr), TARNVELT_STATUS_OK);
}

using MeshWriteErrorTest = TempDirTest;

TEST_F(MeshWriteErrorTest, RefusedWritesReturnBadArgumentAndCreateNoFile) {
  struct WriteCase {
    const char* name;
    const char* file;                          // in the test folder
    std::function<void(tarnvelt_mesh_t*)> spoil;  // applied to a complete small mesh
  };
  const WriteCase cases[] = {
      {"other extension", "x.msh", nullptr},
      {"extension not last", "x.mesh.txt", nullptr},
      {"upper-case extension", "x.MESHB", nullptr},
      {"no extension", "x", nullptr},
      {"element left unset", "unset.meshb", [](tarnvelt_mesh_t* m) { tarnvelt_mesh_set_hexahedron_count(m, 1); }},
      {"element beyond the vertices", "beyond.mesh", [](tarnvelt_mesh_t* m) { tarnvelt_mesh_set_vertex_count(m, 1); }},
  };
  for (const WriteCase& c : cases) {
    MeshHandle h;
    FillSmall(h.mesh);
    if (c.spoil) c.spoil(h.mesh);
    const std::string path = PathOf(c.file);
    EXPECT_EQ(tarnvelt_mesh_write_mesh(h.mesh, path.c_str()), TARNVELT_STATUS_BAD_ARGUMENT) << c.name;
    EXPECT_FALSE(fs::exists(path)) << c.name;
  }
  MeshHandle h;
  EXPECT_EQ(tarnvelt_mesh_write_mesh(nullptr, PathOf("a.mesh").c_str()), TARNVELT_STATUS_BAD_ARGUMENT);
  EXPECT_EQ(tarnvelt_mesh_write_mesh(h.mesh, nullptr), TARNVELT_STATUS_BAD_ARGUMENT);
}

TEST_F(MeshWriteErrorTest, UnwritablePathsReturnIoError) {
  MeshHandle h;
  FillSmall(h.mesh);
  fs::create_directory(dir_ / "folder.mesh");
  for (const char* file : {"missing/x.mesh", "missing/x.meshb", "folder.mesh"}) {
    EXPECT_EQ(tarnvelt_mesh_write_mesh(h.mesh, PathOf(file).c_str()), TARNVELT_STATUS_IO_ERROR) << file;
  }
  EXPECT_TRUE(fs::is_directory(dir_ / "folder.mesh"));
}

// A device that accepts the open and refuses the data: the failure must be noticed at the
// flush or close, not only at the open, and the half-written name removed.
TEST_F(MeshWriteErrorTest, FullDeviceReturnsIoErrorAndRemovesTheFile) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this machine";
  MeshHandle h;
  Fill(h.mesh, MakeSample());
  for (const char* file : {"full.mesh", "full.meshb"}) {
    const fs::path link = dir_ / file;
    fs::create_symlink("/dev/full", link);
    EXPECT_EQ(tarnvelt_mesh_write_mesh(h.mesh, link.c_str()), TARNVELT_STATUS_IO_ERROR) << file;
    EXPECT_FALSE(fs::exists(fs::symlink_status(link))) << file;
  }
  EXPECT_TRUE(fs::exists("/dev/full"));
}

TEST(MeshMemory, CountsBeyondTheContextLimitReturnOutOfMemoryAndKeepTheMesh) {
  MeshHandle h;
  FillSmall(h.mesh);
  // The small mesh holds 2 * 28 + 1 * 12 + 1 * 20 = 88 bytes.
  ASSERT_EQ(tarnvelt_context_set_mesh_memory_limit(h.context, 88 + 36), TARNVELT_STATUS_OK);
  EXPECT_EQ(tarnvelt_mesh_set_hexahedron_count(h.mesh, 1), TARNVELT_STATUS_OK);  // exactly at the limit
  EXPECT_EQ(tarnvelt_mesh_set_hexahedron_count(h.mesh, 2), TARNVELT_STATUS_OUT_OF_MEMORY);
  EXPECT_EQ(tarnvelt_mesh_set_vertex_count(h.mesh, 3), TARNVELT_STATUS_OUT_OF_MEMORY);
  int count = 0, ids[4] = {0, 0, 0, 0};
  ASSERT_EQ(tarnvelt_mesh_get_hexahedron_count(h.mesh, &count), TARNVELT_STATUS_OK);
  EXPECT_EQ(count, 1);
  ASSERT_EQ(tarnvelt_mesh_get_vertex_count(h.mesh, &count), TARNVELT_STATUS_OK);
  EXPECT_EQ(count, 2);
  ASSERT_EQ(tarnvelt_mesh_get_tetrahedron_vertices(h.mesh, 1, ids), TARNVELT_STATUS_OK);
  EXPECT_EQ(ids[2], 2);
  // Shrinking is always allowed, and the limit can be lifted.
  EXPECT_EQ(tarnvelt_mesh_set_hexahedron_count(h.mesh, 0), TARNVELT_STATUS_OK);
  ASSERT_EQ(tarnvelt_context_set_mesh_memory_limit(h.context, 0), TARNVELT_STATUS_OK);
  EXPECT_EQ(tarnvelt_mesh_set_vertex_count(h.mesh, 1000), TARNVELT_STATUS_OK);
}

}  // namespace
}  // namespace kyt::test::tarnvelt
