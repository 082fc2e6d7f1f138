// Bad arguments, unwritable files and exhausted memory give error codes, change nothing
// and leave no file behind.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tarnvelt_fixture.hpp"

namespace kyt::test::tarnvelt {
namespace {

namespace fs = std::filesystem;

// A mesh of 2 vertices, 1 edge with an extra vertex, 1 triangle, 1 quadrangle, 1
// tetrahedron and 1 subdomain, every entity set.
SampleMesh Small() {
  SampleMesh s;
  // Slot 0 holds edges, 1 triangles, 2 quadrangles and 3 tetrahedra. Elements repeat vertex ids
  // because only two vertices exist, which keeps the mesh small while filling every kind used
  // here.
  s.coordinates = {0, 0, 0, 1, 1, 1};
  s.vertexTags = {1, 2};
  s.vertices[0] = {1, 2};
  s.tags[0] = {3};
  // Element 1 of the edges has one extra vertex, vertex 2. A write test below shrinks the vertex
  // count to leave exactly this reference dangling.
  s.extraElements[0] = {1};
  s.extraVertices[0] = {2};
  s.vertices[1] = {1, 2, 2};
  s.tags[1] = {5};
  s.vertices[2] = {1, 2, 2, 1};
  s.tags[2] = {6};
  s.vertices[3] = {1, 2, 2, 1};
  s.tags[3] = {4};
  // The seed is quadrangle 1 (kind code 3000) with side -1, so removing the quadrangles leaves the
  // subdomain without its seed.
  s.subdomains = {{8, 3000, 1, -1}};
  return s;
}

void FillSmall(tarnvelt_mesh_t* mesh) { Fill(mesh, Small()); }

// The call gets a freshly filled small mesh and returns the status to check; the null cases ignore
// the mesh they are given.
struct Case {
  const char* name;
  std::function<int(tarnvelt_mesh_t*)> call;
};

TEST(MeshArguments, RefusedCallsReturnBadArgumentAndChangeNothing) {
  // These values differ from every coordinate in the small mesh, so a refused call that stored
  // them anyway would show in the comparison.
  const double xyz[3] = {9, 9, 9};
  // Valid ids for a mesh of two vertices, in an array long enough to pass as the vertices or extra
  // vertices of every kind. A refusal of a call that uses it must come from another argument.
  const int ids[19] = {1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1};
  const int zeroId[6] = {1, 0, 1, 1, 1, 1};
  const int negativeId[4] = {1, 2, -3, 1};
  const int pastCount[6] = {1, 3, 1, 1, 1, 1};  // vertex 3 of 2
  int pastAll[19];
  // An edge has a single extra vertex, so pastCount, whose first id is valid, would be accepted
  // for it. Here every id is out of range, which makes the array bad for any length read.
  std::fill(std::begin(pastAll), std::end(pastAll), 3);
  double xyzOut[3];
  int out = 0, outIds[19];
  // Each case spoils one thing and keeps the rest valid, so the status points at one check. For
  // example, seed 2 with kind 2000 is refused because the mesh has a single triangle.
  const Case cases[] = {
      {"null mesh, count", [&](tarnvelt_mesh_t*) { return tarnvelt_mesh_set_vertex_count(nullptr, 1); }},
      {"null mesh, getter", [&](tarnvelt_mesh_t*) { return tarnvelt_mesh_get_edge_count(nullptr, &out); }},
      {"null output", [&](tarnvelt_mesh_t* m) { return tarnvelt_mesh_get_vertex_count(m, nullptr); }},
      {"negative vertex count", [&](tarnvelt_mesh_t* m) { return tarnvelt_mesh_set_vertex_count(m, -1); }},
      {"negative element count", [&](tarnvelt_mesh_t* m) { return tarnvelt_mesh_set_prism_count(m, -2); }},
      {"negative subdomain count", [&](tarnvelt_mesh_t* m) { return tarnvelt_mesh_set_subdomain_count(m, -1); }},
      {"vertex index 0", [&](tarnvelt_mesh_t* m) { return tarnvelt_mesh_set_vertex_coordinates(m, 0, xyz); }},
      {"vertex index past count", [&](tarnvelt_mesh_t* m) { return tarnvelt_mesh_set_vertex_tag(m, 3, 1); }},
      {"null coordinates", [&](tarnvelt_mesh_t* m) { return tarnvelt_mesh_set_vertex_coordinates(m, 1, nullptr); }},
      {"get coordinates past count",
       [&](tarnvelt_mesh_t* m) { return tarnvelt_mesh_get_vertex_coordinates(m, 3, xyzOut); }},
      {"element vertex id 0", [&](tarnvelt_mesh_t* m) { return tarnvelt_mesh_set_edge_vertices(m, 1, zeroId); }},
      {"negative element vertex id",
       [&](tarnvelt_mesh_t* m) { return tarnvelt_mesh_set_tetrahedron_vertices(m, 1, negativeId); }},
      {"element vertex id past the vertex count",
       [&](tarnvelt_mesh_t* m) { return tarnvelt_mesh_set_edge_vertices(m, 1, pastCount); }},
      {"null element vertices", [&](tarnvelt_mesh_t* m) { return tarnvelt_mesh_set_edge_vertices(m, 1, nullptr); }},
      {"element index 0", [&](tarnvelt_mesh_t* m) { return tarnvelt_mesh_set_tetrahedron_tag(m, 0, 1); }},
      {"extra vertices, element index 0",
       [&](tarnvelt_mesh_t* m) { return tarnvelt_mesh_set_edge_extra_vertices(m, 0, 1001, ids); }},
      {"extra vertices, element index past count",
       [&](tarnvelt_mesh_t* m) { return tarnvelt_mesh_set_edge_extra_vertices(m, 2, 1001, ids); }},
      {"extra vertex id 0",
       [&](tarnvelt_mesh_t* m) { return tarnvelt_mesh_set_tetrahedron_extra_vertices(m, 1, 4006, zeroId); }},
      {"extra vertex id past the vertex count",
       [&](tarnvelt_mesh_t* m) { return tarnvelt_mesh_set_tetrahedron_extra_vertices(m, 1, 4006, pastCount); }},
      {"extra vertices with another kind's code",
       [&](tarnvelt_mesh_t* m) { return tarnvelt_mesh_set_tetrahedron_extra_vertices(m, 1, 4010, ids); }},
      {"null extra vertices",
       [&](tarnvelt_mesh_t* m) { return tarnvelt_mesh_set_triangle_extra_vertices(m, 1, 2003, nullptr); }},
      {"get extra vertices past count",
       [&](tarnvelt_mesh_t* m) { return tarnvelt_mesh_get_edge_extra_vertices(m, 2, &out, outIds); }},
      {"subdomain index 0",
       [&](tarnvelt_mesh_t* m) { return tarnvelt_mesh_set_subdomain_description(m, 0, 1, 2000, 1, 1); }},
      {"subdomain index past count",
       [&](tarnvelt_mesh_t* m) { return tarnvelt_mesh_set_subdomain_description(m, 2, 1, 2000, 1, 1); }},
      {"subdomain seed kind neither triangle nor quadrangle",
       [&](tarnvelt_mesh_t* m) { return tarnvelt_mesh_set_subdomain_description(m, 1, 1, 4000, 1, 1); }},
      {"subdomain seed 0",
       [&](tarnvelt_mesh_t* m) { return tarnvelt_mesh_set_subdomain_description(m, 1, 1, 2000, 0, 1); }},
      {"subdomain seed past the triangles",
       [&](tarnvelt_mesh_t* m) { return tarnvelt_mesh_set_subdomain_description(m, 1, 1, 2000, 2, 1); }},
      {"subdomain seed past the quadrangles",
       [&](tarnvelt_mesh_t* m) { return tarnvelt_mesh_set_subdomain_description(m, 1, 1, 3000, 2, 1); }},
      {"subdomain side 0",
       [&](tarnvelt_mesh_t* m) { return tarnvelt_mesh_set_subdomain_description(m, 1, 1, 2000, 1, 0); }},
      {"get subdomain past count",
       [&](tarnvelt_mesh_t* m) { return tarnvelt_mesh_get_subdomain_description(m, 2, &out, &out, &out, &out); }},
      {"memory limit on null context", [&](tarnvelt_mesh_t*) { return tarnvelt_context_set_mesh_memory_limit(nullptr, 1); }},
      {"banner on null context", [&](tarnvelt_mesh_t*) { return tarnvelt_context_set_banner(nullptr, 0); }},
  };
  for (const Case& c : cases) {
    // A new mesh for each case, so a change made by one call cannot hide in or spoil the next.
    MeshHandle h;
    FillSmall(h.mesh);
    EXPECT_EQ(c.call(h.mesh), TARNVELT_STATUS_BAD_ARGUMENT) << c.name;
    ExpectSameSample(ReadBack(h.mesh), Small());
    // The comparison does not know which case it is checking, so the loop stops at the first
    // failure and names the case here.
    if (::testing::Test::HasFailure()) FAIL() << "after " << c.name;
  }

  // Every kind checks its index range, its vertex ids and its extra-vertex code.
  MeshHandle h;
  // Two vertices and two elements of each kind make 1 and 2 the valid indexes, so 3, 0 and -1
  // below are just outside or negative.
  ASSERT_EQ(tarnvelt_mesh_set_vertex_count(h.mesh, 2), TARNVELT_STATUS_OK);
  for (const KindApi& kind : kKinds) {
    ASSERT_EQ(kind.setCount(h.mesh, 2), TARNVELT_STATUS_OK);
    EXPECT_EQ(kind.setVertices(h.mesh, 3, ids), TARNVELT_STATUS_BAD_ARGUMENT) << kind.name;
    // A valid index with an id past the vertex count. The bad id comes second, so even an edge,
    // which reads two ids, meets it.
    EXPECT_EQ(kind.setVertices(h.mesh, 1, pastCount), TARNVELT_STATUS_BAD_ARGUMENT) << kind.name;
    EXPECT_EQ(kind.setTag(h.mesh, -1, 0), TARNVELT_STATUS_BAD_ARGUMENT) << kind.name;
    EXPECT_EQ(kind.getVertices(h.mesh, 3, outIds), TARNVELT_STATUS_BAD_ARGUMENT) << kind.name;
    EXPECT_EQ(kind.getTag(h.mesh, 0, &out), TARNVELT_STATUS_BAD_ARGUMENT) << kind.name;
    EXPECT_EQ(kind.setExtra(h.mesh, 3, kind.extraCode, ids), TARNVELT_STATUS_BAD_ARGUMENT) << kind.name;
    EXPECT_EQ(kind.setExtra(h.mesh, 1, kind.extraCode + 1, ids), TARNVELT_STATUS_BAD_ARGUMENT) << kind.name;
    EXPECT_EQ(kind.setExtra(h.mesh, 1, kind.extraCode, pastAll), TARNVELT_STATUS_BAD_ARGUMENT) << kind.name;
    EXPECT_EQ(kind.getExtra(h.mesh, 0, &out, outIds), TARNVELT_STATUS_BAD_ARGUMENT) << kind.name;
    // Control: the same ids and code are accepted at the last valid index, so the refusals above
    // come from the argument that was changed.
    EXPECT_EQ(kind.setExtra(h.mesh, 2, kind.extraCode, ids), TARNVELT_STATUS_OK) << kind.name;
    // The other kinds' codes are refused too.
    for (const KindApi& other : kKinds) {
      // Both loops bind references into the same table, so comparing addresses identifies the kind
      // itself, whose own code is valid.
      if (&other == &kind) continue;
      EXPECT_EQ(kind.setExtra(h.mesh, 1, other.extraCode, ids), TARNVELT_STATUS_BAD_ARGUMENT)
          << kind.name << " with " << other.name << "'s code";
    }
  }
  EXPECT_EQ(tarnvelt_context_set_banner(h.context, 2), TARNVELT_STATUS_BAD_ARGUMENT);
  EXPECT_EQ(tarnvelt_context_set_banner(h.context, 0), TARNVELT_STATUS_OK);
}

TEST(MeshArguments, CreatorsReturnNullWithoutContextAndDeletersAcceptNull) {
  EXPECT_EQ(tarnvelt_mesh_new_in_memory(nullptr), nullptr);
  EXPECT_EQ(tarnvelt_cad_new(nullptr), nullptr);
  // The deleters treat null as nothing to do and report success, so a caller can delete the result
  // of a creator that returned null.
  EXPECT_EQ(tarnvelt_mesh_delete(nullptr), TARNVELT_STATUS_OK);
  EXPECT_EQ(tarnvelt_cad_delete(nullptr), TARNVELT_STATUS_OK);
  EXPECT_EQ(tarnvelt_context_delete(nullptr), TARNVELT_STATUS_OK);
}

using MeshWriteErrorTest = TempDirTest;

TEST_F(MeshWriteErrorTest, RefusedWritesReturnBadArgumentAndCreateNoFile) {
  struct WriteCase {
    const char* name;
    const char* file;                          // in the test folder
    // Empty where only the file name is at fault.
    std::function<void(tarnvelt_mesh_t*)> spoil;  // applied to a complete small mesh
  };
  const WriteCase cases[] = {
      {"other extension", "x.msh", nullptr},
      {"extension not last", "x.mesh.txt", nullptr},
      {"upper-case extension", "x.MESHB", nullptr},
      {"no extension", "x", nullptr},
      {"element left unset", "unset.meshb", [](tarnvelt_mesh_t* m) { tarnvelt_mesh_set_hexahedron_count(m, 1); }},
      {"element beyond the vertices", "beyond.mesh", [](tarnvelt_mesh_t* m) { tarnvelt_mesh_set_vertex_count(m, 1); }},
      {"extra vertex beyond the vertices", "extra.meshb",
       [](tarnvelt_mesh_t* m) {
         // The setters refuse ids past the vertex count, so the bad reference is made by shrinking
         // the count afterwards. Both ends of the edge move to vertex 1, and the other elements
         // and the subdomain go, which leaves the extra vertex 2 as the only thing to refuse.
         const int ids[2] = {1, 1};
         tarnvelt_mesh_set_edge_vertices(m, 1, ids);
         tarnvelt_mesh_set_tetrahedron_count(m, 0);
         tarnvelt_mesh_set_triangle_count(m, 0);
         tarnvelt_mesh_set_quadrangle_count(m, 0);
         tarnvelt_mesh_set_subdomain_count(m, 0);
         tarnvelt_mesh_set_vertex_count(m, 1);  // the edge's extra vertex is vertex 2
       }},
      {"subdomain seed beyond the quadrangles", "seed.mesh",
       [](tarnvelt_mesh_t* m) { tarnvelt_mesh_set_quadrangle_count(m, 0); }},
  };
  for (const WriteCase& c : cases) {
    MeshHandle h;
    FillSmall(h.mesh);
    // Calling an empty std::function would throw, so the cases without a change are skipped here.
    if (c.spoil) c.spoil(h.mesh);
    const std::string path = PathOf(c.file);
    EXPECT_EQ(tarnvelt_mesh_write_mesh(h.mesh, path.c_str()), TARNVELT_STATUS_BAD_ARGUMENT) << c.name;
    // The refusal must come before the target is created; even an empty file would fail this.
    EXPECT_FALSE(fs::exists(path)) << c.name;
  }
  MeshHandle h;
  EXPECT_EQ(tarnvelt_mesh_write_mesh(nullptr, PathOf("a.mesh").c_str()), TARNVELT_STATUS_BAD_ARGUMENT);
  EXPECT_EQ(tarnvelt_mesh_write_mesh(h.mesh, nullptr), TARNVELT_STATUS_BAD_ARGUMENT);
}

TEST_F(MeshWriteErrorTest, UnwritablePathsReturnIoError) {
  MeshHandle h;
  FillSmall(h.mesh);
  // The folder's name has an accepted extension, so the write gets past the name check and fails
  // on the file system, which is an I/O error and not a bad argument.
  fs::create_directory(dir_ / "folder.mesh");
  for (const char* file : {"missing/x.mesh", "missing/x.meshb", "folder.mesh"}) {
    EXPECT_EQ(tarnvelt_mesh_write_mesh(h.mesh, PathOf(file).c_str()), TARNVELT_STATUS_IO_ERROR) << file;
  }
  // The clean-up after a failed write must not remove a folder that was there before.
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
    // The link gives the device an accepted extension, and the name to be removed lies in the test
    // folder.
    fs::create_symlink("/dev/full", link);
    EXPECT_EQ(tarnvelt_mesh_write_mesh(h.mesh, link.c_str()), TARNVELT_STATUS_IO_ERROR) << file;
    // symlink_status looks at the link itself. Plain exists would follow it and report on the
    // device.
    EXPECT_FALSE(fs::exists(fs::symlink_status(link))) << file;
  }
  // Removing the name must take away the link and not its target, which matters when the test runs
  // with rights to delete devices.
  EXPECT_TRUE(fs::exists("/dev/full"));
}

// Reads in binary mode, so the bytes are compared untranslated. A file that cannot be opened gives
// an empty string, which matches neither expected content in the kill test.
std::string Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A write that is killed part way leaves the file that was there before whole: at any
// moment the target holds the earlier file or the complete new one, never a part.
TEST_F(MeshWriteErrorTest, AKilledWriteLeavesTheEarlierFileWhole) {
  MeshHandle small;
  FillSmall(small.mesh);
  MeshHandle large;  // long enough to write that a kill lands inside a write
  constexpr int kVertices = 200000;
  ASSERT_EQ(tarnvelt_mesh_set_vertex_count(large.mesh, kVertices), TARNVELT_STATUS_OK);
  for (int v = 1; v <= kVertices; ++v) {
    // Most of these quotients have no short decimal form, which makes the text longer and the
    // write slower.
    const double xyz[3] = {v / 3.0, v / 7.0, v / 11.0};
    ASSERT_EQ(tarnvelt_mesh_set_vertex_coordinates(large.mesh, v, xyz), TARNVELT_STATUS_OK);
  }
  const fs::path target = dir_ / "out.mesh";
  // One undisturbed write provides the bytes of the complete new file. The comparison below relies
  // on the same mesh giving the same bytes each time.
  ASSERT_EQ(tarnvelt_mesh_write_mesh(large.mesh, (dir_ / "large.mesh").c_str()), TARNVELT_STATUS_OK);
  const std::string after = Bytes(dir_ / "large.mesh");
  // The moment of the kill within a write cannot be controlled, so several delays sample different
  // points.
  for (const int delayMs : {5, 20, 45, 80}) {
    SCOPED_TRACE(delayMs);
    // Written again in each round, because the round before may have left the large file in place.
    ASSERT_EQ(tarnvelt_mesh_write_mesh(small.mesh, target.c_str()), TARNVELT_STATUS_OK);
    const std::string before = Bytes(target);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child writes over and over until it is killed. It never leaves this loop, so it cannot
      // go on to run the rest of the test program as a second copy.
      for (;;) tarnvelt_mesh_write_mesh(large.mesh, target.c_str());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Read only after waitpid has returned: the child is gone by then and cannot replace the file
    // during the read.
    const std::string now = Bytes(target);
    // The contents are compared as a bool and only the sizes are printed; an EXPECT_EQ would print
    // strings of more than a megabyte on failure.
    EXPECT_TRUE(now == before || now == after) << now.size() << " bytes, not " << before.size() << " or "
                                               << after.size();
  }
}

TEST_F(MeshWriteErrorTest, AWriteThroughALinkReplacesTheFileItNamesAndLeavesNothingBeside) {
  MeshHandle h;
  FillSmall(h.mesh);
  fs::create_directory(dir_ / "real");
  // The temporary stream closes at the end of this statement, so the earlier content is in the
  // file before the mesh is written.
  std::ofstream(dir_ / "real" / "named.mesh") << "earlier";
  fs::create_symlink(dir_ / "real" / "named.mesh", dir_ / "link.mesh");
  ASSERT_EQ(tarnvelt_mesh_write_mesh(h.mesh, (dir_ / "link.mesh").c_str()), TARNVELT_STATUS_OK);
  // Replacing the name that was passed, and not the file it leads to, would turn the link into a
  // regular file and leave the old content in the real folder.
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.mesh"));
  // rfind with position 0 can only match at the start, so a result of 0 means that the file begins
  // with this header.
  EXPECT_EQ(Bytes(dir_ / "real" / "named.mesh").rfind("MeshVersionFormatted 2", 0), 0u);
  std::vector<std::string> names;
  // Lists the folder of the real file, where a temporary file left by the write would show up as a
  // second name.
  for (const auto& entry : fs::directory_iterator(dir_ / "real")) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"named.mesh"});
}

