// Delaunay insertion benchmark: inserts a point cloud into a box mesh one point at a time
// with KernelMesh::InsertVertex and prints one line
//   points=N tetrahedra=M seconds=S tets_per_second=R bytes_per_tet=B lost=L
// (seconds for the space-filling-curve sort and the insertion; bytes from the peak
// resident memory, box tetrahedra included in M).
//
//   delaunay_insert_bench --node FILE | --random N [--kind KIND [--param P]] [--seed S]
//                         [--out FILE.mesh] [--write-node FILE.node]
//   delaunay_insert_bench --verify FILE.mesh
//
// --kind picks the point set (uniform by default; sphere, cluster, slab, lattice, offset,
// see kyt::tools::GeneratedPoints, with P the cluster width, slab thickness, lattice side
// or offset). (L counts inserted points that are in no tetrahedron at the end.)
// --out writes every vertex and tetrahedron of the result as a Gamma mesh; --write-node
// writes the eight box corners and then the points as a node file (to feed the same
// points to another mesher).
// --verify reads a Gamma ASCII mesh back and checks that every tetrahedron is positive
// and that together they fill the vertices' bounding box within 1e-9 relative.
// Exit codes: 0 done, 1 a point could not be inserted or was lost, or the check failed,
// 2 usage.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tools/point_insertion.hpp"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: delaunay_insert_bench (--node FILE | --random N [--kind KIND [--param P]] [--seed S]) "
               "[--out FILE.mesh] "
               "[--write-node FILE.node]\n       delaunay_insert_bench --verify FILE.mesh\n");
  return 2;
}

// Reads the Vertices and Tetrahedra of a Gamma ASCII mesh.
bool ReadGammaAscii(const std::string& path, std::vector<double>& xyz, std::vector<int>& tets, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot open " + path;
    return false;
  }
  std::string word;
  while (in >> word) {
    if (word == "Vertices") {
      long n = 0;
      in >> n;
      xyz.resize(3 * static_cast<std::size_t>(n));
      for (long i = 0; i < n; ++i) {
        int ref = 0;
        if (!(in >> xyz[3 * i] >> xyz[3 * i + 1] >> xyz[3 * i + 2] >> ref)) {
          error = "truncated Vertices";
          return false;
        }
      }
    } else if (word == "Tetrahedra") {
      long n = 0;
      in >> n;
      tets.resize(4 * static_cast<std::size_t>(n));
      for (long i = 0; i < n; ++i) {
        int ref = 0;
        if (!(in >> tets[4 * i] >> tets[4 * i + 1] >> tets[4 * i + 2] >> tets[4 * i + 3] >> ref)) {
          error = "truncated Tetrahedra";
          return false;
        }
      }
    } else if (word == "End") {
      break;
    }
  }
  return true;
}

