// Regular frontal-Delaunay fill benchmark: fills a geodesic sphere with
// Regular::InsertVolumeVertices and prints
//   surface_vertices=N tetrahedra=M seconds=S tets_per_second=R bytes_per_tet=B
// and the validity and quality report of tools/volume_mesh_report.hpp (M the tetrahedra
// inside the sphere, S the fill alone, B from the peak resident memory); then TetGen's
// refinement of the same surface to the same size, side by side:
//   tetgen: tetrahedra=M seconds=S tets_per_second=R      (S its "Refinement seconds")
// with the same report, or "tetgen: not run (<reason>)".
//
//   regular_fill_bench [--subdivisions S] [--size H] [--seed N] [--tetgen PATH] [--verbose 0|1|2]
//
// --verbose V prints the kernel's messages at that verbosity to the standard error stream.
// The input, in kernel units (point location's absolute tolerance assumes normalised
// coordinates): the icosahedron subdivided S times (default 5) on a sphere of radius 512
// centred in a box of side 2048, each vertex at radius 512 + 0.01 u e^2 / (8 * 512), with
// e the mean subdivided edge length and u in [-1, 1] drawn from the seed, so that no five
// vertices are cospherical while every vertex stays on the hull (the offset is a
// hundredth of the sagitta of a subdivided edge). The vertices are inserted into the box
// mesh; the surface is the faces between a tetrahedron holding a box corner and one whose
// four vertices lie on the sphere, one topological face; the inside is a domain to keep,
// the rest an infinite domain. Every vertex has the isotropic size H (default: the mean
// surface triangle side). TetGen runs as `tetgen -pYVq1.414a<V>O0` with V = H^3 / (6 sqrt 2),
// the volume of the regular tetrahedron of side H: -Y keeps the surface, -O0 leaves out
// its own optimisation so that its refinement alone is measured.
//
// Exit codes: 0 done, 1 the fill failed or its mesh is not valid, 2 usage. TetGen's
// outcome never changes the exit code.
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/step_preparation.hpp"
#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/tetra_links.hpp"
#include "foundation/connectivity/tetra_neighbours.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/mesh/mesh_storage.hpp"
#include "foundation/quality/measure_set_ops.hpp"
#include "foundation/topology/topo_records.hpp"
#include "host/mesh/message.h"
#include "kernel/operations/ball_operator_criteria.hpp"
#include "kernel/operations/cavity/cavity_ops.hpp"
#include "kernel/operations/cavity/index_map.hpp"
#include "tools/volume_mesh_report.hpp"
#include "volume/regular_fill.hpp"
#include "volume/regular_step.hpp"

