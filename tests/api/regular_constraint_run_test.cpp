// The user's size constraints through whole runs of helper::CreateMesh (cad, vertex,
// surface and volume algorithms) on the imported cube of side 2: a sphere constraint
// refines the fill inside the sphere, and a vertex constraint fixes the size of a corner.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "foundation/mesh/mesh_access.hpp"
#include "QORIMshKYTCore.h"
#include "QORMshKYTKernelVersion.h"
#include "api/mesher_fixture.hpp"
#include "api/mesher_run.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "support/message_capture.hpp"
#include "support/volume_mesh_checks.hpp"

namespace kyt::test {
namespace {

namespace KernelMesh = kernel::KernelMesh;

constexpr double kSide = 2.0;
constexpr double kVolumeSize = kSide / 4;

struct ConstraintRun {
  QORMshStatus status = QOR_E_FAIL;
  VolumeMeshCheck check;
  std::vector<std::string> texts;  // the master kernel's log
  int insideSphere = 0;            // live vertices within kVolumeSize of the centre
  double cornerSize = -1;          // the size of the vertex at the corner (-1, -1, -1)

  int Logged(const std::string& text) const { return static_cast<int>(std::count(texts.begin(), texts.end(), text)); }
  // The texts the log holds between "Running algorithm <name> ..." and the next step.
  std::vector<std::string> During(const std::string& name) const {
    std::vector<std::string> out;
    bool in = false;
    for (const std::string& t : texts) {
      if (t.rfind("Running algorithm ", 0) == 0) in = t == "Running algorithm " + name + " ...";
      if (in) out.push_back(t);
    }
    return out;
  }
};

// A run at the public kernel version `version` with "VolumeMaxSize" side / 4; `constrain`
// records the constraints on the mesher before it.
template <class Constrain>
ConstraintRun RunCube(int version, Constrain&& constrain) {
  ConstraintRun out;
  MesherRun run(1);
  run.mesher->SetKernelVersion(static_cast<QORMshKYTKernelVersion>(version));
  kernel::Bridge& k = run.MasterKernel();
  run.Import("cube.off");
  k.params.volumeMaxSize.Set(kVolumeSize);
  constrain(run);
  MessageCapture capture;
  capture.Attach(k);
  run.Helper().DebugDisableOptimization(true);
  out.status = run.RunAllAlgorithms();
  out.texts = capture.TextsOf("1");
  out.check = CheckVolumeMesh(k, &run.off);
  const kernel::MeshStore& m = k.mesh;
  for (int v = 1; v <= m.vertexCount; ++v) {
    if (KernelMesh::IsVertexDeleted(k, v)) continue;
    double user[3], d2 = 0;
    for (int a = 0; a < 3; ++a) {
      user[a] = (VertexPoint(m, v)[a] - m.normOffset[a]) / m.normFactor[a];
      d2 += user[a] * user[a];
    }
    if (std::sqrt(d2) <= kVolumeSize) ++out.insideSphere;
    if (std::fabs(user[0] + 1) < 1e-9 && std::fabs(user[1] + 1) < 1e-9 && std::fabs(user[2] + 1) < 1e-9) {
      out.cornerSize = m.metric[v - 1] / m.normFactor[0];
    }
  }
  return out;
}

TEST(RegularConstraintRun, ASphereConstraintRefinesTheFillInsideTheSphere) {
  // Public versions 5 and 4 run the kernel at internal versions 6 and 5.
  for (int version : {5, 4}) {
    SCOPED_TRACE(version);
    const ConstraintRun plain = RunCube(version, [](MesherRun&) {});
    const ConstraintRun sphere = RunCube(version, [](MesherRun& run) {
      const double centre[3] = {0, 0, 0};
      ASSERT_EQ(run.mesher->AddSphereSizeConstraint(centre, kVolumeSize, kVolumeSize / 4), QOR_S_OK);
    });
    ASSERT_EQ(plain.status, QOR_S_OK);
    ASSERT_EQ(sphere.status, QOR_S_OK);
    EXPECT_EQ(plain.Logged("Applying 3D size constraints ..."), 0);
    const std::vector<std::string> regular = sphere.During("Volume-Regular");
    auto has = [&](const std::string& t) { return std::count(regular.begin(), regular.end(), t) == 1; };
    EXPECT_TRUE(has("Applying 3D size constraints ..."));
    EXPECT_TRUE(has("Inserting vertices for 3D-Sphere constraint"));
    int inserted = -1;
    for (const std::string& t : regular) {
      const std::string tail = " vertices inserted for the 3D constraint";
      if (t.size() > tail.size() && t.compare(t.size() - tail.size(), tail.size(), tail) == 0) {
        inserted = std::stoi(t.substr(0, t.size() - tail.size()));
      }
    }
    EXPECT_GT(inserted, 0);
    // The lattice is spaced about h / (4 sqrt 3) per axis against sizes h without it.
    EXPECT_GE(sphere.insideSphere, 2 * plain.insideSphere);
    EXPECT_GE(sphere.insideSphere, inserted);
    EXPECT_TRUE(plain.check.ok()) << plain.check.Text();
    EXPECT_TRUE(sphere.check.ok()) << sphere.check.Text();
    std::printf("[ sphere   ] public version %d: %d vertices inside the sphere, %d without the constraint, %d "
                "inserted for it\n",
                version, sphere.insideSphere, plain.insideSphere, inserted);
  }
}

TEST(RegularConstraintRun, AVertexConstraintSetsTheCornerSize) {
  // Public version 4: internal version 5, where surface vertices take vertex constraints.
  // The surface optimization a vertex constraint asks for is switched off.
  const ConstraintRun run = RunCube(4, [](MesherRun& r) {
    r.Helper().DebugDisableSurfaceOptimization(true);
    ASSERT_EQ(r.mesher->AddVertexSizeConstraint(r.input.get(), QORMshVertexIndex(1), 0.05, false), QOR_S_OK);
  });
  ASSERT_EQ(run.status, QOR_S_OK) << [&] {
    std::string all;
    for (const std::string& t : run.texts) all += t + "\n";
    return all;
  }();
  const std::vector<std::string> regular = run.During("Volume-Regular");
  EXPECT_EQ(std::count(regular.begin(), regular.end(), "Updating size at iso vertex constraint ..."), 1);
  EXPECT_EQ(std::count(regular.begin(), regular.end(), "vertex updated by iso constraint : 1"), 1);
  EXPECT_NEAR(run.cornerSize, 0.05, 1e-12);
  EXPECT_TRUE(run.check.ok()) << run.check.Text();
}

}  // namespace
}  // namespace kyt::test
