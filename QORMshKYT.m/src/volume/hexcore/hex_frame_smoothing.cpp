// The smoothing of the frame field (Gauss-Seidel sweeps of quaternion averages over the
// ball neighbours of every interior vertex) and the per-tetrahedron smoothness score.
#include <chrono>
#include <cmath>
#include <fstream>
#include <limits>

#include "foundation/diagnostics/log.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "volume/hexcore/hex_core_builder.hpp"

namespace kyt::volume {

using kernel::Kernel;
namespace KernelMesh = kernel::KernelMesh;

namespace {

// A fixed number of sweeps: the energy is recorded but never ends the loop early.
constexpr int kSweeps = 100;
// Appended to, never truncated: successive runs accumulate.
constexpr const char* kEnergyFile = "energy_results.txt";

double Dot4(const Quaternion& a, const Quaternion& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3]; }

}  // namespace

// The main kernel serves only the log here; vertices and frames are those of the background mesh.
// Only interior vertices are averaged, so the surface frames act as boundary values that spread
// inwards.
void HexCoreBuilder::SmoothFrames() {
  Kernel& k = mainKernel;
  for (int sweep = 0; sweep < kSweeps; ++sweep) {
    const auto start = std::chrono::steady_clock::now();
    double energy = 0.0;
    for (int v = 1; v <= background->mesh.vertexCount; ++v) {
      if (!IsInteriorVertex(v)) continue;
      const std::vector<int> around = BallNeighbours(v);
      const CrossFrame f = FrameOf(v);
      const Quaternion q = FrameToQuaternion(f);
      // The vertex counts once in its own average, so without neighbours it keeps its rotation.
      Quaternion sum = q;
      double ev = 0.0;
      for (const int u : around) {
        int worst = 0;
        // MatchFrame gets u's stored frame, not a copy, so the alignment to f stays in the field;
        // the quaternion must be read after it.
        MatchFrame(f, FrameOf(u), &worst);
        Quaternion g = FrameToQuaternion(FrameOf(u));
        double d = Dot4(q, g);
        // g and -g are the same rotation, but opposite signs would cancel in the sum: (1, 0, 0, 0)
        // and (-1, 0, 0, 0) would add up to zero.
        if (d < 0.0) {
          for (double& c : g) c = -c;
          d = -d;
        }
        for (int c = 0; c < 4; ++c) sum[c] += g[c];
        // Zero for equal rotations; frames 20 degrees apart have d = cos 10 = 0.985 and add about
        // 0.03.
        ev += 1.0 - d * d;
      }
      energy += ev;
      // |sum| >= |q| > 0: every g added lies on q's side.
      const double norm = std::sqrt(Dot4(sum, sum));
      for (double& c : sum) c /= norm;
      FrameOf(v) = QuaternionToFrame(sum);
    }
    {
      std::ofstream out(kEnergyFile, std::ios::app);
      out << sweep << ' ' << energy << '\n';
    }
    KernelMesh::LogTextDouble(k, 1, "tot energy: ", energy);
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
    KernelMesh::LogTextIntTextDoubleText(k, 1, "Elapsed time for iter ", sweep, ": ",
                                         static_cast<double>(ns.count()) / 1e9, "s");
    KernelMesh::LogTextInt2(k, 1, "Iteration number: ", sweep);
  }
}

std::vector<double> HexCoreBuilder::TetraSmoothnessScores() {
  const Kernel& b = *background;
  std::vector<double> scores;
  double sum = 0.0;
  int counted = 0;
  for (int t = 1; t <= b.mesh.tetraCount; ++t) {
    if (IsTetraDeleted(b.mesh, t)) continue;
    if (kernel::TopoModel::IsTetraInInfiniteDomain(b, t)) {
      // The placeholder keeps one score per live tetrahedron, in index order, as the solution file
      // needs, but stays out of the mean: scores 2, 0 (infinite) and 4 average to 3.
      scores.push_back(0.0);
      continue;
    }
    const double s = TetraSmoothness(t);
    scores.push_back(s);
    sum += s;
    ++counted;
  }
  const double mean = counted > 0 ? sum / counted : std::numeric_limits<double>::quiet_NaN();
  KernelMesh::LogTextDouble(mainKernel, 1, "Mean score for tetra smoothness: ", mean);
  return scores;
}

// The score is the largest mismatch angle over the six edges, so a single badly matched pair
// decides it and 0 means that all four frames agree.
double HexCoreBuilder::TetraSmoothness(int t) {
  static constexpr int kPairs[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
  const int* tv = TetraVertices(background->mesh, t);
  double largest = 0.0;
  for (const auto& pair : kPairs) {
    int worst = 0;
    const double angle = MatchFrame(FrameOf(tv[pair[0]]), FrameOf(tv[pair[1]]), &worst);
    if (angle > largest) largest = angle;
  }
  return largest;
}

}  // namespace kyt::volume
