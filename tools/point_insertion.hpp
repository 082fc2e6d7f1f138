#pragma once
// Delaunay insertion of a point cloud into a box mesh, shared by the insertion benchmark
// and the demo: reading node files, random points, the enclosing box, the space-filling
// curve order, the insertion loop through KernelMesh::InsertVertex and the Gamma export.
//
// Kernel coordinates are normalised: input x factor, with a power-of-two factor that
// brings the box to about 2^20 kernel units (exact in both directions), the range that
// point location's tolerances are meant for. The export writes input coordinates back.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <new>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "foundation/connectivity/tetra_links.hpp"
#include "foundation/connectivity/tetra_neighbours.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/debug/tarnvelt_export.hpp"
#include "foundation/geometry/hilbert_curve.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/ball_operator_criteria.hpp"
#include "kernel/operations/cavity/cavity_ops.hpp"
#include "kernel/operations/cavity/index_map.hpp"

namespace kyt::tools {

using kernel::Kernel;
using kernel::MeshStore;
namespace KernelMesh = kernel::KernelMesh;

// Points as x, y, z triples.
using Points = std::vector<double>;

// A node file: first line "N 3 a b" (a attributes, b a boundary marker), then N lines
// "index x y z ..."; '#' starts a comment.
inline bool ReadNodeFile(const std::string& path, Points& out, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot open " + path;
    return false;
  }
  std::string line;
  long count = -1, read = 0;
  while (std::getline(in, line)) {
    const std::size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream fields(line);
    if (count < 0) {
      int dimension = 0;
      if (!(fields >> count)) continue;  // blank line
      if (!(fields >> dimension) || dimension != 3 || count < 0) {
        error = "bad node header in " + path;
        return false;
      }
      out.reserve(3 * static_cast<std::size_t>(count));
      continue;
    }
    long index = 0;
    double x = 0, y = 0, z = 0;
    if (!(fields >> index)) continue;
    if (!(fields >> x >> y >> z)) {
      error = "bad node line in " + path + ": " + line;
      return false;
    }
    out.insert(out.end(), {x, y, z});
    if (++read == count) break;
  }
  if (count < 0 || read != count) {
    error = "truncated node file " + path;
    return false;
  }
  return true;
}

// Writes `leading` points (the box corners, say) and then `points` as one node file.
inline bool WriteNodeFile(const std::string& path, const Points& points, const Points& leading = {}) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr) return false;
  const std::size_t n = points.size() / 3, l = leading.size() / 3;
  std::fprintf(f, "%zu 3 0 0\n", n + l);
  for (std::size_t i = 0; i < n + l; ++i) {
    const double* p = i < l ? &leading[3 * i] : &points[3 * (i - l)];
    std::fprintf(f, "%zu %.17g %.17g %.17g\n", i + 1, p[0], p[1], p[2]);
  }
  return std::fclose(f) == 0;
}

// The box around the points: their bounding box grown by 10 % of its largest extent on
// every side (a unit box at the origin for no points, a cube for a single point).
inline void BoxAround(const Points& input, double lo[3], double hi[3]) {
  const long n = static_cast<long>(input.size() / 3);
  double a[3] = {0, 0, 0}, b[3] = {1, 1, 1};
  if (n > 0) {
    for (int c = 0; c < 3; ++c) a[c] = b[c] = input[c];
    for (long i = 1; i < n; ++i) {
      for (int c = 0; c < 3; ++c) {
        a[c] = std::min(a[c], input[3 * i + c]);
        b[c] = std::max(b[c], input[3 * i + c]);
      }
    }
  }
  double extent = 0.0;
  for (int c = 0; c < 3; ++c) extent = std::max(extent, b[c] - a[c]);
  if (extent <= 0.0) extent = std::max(1.0, std::fabs(a[0]));
  for (int c = 0; c < 3; ++c) {
    lo[c] = a[c] - 0.1 * extent;
    hi[c] = b[c] + 0.1 * extent;
  }
}

// The eight corners of BoxAround, corner i taking hi on axis c when bit c of i is set:
// the first eight vertices of the insertion, in its order.
inline Points BoxCorners(const Points& input) {
  double lo[3], hi[3];
  BoxAround(input, lo, hi);
  Points out;
  for (int i = 0; i < 8; ++i) out.insert(out.end(), {(i & 1) ? hi[0] : lo[0], (i & 2) ? hi[1] : lo[1], (i & 4) ? hi[2] : lo[2]});
  return out;
}

