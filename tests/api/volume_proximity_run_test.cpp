// "Volume-Proximity" through `kyt_run`: a flat closed slab 10 x 10 x 1 built here as an OFF
// surface (top and bottom a 10 x 10 grid of unit squares split in two, so that the
// longest side L = sqrt 2 spans 3 L > g = 1 while the width 10 > 3 L; the side walls in
// strips of two rows, so that they hold vertices on no top or bottom triangle), recorded
// and run at public kernel version 5 with "SurfaceFrozen" and three proximity layers,
// debug on through the environment. The programs are the build's own, beside this one.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/tarnvelt/gamma_reader.h"
#include "support/per_test_folder.hpp"
#include "tools/solution_file.hpp"

namespace kyt::test {
namespace {

constexpr int kWidth = 10;

// The OFF text of the slab [0, 10] x [0, 10] x [0, 1], every triangle facing out.
std::string SlabOff() {
  std::vector<std::array<double, 3>> points;
  std::vector<std::array<int, 3>> faces;
  auto point = [&](double x, double y, double z) {
    for (std::size_t i = 0; i < points.size(); ++i) {
      if (points[i][0] == x && points[i][1] == y && points[i][2] == z) return static_cast<int>(i);
    }
    points.push_back({x, y, z});
    return static_cast<int>(points.size() - 1);
  };
  // A quad p0 p1 p2 p3 (counterclockwise seen from outside) split along p0 p2.
  auto quad = [&](int p0, int p1, int p2, int p3) {
    faces.push_back({p0, p1, p2});
    faces.push_back({p0, p2, p3});
  };
  for (int i = 0; i < kWidth; ++i) {
    for (int j = 0; j < kWidth; ++j) {
      const double x = i, y = j;
      quad(point(x, y, 1), point(x + 1, y, 1), point(x + 1, y + 1, 1), point(x, y + 1, 1));  // top, +z
      quad(point(x, y, 0), point(x, y + 1, 0), point(x + 1, y + 1, 0), point(x + 1, y, 0));  // bottom, -z
    }
  }
  for (int i = 0; i < kWidth; ++i) {
    for (int row = 0; row < 2; ++row) {
      const double a = i, z = 0.5 * row;
      const double w = kWidth;
      quad(point(a, 0, z), point(a + 1, 0, z), point(a + 1, 0, z + 0.5), point(a, 0, z + 0.5));  // y = 0, -y
      quad(point(a + 1, w, z), point(a, w, z), point(a, w, z + 0.5), point(a + 1, w, z + 0.5));  // y = 10, +y
      quad(point(0, a + 1, z), point(0, a, z), point(0, a, z + 0.5), point(0, a + 1, z + 0.5));  // x = 0, -x
      quad(point(w, a, z), point(w, a + 1, z), point(w, a + 1, z + 0.5), point(w, a, z + 0.5));  // x = 10, +x
    }
  }
  std::ostringstream out;
  out.precision(17);
  out << "OFF\n" << points.size() << " " << faces.size() << " 0\n";
  for (const auto& p : points) out << p[0] << " " << p[1] << " " << p[2] << "\n";
  for (const auto& f : faces) out << "3 " << f[0] << " " << f[1] << " " << f[2] << "\n";
  return out.str();
}

// The folder of this program: the build's root, with the tools in tools/.
std::string BuildDir() { return std::filesystem::read_symlink("/proc/self/exe").parent_path().string(); }

std::string Slurp(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class VolumeProximityRun : public PerTestFolder {
 protected:
  VolumeProximityRun() : PerTestFolder("volume_proximity_run") {}

  // Runs `command` with its output in <name>.out and <name>.err; its exit status.
  int Run(const std::string& name, const std::string& command) {
    const std::string line = command + " > " + PathOf(name + ".out") + " 2> " + PathOf(name + ".err");
    const int status = std::system(line.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  static std::string Number(double x) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17g", x);
    return buffer;
  }
};

TEST_F(VolumeProximityRun, ThreeLayersAcrossTheSlab) {
  const std::string tools = BuildDir() + "/tools/";
  ASSERT_TRUE(std::filesystem::exists(tools + "kyt_run")) << tools;
  const std::string off = PathOf("slab.off");
  {
    std::ofstream out(off);
    out << SlabOff();
  }
  const double d = std::sqrt(2.0 * kWidth * kWidth + 1.0);
  ASSERT_EQ(Run("record", tools + "kyt_run record " + off + " -o " + PathOf("slab")), 0) << Slurp(PathOf("record.err"));
  std::filesystem::create_directories(PathOf("debug"));
  const std::string prefix = PathOf("debug/run");
  const std::string run = "QORMshKYTCoreForceDebug=1 QORMshKYTCoreForceDebugPrefix=" + prefix + " " + tools +
                          "kyt_run run " + PathOf("slab_core.KYTReplay") +
                          " --set KernelVersion=5 --set SurfaceFrozen=true --set VolumeProximityLayers=3" +
                          " --set NumericalResolution=" + Number(1e-6 * d) + " --set VolumeMinSize=" +
                          Number(d / 1000) + " --set VolumeMaxSize=" + Number(d / 20) + " -o " +
                          PathOf("slab.meshb");
  ASSERT_EQ(Run("run", run), 0) << Slurp(PathOf("run.err")).substr(0, 4000);
  const std::string log = Slurp(PathOf("run.err")) + Slurp(PathOf("run.out"));
  EXPECT_NE(log.find("Running algorithm Volume-Proximity ..."), std::string::npos);
  // Each top and bottom triangle once, from its inner side; the walls' walks meet nothing.
  EXPECT_NE(log.find("Updated sizes on 400 triangles for proximity refinement"), std::string::npos);

  // The sizes between the refinement and the clamp, against the mesh they belong to.
  const tarnvelt_gamma::GammaMesh mesh = tarnvelt_gamma::ReadGammaFile(prefix + "_between_volume_proximity.meshb");
  const auto between = tools::ReadSolutionFile(prefix + "_between_volume_proximity.sol");
  const auto before = tools::ReadSolutionFile(prefix + "_before_volume_proximity.sol");
  ASSERT_EQ(static_cast<int>(between.size()), mesh.VertexCount());
  ASSERT_EQ(between.size(), before.size());
  const std::vector<int>& triangles = mesh.Of(tarnvelt_gamma::GammaKind::kTriangles).vertices;
  auto z = [&](int v) { return mesh.coordinates[static_cast<std::size_t>(3 * (v - 1) + 2)]; };
  double top = -1e300, bottom = 1e300;
  for (const int v : triangles) top = std::max(top, z(v)), bottom = std::min(bottom, z(v));
  const double g = top - bottom;  // kernel units
  std::set<int> caps;
  for (std::size_t i = 0; i + 2 < triangles.size(); i += 3) {
    for (const double level : {top, bottom}) {
      if (z(triangles[i]) == level && z(triangles[i + 1]) == level && z(triangles[i + 2]) == level) {
        caps.insert({triangles[i], triangles[i + 1], triangles[i + 2]});
      }
    }
  }
  ASSERT_EQ(caps.size(), 2u * (kWidth + 1) * (kWidth + 1));
  const double logG = std::log(1.05);
  const double bound = g * 0.5 * logG / (std::exp(1.5 * logG) - 1.0);  // about 0.3213 g
  int walls = 0;
  for (int v = 1; v <= mesh.VertexCount(); ++v) {
    const double size = between[static_cast<std::size_t>(v - 1)][0];
    if (caps.count(v) != 0) {
      EXPECT_LE(size, bound * (1 + 1e-9)) << v;
    } else {
      EXPECT_EQ(size, before[static_cast<std::size_t>(v - 1)][0]) << v;
      walls += z(v) > bottom && z(v) < top;
    }
  }
  EXPECT_GT(walls, 0) << "the walls' middle row";
  EXPECT_EQ(Run("check", tools + "kyt_mesh_check " + off + " " + PathOf("slab.meshb")), 0)
      << Slurp(PathOf("check.out")) << Slurp(PathOf("check.err"));
}

}  // namespace
}  // namespace kyt::test
