// The vertex insertion through whole vertex-step runs on imported OFF meshes: clean
// inputs fill the enlarged cube with every surface vertex inserted, duplicated vertices
// are reported (or merged with "ResilientInsertion"), and the pre-insertion variant.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/mesh/mesh_access.hpp"
#include "QORIMshKYTCore.h"
#include "api/helper_block.hpp"
#include "api/mesher_fixture.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "host/mesh/mesh.h"
#include "host/tarnvelt/gamma_reader.h"
#include "support/mesh_fixtures.hpp"
#include "support/mesh_validator.hpp"
#include "support/message_capture.hpp"
#include "support/off_reader.hpp"

namespace kyt::test {
namespace {

using Core = QORIMshKYTCore<0>;
namespace KernelMesh = kernel::KernelMesh;

// The whole chain as the caller receives it: the general line first, then the innermost exception,
// then the algorithm and the workflow that passed it on.
constexpr const char* kFailure =
    "A KYT Exception has been thrown while generating the mesh\n"
    "KYTVertex-Exception : Cannot insert all surface elements\n"
    "KYTKernel-Exception : An error occurred in the algorithm\n"
    "KYTKernel-Exception : An error occurred in the workflow";

class VertexInsertionRunTest : public ::testing::Test {
 protected:
  VertexInsertionRunTest() {
    ClearOverrideEnvironment();
    mesher = std::make_unique<Core>();
    EXPECT_EQ(mesher->Init(), QOR_S_OK);
    MasterKernel().params.maxNumberOfProcesses.Set(1);
    // Both debug flags have no default, so a run with either of them unset would end in an
    // exception before reaching the insertion.
    MasterKernel().params.debug.Set(false);
    MasterKernel().params.debugDeep.Set(false);
  }
  // Reset runs in the body, before any member is destroyed, so the host mesh in input is still
  // alive while the kernel lets go of it.
  ~VertexInsertionRunTest() override { EXPECT_EQ(mesher->Reset(), QOR_S_OK); }
  kernel::Bridge& MasterKernel() { return BlockOf(*mesher)->Master(); }
  Core::helper& Helper() { return *api::MesherAccess::OwnHelper(*mesher); }

  // Keeps the OFF data for later comparison, imports it as a host mesh and sets the sizes. It
  // returns void because ASSERT_EQ needs that; a failed assertion leaves only this helper, and the
  // calling test goes on.
  void ImportOff(const OffMesh& mesh) {
    off = mesh;
    input = std::make_unique<QORMshMesh>();
    FillHostMesh(off, *input);
    kernel::Bridge& k = MasterKernel();
    ASSERT_EQ(Core::helper::ImportMeshWork(k, input.get()), 1);
    const double diagonal = off.Diagonal();
    k.params.numericalResolution.Set(0.0);
    // Sizes relative to the diagonal fit a mesh of any unit: a diagonal of 5 gives 0.005 to 0.5.
    k.params.volumeMinSize.Set(diagonal / 1000);
    k.params.volumeMaxSize.Set(diagonal / 10);
    // Attached after the import, so the captured messages start with the run itself.
    capture.Attach(k);
  }
  void Import(const std::string& name) { ImportOff(ReadOffFile(std::string(KYT_DATA_DIR) + "/meshes/cgal/" + name)); }
  // CreateMesh turns an exception from the step into a failure status and a last message, which is
  // why the tests check those and catch nothing.
  QORMshStatus Run() { return Helper().CreateMesh([&] { Helper().DispatchVertexAlgorithms(); }); }

  std::vector<CapturedMessage> WithCode(int code) const {
    std::vector<CapturedMessage> out;
    for (const CapturedMessage& m : capture.Messages()) {
      if (m.code == code) out.push_back(m);
    }
    return out;
  }
  std::vector<std::string> Lines(const std::string& head) const {
    std::vector<std::string> out;
    for (const std::string& t : capture.TextsOf("1")) {
      // A text shorter than the head compares unequal, so no length check is needed.
      if (t.compare(0, head.size(), head) == 0) out.push_back(t);
    }
    return out;
  }

