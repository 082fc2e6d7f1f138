// The armor levels through whole vertex-step runs on imported OFF meshes: fandisk with
// the two first levels (and a level-2 factor that gives no grid), the cube with box
// constraints for the third level, its mends and its debug files.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/mesh/mesh_access.hpp"
#include "QORIMshKYTCore.h"
#include "api/helper_block.hpp"
#include "api/mesher_fixture.hpp"
#include "api/mesher_run.hpp"
#include "foundation/kernel/user_constraints.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "host/mesh/mesh.h"
#include "host/tarnvelt/gamma_reader.h"
#include "support/mesh_validator.hpp"
#include "support/message_capture.hpp"
#include "support/off_reader.hpp"

namespace kyt::test {
namespace {

using Core = QORIMshKYTCore<0>;
namespace KernelMesh = kernel::KernelMesh;

// Runs the whole vertex step on imported meshes and judges the armor levels by two traces it
// leaves: the text of the messages captured by the host and the vertex count of the kernel's mesh
// store. The fixture's helpers turn message lines into numbers, and the tests check those numbers
// against the store. A test therefore imports, sets tags, constraints and parameters, runs, and
// only then calls the helpers that read lines or counts. The cube tests steer the third level
// through which triangles carry the box-constrained tag.
class ArmorRunTest : public ::testing::Test, protected MesherRun {
 protected:
  ArmorRunTest() : MesherRun(1) {}
  // The box constraint on the tag, under the tag's handle as the recorder keeps it.
  void BoxOnTag(QORMshTag tag) { kernel::UserConstraints::AddBoxConstraint_Tag(MasterKernel(), tag); }
  // The master lines starting with `head`, without the process prefix.
  std::vector<std::string> Lines(const std::string& head) const {
    std::vector<std::string> out;
    const std::string full = Master(head);
    // A match must start at the first character, prefix included, so "Third armor : " does not
    // pick up "Third armor vertices : ". Lines come back in the order captured, with `head` still
    // on them.
    for (const std::string& d : host.Descriptions()) {
      if (d.compare(0, full.size(), full) == 0) out.push_back(d.substr(Master("").size()));
    }
    return out;
  }
  // Parses the integer right after `head` and expects exactly one such line in the capture. A
  // missing line records a failure and gives -1 instead of throwing, so the test goes on with that
  // value.
  int Number(const std::string& head) const {
    const std::vector<std::string> lines = Lines(head);
    EXPECT_EQ(lines.size(), 1u) << head;
    return lines.empty() ? -1 : std::stoi(lines[0].substr(head.size()));
  }
  // The vertices the armor levels 1 and 2 appended end where level 3 begins.
  int BeforeThirdArmor() const {
    // Level 2 may write no total at all. That counts as 0 here, because Number would fail the test
    // on a missing line.
    const int secondary = Lines("Secondary armor vertices : ").empty() ? 0 : Number("Secondary armor vertices : ");
    return off.VertexCount() + 8 + Number("Primary armor vertices : ") + secondary;
  }
  void ExpectFiniteCoordinates() {
    const kernel::MeshStore& m = MasterKernel().mesh;
    // The assertion leaves only this helper, not the calling test. The number printed is the
    // vertex's, counted from 1: coordinates 0 to 2 belong to vertex 1.
    for (int i = 0; i < 3 * m.vertexCount; ++i) ASSERT_TRUE(std::isfinite(m.coordinates[i])) << i / 3 + 1;
  }
  // The cube's triangles: tag 1 on those `pick` selects by their three vertices' z.
  std::vector<QORMshTag> CubeTags(const std::function<bool(double, double, double)>& pick) {
    // The file is read here separately because the tags must exist before Import is called. They
    // follow the order of the faces in the file, one per face.
    const OffMesh probe = ReadOffFile(std::string(KYT_DATA_DIR) + "/meshes/cgal/cube.off");
    std::vector<QORMshTag> tags;
    for (const std::vector<int>& f : probe.faces) {
      // Face indices count from 0 with three coordinates per vertex: index 5 has its z at 3 * 5 +
      // 2 = 17.
      const auto z = [&](int i) { return probe.coordinates[3 * f[i] + 2]; };
      tags.push_back(pick(z(0), z(1), z(2)) ? 1 : 0);
    }
    return tags;
  }

};

// All three vertices must lie at z = 1, so a side triangle with z values 1, 1, 0 is not selected.
bool Top(double a, double b, double c) { return a == 1 && b == 1 && c == 1; }

TEST_F(ArmorRunTest, FandiskRunsTheFirstTwoLevelsOnce) {
  for (const int verbose : {1, 2}) {
    SCOPED_TRACE(verbose);
    // The second pass needs a new mesher, and its parameters are set again after Init. The capture
    // is cleared last, since the counts of exactly 1 below would otherwise include the first
    // pass's lines.
    if (verbose == 2) {
      ASSERT_EQ(mesher->Reset(), QOR_S_OK);
      mesher = std::make_unique<Core>();
      host.Install(*mesher);
      ASSERT_EQ(mesher->Init(), QOR_S_OK);
      MasterKernel().params.maxNumberOfProcesses.Set(1);
      host.Clear();
    }
    Import("fandisk.off");
    MasterKernel().params.verbose.Set(verbose);
    ASSERT_EQ(RunVertexAlgorithms(), QOR_S_OK);
    EXPECT_EQ(Ran("Vertex-ArmorLvl1"), 1);
    EXPECT_EQ(Ran("Vertex-ArmorLvl2"), 1);
    EXPECT_EQ(Ran("Vertex-ArmorLvl3"), 0);
    EXPECT_GT(Number("Primary armor vertices : "), 0);
    EXPECT_GT(Number("Secondary armor vertices : "), 0);
    // The two sides agree when the line is absent at verbose 1 and present at verbose 2.
    EXPECT_EQ(Lines("Secondary armor vertices insertion ").empty(), verbose != 2);
    EXPECT_FALSE(Lines("Armor vertices insertion 0 : ").empty());
    EXPECT_MESH_VALID(MasterKernel());
  }
}

TEST_F(ArmorRunTest, ALevelTwoFactorBelowOneCellAddsNoSecondaryArmor) {
  // NaN is tried beside a negative factor because every ordered comparison with it is false, so a
  // plain "below the limit" test would let it through.
  for (const double f : {-1.0, std::numeric_limits<double>::quiet_NaN()}) {
    SCOPED_TRACE(f);
    ASSERT_EQ(mesher->Reset(), QOR_S_OK);
    mesher = std::make_unique<Core>();
    host.Install(*mesher);
    ASSERT_EQ(mesher->Init(), QOR_S_OK);
    MasterKernel().params.maxNumberOfProcesses.Set(1);
    Import("fandisk.off");
    MasterKernel().params.level2ArmorAmplificationFactor.Set(f);
    host.Clear();
    ASSERT_EQ(RunVertexAlgorithms(), QOR_S_OK);
    const std::vector<std::string> base = Lines("Secondary armor base : ");
    ASSERT_EQ(base.size(), 1u);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(base[0].rfind("Secondary armor base : 0 (", 0), 0u) << base[0];
    EXPECT_TRUE(Lines("Secondary armor vertices : ").empty());
    // The insertion adds its gravity centre (fandisk has more than 3333 vertices).
    EXPECT_EQ(MasterKernel().mesh.vertexCount, off.VertexCount() + 8 + Number("Primary armor vertices : ") + 1);
    EXPECT_MESH_VALID(MasterKernel());
  }
}

TEST_F(ArmorRunTest, TheThirdLevelCoversTheTrianglesOutsideTheBoxConstraint) {
  Import("cube.off", CubeTags(Top));
  BoxOnTag(1);
  ASSERT_EQ(RunVertexAlgorithms(), QOR_S_OK);
  EXPECT_EQ(Ran("Vertex-ArmorLvl3"), 1);
  // The ten other triangles span the whole cube: the input bounds.
  const kernel::MeshStore& m = MasterKernel().mesh;
  std::ostringstream box;
  // The expected text is a single message with line breaks inside, its numbers in the stream's
  // default precision.
  box << "Third armor bbox :";
  for (int c = 0; c < 3; ++c) box << "\n  (" << m.boxMin[c] << ", " << m.boxMax[c] << ")";
  EXPECT_EQ(Lines("Third armor bbox :"), std::vector<std::string>{box.str()});
  const std::vector<std::string> cells = Lines("Third armor : ");
  ASSERT_EQ(cells.size(), 1u);
  double E = 0;
  int n[3];
  ASSERT_EQ(std::sscanf(cells[0].c_str(), "Third armor : %lf -> %d %d %d", &E, &n[0], &n[1], &n[2]), 4) << cells[0];
  const std::vector<std::string> result = Lines("Third armor vertices : ");
  ASSERT_EQ(result.size(), 1u);
  int inserted = 0, attempted = 0;
  ASSERT_EQ(std::sscanf(result[0].c_str(), "Third armor vertices : %d/%d", &inserted, &attempted), 2);
  // The message gives cells per axis, while the points sit on cell corners: 2 x 3 x 4 cells would
  // give 3 * 4 * 5 = 60 points.
  EXPECT_EQ(attempted, (n[0] + 1) * (n[1] + 1) * (n[2] + 1));
  // The store grows by the points attempted, not by those inserted, so a point that was not
  // inserted still takes up a vertex number.
  EXPECT_EQ(m.vertexCount - BeforeThirdArmor(), attempted);
  EXPECT_GT(inserted, 0);
  EXPECT_MESH_VALID(MasterKernel());
}

TEST_F(ArmorRunTest, EveryTriangleUnderTheBoxConstraintLeavesNoThirdArmor) {
  // One tag is passed here instead of a list with one per face.
  Import("cube.off", {1});
  BoxOnTag(1);
  ASSERT_EQ(RunVertexAlgorithms(), QOR_S_OK);
  EXPECT_EQ(Ran("Vertex-ArmorLvl3"), 1);
  // Comparing whole vectors checks the text and also that the line appears exactly once: the level
  // still reports when it has nothing to place.
  EXPECT_EQ(Lines("Third armor vertices : "), std::vector<std::string>{"Third armor vertices : 0/0"});
  ExpectFiniteCoordinates();
  EXPECT_EQ(MasterKernel().mesh.vertexCount, BeforeThirdArmor());
  EXPECT_MESH_VALID(MasterKernel());
}

TEST_F(ArmorRunTest, AFlatBoxGetsOneLayerOfDistinctPoints) {
  // The ten side and bottom triangles under the box constraint: the two top ones are left.
  Import("cube.off", CubeTags([](double a, double b, double c) { return !Top(a, b, c); }));
  BoxOnTag(1);
  ASSERT_EQ(RunVertexAlgorithms(), QOR_S_OK);
  ExpectFiniteCoordinates();
  const kernel::MeshStore& m = MasterKernel().mesh;
  // Vertex numbers start at 1, so the third level's first vertex follows directly after the count
  // before it.
  const int first = BeforeThirdArmor() + 1;
  std::set<std::array<double, 3>> seen;
  for (int v = first; v <= m.vertexCount; ++v) {
    const double* p = VertexPoint(m, v);
    // Insertion into the set fails on an exactly equal point, as two layers collapsed into a box
    // of no height would produce.
    EXPECT_TRUE(seen.insert({p[0], p[1], p[2]}).second) << "vertex " << v << " repeats a point";
    EXPECT_EQ(p[2], m.boxMax[2]) << "in the plane of the top face";
  }
  int inserted = 0, attempted = 0;
  const std::vector<std::string> result = Lines("Third armor vertices : ");
  ASSERT_EQ(result.size(), 1u);
  ASSERT_EQ(std::sscanf(result[0].c_str(), "Third armor vertices : %d/%d", &inserted, &attempted), 2);
  // Both ends are included: vertices 21 to 29 would be 29 - 21 + 1 = 9 points.
  EXPECT_EQ(attempted, m.vertexCount - first + 1);
  // With no points the loop above would check nothing and still pass.
  EXPECT_GT(attempted, 0);
  EXPECT_MESH_VALID(MasterKernel());
}

TEST_F(ArmorRunTest, DebugModeWritesTheMeshBeforeAndAfterTheThirdLevel) {
  ScratchDirectory dir("armor_lvl3");
  Import("cube.off", CubeTags(Top));
  BoxOnTag(1);
  kernel::Bridge& k = MasterKernel();
  const std::string prefix = dir.Prefix("run");
  k.params.debug.Set(true);
  k.params.debugPrefix.Set(prefix);
  ASSERT_EQ(RunVertexAlgorithms(), QOR_S_OK);
  EXPECT_TRUE(host.Has(Master("Exporting mesh : " + prefix + "_before_lvl3.meshb")));
  EXPECT_TRUE(host.Has(Master("Exporting mesh : " + prefix + "_after_lvl3.meshb")));
  const tarnvelt_gamma::GammaMesh before = tarnvelt_gamma::ReadGammaFile(prefix + "_before_lvl3.meshb");
  const tarnvelt_gamma::GammaMesh after = tarnvelt_gamma::ReadGammaFile(prefix + "_after_lvl3.meshb");
  // The first file must hold the mesh as levels 1 and 2 left it, which also checks
  // BeforeThirdArmor against a count not taken from messages.
  EXPECT_EQ(before.VertexCount(), BeforeThirdArmor());
  int inserted = 0, attempted = 0;
  // `at(0)` throws when the line is missing, which ends the test as a failure without a separate
  // size check.
  ASSERT_EQ(std::sscanf(Lines("Third armor vertices : ").at(0).c_str(), "Third armor vertices : %d/%d", &inserted,
                        &attempted),
            2);
  EXPECT_EQ(after.VertexCount() - before.VertexCount(), attempted);
  EXPECT_GT(attempted, 0);
  k.params.debug.Set(false);  // the reset's lines go nowhere
}

}  // namespace
}  // namespace kyt::test
