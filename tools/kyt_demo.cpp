// The demo job: Delaunay insertion of a point set (a node file; by default the noisy
// sphere shell of data/points/) into a box mesh through KernelMesh::InsertVertex. Prints
// the counts, the time and a histogram of tetrahedron quality, and writes the mesh to
// the build folder as a Gamma ASCII file.
//
//   kyt_demo [points.node [out.mesh]]
#include <cstdio>
#include <string>

#include "foundation/complexes/complex_ops.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/quality/measure_set_ops.hpp"
#include "tools/point_insertion.hpp"

using namespace kyt::kernel;

int main(int argc, char** argv) {
  const std::string input = argc > 1 ? argv[1] : KYT_DEMO_POINTS;
  const std::string output = argc > 2 ? argv[2] : KYT_DEMO_OUTPUT_DIR "/demo_delaunay.mesh";
  kyt::tools::Points points;
  std::string error;
  if (!kyt::tools::ReadNodeFile(input, points, error)) {
    std::fprintf(stderr, "kyt_demo: %s\n", error.c_str());
    return 1;
  }

  kyt::tools::BoxInsertion insertion;
  const kyt::tools::InsertionReport r = insertion.Run(points);
  std::printf("points       : %s\n", input.c_str());
  std::printf("read         : %ld points\n", r.points);
  std::printf("inserted     : %ld (%ld duplicates skipped)\n", r.inserted, r.duplicates);
  if (r.failedIndex >= 0) {
    std::fprintf(stderr, "kyt_demo: point %ld not inserted: code %d, reason %d\n", r.failedIndex, r.failedCode,
                 r.failedReason);
    return 1;
  }
  Kernel& k = insertion.kernel();
  const MeshStore& m = k.mesh;
  std::printf("vertices     : %d (8 box corners)\n", m.vertexCount);
  std::printf("tetrahedra   : %ld\n", r.tetrahedra);
  std::printf("time         : %.3f s (sort and insertion), %.0f tetrahedra per second\n", r.seconds,
              r.seconds > 0 ? r.tetrahedra / r.seconds : 0.0);
  std::printf("cavities     : %d built of %d tried, %d starred\n", m.counters.cavityBuildDone,
              m.counters.cavityBuildTried, m.counters.cavityStarDone);

  // Quality of the tetrahedra among the points (those with a box corner are left out:
  // they only close the box).
  KernelMesh::UseDefaultMeasures(k);
  constexpr int kBins = 10;
  long bins[kBins] = {}, among = 0, negative = 0;
  double worst = 1.0, sum = 0.0;
  for (int t = 1; t <= m.tetraCount; ++t) {
    const int* tv = TetraVertices(m, t);
    if (tv[0] == 0) continue;
    bool corner = false;
    for (int i = 0; i < 4; ++i) corner = corner || KernelMesh::VertexKind(k, tv[i]) == kKindBoxCorner;
    if (corner) continue;
    const double q = KernelMesh::EvaluateTetraQuality(k, tv[0], tv[1], tv[2], tv[3]);
    ++among;
    sum += q;
    worst = std::min(worst, q);
    if (q < 0) {
      ++negative;
      continue;
    }
    ++bins[std::min(kBins - 1, static_cast<int>(q * kBins))];
  }
  std::printf("quality      : %ld tetrahedra among the points, mean %.3f, worst %.4f, %ld inverted\n", among,
              among ? sum / among : 0.0, worst, negative);
  long peak = 1;
  for (long b : bins) peak = std::max(peak, b);
  for (int b = 0; b < kBins; ++b) {
    const int bar = static_cast<int>(50.0 * bins[b] / peak + 0.5);
    std::printf("  %.1f - %.1f %8ld %s\n", 0.1 * b, 0.1 * (b + 1), bins[b], std::string(bar, '#').c_str());
  }

  insertion.WriteMesh(output);
  std::printf("written      : %s\n", output.c_str());
  return 0;
}
