// OFF surfaces into host meshes: the triangles the runner imports, what is refused, and
// counts a file cannot back.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "host/gamma/off_mesh.h"
#include "host/mesh/mesh.h"
#include "support/host_mesh_snapshot.hpp"
#include "support/per_test_folder.hpp"

namespace {

using kyt::test::HostMeshSnapshot;
using kyt::test::SnapshotMesh;

class OffMeshTest : public kyt::test::PerTestFolder {
 protected:
  OffMeshTest() : PerTestFolder("host_off") {}
  std::string Write(const std::string& text) const {
    const std::string path = PathOf("in.off");
    std::ofstream(path) << text;
    return path;
  }
};

TEST_F(OffMeshTest, ReadsTrianglesWithTagZeroAndOneBasedIds) {
  QORMshMesh* mesh = ReadOffMesh(std::string(KYT_DATA_DIR) + "/meshes/cgal/cube.off");
  const HostMeshSnapshot s = SnapshotMesh(*mesh);
  mesh->Release();
  ASSERT_EQ(s.vertices.size(), 8u);
  ASSERT_EQ(s.elements.size(), 12u);
  for (std::size_t i = 0; i < s.elements.size(); ++i) {
    EXPECT_EQ(s.elements[i].type, 3);
    EXPECT_EQ(s.elements[i].tag, 0);
    EXPECT_EQ(s.elements[i].VertexCount(), 3);
  }
  EXPECT_EQ(s.vertices[0].index, 1);
  EXPECT_EQ(s.vertices[0].tag, 0);

  // NOFF with blanks, comments and a face colour: the file's 0-based ids shifted by one.
  QORMshMesh* small = ReadOffMesh(Write("NOFF # normals follow\n\n3  1 0\n0 0 0  0 0 1\n1 0 0 0 0 1\n"
                                        "0\t1 0 0 0 1\n3 2 1 0 255 0 0\n"));
  const HostMeshSnapshot t = SnapshotMesh(*small);
  small->Release();
  ASSERT_EQ(t.elements.size(), 1u);
  EXPECT_EQ((std::vector<int>(t.elements[0].vertices, t.elements[0].vertices + 3)), (std::vector<int>{3, 2, 1}));
  EXPECT_EQ(t.vertices[2].coordinates[1], 1.0);
}

TEST_F(OffMeshTest, RefusesPolygonsAndFilesThatCannotBeBacked) {
  // A quad is a face error (the runner refuses it as a usage error); the others are file errors.
  EXPECT_THROW(ReadOffMesh(std::string(KYT_DATA_DIR) + "/meshes/cgal/cube_quad.off"), OffFaceError);
  const char* rows[] = {
      "OFF\n3000000000 1 0\n0 0 0\n",   // a count above the id range
      "OFF\n100000000 1 0\n0 0 0\n",    // far more vertices than lines: no giant reservation first
      "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n2000000000 0 1 2\n",  // a face longer than its line
      "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n2 0 1\n",
  };
  for (const char* text : rows) {
    SCOPED_TRACE(text);
    try {
      QORMshMesh* m = ReadOffMesh(Write(text));
      m->Release();
      ADD_FAILURE() << "read";
    } catch (const OffFaceError&) {
      ADD_FAILURE() << "a file error reported as a face error";
    } catch (const OffMeshError& e) {
      EXPECT_NE(std::string(e.what()).find("in.off:"), std::string::npos) << e.what();
    }
  }
}

}  // namespace
