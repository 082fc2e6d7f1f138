#pragma once
// Builders of the hexahedral core over small background meshes made here: lattices of
// cubes whose hull points are surface vertices with their outward triangles, every
// tetrahedron in the finite domain 1 (domain 2, infinite, for the tests that need one).
// The builder's log lines go to the main kernel, whose messages a capture keeps.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/containers/allocator.hpp"
#include "foundation/geometry/vector3.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/message_capture.hpp"
#include "support/operation_fixtures.hpp"
#include "support/per_test_folder.hpp"
#include "volume/hexcore/hex_core_builder.hpp"

namespace kyt::test {

namespace hexcore_fixtures {

using kernel::Kernel;

// The n^3 lattice with hull triangles, the arrays of the ball and location walks and the
// two domains.
inline std::unique_ptr<Kernel> LatticeBackground(int n) {
  std::unique_ptr<Kernel> k = NewQuietKernel();
  BuildLatticeMesh(*k, n);
  PrepareOperatorArrays(*k);
  AddHullTriangles(*k);
  k->mesh.tetraDomains = kernel::Allocator::AllocZeroed<int>(static_cast<std::size_t>(k->mesh.tetraCapacity));
  for (int t = 1; t <= k->mesh.tetraCount; ++t) kernel::TetraDomain(k->mesh, t) = 1;
  k->topology.topoDomains.resize(2);
  k->topology.topoDomains[1].flags[kernel::kDomainInfinite] = 1;
  return k;
}

// Lattice vertex (i, j, l) of an n^3 lattice.
inline int LatticeVertex(int n, int i, int j, int l) { return 1 + i + (n + 1) * (j + (n + 1) * l); }

struct BuilderOn {
  explicit BuilderOn(std::unique_ptr<Kernel> background) {
    capture.Attach(*main);
    main->params.verbose.Set(2);  // every level passes
    builder = std::make_unique<volume::HexCoreBuilder>(*main, std::move(background));
    builder->ResetFrames();
  }
  Kernel& bg() { return builder->Background(); }
  // How many messages of the main kernel read `text` after their process prefix.
  int Logged(const std::string& text) const {
    const std::vector<std::string> all = capture.Texts();
    return static_cast<int>(std::count(all.begin(), all.end(), text));
  }

  std::unique_ptr<Kernel> main = NewQuietKernel();
  MessageCapture capture;
  std::unique_ptr<volume::HexCoreBuilder> builder;
};

// The rotation by t radians about the unit axis (x, y, z), as a frame.
inline volume::CrossFrame Rotation(double x, double y, double z, double t) {
  const double l = std::sqrt(x * x + y * y + z * z);
  const double s = std::sin(t / 2) / l;
  return volume::QuaternionToFrame({std::cos(t / 2), x * s, y * s, z * s});
}

// Rows of unit length, pairwise orthogonal (to `tolerance`).
inline ::testing::AssertionResult IsOrthonormal(const volume::CrossFrame& f, double tolerance = 1e-12) {
  for (int a = 0; a < 3; ++a) {
    for (int b = 0; b < 3; ++b) {
      const double d = kernel::Dot3(volume::FrameRow(f, a), volume::FrameRow(f, b));
      if (std::fabs(d - (a == b ? 1.0 : 0.0)) > tolerance) {
        return ::testing::AssertionFailure() << "rows " << a << ", " << b << " give " << d;
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// A per-test folder that is also the current directory, where the builder's files go.
class InFolder : public PerTestFolder {
 protected:
  InFolder() : PerTestFolder("hexcore") {}
  void SetUp() override {
    PerTestFolder::SetUp();
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(previous_);
    PerTestFolder::TearDown();
  }

 private:
  std::filesystem::path previous_;
};

}  // namespace hexcore_fixtures

}  // namespace kyt::test