  // What every clean run leaves: all surface vertices in tetrahedra, no free slot, the
  // cube filled; returns the number of kind-2 vertices near the mean of the kind-3 ones.
  int ExpectCleanInsertion() {
    kernel::Bridge& k = MasterKernel();
    const kernel::MeshStore& m = k.mesh;
    // Without deleted slots, ids 1 to the count are all in use, which the loops below rely on.
    EXPECT_EQ(m.deletedVertexCount, 0);
    EXPECT_EQ(m.deletedTetraCount, 0);
    // Ids start at 1, so the array has one more entry than there are vertices and entry 0 stays
    // unused.
    std::vector<int> incident(m.vertexCount + 1, 0);
    std::map<std::array<int, 3>, int> faces;
    double volume = 0.0;
    for (int t = 1; t <= m.tetraCount; ++t) {
      const int* tv = TetraVertices(m, t);
      EXPECT_NE(tv[0], 0) << "free tetrahedron slot " << t;
      // EXPECT_NE does not stop the function, so a free slot, marked by a first vertex of 0, has
      // to be skipped before its vertices are used.
      if (tv[0] == 0) continue;
      for (int i = 0; i < 4; ++i) ++incident[tv[i]];
      volume += TetraVolume6(k, t) / 6.0;
      for (int i = 0; i < 4; ++i) {
        std::array<int, 3> f{};
        for (int j = 0, n = 0; j < 4; ++j) {
          // Collects the three vertices other than number i: for i = 1 the tetrahedron a, b, c, d
          // gives a, c, d.
          if (j != i) f[n++] = tv[j];
        }
        // Sorting gives both neighbours of a face the same key, whatever order they list its
        // vertices in. An inner face is therefore counted twice and a hull face once.
        std::sort(f.begin(), f.end());
        ++faces[f];
      }
    }
    const double* L = m.inputBoxSize;
    // The tetrahedra together must have the volume of the box; a gap would make the sum too small.
    // The tolerance is relative to that volume.
    EXPECT_NEAR(volume, L[0] * L[1] * L[2], 1e-9 * L[0] * L[1] * L[2]);
    int hull = 0;
    for (const auto& [f, n] : faces) {
      if (n != 1) continue;
      ++hull;
      bool onSide = false;
      for (int a = 0; a < 3 && !onSide; ++a) {
        for (const double side : {0.0, L[a]}) {
          bool all = true;
          // All three vertices must lie on the same side of the same axis; touching three
          // different sides is not enough. The comparison is exact, so a hull vertex slightly off
          // its side fails.
          for (const int v : f) all = all && VertexPoint(m, v)[a] == side;
          onSide = onSide || all;
        }
      }
      EXPECT_TRUE(onSide) << "hull face " << f[0] << " " << f[1] << " " << f[2];
    }
    // The loop above checks nothing when it meets no hull face, so at least one is required.
    EXPECT_GT(hull, 0);
    double mean[3] = {0, 0, 0};
    int surface = 0;
    for (int v = 1; v <= m.vertexCount; ++v) {
      if (KernelMesh::VertexKind(k, v) != kernel::kKindSurface) continue;
      EXPECT_GT(incident[v], 0) << "surface vertex " << v << " has no tetrahedron";
      ++surface;
      for (int a = 0; a < 3; ++a) mean[a] += VertexPoint(m, v)[a];
    }
    // Equal counts mean that no input vertex was lost or merged on the way.
    EXPECT_EQ(surface, off.VertexCount());
    for (double& c : mean) c /= surface;
    int near = 0;
    for (int v = 1; v <= m.vertexCount; ++v) {
      if (KernelMesh::VertexKind(k, v) != kernel::kKindAuxiliary) continue;
      const double* p = VertexPoint(m, v);
      // Mean and points are both in normalised coordinates, so the tolerance is a fraction of the
      // box side.
      if (std::hypot(p[0] - mean[0], p[1] - mean[1], p[2] - mean[2]) <= 1e-9 * L[0]) ++near;
    }
    EXPECT_MESH_VALID(k);
    return near;
  }

  // degtri_nullface.off closed by a seventh vertex under its open boundary.
  static OffMesh ClosedNullFace() {
    OffMesh mesh = ReadOffFile(std::string(KYT_DATA_DIR) + "/meshes/cgal/degeneracies/degtri_nullface.off");
    mesh.coordinates.insert(mesh.coordinates.end(), {1.0, 0.5, -1.0});
    // OFF indices start at 0, so 6 is the vertex just added. The three faces join it to the edges
    // between vertices 0, 1 and 2, one each, which closes the boundary.
    mesh.faces.push_back({1, 0, 6});
    mesh.faces.push_back({2, 1, 6});
    mesh.faces.push_back({0, 2, 6});
    return mesh;
  }