namespace {

using kyt::kernel::Kernel;
using kyt::kernel::MeshStore;
namespace KernelMesh = kyt::kernel::KernelMesh;
using Point = std::array<double, 3>;

constexpr double kRadius = 512.0;
constexpr double kHalfBox = 1024.0;

int Usage() {
  std::fprintf(stderr,
               "usage: regular_fill_bench [--subdivisions S] [--size H] [--seed N] [--tetgen PATH] [--verbose V]\n");
  return 2;
}

// The geodesic sphere: unit directions and triangles (outward), S times subdivided.
struct Geodesic {
  std::vector<Point> directions;
  std::vector<std::array<int, 3>> triangles;
};

Geodesic Icosphere(int subdivisions) {
  Geodesic g;
  const double t = (1.0 + std::sqrt(5.0)) / 2.0;
  const double raw[12][3] = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                             {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
  auto unit = [](double x, double y, double z) {
    const double l = std::sqrt(x * x + y * y + z * z);
    return Point{x / l, y / l, z / l};
  };
  for (const auto& r : raw) g.directions.push_back(unit(r[0], r[1], r[2]));
  g.triangles = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
                 {11, 10, 2}, {10, 7, 6}, {7, 1, 8},   {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
                 {3, 8, 9},  {4, 9, 5},  {2, 4, 11},  {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
  for (int s = 0; s < subdivisions; ++s) {
    std::map<std::pair<int, int>, int> middle;
    auto mid = [&](int a, int b) {
      const std::pair<int, int> key{std::min(a, b), std::max(a, b)};
      const auto found = middle.find(key);
      if (found != middle.end()) return found->second;
      const Point& p = g.directions[static_cast<std::size_t>(a)];
      const Point& q = g.directions[static_cast<std::size_t>(b)];
      g.directions.push_back(unit(p[0] + q[0], p[1] + q[1], p[2] + q[2]));
      const int id = static_cast<int>(g.directions.size()) - 1;
      middle.emplace(key, id);
      return id;
    };
    std::vector<std::array<int, 3>> next;
    next.reserve(g.triangles.size() * 4);
    for (const auto& tr : g.triangles) {
      const int ab = mid(tr[0], tr[1]), bc = mid(tr[1], tr[2]), ca = mid(tr[2], tr[0]);
      next.push_back({tr[0], ab, ca});
      next.push_back({tr[1], bc, ab});
      next.push_back({tr[2], ca, bc});
      next.push_back({ab, bc, ca});
    }
    g.triangles.swap(next);
  }
  return g;
}

double Distance(const double* a, const double* b) { return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]); }

long PeakBytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss * 1024L;
}

QORMshStatus PrintMessage(const QORMshMessage* message, void*) {
  std::fprintf(stderr, "%s\n", message->GetDescription().c_str());
  return 0;
}

void Fail(const char* what) {
  std::fprintf(stderr, "regular_fill_bench: %s\n", what);
  std::exit(1);
}

// The box mesh with the sphere's vertices inserted, its surface and domains, sizes, grid
// and stamps, as the volume step hands the kernel to the fill.
struct SphereInput {
  std::unique_ptr<Kernel> kernel = std::make_unique<Kernel>();
  int surfaceVertices = 0;
  std::vector<std::array<int, 3>> surface;  // kernel vertex ids, outward
  double size = 0.0;
  double meanSurfaceSide = 0.0;

  void Build(int subdivisions, double requestedSize, std::uint64_t seed, int verbose) {
    Kernel& k = *kernel;
    MeshStore& m = k.mesh;
    k.params.debug.Set(false);
    k.params.debugDeep.Set(false);
    k.params.version.Set(6);
    k.params.verbose.Set(verbose < 0 ? 0 : verbose);
    if (verbose >= 0) k.params.messageCallback = &PrintMessage;

    const Geodesic g = Icosphere(subdivisions);
    double edges = 0.0;
    for (const auto& tr : g.triangles) {
      for (int i = 0; i < 3; ++i) {
        edges += kRadius * Distance(g.directions[static_cast<std::size_t>(tr[i])].data(),
                                    g.directions[static_cast<std::size_t>(tr[(i + 1) % 3])].data());
      }
    }
    const double e = edges / (3.0 * static_cast<double>(g.triangles.size()));
    const double sagitta = e * e / (8.0 * kRadius);
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);

    const int n = static_cast<int>(g.directions.size());
    if (KernelMesh::ReserveVertices(k, n + 8) != 0) Fail("out of memory");
    int corner[8];
    for (int i = 0; i < 8; ++i) {
      corner[i] = KernelMesh::AppendVertex(k, kyt::kernel::kKindBoxCorner);
      double* p = m.coordinates + 3L * (corner[i] - 1);
      for (int c = 0; c < 3; ++c) p[c] = (i >> c & 1) ? kHalfBox : -kHalfBox;
    }
    const int tets[5][4] = {{0, 3, 5, 6}, {1, 0, 3, 5}, {2, 0, 3, 6}, {4, 0, 5, 6}, {7, 3, 5, 6}};
    for (const auto& row : tets) {
      const int t = KernelMesh::NewTetra(k);
      if (t == 0) Fail("out of memory");
      int* tv = m.tetraVertices + 4L * (t - 1);
      for (int i = 0; i < 4; ++i) tv[i] = corner[row[i]];
      const double* p[4];
      for (int i = 0; i < 4; ++i) p[i] = m.coordinates + 3L * (tv[i] - 1);
      if (kyt::kernel::OrientedVolume(p[0], p[1], p[2], p[3]) < 0) std::swap(tv[2], tv[3]);
    }
    if (KernelMesh::BuildTetraNeighbours(k) != 0 || KernelMesh::BuildVertexToTetra(k) != 0 ||
        KernelMesh::RequestTetraMarks(k) != 0 || KernelMesh::RequestVertexMarks(k) != 0 ||
        KernelMesh::BuildVertexTetraCounts(k) != 0) {
      Fail("out of memory");
    }

