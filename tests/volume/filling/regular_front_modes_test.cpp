// The regular fill with and without its front structure enforcement (`RegularMode` 2
// against 0) on the lattice box whose hull triangles stand in it: both give a valid
// volume mesh, only mode 2 enforces, and the front statistics of the two are printed
// for comparison.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "foundation/connectivity/mesh_grids.hpp"
#include "foundation/connectivity/regions.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/mesh_validator.hpp"
#include "support/message_capture.hpp"
#include "support/operation_fixtures.hpp"
#include "support/volume_mesh_checks.hpp"
#include "volume/filling/regular_fill.hpp"
#include "volume/filling/regular_fill_fixtures.hpp"

namespace kyt::volume {
namespace {

using kernel::Kernel;
namespace KernelMesh = kernel::KernelMesh;

// The lines of a fill log that start with `head`.
std::vector<std::string> Starting(const test::MessageCapture& capture, const std::string& head) {
  std::vector<std::string> out;
  for (const std::string& t : capture.TextsOf("")) {
    if (t.compare(0, head.size(), head) == 0) out.push_back(t);
  }
  return out;
}

// closed / (closed + open) summed over the "   Front structure propagation" lines.
double ClosedShare(const test::MessageCapture& capture) {
  long closed = 0, open = 0;
  for (const std::string& line : Starting(capture, "   Front structure propagation : ")) {
    int c = 0, o = 0, r = 0;
    if (std::sscanf(line.c_str(), "   Front structure propagation : %d vs %d (%d)", &c, &o, &r) == 3) {
      closed += c;
      open += o;
    }
  }
  return closed + open > 0 ? static_cast<double>(closed) / static_cast<double>(closed + open) : 0.0;
}

// The 4 x 4 x 4 lattice over [0, 4]^3, slightly perturbed, with its hull triangles, one
// finite domain to keep, a uniform isotropic size h, the vertex grid and the stamps.
struct Box {
  std::unique_ptr<Kernel> kernel = test::NewQuietKernel();
  test::MessageCapture capture;
  Regular::RegularContext context;
  Box(int mode, double h) {
    Kernel& k = *kernel;
    capture.Attach(k);
    k.params.verbose.Set(2);
    k.params.version.Set(6);
    test::BuildLatticeMesh(k, 4, 0.1, 3);
    test::PrepareUniformFill(k, h, mode, true, -0.5, 4.5);
    context = {&k, k.mesh.insideStamp, k.mesh.middleStamp, k.mesh.outsideStamp};
  }
};

TEST(RegularFrontModes, EnforcementRunsInModeTwoOnlyAndBothMeshesAreValid) {
  struct Result {
    double closedShare = 0.0, minDihedral = 0.0;
    int tetras = 0;
  };
  Result results[2];
  const int modes[2] = {2, 0};
  for (int i = 0; i < 2; ++i) {
    Box box(modes[i], 0.5);
    Kernel& k = *box.kernel;
    ASSERT_EQ(Regular::InsertVolumeVertices(box.context), 0) << "mode " << modes[i];
    const std::size_t enforcements = Starting(box.capture, "   Front structure enforcement").size();
    if (modes[i] == 2) {
      EXPECT_GT(enforcements, 0u);
    } else {
      EXPECT_EQ(enforcements, 0u);
    }
    EXPECT_MESH_VALID(k);
    EXPECT_VOLUME_MESH_VALID(k, nullptr, true);
    results[i].closedShare = ClosedShare(box.capture);
    results[i].minDihedral = test::QualityHistogram(k).minDihedral;
    results[i].tetras = test::LiveTetraCount(k);
    EXPECT_GT(results[i].minDihedral, 0.0);
  }
  if (::testing::Test::HasFailure() || std::getenv("KYT_SHOW_FRONT_MODES") != nullptr) {
    for (int i = 0; i < 2; ++i) {
      std::printf("mode %d: closed share %.4f, smallest dihedral %.3f degrees, %d tetrahedra\n", modes[i],
                  results[i].closedShare, results[i].minDihedral, results[i].tetras);
    }
  }
}

}  // namespace
}  // namespace kyt::volume
