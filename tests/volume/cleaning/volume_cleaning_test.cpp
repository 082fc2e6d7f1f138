// The removal of internal points on a unit cube of five tetrahedra (corners of kind 0)
// with interior vertices of several kinds inserted, run by the step's two bodies.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "foundation/kernel/kernel_random.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/mesh_validator.hpp"
#include "support/message_capture.hpp"
#include "support/operation_fixtures.hpp"
#include "volume/cleaning/cleaning_work.hpp"

namespace kyt::test {
namespace {

using kernel::Kernel;

// The cube with interior vertices of kinds 2, 5, 6 and 7 and one of kind 3.
struct CleaningCube {
  std::unique_ptr<Kernel> kernel = NewQuietKernel();
  MessageCapture capture;
  std::vector<int> interior;  // the inserted vertices of the removable kinds
  int surfaceVertex = 0;

  explicit CleaningCube(bool withPoints = true) {
    Kernel& k = *kernel;
    capture.Attach(k);
    BuildCubeFiveTets(k);
    PrepareOperatorArrays(k);
    if (!withPoints) return;
    const std::array<double, 3> points[] = {{0.5, 0.5, 0.5}, {0.3, 0.4, 0.6}, {0.7, 0.35, 0.3},
                                            {0.4, 0.7, 0.25}, {0.62, 0.66, 0.71}, {0.25, 0.2, 0.3}};
    const int kinds[] = {kernel::kKindAuxiliary, kernel::kKindFreePoint, kernel::kKindVolume,
                         kernel::kKindProvisional, kernel::kKindVolume, kernel::kKindSurface};
    for (int i = 0; i < 6; ++i) {
      const int v = InsertPlainPoint(k, points[i], kinds[i]);
      EXPECT_NE(v, 0);
      if (kinds[i] == kernel::kKindSurface) {
        surfaceVertex = v;
      } else {
        interior.push_back(v);
      }
    }
  }
  Kernel& k() { return *kernel; }

  // The step's two bodies; the capture holds their messages only.
  void Run(int effort) {
    capture.Clear();
    k().mesh.options.internalPointsRemovalEffort = effort;
    volume::PrepareCleaning(k());
    volume::CleanInternalPoints(k());
  }
  // The texts after the kernel's "pid - <ids> : " prefix.
  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (const std::string& d : capture.Descriptions()) out.push_back(d.substr(d.find(" : ") + 3));
    return out;
  }
  bool Logged(const std::string& text) const {
    for (const std::string& t : Texts()) {
      if (t == text) return true;
    }
    return false;
  }
  // The number in front of " vertices remain" in the last such line, -1 for none.
  int LastRemain() const {
    int n = -1;
    for (const std::string& t : Texts()) {
      const std::size_t at = t.find(" vertices remain");
      if (at != std::string::npos) n = std::stoi(t.substr(0, at));
    }
    return n;
  }
  std::vector<int> LiveInterior() const {
    std::vector<int> out;
    for (const int v : interior) {
      if (kernel::IsLiveVertex(kernel->mesh, v) && VertexTetra(kernel->mesh, v) != 0) out.push_back(v);
    }
    return out;
  }
};

TEST(VolumeCleaning, RemovesInteriorVerticesAndKeepsCornersAndSurfaceVertices) {
  for (const int effort : {1, 3, 7}) {
    SCOPED_TRACE("effort " + std::to_string(effort));
    CleaningCube c;
    ASSERT_EQ(c.interior.size(), 5u);
    c.Run(effort);
    EXPECT_TRUE(c.Logged("Removing internal points ..."));
    // 8 corners, 5 interior vertices and the surface vertex hold tetrahedra.
    EXPECT_TRUE(c.Logged("Volume Cleaning : 5 / 14 vertices to remove"));
    const kernel::MeshStore& m = c.k().mesh;
    for (int v = 1; v <= 8; ++v) EXPECT_TRUE(kernel::IsLiveVertex(m, v) && VertexTetra(m, v) != 0) << v;
    EXPECT_TRUE(kernel::IsLiveVertex(m, c.surfaceVertex) && VertexTetra(m, c.surfaceVertex) != 0);
    EXPECT_EQ(c.LastRemain(), static_cast<int>(c.LiveInterior().size()));
    EXPECT_LT(c.LastRemain(), 5);
    ExpectAllPositive(c.k());
    EXPECT_MESH_VALID(c.k());
  }
}

// Effort 1: one collapse try per candidate and sweep, two sweeps at most; the counts of
// the maximal verbosity's " vertices removed" lines add up to what was removed.
TEST(VolumeCleaning, EffortOneTriesEachCandidateOncePerSweepInTwoSweeps) {
  CleaningCube c;
  c.k().params.verbose.Set(kernel::kVerboseMaximal);
  const int triedBefore = c.k().mesh.counters.ballCollapseTried;
  c.Run(1);
  std::vector<int> removed;
  for (const std::string& t : c.Texts()) {
    const std::size_t at = t.find(" vertices removed");
    if (at != std::string::npos) removed.push_back(std::stoi(t.substr(0, at)));
  }
  ASSERT_FALSE(removed.empty());
  ASSERT_LE(removed.size(), 2u);
  const int afterFirst = 5 - removed[0];
  EXPECT_EQ(removed.size() == 2, afterFirst > 0);
  EXPECT_EQ(c.k().mesh.counters.ballCollapseTried - triedBefore, 5 + afterFirst * (removed.size() == 2));
  EXPECT_EQ(c.LastRemain(), afterFirst - (removed.size() == 2 ? removed[1] : 0));
  EXPECT_EQ(c.LastRemain(), static_cast<int>(c.LiveInterior().size()));
}

TEST(VolumeCleaning, TheSameGeneratorStateRemovesTheSameVertices) {
  CleaningCube a, b;
  a.Run(3);
  b.Run(3);
  EXPECT_EQ(a.LiveInterior(), b.LiveInterior());
  EXPECT_EQ(a.Texts(), b.Texts());
}

TEST(VolumeCleaning, EffortZeroDoesNothingAndAMeshWithoutInteriorPointsNoSweep) {
  CleaningCube c;
  const int tetras = c.k().mesh.tetraCount;
  c.Run(0);
  EXPECT_TRUE(c.Texts().empty());
  EXPECT_EQ(c.k().mesh.tetraCount, tetras);
  EXPECT_EQ(c.LiveInterior().size(), 5u);

  CleaningCube bare(false);
  bare.Run(3);
  EXPECT_EQ(bare.Texts(),
            (std::vector<std::string>{"Removing internal points ...", "Volume Cleaning : 0 / 8 vertices to remove"}));
}

TEST(VolumeCleaning, TheRandomMoveFactorIsAClampedNormalDraw) {
  std::unique_ptr<Kernel> k = NewQuietKernel();
  double sum = 0, low = 1, high = 0;
  const int n = 100000;
  for (int i = 0; i < n; ++i) {
    const double f = volume::DrawMoveFactor(*k);
    sum += f;
    low = std::min(low, f);
    high = std::max(high, f);
  }
  EXPECT_GE(low, 1e-6);
  EXPECT_LE(high, 0.999999);
  EXPECT_NEAR(sum / n, 0.7292, 0.005);
}

}  // namespace
}  // namespace kyt::test