    // The plain Delaunay insertion of the sphere's vertices.
    kyt::kernel::IndexMap map(k, 1024);
    kyt::kernel::BallOperatorCriteria criteria;
    criteria.minVolume = 0.0;
    criteria.maxAdditions = 1000;
    criteria.maxRemovals = 1000;
    std::vector<int> ids(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      const double r = kRadius + 0.01 * u(rng) * sagitta;
      const int v = KernelMesh::AppendVertex(k, kyt::kernel::kKindSurface);
      double* p = m.coordinates + 3L * (v - 1);
      for (int c = 0; c < 3; ++c) p[c] = r * g.directions[static_cast<std::size_t>(i)][c];
      map.vertex = v;
      int ok = 0;
      if (KernelMesh::InsertVertex(k, map, &criteria, &ok) != 0 || ok == 0) Fail("a sphere vertex could not be inserted");
      map.startTetra = map.newTetras->data[0];
      ids[static_cast<std::size_t>(i)] = v;
    }
    surfaceVertices = n;

    // The surface: faces between a tetrahedron holding a box corner and one of four
    // sphere vertices, stored from the inside tetrahedron in its outward order.
    auto isCorner = [&](int v) { return KernelMesh::VertexKind(k, v) == kyt::kernel::kKindBoxCorner; };
    for (int t = 1; t <= m.tetraCount; ++t) {
      if (KernelMesh::IsTetraDeleted(k, t)) continue;
      const int* tv = m.tetraVertices + 4L * (t - 1);
      if (isCorner(tv[0]) || isCorner(tv[1]) || isCorner(tv[2]) || isCorner(tv[3])) continue;
      for (int f = 1; f <= 4; ++f) {
        const int o = m.tetraNeighbours[4L * (t - 1) + f - 1];
        if (o == 0) continue;
        const int* ov = m.tetraVertices + 4L * (o - 1);
        if (!(isCorner(ov[0]) || isCorner(ov[1]) || isCorner(ov[2]) || isCorner(ov[3]))) continue;
        std::array<int, 3> tri;
        for (int j = 0; j < 3; ++j) tri[static_cast<std::size_t>(j)] = tv[kyt::kernel::kFaceTableB[f][j] - 1];
        surface.push_back(tri);
      }
    }
    if (surface.size() != g.triangles.size()) Fail("the sphere's hull is not its geodesic triangulation");
    if (KernelMesh::RequestTriangleLabels(k) != 0) Fail("out of memory");
    k.topology.topoFaces.resize(1);
    double sides = 0.0;
    for (const auto& tri : surface) {
      const int id = KernelMesh::AppendTriangle(k);
      if (id == 0) Fail("out of memory");
      for (int j = 0; j < 3; ++j) m.triangleVertices[3L * (id - 1) + j] = tri[static_cast<std::size_t>(j)];
      m.triangleFlags[id - 1] = 0;
      m.triangleLabels[id - 1] = 1;
      for (int j = 0; j < 3; ++j) {
        sides += Distance(m.coordinates + 3L * (tri[static_cast<std::size_t>(j)] - 1),
                          m.coordinates + 3L * (tri[static_cast<std::size_t>((j + 1) % 3)] - 1));
      }
    }
    meanSurfaceSide = sides / (3.0 * static_cast<double>(surface.size()));
    size = requestedSize > 0.0 ? requestedSize : meanSurfaceSide;
    if (KernelMesh::BuildEdgeFaceHashes(k) != 0 || KernelMesh::BuildVertexEdgeLists(k) != 0 ||
        KernelMesh::BuildEdgeTriangleLists(k) != 0) {
      Fail("out of memory");
    }