int Verify(const std::string& path) {
  std::vector<double> xyz;
  std::vector<int> tets;
  std::string error;
  if (!ReadGammaAscii(path, xyz, tets, error)) {
    std::fprintf(stderr, "delaunay_insert_bench: %s\n", error.c_str());
    return 1;
  }
  const long nv = static_cast<long>(xyz.size() / 3), nt = static_cast<long>(tets.size() / 4);
  if (nv == 0 || nt == 0) {
    std::fprintf(stderr, "delaunay_insert_bench: no vertices or tetrahedra in %s\n", path.c_str());
    return 1;
  }
  double lo[3] = {xyz[0], xyz[1], xyz[2]}, hi[3] = {xyz[0], xyz[1], xyz[2]};
  for (long i = 1; i < nv; ++i) {
    for (int c = 0; c < 3; ++c) {
      lo[c] = std::min(lo[c], xyz[3 * i + c]);
      hi[c] = std::max(hi[c], xyz[3 * i + c]);
    }
  }
  long nonPositive = 0, badIds = 0;
  long double volume = 0;
  for (long t = 0; t < nt; ++t) {
    const double* p[4];
    bool idsOk = true;
    for (int i = 0; i < 4; ++i) {
      const int id = tets[4 * t + i];
      if (id < 1 || id > nv) idsOk = false;
      p[i] = idsOk ? &xyz[3 * static_cast<std::size_t>(id - 1)] : nullptr;
    }
    if (!idsOk) {
      ++badIds;
      continue;
    }
    const double v6 = kyt::kernel::OrientedVolume(p[0], p[1], p[2], p[3]);
    if (!(v6 > 0.0)) ++nonPositive;
    volume += v6 / 6.0L;
  }
  const double box = (hi[0] - lo[0]) * (hi[1] - lo[1]) * (hi[2] - lo[2]);
  const double relative = std::fabs(static_cast<double>(volume) - box) / box;
  std::printf("vertices=%ld tetrahedra=%ld non_positive=%ld bad_ids=%ld volume=%.17g box=%.17g relative_error=%.3g\n", nv,
              nt, nonPositive, badIds, static_cast<double>(volume), box, relative);
  return nonPositive == 0 && badIds == 0 && relative <= 1e-9 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string node, out, writeNode, verify, kind = "uniform";
  double param = 0.0;
  long random = -1;
  unsigned long long seed = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--node" && hasValue) {
      node = argv[++i];
    } else if (arg == "--random" && hasValue) {
      random = std::strtol(argv[++i], nullptr, 10);
    } else if (arg == "--kind" && hasValue) {
      kind = argv[++i];
    } else if (arg == "--param" && hasValue) {
      param = std::strtod(argv[++i], nullptr);
    } else if (arg == "--seed" && hasValue) {
      seed = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "--out" && hasValue) {
      out = argv[++i];
    } else if (arg == "--write-node" && hasValue) {
      writeNode = argv[++i];
    } else if (arg == "--verify" && hasValue) {
      verify = argv[++i];
    } else {
      return Usage();
    }
  }
  if (!verify.empty()) return Verify(verify);
  if (node.empty() == (random < 0)) return Usage();

  kyt::tools::Points points;
  if (!node.empty()) {
    std::string error;
    if (!kyt::tools::ReadNodeFile(node, points, error)) {
      std::fprintf(stderr, "delaunay_insert_bench: %s\n", error.c_str());
      return 2;
    }
  } else {
    points = kind == "uniform" ? kyt::tools::RandomPoints(random, seed)
                               : kyt::tools::GeneratedPoints(kind, random, param, seed);
    if (points.empty() && random > 0) return Usage();
  }
  if (!writeNode.empty() && !kyt::tools::WriteNodeFile(writeNode, points, kyt::tools::BoxCorners(points))) {
    std::fprintf(stderr, "delaunay_insert_bench: cannot write %s\n", writeNode.c_str());
    return 1;
  }

  kyt::tools::BoxInsertion insertion;
  const kyt::tools::InsertionReport r = insertion.Run(points);
  if (r.failedIndex >= 0) {
    std::fprintf(stderr, "delaunay_insert_bench: point %ld (0-based) not inserted: code %d, reason %d\n",
                 r.failedIndex, r.failedCode, r.failedReason);
    return 1;
  }
  if (r.duplicates > 0) std::fprintf(stderr, "delaunay_insert_bench: %ld duplicate points skipped\n", r.duplicates);
  std::printf("points=%ld tetrahedra=%ld seconds=%.3f tets_per_second=%.0f bytes_per_tet=%.1f lost=%ld\n", r.points,
              r.tetrahedra, r.seconds, r.seconds > 0 ? r.tetrahedra / r.seconds : 0.0,
              r.tetrahedra > 0 ? static_cast<double>(r.peakBytes) / r.tetrahedra : 0.0, r.lost);
  if (!out.empty()) insertion.WriteMesh(out);
  if (r.lost > 0) {
    std::fprintf(stderr, "delaunay_insert_bench: %ld inserted points are in no tetrahedron\n", r.lost);
    return 1;
  }
  return 0;
}