TEST(MeshMemory, CountsBeyondTheContextLimitReturnOutOfMemoryAndKeepTheMesh) {
  MeshHandle h;
  FillSmall(h.mesh);
  // The small mesh holds 2 vertices * 28 + edge 12 + its extra vertex 4 + triangle 16 +
  // quadrangle 20 + tetrahedron 20 + subdomain 16 = 144 bytes.
  ASSERT_EQ(tarnvelt_context_set_mesh_memory_limit(h.context, 144 + 36), TARNVELT_STATUS_OK);
  // A hexahedron takes 8 ids and a tag of 4 bytes each, 36 in all, so the total becomes 144 + 36 =
  // 180. The limit itself is still allowed.
  EXPECT_EQ(tarnvelt_mesh_set_hexahedron_count(h.mesh, 1), TARNVELT_STATUS_OK);  // exactly at the limit
  EXPECT_EQ(tarnvelt_mesh_set_hexahedron_count(h.mesh, 2), TARNVELT_STATUS_OUT_OF_MEMORY);
  // A vertex takes three doubles and a tag, 28 bytes, which would bring 180 to 208. The getters
  // below then show that both refused calls left the counts as they were.
  EXPECT_EQ(tarnvelt_mesh_set_vertex_count(h.mesh, 3), TARNVELT_STATUS_OUT_OF_MEMORY);
  int count = 0, ids[4] = {0, 0, 0, 0};
  ASSERT_EQ(tarnvelt_mesh_get_hexahedron_count(h.mesh, &count), TARNVELT_STATUS_OK);
  EXPECT_EQ(count, 1);
  ASSERT_EQ(tarnvelt_mesh_get_vertex_count(h.mesh, &count), TARNVELT_STATUS_OK);
  EXPECT_EQ(count, 2);
  ASSERT_EQ(tarnvelt_mesh_get_tetrahedron_vertices(h.mesh, 1, ids), TARNVELT_STATUS_OK);
  EXPECT_EQ(ids[2], 2);
  // The first extra vertices of a kind make room for every element of it; a new subdomain
  // takes room too.
  const int extra[6] = {1, 1, 1, 1, 1, 1};
  int code = -1;
  // Six extra ids for the one tetrahedron would need 24 more bytes while the mesh already stands
  // at 180. The code read back stays 0, the value for an element without extra vertices.
  EXPECT_EQ(tarnvelt_mesh_set_tetrahedron_extra_vertices(h.mesh, 1, 4006, extra), TARNVELT_STATUS_OUT_OF_MEMORY);
  ASSERT_EQ(tarnvelt_mesh_get_tetrahedron_extra_vertices(h.mesh, 1, &code, ids), TARNVELT_STATUS_OK);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(tarnvelt_mesh_set_subdomain_count(h.mesh, 2), TARNVELT_STATUS_OUT_OF_MEMORY);
  ASSERT_EQ(tarnvelt_mesh_get_subdomain_count(h.mesh, &count), TARNVELT_STATUS_OK);
  EXPECT_EQ(count, 1);
  // Elements of a kind that has extra vertices count them: an edge takes 12 + 4 bytes.
  ASSERT_EQ(tarnvelt_mesh_set_hexahedron_count(h.mesh, 0), TARNVELT_STATUS_OK);  // 36 free
  // Two more edges at 16 bytes each bring 144 to 176, within the limit of 180; a fourth edge would
  // need 192.
  EXPECT_EQ(tarnvelt_mesh_set_edge_count(h.mesh, 3), TARNVELT_STATUS_OK);          // 32 more
  EXPECT_EQ(tarnvelt_mesh_set_edge_count(h.mesh, 4), TARNVELT_STATUS_OUT_OF_MEMORY);
  // Growing the count must keep what edge 1 already had, its code and its extra vertex 2.
  ASSERT_EQ(tarnvelt_mesh_get_edge_extra_vertices(h.mesh, 1, &code, ids), TARNVELT_STATUS_OK);
  EXPECT_EQ(code, 1001);
  EXPECT_EQ(ids[0], 2);
  ASSERT_EQ(tarnvelt_mesh_get_edge_extra_vertices(h.mesh, 3, &code, ids), TARNVELT_STATUS_OK);
  EXPECT_EQ(code, 0) << "a new element has no extra vertices";
  // Shrinking is always allowed, and the limit can be lifted.
  EXPECT_EQ(tarnvelt_mesh_set_edge_count(h.mesh, 0), TARNVELT_STATUS_OK);
  // A limit of 0 means none: the 1000 vertices below take 28000 bytes, far over the earlier 180.
  ASSERT_EQ(tarnvelt_context_set_mesh_memory_limit(h.context, 0), TARNVELT_STATUS_OK);
  EXPECT_EQ(tarnvelt_mesh_set_vertex_count(h.mesh, 1000), TARNVELT_STATUS_OK);
}

}  // namespace
}  // namespace kyt::test::tarnvelt