    // Domains: 1 inside (to keep), 2 the box around it (infinite).
    m.tetraDomains = kyt::kernel::Allocator::AllocZeroed<int>(static_cast<std::size_t>(m.tetraCapacity));
    if (m.tetraDomains == nullptr) Fail("out of memory");
    k.topology.topoDomains.resize(2);
    k.topology.topoDomains[0].toKeep = true;
    k.topology.topoDomains[1].flags[kyt::kernel::kDomainInfinite] = 1;
    for (int t = 1; t <= m.tetraCount; ++t) {
      if (KernelMesh::IsTetraDeleted(k, t)) continue;
      const int* tv = m.tetraVertices + 4L * (t - 1);
      const bool outside = isCorner(tv[0]) || isCorner(tv[1]) || isCorner(tv[2]) || isCorner(tv[3]);
      m.tetraDomains[t - 1] = outside ? 2 : 1;
    }
    m.domainMode = kyt::kernel::kDomainModeTetra;
    m.domainsValid = 1;
    k.topology.surfaceTopologyValid = true;
    k.topology.toKeepTopologyValid = true;

    // Sizes, the kernel box and the step's own preparation.
    m.options.metricSize = 1;
    m.options.volumeGradation = 1.0;
    m.options.volumeMinSize = size;
    m.options.volumeMaxSize = size;
    m.options.volumeMinEdgeLength = 0.0;
    m.options.volumeMaxEdgeLength = 0.0;
    m.options.internalLevel = 2;
    if (KernelMesh::RequestVertexMetric(k) != 0) Fail("out of memory");
    for (int v = 1; v <= m.vertexCount; ++v) m.metric[v - 1] = size;
    for (int c = 0; c < 3; ++c) {
      m.boxMin[c] = -kHalfBox;
      m.boxMax[c] = kHalfBox;
    }
    kyt::volume::CommonStart(k);
    kyt::volume::Regular::StartTask(k);
  }
};

// The kept tetrahedra of the kernel (domain 1) over every vertex, with the surface.
kyt::tools::VolumeMeshArrays ReadKernel(const SphereInput& input) {
  const Kernel& k = *input.kernel;
  const MeshStore& m = k.mesh;
  kyt::tools::VolumeMeshArrays out;
  out.points.resize(static_cast<std::size_t>(m.vertexCount));
  for (int v = 1; v <= m.vertexCount; ++v) {
    for (int c = 0; c < 3; ++c) out.points[static_cast<std::size_t>(v - 1)][c] = m.coordinates[3L * (v - 1) + c];
  }
  for (int t = 1; t <= m.tetraCount; ++t) {
    if (KernelMesh::IsTetraDeleted(k, t) || m.tetraDomains[t - 1] != 1) continue;
    const int* tv = m.tetraVertices + 4L * (t - 1);
    out.tetrahedra.push_back({tv[0] - 1, tv[1] - 1, tv[2] - 1, tv[3] - 1});
  }
  for (const auto& tri : input.surface) out.boundary.push_back({tri[0] - 1, tri[1] - 1, tri[2] - 1});
  return out;
}

// --- TetGen, side by side