  std::unique_ptr<Core> mesher;
  MessageCapture capture;
  OffMesh off;
  std::unique_ptr<QORMshMesh> input;
};

TEST_F(VertexInsertionRunTest, CleanInputsFillTheCubeWithEverySurfaceVertex) {
  for (const char* name : {"fandisk.off", "anc101.off"}) {
    SCOPED_TRACE(name);
    // The first mesh uses the mesher of the fixture. For the next one the old mesher is reset
    // while its host mesh still exists, then replaced, and the constructor's settings are repeated
    // because a new mesher does not have them. Clearing the capture keeps the first run's messages
    // out of the checks.
    if (std::string(name) != "fandisk.off") {
      ASSERT_EQ(mesher->Reset(), QOR_S_OK);
      mesher = std::make_unique<Core>();
      ASSERT_EQ(mesher->Init(), QOR_S_OK);
      MasterKernel().params.maxNumberOfProcesses.Set(1);
      MasterKernel().params.debug.Set(false);
      MasterKernel().params.debugDeep.Set(false);
      capture.Clear();
    }
    Import(name);
    ASSERT_EQ(Run(), QOR_S_OK);
    // The duplicate test below shows these codes in use: 8510 comes once per vertex that could not
    // be inserted, 5500 once with their number.
    EXPECT_TRUE(WithCode(8510).empty());
    EXPECT_TRUE(WithCode(5500).empty());
    EXPECT_EQ(ExpectCleanInsertion(), 1) << "one gravity centre";
    EXPECT_FALSE(Lines("Partial surface vertices insertion 0 : ").empty());
  }
}

TEST_F(VertexInsertionRunTest, TheCubeNeedsNoGravityCentreAndOneIteration) {
  Import("cube.off");
  ASSERT_EQ(Run(), QOR_S_OK);
  EXPECT_EQ(ExpectCleanInsertion(), 0);
  const kernel::MeshStore& m = MasterKernel().mesh;
  // Stricter than the 0 above, which only rules out auxiliary vertices near the mean: here there
  // may be none anywhere.
  for (int v = 1; v <= m.vertexCount; ++v) {
    EXPECT_NE(KernelMesh::VertexKind(MasterKernel(), v), kernel::kKindAuxiliary) << v;
  }
  // Comparing the full list also proves that there was a single pass: all 8 vertices went in at
  // pass 0, and a further pass would add a line.
  EXPECT_EQ(Lines("Partial surface vertices insertion "),
            std::vector<std::string>{"Partial surface vertices insertion 0 : 0 - 0 : 0 remaining (8)"});
}

TEST_F(VertexInsertionRunTest, DuplicateVerticesAreReportedAndFailTheStep) {
  ScratchDirectory dir("vertex_insertion");
  const std::string prefix = dir.Prefix("run");
  ImportOff(ClosedNullFace());
  kernel::Bridge& k = MasterKernel();
  // Debug mode is what makes the run export the two mesh files checked at the end, and the prefix
  // places them in the scratch directory.
  k.params.debug.Set(true);
  k.params.debugPrefix.Set(prefix);
  ASSERT_EQ(Run(), static_cast<QORMshStatus>(0x80004005));
  const std::vector<CapturedMessage> all = capture.Messages();
  ASSERT_FALSE(all.empty());
  // The failure text must come last, after the reports on single vertices.
  EXPECT_EQ(all.back().description, Master(kFailure));

  const std::vector<CapturedMessage> missing = WithCode(8510);
  ASSERT_EQ(missing.size(), 2u);
  for (const CapturedMessage& msg : missing) {
    EXPECT_EQ(msg.severity, 2);
    ASSERT_EQ(msg.doubles.size(), 3u);
    // The expected point is (1, 1, 0) for both messages: 1 on the first two axes, 0 on the third.
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(msg.doubles[a], a < 2 ? 1.0 : 0.0, 1e-12);
  }
  const std::vector<CapturedMessage> closest = WithCode(5700);
  ASSERT_EQ(closest.size(), 2u);
  for (const CapturedMessage& msg : closest) {
    EXPECT_EQ(msg.severity, 1);
    ASSERT_EQ(msg.ints.size(), 2u);
    ASSERT_EQ(msg.doubles.size(), 7u);
    // Each missing vertex is paired with its closest one. That point, in doubles 3 to 5, is (1, 1,
    // 0) as well, so the distance is exactly 0 and needs no tolerance.
    EXPECT_EQ(msg.doubles[6], 0.0);
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(msg.doubles[3 + a], a < 2 ? 1.0 : 0.0, 1e-12);
  }
  const std::vector<CapturedMessage> summary = WithCode(5500);
  ASSERT_EQ(summary.size(), 1u);
  EXPECT_EQ(summary[0].severity, 2);
  EXPECT_EQ(summary[0].ints, std::vector<std::int32_t>{2});
  for (const char* suffix : {"_before_vertex_insertion.meshb", "_failure_vertex_insertion.meshb"}) {
    const std::string file = prefix + suffix;
    EXPECT_TRUE(capture.Has("1", "Exporting mesh : " + file));
    ASSERT_TRUE(std::filesystem::exists(file)) << file;
    // Reading the file back shows that the export is complete enough to parse, not merely that a
    // file was created.
    const tarnvelt_gamma::GammaMesh read = tarnvelt_gamma::ReadGammaFile(file);
    EXPECT_GT(read.VertexCount(), 0) << file;
  }
  // The scratch directory goes at the end of this body, before the fixture's destructor calls
  // Reset, so debug output is switched off while the directory still exists.
  k.params.debug.Set(false);
}

// The same input as in the test above, now with success expected: the two vertices that were
// reported there are merged instead.
TEST_F(VertexInsertionRunTest, WithResilientInsertionDuplicatesAreMerged) {
  ImportOff(ClosedNullFace());
  kernel::Bridge& k = MasterKernel();
  k.params.resilientInsertion.Set(true);
  ASSERT_EQ(Run(), QOR_S_OK);
  EXPECT_EQ(Lines("Merged 2 vertices"), std::vector<std::string>{"Merged 2 vertices with max distance = 0"});
  EXPECT_EQ(Lines("Collapsed "), std::vector<std::string>{"Collapsed 3 edges,  4 triangles and 0 surface complex"});
  const kernel::MeshStore& m = k.mesh;
  int live = 0;
  // Collapsed triangles keep their slots and triangleCount includes them, so the live ones have to
  // be counted one by one.
  for (int t = 1; t <= m.triangleCount; ++t) live += KernelMesh::IsTriangleDeleted(k, t) ? 0 : 1;
  EXPECT_EQ(live, 6);
  EXPECT_MESH_VALID(k);
}

// The enforced resolution selects the other insertion path, recognised by its log lines: one
// pre-insertion summary, then numbered passes, and no "Partial" line. The resulting mesh must meet
// the same conditions as on the usual path.
TEST_F(VertexInsertionRunTest, ThePreInsertionRunsWhenTheResolutionIsEnforced) {
  Import("fandisk.off");
  MasterKernel().params.enforceNumericalResolution.Set(true);
  ASSERT_EQ(Run(), QOR_S_OK);
  EXPECT_EQ(Lines("Vertices pre-insertion inserted ").size(), 1u);
  EXPECT_FALSE(Lines("Vertices insertion #0 : ").empty());
  EXPECT_TRUE(Lines("Partial surface vertices insertion ").empty());
  EXPECT_TRUE(WithCode(8510).empty());
  EXPECT_EQ(ExpectCleanInsertion(), 1);
}

// Stops once the insertion has been announced.
struct StopAtInsertion {
  test::MessageCapture* capture;
  // Static, so it can be stored as a plain function pointer; the object arrives through the user
  // pointer. A nonzero answer requests the stop, and as the captured message stays, every later
  // call answers the same.
  static QORMshStatus Ask(std::int32_t&, void* user) {
    const auto* self = static_cast<const StopAtInsertion*>(user);
    return self->capture->Count(Master("Running algorithm Vertex-Insertion ...")) > 0 ? 1 : 0;
  }
};

TEST_F(VertexInsertionRunTest, AnInterruptionDuringTheInsertionEndsTheRun) {
  Import("fandisk.off");
  // The kernel only gets a raw pointer to this object, so it has to live until Run() has returned.
  StopAtInsertion stop{&capture};
  kernel::Bridge& k = MasterKernel();
  k.params.interruptCallback = &StopAtInsertion::Ask;
  k.params.interruptUserData = &stop;
  EXPECT_EQ(Run(), static_cast<QORMshStatus>(0x80004005));
  const std::vector<CapturedMessage> all = capture.Messages();
  ASSERT_FALSE(all.empty());
  EXPECT_NE(all.back().description.find("User interruption requested"), std::string::npos) << all.back().description;
  // Shows that the run was stopped after the insertion had been announced and not at an earlier
  // step.
  EXPECT_GT(capture.Count(Master("Running algorithm Vertex-Insertion ...")), 0);
}

}  // namespace
}  // namespace kyt::test