// The box [lo, hi] (kernel units) in five positively oriented tetrahedra: eight corners
// appended as box-corner vertices, corner i taking hi on axis c when bit c of i is set.
// Corners 0, 3, 5, 6 form the inner tetrahedron; the others cut off one corner each.
// The vertices must be reserved; throws std::bad_alloc when a tetrahedron cannot be had.
inline void AddBoxTetrahedra(Kernel& k, const double lo[3], const double hi[3]) {
  MeshStore& m = k.mesh;
  int corner[8];
  for (int i = 0; i < 8; ++i) {
    corner[i] = KernelMesh::AppendVertex(k, kernel::kKindBoxCorner);
    double* p = VertexPoint(m, corner[i]);
    for (int c = 0; c < 3; ++c) p[c] = (i >> c & 1) ? hi[c] : lo[c];
  }
  const int tets[5][4] = {{0, 3, 5, 6}, {1, 0, 3, 5}, {2, 0, 3, 6}, {4, 0, 5, 6}, {7, 3, 5, 6}};
  for (const auto& row : tets) {
    const int t = KernelMesh::NewTetra(k);
    if (t == 0) throw std::bad_alloc();
    int* tv = TetraVertices(m, t);
    for (int i = 0; i < 4; ++i) tv[i] = corner[row[i]];
    const double* p[4];
    for (int i = 0; i < 4; ++i) p[i] = VertexPoint(m, tv[i]);
    if (kernel::OrientedVolume(p[0], p[1], p[2], p[3]) < 0) std::swap(tv[2], tv[3]);
  }
}

inline Points RandomPoints(long n, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  Points out(3 * static_cast<std::size_t>(n));
  for (double& c : out) c = u(rng);
  return out;
}

// Point sets of the kinds real meshing produces, n points from `seed`:
//   "uniform"  the unit cube;
//   "sphere"   the unit sphere (normalised Gaussian directions: cospherical up to rounding);
//   "cluster"  six clusters at random centres of the unit cube, each `param` wide;
//   "slab"     the unit square times [0, param];
//   "lattice"  the param^3 points (i, j, k) / param of a lattice (n is not used);
//   "offset"   the unit cube moved by (param, param, param).
// An empty result for an unknown kind.
inline Points GeneratedPoints(const std::string& kind, long n, double param, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  Points out;
  if (kind == "uniform" || kind == "offset") {
    const double shift = kind == "offset" ? param : 0.0;
    out.resize(3 * static_cast<std::size_t>(n));
    for (double& c : out) c = u(rng) + shift;
  } else if (kind == "sphere") {
    std::normal_distribution<double> g(0.0, 1.0);
    while (static_cast<long>(out.size()) < 3 * n) {
      const double x = g(rng), y = g(rng), z = g(rng);
      const double l = std::sqrt(x * x + y * y + z * z);
      if (l > 0) out.insert(out.end(), {x / l, y / l, z / l});
    }
  } else if (kind == "cluster") {
    double centre[6][3];
    for (auto& c : centre) {
      for (double& x : c) x = u(rng);
    }
    for (long i = 0; i < n; ++i) {
      const double* c = centre[i % 6];
      out.insert(out.end(), {c[0] + param * (u(rng) - 0.5), c[1] + param * (u(rng) - 0.5), c[2] + param * (u(rng) - 0.5)});
    }
  } else if (kind == "slab") {
    for (long i = 0; i < n; ++i) out.insert(out.end(), {u(rng), u(rng), param * u(rng)});
  } else if (kind == "lattice") {
    const int side = static_cast<int>(param);
    for (int i = 0; i < side; ++i) {
      for (int j = 0; j < side; ++j) {
        for (int k = 0; k < side; ++k) out.insert(out.end(), {double(i) / side, double(j) / side, double(k) / side});
      }
    }
  }
  return out;
}

using kernel::HilbertKey;

struct InsertionReport {
  long points = 0;
  long inserted = 0;
  long duplicates = 0;
  long failedIndex = -1;  // 0-based index of the first point that could not be inserted
  int failedReason = 0;
  int failedCode = 0;
  long lost = 0;          // inserted points that are in no tetrahedron at the end
  double seconds = 0.0;   // sort and insertion
  long tetrahedra = 0;    // live, box tetrahedra included
  long peakBytes = 0;     // peak resident memory right after the insertion
};

// The box mesh around the points and the insertion of every point into it.
class BoxInsertion {
 public:
  BoxInsertion() : kernel_(std::make_unique<Kernel>()) {
    Kernel& k = *kernel_;
    k.params.debug.Set(false);
    k.params.debugDeep.Set(false);
    k.params.version.Set(4);
  }