std::string ProgramOnPath(const std::string& name) {
  if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0 ? name : "";
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// Reads "<base>.node" and "<base>.ele"; false with `error` set on a malformed file.
bool ReadTetgenOutput(const std::string& base, kyt::tools::VolumeMeshArrays& out, std::string& error) {
  std::ifstream node(base + ".node"), ele(base + ".ele");
  if (!node || !ele) {
    error = "no .node or .ele output";
    return false;
  }
  auto next = [](std::ifstream& in, std::string& line) {
    while (std::getline(in, line)) {
      const std::size_t hash = line.find('#');
      if (hash != std::string::npos) line.resize(hash);
      if (line.find_first_not_of(" \t\r") != std::string::npos) return true;
    }
    return false;
  };
  std::string line;
  long count = 0;
  int dimension = 0;
  if (!next(node, line) || !(std::istringstream(line) >> count >> dimension) || dimension != 3 || count < 0) {
    error = "bad .node header";
    return false;
  }
  long firstIndex = -1;
  out.points.resize(static_cast<std::size_t>(count));
  for (long i = 0; i < count; ++i) {
    long index = 0;
    Point p{};
    if (!next(node, line) || !(std::istringstream(line) >> index >> p[0] >> p[1] >> p[2])) {
      error = "truncated .node";
      return false;
    }
    if (i == 0) firstIndex = index;
    out.points[static_cast<std::size_t>(i)] = p;
  }
  int corners = 0;
  if (!next(ele, line) || !(std::istringstream(line) >> count >> corners) || corners != 4 || count < 0) {
    error = "bad .ele header";
    return false;
  }
  out.tetrahedra.resize(static_cast<std::size_t>(count));
  for (long i = 0; i < count; ++i) {
    long index = 0;
    std::array<int, 4> tv{};
    if (!next(ele, line) || !(std::istringstream(line) >> index >> tv[0] >> tv[1] >> tv[2] >> tv[3])) {
      error = "truncated .ele";
      return false;
    }
    for (int& v : tv) v -= static_cast<int>(firstIndex);
    out.tetrahedra[static_cast<std::size_t>(i)] = tv;
  }
  return true;
}

// Runs TetGen on the surface and prints its line and report.
void RunTetgen(const SphereInput& input, const std::string& program) {
  const std::string found = ProgramOnPath(program);
  if (found.empty()) {
    std::printf("tetgen: not run (%s not found)\n", program.c_str());
    return;
  }
  char folder[] = "/tmp/regular_fill_bench_XXXXXX";
  if (mkdtemp(folder) == nullptr) {
    std::printf("tetgen: not run (no temporary folder: %s)\n", std::strerror(errno));
    return;
  }
  struct Cleanup {
    std::string dir;
    ~Cleanup() {
      std::error_code ignored;
      std::filesystem::remove_all(dir, ignored);
    }
  } cleanup{folder};

  // The sphere as an OFF file: the surface vertices in kernel order, then the triangles.
  const MeshStore& m = input.kernel->mesh;
  const std::string off = std::string(folder) + "/sphere.off";
  {
    std::FILE* f = std::fopen(off.c_str(), "w");
    if (f == nullptr) {
      std::printf("tetgen: not run (cannot write %s)\n", off.c_str());
      return;
    }
    std::map<int, int> index;  // kernel vertex -> OFF index
    for (const auto& tri : input.surface) {
      for (const int v : tri) index.emplace(v, 0);
    }
    int next = 0;
    for (auto& [v, i] : index) i = next++;
    std::fprintf(f, "OFF\n%zu %zu 0\n", index.size(), input.surface.size());
    for (const auto& [v, i] : index) {
      const double* p = m.coordinates + 3L * (v - 1);
      std::fprintf(f, "%.17g %.17g %.17g\n", p[0], p[1], p[2]);
    }
    for (const auto& tri : input.surface) std::fprintf(f, "3 %d %d %d\n", index[tri[0]], index[tri[1]], index[tri[2]]);
    if (std::fclose(f) != 0) {
      std::printf("tetgen: not run (cannot write %s)\n", off.c_str());
      return;
    }
  }
  const double volume = input.size * input.size * input.size / (6.0 * std::sqrt(2.0));
  char switches[64];
  std::snprintf(switches, sizeof switches, "-pYVq1.414a%.9gO0", volume);
  const std::string command = "cd '" + std::string(folder) + "' && '" + found + "' " + switches + " sphere.off 2>&1";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    std::printf("tetgen: not run (cannot start %s)\n", found.c_str());
    return;
  }
  std::string output;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  const int status = pclose(pipe);
  if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::printf("tetgen: not run (%s %s failed with status %d)\n", found.c_str(), switches,
                WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return;
  }
  double seconds = -1.0;
  const std::size_t at = output.find("Refinement seconds:");
  if (at != std::string::npos) seconds = std::atof(output.c_str() + at + std::strlen("Refinement seconds:"));
  kyt::tools::VolumeMeshArrays mesh;
  std::string error;
  if (!ReadTetgenOutput(std::string(folder) + "/sphere.1", mesh, error)) {
    std::printf("tetgen: not run (%s)\n", error.c_str());
    return;
  }
  // -Y keeps the input vertices first and in order, so the surface keeps its indices.
  {
    std::map<int, int> index;
    for (const auto& tri : input.surface) {
      for (const int v : tri) index.emplace(v, 0);
    }
    int next = 0;
    for (auto& [v, i] : index) i = next++;
    for (const auto& tri : input.surface) mesh.boundary.push_back({index[tri[0]], index[tri[1]], index[tri[2]]});
  }
  const double rate = seconds > 0.0 ? static_cast<double>(mesh.tetrahedra.size()) / seconds : 0.0;
  std::printf("tetgen: tetrahedra=%zu seconds=%.6g tets_per_second=%.0f\n", mesh.tetrahedra.size(), seconds, rate);
  kyt::tools::PrintVolumeMeshReport(mesh, stdout, "  ");
}

}  // namespace

