// The jobs of the scaling algorithm on a kernel of their own: the empty-kernel check and,
// in debug mode, the two meshes written before the model is scaled.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/process_ids.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_store.hpp"
#include "host/tarnvelt/gamma_reader.h"
#include "support/mesh_fixtures.hpp"
#include "support/message_capture.hpp"
#include "vertex/scaling_jobs.hpp"

namespace kyt::vertex {
namespace {

using kernel::Kernel;
using tarnvelt_gamma::GammaKind;
using tarnvelt_gamma::GammaMesh;

// Google Test builds this fixture anew for each test, so every test starts from an empty kernel,
// its own message capture and its own scratch directory. Both debug switches start off, and a test
// that wants the exports turns debug on itself.
class ScalingJobsTest : public ::testing::Test {
 protected:
  ScalingJobsTest() : dir("vertex_scaling") {
    kernel::KernelMesh::PushProcessId(k, 1);
    k.params.debug.Set(false);
    k.params.debugDeep.Set(false);
    // The tests expect a factor of 128 from this value: 0.01 x 128 = 1.28, while the next lower
    // power of two gives 0.01 x 64 = 0.64, less than one unit.
    k.params.numericalResolution.Set(0.01);
    capture.Attach(k);
  }
  // A tetrahedron's surface: four vertices, four triangles, no tetrahedron.
  void LoadTetrahedronSurface() {
    test::AddVertex(k, 0, 0, 0, kernel::kKindSurface);
    test::AddVertex(k, 2, 0, 0, kernel::kKindSurface);
    test::AddVertex(k, 0, 3, 0, kernel::kKindSurface);
    test::AddVertex(k, 0, 0, 4, kernel::kKindSurface);
    test::AddTriangle(k, 1, 3, 2);
    test::AddTriangle(k, 1, 2, 4);
    test::AddTriangle(k, 1, 4, 3);
    test::AddTriangle(k, 2, 3, 4);
  }

  Kernel k;
  test::MessageCapture capture;
  test::ScratchDirectory dir;
};

TEST_F(ScalingJobsTest, AKernelWithoutLiveVerticesIsEmpty) {
  try {
    Scaling::StartJobTask(k);
    FAIL() << "no exception";
  } catch (const VertexException& e) {
    EXPECT_STREQ(e.what(), "KYTVertex-Exception : Kernel is empty");
  }
  const int v = test::AddVertex(k, 1, 2, 3);
  EXPECT_NO_THROW(Scaling::StartJobTask(k));
  // Vertex ids start at 1 and the flag array at 0, hence v - 1. The deletion is written by hand,
  // so flag and counter must change together. vertexCount stays 1, which makes the second throw
  // prove that live vertices are counted and not slots.
  k.mesh.vertexFlags[v - 1] |= kernel::kVertexDeleted;
  ++k.mesh.deletedVertexCount;
  EXPECT_THROW(Scaling::StartJobTask(k), VertexException);
}

TEST_F(ScalingJobsTest, DebugModeWritesBothMeshesInInputUnitsBeforeScaling) {
  LoadTetrahedronSurface();
  // Both copies are taken before the job runs, because it overwrites the coordinates in place.
  // Each vertex holds three consecutive doubles, each triangle three vertex ids.
  const std::vector<double> input(k.mesh.coordinates, k.mesh.coordinates + 3 * k.mesh.vertexCount);
  const std::vector<int> triangles(k.mesh.triangleVertices, k.mesh.triangleVertices + 3 * k.mesh.triangleCount);
  const std::string prefix = dir.Prefix("run");
  k.params.debug.Set(true);
  k.params.debugPrefix.Set(prefix);

  Scaling::DoJobTask(k);

  // The factor shows that the scaling did run, so finding the unscaled input in the files means
  // they were written before it.
  EXPECT_EQ(k.mesh.normFactor[0], 128.0) << "normalised after the exports";
  for (const char* suffix : {"_before_scaling.meshb", "_before_scaling_topo.meshb"}) {
    SCOPED_TRACE(suffix);
    const GammaMesh g = tarnvelt_gamma::ReadGammaFile(prefix + suffix);
    // The comparison is exact: the file has to carry each double without rounding.
    EXPECT_EQ(g.coordinates, input);
    EXPECT_EQ(g.Of(GammaKind::kTriangles).vertices, triangles);
    EXPECT_EQ(g.Of(GammaKind::kTetrahedra).Count(), 0);
  }
  const std::vector<std::string> texts = capture.TextsOf("1");
  const auto exports = std::count_if(texts.begin(), texts.end(),
                                     [](const std::string& t) { return t.rfind("Exporting mesh : ", 0) == 0; });
  // Two files are written but one export is announced; the topology mesh must not appear in any
  // text.
  EXPECT_EQ(exports, 1);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "Exporting mesh : " + prefix + "_before_scaling.meshb"), 1);
  for (const std::string& t : texts) EXPECT_EQ(t.find("_before_scaling_topo"), std::string::npos) << t;
}

TEST_F(ScalingJobsTest, OutsideDebugModeNothingIsWritten) {
  LoadTetrahedronSurface();
  Scaling::DoJobTask(k);
  EXPECT_EQ(k.mesh.normFactor[0], 128.0);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  for (const std::string& t : capture.TextsOf("1")) EXPECT_EQ(t.find("Exporting"), std::string::npos) << t;
}

TEST_F(ScalingJobsTest, AnUnsetResolutionFailsBeforeAnyChange) {
  LoadTetrahedronSurface();
  // This removes the value set by the constructor, so reading the parameter throws. The resolution
  // must therefore be read before the first coordinate is scaled, or the comparison at the end
  // fails.
  k.params.numericalResolution.Unset();
  const std::vector<double> input(k.mesh.coordinates, k.mesh.coordinates + 3 * k.mesh.vertexCount);
  try {
    Scaling::DoJobTask(k);
    FAIL() << "no exception";
  } catch (const kernel::KernelException& e) {
    EXPECT_STREQ(e.what(), "KYTKernel-Exception : No default for NumericalResolution");
  }
  EXPECT_EQ(std::vector<double>(k.mesh.coordinates, k.mesh.coordinates + 3 * k.mesh.vertexCount), input);
}

}  // namespace
}  // namespace kyt::vertex
