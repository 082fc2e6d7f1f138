// OFF surfaces into host meshes: the triangles the runner imports, what is refused, and
// counts a file cannot back.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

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

TEST_F(OffMeshTest, EveryWordIsReadWholeAndEveryOtherLineIsRefusedWithItsNumber) {
  const std::string triangle = "0 0 0\n1 0 0\n0 1 0\n";
  struct Row {
    const char* name;
    std::string text;
    std::string where;  // "in.off:<line>: " and the start of the reason
  };
  const std::vector<Row> rows = {
      {"a count read up to a letter", "OFF\n3 0x10 0\n" + triangle, "in.off:2: bad counts line"},
      {"a count with a fraction", "OFF\n3 1.5 0\n" + triangle + "3 0 1 2\n", "in.off:2: bad counts line"},
      {"a fourth count", "OFF\n3 1 0 7\n" + triangle + "3 0 1 2\n", "in.off:2: bad counts line"},
      {"a face index that is a tiny number", "OFF\n3 1 0\n" + triangle + "3 0 1 4.9e-324\n",
       "in.off:6: bad face line: \"4.9e-324\" is not an integer"},
      {"a coordinate read up to a question mark", "OFF\n3 1 0\n-0.70?107 0 0\n1 0 0\n0 1 0\n3 0 1 2\n",
       "in.off:3: bad vertex line: \"-0.70?107\" is not a finite number"},
      {"a coordinate that is not a number", "OFF\n3 1 0\n0 0 0\nnan 0 0\n0 1 0\n3 0 1 2\n",
       "in.off:4: bad vertex line: \"nan\" is not a finite number"},
      {"an infinite coordinate", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 inf 0\n3 0 1 2\n",
       "in.off:5: bad vertex line: \"inf\""},
      {"a face line where a vertex line is missing", "OFF\n4 1 0\n" + triangle + "3 0 1 2\n",
       "in.off:6: bad vertex line: 4 values, not 3"},
      {"a vertex line of two values", "OFF\n3 1 0\n0 0\n1 0 0\n0 1 0\n3 0 1 2\n",
       "in.off:3: bad vertex line: 2 values, not 3"},
      {"a face line short of an index", "OFF\n3 1 0\n" + triangle + "3 0 1\n",
       "in.off:6: bad face line: 2 values after the count 3"},
      {"a face line with two words after its indices", "OFF\n3 1 0\n" + triangle + "3 0 1 2 7 7\n",
       "in.off:6: bad face line: 5 values after the count 3"},
      {"a face index out of range", "OFF\n3 1 0\n" + triangle + "3 0 1 3\n",
       "in.off:6: face index 3 outside the vertex count"},
      {"a line after the declared faces", "OFF\n3 1 0\n" + triangle + "3 0 1 2\n3 2 1 0\n",
       "in.off:7: a line after the 1 faces the counts declare"},
      {"a NOFF vertex without its normal", "NOFF\n3 1 0\n" + triangle + "3 0 1 2\n",
       "in.off:3: bad vertex line: 3 values, not 6"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    try {
      QORMshMesh* m = ReadOffMesh(Write(row.text));
      m->Release();
      ADD_FAILURE() << "read";
    } catch (const OffMeshError& e) {
      const std::string what = e.what();
      const std::size_t at = what.find("in.off:");
      EXPECT_EQ(at == std::string::npos ? what : what.substr(at, row.where.size()), row.where) << what;
    }
  }

  // What stays accepted: the counts on the header line, a '+' sign, trailing comments and
  // blank lines, a colour-map index after a face.
  QORMshMesh* m = ReadOffMesh(Write("OFF 3 1\n+0 0 0\n1e0 0 0 # x\n0 1 0\n3 0 1 2 5\n\n# end\n"));
  const HostMeshSnapshot t = SnapshotMesh(*m);
  m->Release();
  EXPECT_EQ(t.elements.size(), 1u);
  EXPECT_EQ(t.vertices.size(), 3u);
}

}  // namespace
