// The test-side OFF reader on the shared sample surfaces, and what it refuses.
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <string>

#include "support/cgal_meshes.hpp"
#include "support/message_capture.hpp"
#include "support/off_reader.hpp"

namespace kyt::test {
namespace {

const std::string kCgal = std::string(KYT_DATA_DIR) + "/meshes/cgal/";

TEST(OffReaderTest, ReadsEverySampleSurfaceWithTheCountsOfItsTable) {
  ASSERT_EQ(CgalMeshes().size(), 38u);
  for (const CgalMesh& row : CgalMeshes()) {
    SCOPED_TRACE(row.file);
    const OffMesh off = ReadOffFile(CgalMeshPath(row.file));
    EXPECT_EQ(off.VertexCount(), row.vertices);
    ASSERT_EQ(off.FaceCount(), row.faces);
    for (const std::vector<int>& face : off.faces) {
      ASSERT_GE(face.size(), 3u);
      for (const int id : face) {
        ASSERT_GE(id, 0);
        ASSERT_LT(id, row.vertices);
      }
    }
  }
  // NOFF: the normal after each point is not part of it.
  const OffMesh noff = ReadOffFile(kCgal + "spheres_intersecting.off");
  EXPECT_EQ((std::vector<double>(noff.coordinates.begin(), noff.coordinates.begin() + 3)), (std::vector<double>{0, 0.5, 0}));
  // Polygons are kept whole: six quads, and a triangle with ten quads.
  for (const std::vector<int>& face : ReadOffFile(kCgal + "cube_quad.off").faces) EXPECT_EQ(face.size(), 4u);
  const OffMesh mixed = ReadOffFile(kCgal + "non_manifold_face_graph.off");
  int triangles = 0, quads = 0;
  for (const std::vector<int>& face : mixed.faces) (face.size() == 3 ? triangles : quads) += 1;
  EXPECT_EQ(triangles, 1);
  EXPECT_EQ(quads, 10);
  // Runs of blanks between the values.
  const OffMesh schonhardt = ReadOffFile(kCgal + "schonhardt.off");
  EXPECT_EQ(schonhardt.faces[1], (std::vector<int>{5, 4, 3}));
  const OffMesh small = ReadOffFile(kCgal + "small_cube.off");
  EXPECT_EQ(small.coordinates[0], -0.274878);
  EXPECT_EQ(small.coordinates.back(), 0.274878);
  EXPECT_EQ(small.faces[0], (std::vector<int>{0, 1, 3}));
}

TEST(OffReaderTest, FillsAHostMeshWithOneBasedTrianglesAndTheGivenTags) {
  const OffMesh off = ReadOffFile(kCgal + "cube.off");
  QORMshMesh all;
  FillHostMesh(off, all, {5});
  EXPECT_EQ(all.VertexCount(), 8);
  EXPECT_EQ(all.ElementCount(), 12);
  std::vector<QORMshTag> tags;
  for (int f = 0; f < off.FaceCount(); ++f) tags.push_back(static_cast<QORMshTag>(100 + f));
  QORMshMesh each;
  FillHostMesh(off, each, tags);
  EXPECT_EQ(each.ElementCount(), 12);
  QORMshMesh wrong;
  EXPECT_THROW(FillHostMesh(off, wrong, {1, 2}), std::runtime_error);
  EXPECT_THROW(FillHostMesh(ReadOffFile(kCgal + "cube_quad.off"), wrong), std::runtime_error);
}

TEST(OffReaderTest, MalformedFilesThrow) {
  ScratchDirectory dir("off_reader");
  const struct {
    const char* name;
    const char* text;
  } rows[] = {
      {"no header", "8 12 0\n"},
      {"empty", ""},
      {"short counts", "OFF\n3\n"},
      {"too few vertices", "OFF\n3 1 0\n0 0 0\n1 0 0\n"},
      {"bad vertex", "OFF\n3 1 0\n0 0 0\n1 x 0\n0 1 0\n3 0 1 2\n"},
      {"index out of range", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 3\n"},
      {"negative index", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 -1 2\n"},
      {"missing face", "OFF\n3 2 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string path = dir.Prefix("bad.off");
    std::ofstream(path) << row.text;
    EXPECT_THROW(ReadOffFile(path), std::runtime_error);
  }
  EXPECT_THROW(ReadOffFile(dir.Prefix("missing.off")), std::runtime_error);
  const std::string ok = dir.Prefix("ok.off");
  std::ofstream(ok) << "# a comment\nOFF\n\n3 1 0\n0 0 0 # origin\n\n1 0 0\n0 1 0\n3 0 1 2 255 0 0\n";
  const OffMesh off = ReadOffFile(ok);
  EXPECT_EQ(off.VertexCount(), 3);
  EXPECT_EQ(off.faces, (std::vector<std::vector<int>>{{0, 1, 2}}));
}

}  // namespace
}  // namespace kyt::test
