// The smoothing's energy and the frame files of the hexahedral core on small lattices:
// the energy of agreeing and of absent neighbours, the score of infinite tetrahedra, and
// the lines of "frame.sol" with its mesh.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/gamma/gamma_mesh.h"
#include "host/mesh/mesh.h"
#include "support/message_capture.hpp"
#include "volume/hexcore/hex_core_fixtures.hpp"

namespace kyt::test {
namespace {

using hexcore_fixtures::BuilderOn;
using hexcore_fixtures::InFolder;
using hexcore_fixtures::LatticeBackground;
using hexcore_fixtures::LatticeVertex;
using hexcore_fixtures::Rotation;
using volume::CrossFrame;

// Makes a fresh folder the current directory for each test, so relative names such as
// "energy_results.txt" end up there.
class HexCoreFiles : public InFolder {};

int CountOf(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

// Every sweep of a field that agrees everywhere, or that has no interior vertex, has
// energy 0; the energy file gains one line per sweep, numbered 0 to 99.
TEST_F(HexCoreFiles, AgreeingOrAbsentNeighboursGiveZeroEnergy) {
  struct Case {
    const char* name;
    int n;
  };
  // With n = 1 all 8 lattice vertices lie on the hull. With n = 2 just (1, 1, 1) is inside, and
  // its neighbours hold the same frame.
  for (const Case c : {Case{"no interior vertex", 1}, Case{"one interior vertex, all frames alike", 2}}) {
    SCOPED_TRACE(c.name);
    // Both cases share one folder, so the file of the first must be gone before the second run's
    // lines are counted.
    std::filesystem::remove("energy_results.txt");
    BuilderOn on(LatticeBackground(c.n));
    volume::HexCoreBuilder& b = *on.builder;
    const CrossFrame r = Rotation(1, -2, 0.5, 0.9);
    for (CrossFrame& f : b.frames) f = r;
    b.SmoothFrames();
    const std::vector<std::string> lines = ReadLines("energy_results.txt");
    ASSERT_EQ(lines.size(), 100u);
    for (int k = 0; k < 100; ++k) {
      std::istringstream in(lines[static_cast<std::size_t>(k)]);
      // The starting values of -1 fail the checks below if a line is empty or lacks its second
      // number.
      int sweep = -1;
      double energy = -1;
      in >> sweep >> energy;
      EXPECT_EQ(sweep, k);
      EXPECT_NEAR(energy, 0.0, 1e-12);
    }
    EXPECT_EQ(on.Logged("Iteration number: 99"), 1);
    int worst = 0;
    // Integer division picks the interior vertex (1, 1, 1) for n = 2 and the hull corner (0, 0, 0)
    // for n = 1. The frame is copied because MatchFrame rewrites its second argument.
    CrossFrame centre = b.FrameOf(LatticeVertex(c.n, c.n / 2, c.n / 2, c.n / 2));
    EXPECT_NEAR(volume::MatchFrame(r, centre, &worst), 0.0, 1e-5) << "the frame is kept";
  }
  // Disagreeing frames cost energy, at least in the first sweep.
  std::filesystem::remove("energy_results.txt");
  BuilderOn on(LatticeBackground(2));
  // The turn about x grows by 0.2 radians per vertex, so neighbouring frames differ.
  for (std::size_t i = 0; i < on.builder->frames.size(); ++i) on.builder->frames[i] = Rotation(1, 0, 0, 0.2 * i);
  on.builder->SmoothFrames();
  const std::vector<std::string> lines = ReadLines("energy_results.txt");
  ASSERT_EQ(lines.size(), 100u);
  // The first line begins with sweep number 0 and a separator, two characters that are skipped to
  // reach the energy.
  EXPECT_GT(std::stod(lines[0].substr(2)), 0.0);
}

TEST_F(HexCoreFiles, AnInfiniteTetrahedronScoresZeroOutsideTheMean) {
  BuilderOn on(LatticeBackground(1));
  volume::HexCoreBuilder& b = *on.builder;
  // The fixture marks domain 2 as infinite, so this one assignment takes tetrahedron 1 out of the
  // finite part.
  kernel::TetraDomain(b.Background().mesh, 1) = 2;
  for (std::size_t i = 0; i < b.frames.size(); ++i) b.frames[i] = Rotation(0, 1, 1, 0.3 * i);
  const std::vector<double> scores = b.TetraSmoothnessScores();
  ASSERT_EQ(scores.size(), 6u);
  EXPECT_EQ(scores[0], 0.0);
  double sum = 0;
  for (std::size_t t = 1; t < scores.size(); ++t) {
    EXPECT_GT(scores[t], 0.0) << t;
    sum += scores[t];
  }
  std::ostringstream mean;
  // The divisor is the 5 finite tetrahedra, not all 6. The text is compared whole, so the number
  // must be printed with the stream's default precision.
  mean << "Mean score for tetra smoothness: " << sum / 5;
  EXPECT_EQ(on.Logged(mean.str()), 1);
}

TEST_F(HexCoreFiles, TheSolutionLinesFollowTheFramesAndTheMeshHoldsThreeCopies) {
  BuilderOn on(LatticeBackground(1));
  volume::HexCoreBuilder& b = *on.builder;
  kernel::Kernel& bg = b.Background();
  // The counts are kept to show that the background mesh is the same size after the call, although
  // the written mesh holds its vertices three times.
  const int n = bg.mesh.vertexCount;
  const int triangles = bg.mesh.triangleCount;
  // The rows have a distinct direction each and the last one is negative, so a mixed-up row or a
  // lost sign shows in the lines below.
  b.FrameOf(1) = {1, 0, 0, 0, 1, 0, 0, 0, -1};
  b.sharp.insert(1);
  b.FrameOf(2) = volume::kZeroFrame;
  for (int v = 3; v <= n; ++v) b.FrameOf(v) = volume::kIdentityFrame;
  b.WriteFrameField("frame.meshb", "frame.sol");
  EXPECT_EQ(bg.mesh.vertexCount, n);
  EXPECT_EQ(bg.mesh.triangleCount, triangles);
  const std::vector<std::string> lines = ReadLines("frame.sol");
  // For the 8 vertices of the single cube: 5 header lines, 24 vectors, 3 lines opening the
  // tetrahedron section, 6 scores and "End", 39 in all.
  ASSERT_EQ(lines.size(), 5u + 3u * n + 3u + 6u + 1u);
  EXPECT_EQ(lines[0], "MeshVersionFormatted 3");
  EXPECT_EQ(lines[1], "Dimension 3");
  EXPECT_EQ(lines[2], "SolAtVertices");
  EXPECT_EQ(lines[3], std::to_string(3 * n));
  EXPECT_EQ(lines[4], "2 2 1");
  // Block b lists row b of the frames in vertex order. Vertex 1 of block 2 is at index 5 + 2 * 8 +
  // 0 = 21.
  const auto line = [&](int block, int v) { return lines[static_cast<std::size_t>(5 + block * n + v - 1)]; };
  // The rows come out with lengths 1.1, 1.01 and 1.001 in blocks 0, 1 and 2. The fourth number is
  // 1 for a sharp vertex and -1 otherwise.
  EXPECT_EQ(line(0, 1), "1.1 0 0 1 ");
  EXPECT_EQ(line(1, 1), "0 1.01 0 1 ");
  EXPECT_EQ(line(2, 1), "0 0 -1.001 1 ");
  for (int block = 0; block < 3; ++block) EXPECT_EQ(line(block, 2), "0 0 0 -1 ") << block;
  EXPECT_EQ(line(2, 3), "0 0 1.001 -1 ");
  EXPECT_EQ(lines[static_cast<std::size_t>(5 + 3 * n)], "SolAtTetrahedra");
  EXPECT_EQ(lines[static_cast<std::size_t>(6 + 3 * n)], "6");
  EXPECT_EQ(lines[static_cast<std::size_t>(7 + 3 * n)], "1 1");
  EXPECT_EQ(lines.back(), "End");
  std::unique_ptr<QORMshMesh> mesh(ReadGammaMesh((dir_ / "frame.meshb").string()));
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->VertexCount(), 3 * n);
}

TEST_F(HexCoreFiles, WithoutLiveTetrahedraTheScoreSectionIsEmpty) {
  BuilderOn on(LatticeBackground(1));
  kernel::Kernel& bg = on.builder->Background();
  // A zero first vertex marks a tetrahedron as dead. The vertices' own tetrahedron links are
  // cleared too, so none leads to a dead one.
  for (int t = 1; t <= bg.mesh.tetraCount; ++t) kernel::TetraVertices(bg.mesh, t)[0] = 0;
  for (int v = 1; v <= bg.mesh.vertexCount; ++v) kernel::VertexTetra(bg.mesh, v) = 0;
  on.builder->WriteFrameField("frame.meshb", "frame.sol");
  const std::vector<std::string> lines = ReadLines("frame.sol");
  // Guards the iterator arithmetic below, which needs at least four lines.
  ASSERT_GE(lines.size(), 4u);
  const std::vector<std::string> tail(lines.end() - 4, lines.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"SolAtTetrahedra", "0", "1 1", "End"}));
  EXPECT_EQ(CountOf(lines, "0 0 0 -1 "), 3 * bg.mesh.vertexCount) << "no incident tetrahedron, no length";
  // With no tetrahedra the mean is zero divided by zero, and it is logged as such.
  EXPECT_EQ(on.Logged("Mean score for tetra smoothness: nan"), 1);
}

TEST_F(HexCoreFiles, ASolutionFileThatCannotBeMadeThrows) {
  BuilderOn on(LatticeBackground(1));
  // The folder "missing" is never created, so the solution file cannot be opened, while the mesh
  // path is usable. That the mesh is absent afterwards shows that the failure precedes its
  // writing.
  const std::string name = (dir_ / "missing" / "frame.sol").string();
  try {
    on.builder->WriteFrameField((dir_ / "frame.meshb").string(), name);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "File '" + name + "' could not be opened");
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ / "frame.meshb"));
}

}  // namespace
}  // namespace kyt::test