  Kernel& kernel() { return *kernel_; }

  // Gives the kernel an all-clear tetra flag array before the insertion, which sends every
  // insertion down the cavity builder's general path (same tetrahedra, by construction).
  bool withTetraFlags = false;
  // False builds each cavity and stars it in two calls, the boundary paired through the
  // cavity's edge map rather than locally.
  bool pairLocally = true;

  // Inserts every point; stops at the first one that cannot be inserted (other than an
  // exact duplicate of an earlier point, which is counted and skipped).
  InsertionReport Run(const Points& input) {
    InsertionReport report;
    Kernel& k = *kernel_;
    MeshStore& m = k.mesh;
    const long n = static_cast<long>(input.size() / 3);
    report.points = n;
    BuildBox(input, n);

    const auto start = std::chrono::steady_clock::now();
    // Order along the Hilbert curve of the box; equal points end up next to each other
    // and all but the first of each run are dropped.
    std::vector<std::pair<std::uint64_t, std::uint32_t>> order(static_cast<std::size_t>(n));
    for (long i = 0; i < n; ++i) {
      std::uint32_t cell[3];
      for (int c = 0; c < 3; ++c) {
        const double f = (input[3 * i + c] - lo_[c]) / (hi_[c] - lo_[c]);
        cell[c] = static_cast<std::uint32_t>(std::clamp(f, 0.0, 1.0) * ((1u << 21) - 1));
      }
      order[static_cast<std::size_t>(i)] = {HilbertKey(cell), static_cast<std::uint32_t>(i)};
    }
    auto same = [&](std::uint32_t a, std::uint32_t b) {
      return input[3 * a] == input[3 * b] && input[3 * a + 1] == input[3 * b + 1] && input[3 * a + 2] == input[3 * b + 2];
    };
    std::sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
      if (a.first != b.first) return a.first < b.first;
      for (int c = 0; c < 3; ++c) {
        const double x = input[3 * a.second + c], y = input[3 * b.second + c];
        if (x != y) return x < y;
      }
      return a.second < b.second;
    });
    std::size_t kept = 0;
    for (std::size_t j = 0; j < order.size(); ++j) {
      if (kept > 0 && same(order[j].second, order[kept - 1].second)) {
        ++report.duplicates;
        continue;
      }
      order[kept++] = order[j];
    }
    order.resize(kept);
    // Randomised rounds: each point lands in the last round with probability 1/2, else in
    // the round before with 1/2, and so on; every round follows the Hilbert curve. The
    // coarse rounds spread over the box first, which keeps the cavities small.
    {
      int rounds = 1;
      while ((std::size_t{1} << rounds) < kept / 8) ++rounds;
      std::mt19937_64 coins(0x5eedu);
      std::vector<std::uint8_t> round(kept);
      std::vector<std::size_t> start(static_cast<std::size_t>(rounds) + 1, 0);
      for (std::size_t j = 0; j < kept; ++j) {
        int r = rounds - 1;
        while (r > 0 && (coins() & 1u) != 0) --r;
        round[j] = static_cast<std::uint8_t>(r);
        ++start[static_cast<std::size_t>(r) + 1];
      }
      // Rounds in order, each keeping the curve order (a counting sort).
      for (int r = 0; r < rounds; ++r) start[r + 1] += start[r];
      std::vector<std::pair<std::uint64_t, std::uint32_t>> rounded(kept);
      for (std::size_t j = 0; j < kept; ++j) rounded[start[round[j]]++] = order[j];
      order.swap(rounded);
    }

    kernel::IndexMap map(k, 1024);
    kernel::BallOperatorCriteria criteria;
    // The plain Delaunay criterion: a face is seen when the new vertex lies strictly on
    // its inner side (decided exactly), so the cavity is the exact conflict region and
    // the star-shaping has nothing to repair.
    criteria.minVolume = 0.0;
    criteria.maxAdditions = 1000;
    criteria.maxRemovals = 1000;
    // The kernel coordinates in insertion order, gathered in one pass.
    std::vector<double> gathered(3 * order.size());
    for (std::size_t j = 0; j < order.size(); ++j) {
      const double* from = &input[3 * static_cast<std::size_t>(order[j].second)];
      for (int c = 0; c < 3; ++c) gathered[3 * j + c] = from[c] * factor_;
    }
    for (std::size_t j = 0; j < order.size(); ++j) {
      const std::uint32_t i = order[j].second;
      const int v = KernelMesh::AppendVertex(k, kernel::kKindVolume);
      double* p = VertexPoint(m, v);
      for (int c = 0; c < 3; ++c) p[c] = gathered[3 * j + c];
      map.vertex = v;
      int ok = 0;
      int rc = 0;
      if (pairLocally) {
        rc = KernelMesh::InsertVertex(k, map, &criteria, &ok);
      } else {
        rc = KernelMesh::BuildCavity(k, map, nullptr, &criteria, &ok);
        if (rc == 0 && ok != 0) rc = KernelMesh::StarCavity(k, map, &ok);
      }
      if (rc != 0 || ok == 0) {
        report.failedIndex = i;
        report.failedReason = map.reason;
        report.failedCode = rc;
        break;
      }
      ++report.inserted;
      map.startTetra = map.newTetras->data[0];
    }
    report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    report.peakBytes = usage.ru_maxrss * 1024L;
    report.tetrahedra = m.tetraCount - m.deletedTetraCount;
    report.lost = CountLost();
    return report;
  }

  // Every vertex and live tetrahedron in input coordinates, as a Gamma mesh file (the
  // form follows the extension: ".mesh" ASCII, ".meshb" binary).
  void WriteMesh(const std::string& path) {
    Kernel& k = *kernel_;
    const MeshStore& m = k.mesh;
    kernel::TarnveltExport out;
    out.SetVertices(k, true);
    const int live = m.tetraCount - m.deletedTetraCount;
    out.SetCount(kernel::ExportKind::Tetrahedron, live);
    int index = 0;
    for (int t = 1; t <= m.tetraCount; ++t) {
      const int* tv = TetraVertices(m, t);
      if (tv[0] != 0) out.SetElement(kernel::ExportKind::Tetrahedron, ++index, tv, 0);
    }
    out.Write(path.c_str());
  }

  // Vertices other than the box corners that are in no live tetrahedron.
  long CountLost() const {
    const MeshStore& m = kernel_->mesh;
    std::vector<char> held(static_cast<std::size_t>(m.vertexCount) + 1, 0);
    for (int t = 1; t <= m.tetraCount; ++t) {
      const int* tv = TetraVertices(m, t);
      if (tv[0] == 0) continue;
      for (int i = 0; i < 4; ++i) held[static_cast<std::size_t>(tv[i])] = 1;
    }
    long lost = 0;
    for (int v = 9; v <= m.vertexCount; ++v) lost += held[static_cast<std::size_t>(v)] ? 0 : 1;
    return lost;
  }

  // Volume of the box in input units.
  double BoxVolume() const { return (hi_[0] - lo_[0]) * (hi_[1] - lo_[1]) * (hi_[2] - lo_[2]); }

 private:
  // Eight corners 10 % of the extent outside the points' bounding box, in five
  // tetrahedra, with everything the insertion reads (the exact in-sphere test needs no
  // circumsphere cache).
  void BuildBox(const Points& input, long n) {
    Kernel& k = *kernel_;
    MeshStore& m = k.mesh;
    BoxAround(input, lo_, hi_);
    // The largest absolute coordinate goes to about 2^20 kernel units.
    double reach = 0.0;
    for (int c = 0; c < 3; ++c) reach = std::max({reach, std::fabs(lo_[c]), std::fabs(hi_[c])});
    factor_ = std::ldexp(1.0, 20 - std::ilogb(reach));
    for (int c = 0; c < 3; ++c) {
      m.normFactor[c] = factor_;
      m.normOffset[c] = 0.0;
    }

    if (KernelMesh::ReserveVertices(k, static_cast<int>(n) + 8) != 0) throw std::bad_alloc();
    const double lo[3] = {lo_[0] * factor_, lo_[1] * factor_, lo_[2] * factor_};
    const double hi[3] = {hi_[0] * factor_, hi_[1] * factor_, hi_[2] * factor_};
    AddBoxTetrahedra(k, lo, hi);
    if (KernelMesh::BuildTetraNeighbours(k) != 0 || KernelMesh::BuildVertexToTetra(k) != 0 ||
        KernelMesh::RequestTetraMarks(k) != 0 || KernelMesh::RequestVertexMarks(k) != 0 ||
        KernelMesh::BuildVertexTetraCounts(k) != 0 || (withTetraFlags && KernelMesh::RequestTetraFlags(k) != 0)) {
      throw std::bad_alloc();
    }
  }

  std::unique_ptr<Kernel> kernel_;
  double lo_[3] = {0, 0, 0}, hi_[3] = {1, 1, 1};
  double factor_ = 1.0;
};

}  // namespace kyt::tools