int main(int argc, char** argv) {
  int subdivisions = 5;
  double size = 0.0;
  std::uint64_t seed = 1;
  std::string tetgen = "tetgen";
  int verbose = -1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return Usage();
    const char* value = argv[++i];
    char* end = nullptr;
    if (arg == "--subdivisions") {
      const long s = std::strtol(value, &end, 10);
      if (*end != '\0' || s < 0 || s > 8) return Usage();
      subdivisions = static_cast<int>(s);
    } else if (arg == "--size") {
      size = std::strtod(value, &end);
      if (*end != '\0' || !(size > 0.0)) return Usage();
    } else if (arg == "--seed") {
      seed = std::strtoull(value, &end, 10);
      if (*end != '\0') return Usage();
    } else if (arg == "--tetgen") {
      tetgen = value;
    } else if (arg == "--verbose") {
      const long v = std::strtol(value, &end, 10);
      if (*end != '\0' || v < 0 || v > 2) return Usage();
      verbose = static_cast<int>(v);
    } else {
      return Usage();
    }
  }

  SphereInput input;
  input.Build(subdivisions, size, seed, verbose);
  const auto start = std::chrono::steady_clock::now();
  const int code = kyt::volume::Regular::InsertVolumeVertices(kyt::volume::Regular::ContextOf(*input.kernel));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const long peak = PeakBytes();
  if (code != 0) {
    std::fprintf(stderr, "regular_fill_bench: the fill returned %d\n", code);
    return 1;
  }
  const kyt::tools::VolumeMeshArrays ours = ReadKernel(input);
  const std::size_t tetrahedra = ours.tetrahedra.size();
  std::printf("surface_vertices=%d tetrahedra=%zu seconds=%.6g tets_per_second=%.0f bytes_per_tet=%.0f\n",
              input.surfaceVertices, tetrahedra, seconds, seconds > 0.0 ? static_cast<double>(tetrahedra) / seconds : 0.0,
              tetrahedra > 0 ? static_cast<double>(peak) / static_cast<double>(tetrahedra) : 0.0);
  const double ideal = 4.0 / 3.0 * 3.14159265358979323846 * kRadius * kRadius * kRadius /
                       (input.size * input.size * input.size / (6.0 * std::sqrt(2.0)));
  std::printf("  size=%.6g (mean surface side %.6g) ideal_tetrahedra=%.0f ratio=%.3f\n", input.size,
              input.meanSurfaceSide, ideal, static_cast<double>(tetrahedra) / ideal);
  kyt::tools::VolumeMeshValidity validity;
  kyt::tools::PrintVolumeMeshReport(ours, stdout, "  ", &validity);
  std::fflush(stdout);
  RunTetgen(input, tetgen);
  return validity.ok() ? 0 : 1;
}
