// Boundary-layer benchmark: a closed surface imported as a host mesh with three absolute
// uniform layers grown inward on all of it, meshed through helper::CreateMesh on one
// process; prints one line
//   triangles=T prisms=P uninserted=U layer_seconds=L run_seconds=R peak_mb=M
// (layer_seconds from "Running algorithm Volume-BoundaryLayers ..." to the next algorithm,
// run_seconds the whole CreateMesh, prisms the inserted prism complexes and uninserted
// the complexes left uninserted after the run, peak_mb the peak resident memory).
//
//   boundary_layer_bench [--surface FILE.off] [--write-mesh FILE.meshb] [--gmsh PATH]
//       (default: the geodesic sphere of sphere_fill_input.hpp, 5 subdivisions, 10,242
//       vertices and 20,480 triangles, of radius 1)
//
// --write-mesh writes the output mesh: the inserted complexes (prisms among them) and the
// tetrahedra outside them, tagged by kind. --gmsh writes the same surface as STL and has
// gmsh extrude three layers of the same heights along the normals of that discrete surface
// ("-3" on a script that merges the STL and extrudes Surface{1} with Layers and Recombine;
// gmsh builds no tetrahedra around the layers), then prints
//   gmsh: prisms=P seconds=S
//   ratio: ours / gmsh seconds = X
// (S gmsh's wall time including its reading of the STL, X our layer_seconds over S). When
// gmsh cannot be run or its mesh does not hold 3 x triangles prisms, it prints
// "gmsh: failed (<reason>)" and no ratio, and the exit code is 3 (at once, before our run,
// when PATH is not an executable).
//
// Each layer is 0.2 % of the radius of the surface's bounding sphere (half its box
// diagonal). Exit codes: 0 when prisms = 3 x triangles and nothing is uninserted, 1
// otherwise or when the run failed, 2 when the file could not be read or written, 3 when
// the gmsh comparison failed. A measurement, not a test.
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "QORIMshKYTCore.h"
#include "bench/bench_mesher.hpp"
#include "api/helper_block.hpp"
#include "bench/sphere_fill_input.hpp"
#include "bench/tetgen_run.hpp"
#include "foundation/complexes/complex_ops.hpp"
#include "foundation/debug/debug_file_ops.hpp"
#include "host/mesh/mesh.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Timeline {
  std::mutex mutex;
  Clock::time_point layerStart{};
  Clock::time_point layerEnd{};
  bool inLayers = false;
  // Each step's seconds, printed to stderr, so a slow step shows by name.
  std::string lastStep;
  Clock::time_point lastStart{};

  static QORMshStatus Receive(const QORMshMessage* message, void* user) {
    auto* self = static_cast<Timeline*>(user);
    const std::string text = message->GetDescription();
    if (text.find("Running algorithm ") == std::string::npos) return 0;
    const std::lock_guard<std::mutex> lock(self->mutex);
    const Clock::time_point now = Clock::now();
    if (!self->lastStep.empty()) {
      std::fprintf(stderr, "step %s: %.3f s\n", self->lastStep.c_str(),
                   std::chrono::duration<double>(now - self->lastStart).count());
    }
    self->lastStep = text.substr(text.find("Running algorithm ") + 18);
    while (!self->lastStep.empty() && (self->lastStep.back() == '\n' || self->lastStep.back() == '.' ||
                                       self->lastStep.back() == ' ')) {
      self->lastStep.pop_back();
    }
    self->lastStart = now;
    if (text.find("Running algorithm Volume-BoundaryLayers ...") != std::string::npos) {
      self->layerStart = Clock::now();
      self->inLayers = true;
    } else if (self->inLayers) {
      self->layerEnd = Clock::now();
      self->inLayers = false;
    }
    return 0;
  }
};

struct Surface {
  std::vector<std::array<double, 3>> points;
  std::vector<std::array<int, 3>> triangles;  // 0-based, outward
};

bool ReadOff(const std::string& path, Surface& s) {
  std::ifstream in(path);
  std::string word;
  if (!(in >> word) || (word != "OFF" && word != "NOFF")) return false;
  long n = 0, f = 0, e = 0;
  if (!(in >> n >> f >> e) || n < 1 || f < 1) return false;
  for (long v = 0; v < n; ++v) {
    std::array<double, 3> p{};
    if (!(in >> p[0] >> p[1] >> p[2])) return false;
    s.points.push_back(p);
  }
  for (long t = 0; t < f; ++t) {
    int k = 0, a = 0, b = 0, c = 0;
    if (!(in >> k >> a >> b >> c) || k != 3) return false;
    std::string rest;
    std::getline(in, rest);
    s.triangles.push_back({a, b, c});
  }
  return true;
}

double Diagonal(const Surface& s) {
  double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
  for (const auto& p : s.points) {
    for (int i = 0; i < 3; ++i) lo[i] = std::min(lo[i], p[i]), hi[i] = std::max(hi[i], p[i]);
  }
  double d = 0.0;
  for (int i = 0; i < 3; ++i) d += (hi[i] - lo[i]) * (hi[i] - lo[i]);
  return std::sqrt(d);
}

struct ScratchFolder {
  std::string path;
  ScratchFolder() {
    char name[] = "/tmp/boundary_layer_bench_XXXXXX";
    if (mkdtemp(name) != nullptr) path = name;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
};

bool WriteStl(const Surface& s, const std::string& path) {
  std::ofstream out(path);
  out.precision(17);
  out << "solid surface\n";
  for (const auto& t : s.triangles) {
    const auto& a = s.points[static_cast<std::size_t>(t[0])];
    const auto& b = s.points[static_cast<std::size_t>(t[1])];
    const auto& c = s.points[static_cast<std::size_t>(t[2])];
    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (length > 0.0) n[0] /= length, n[1] /= length, n[2] /= length;
    out << "facet normal " << n[0] << ' ' << n[1] << ' ' << n[2] << "\n outer loop\n";
    for (const auto* p : {&a, &b, &c}) out << "  vertex " << (*p)[0] << ' ' << (*p)[1] << ' ' << (*p)[2] << '\n';
    out << " endloop\nendfacet\n";
  }
  out << "endsolid surface\n";
  return static_cast<bool>(out);
}

// The number of elements of one type (6: prism) in a version 2 ASCII .msh file, -1 when
// the file holds no element section.
long CountMsh2Elements(const std::string& path, int type) {
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (line != "$Elements") continue;
    long n = 0, count = 0;
    if (!(in >> n)) return -1;
    std::getline(in, line);
    for (long i = 0; i < n && std::getline(in, line); ++i) {
      std::istringstream row(line);
      long id = 0, kind = 0;
      if (row >> id >> kind && kind == type) ++count;
    }
    return count;
  }
  return -1;
}

// gmsh's extrusion of three layers of `height` each, inward (against the outward normals of
// the surface); false, with the reason printed, when it fails or makes other prisms than
// 3 x triangles.
bool RunGmsh(const Surface& surface, double height, const std::string& program, double ours) {
  namespace td = kyt::bench::tetgen_detail;
  if (!td::Executable(program)) {
    std::printf("gmsh: failed (%s not found)\n", program.c_str());
    return false;
  }
  ScratchFolder folder;
  if (folder.path.empty()) {
    std::printf("gmsh: failed (no temporary folder)\n");
    return false;
  }
  const std::string stl = folder.path + "/surface.stl", geo = folder.path + "/layers.geo",
                    msh = folder.path + "/layers.msh";
  if (!WriteStl(surface, stl)) {
    std::printf("gmsh: failed (cannot write %s)\n", stl.c_str());
    return false;
  }
  {
    // Layer heights are cumulative; negative heights extrude against the triangle normals.
    std::ofstream script(geo);
    script.precision(17);
    script << "Merge \"surface.stl\";\n"
           << "Extrude { Surface{1}; Layers{{1,1,1},{" << -height << "," << -2 * height << "," << -3 * height
           << "}}; Recombine; }\n";
  }
  const std::string command = "cd " + td::Quoted(folder.path) + " && " + td::Quoted(program) +
                              " -3 layers.geo -o layers.msh -format msh2 -v 1 > /dev/null 2>&1";
  const Clock::time_point start = Clock::now();
  const int status = std::system(command.c_str());
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::printf("gmsh: failed (%s exited with status %d)\n", program.c_str(), status);
    return false;
  }
  const long prisms = CountMsh2Elements(msh, 6);
  if (prisms < 0) {
    std::printf("gmsh: failed (cannot read %s)\n", msh.c_str());
    return false;
  }
  const long expected = 3 * static_cast<long>(surface.triangles.size());
  if (prisms != expected) {
    std::printf("gmsh: failed (%ld prisms, not %ld: the extrusion did not layer the whole surface)\n", prisms,
                expected);
    return false;
  }
  std::printf("gmsh: prisms=%ld seconds=%.3f\n", prisms, seconds);
  if (seconds > 0.0) std::printf("ratio: ours / gmsh seconds = %.3f\n", ours / seconds);
  return seconds > 0.0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string path, meshOut, gmsh;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--surface" && i + 1 < argc) {
      path = argv[++i];
    } else if (arg == "--write-mesh" && i + 1 < argc) {
      meshOut = argv[++i];
    } else if (arg == "--gmsh" && i + 1 < argc) {
      gmsh = argv[++i];
    } else {
      std::fprintf(stderr,
                   "usage: boundary_layer_bench [--surface FILE.off] [--write-mesh FILE.meshb] [--gmsh PATH]\n");
      return 2;
    }
  }
  if (!gmsh.empty() && !kyt::bench::tetgen_detail::Executable(gmsh)) {
    std::printf("gmsh: failed (%s not found)\n", gmsh.c_str());
    return 3;
  }
  Surface surface;
  if (path.empty()) {
    std::vector<kyt::bench::sphere_input_detail::Point> points;
    kyt::bench::sphere_input_detail::GeodesicSphere(5, points, surface.triangles);
    for (const auto& p : points) surface.points.push_back({p[0], p[1], p[2]});
  } else if (!ReadOff(path, surface)) {
    std::fprintf(stderr, "boundary_layer_bench: cannot read %s\n", path.c_str());
    return 2;
  }
  const double diagonal = Diagonal(surface);
  const double height = 0.002 * diagonal / 2;

  auto input = std::make_unique<QORMshMesh>();
  for (std::size_t v = 0; v < surface.points.size(); ++v) {
    const auto& p = surface.points[v];
    input->AddVertex(QORMshVertexIndex(static_cast<int>(v) + 1), p[0], p[1], p[2]);
  }
  for (std::size_t t = 0; t < surface.triangles.size(); ++t) {
    const auto& f = surface.triangles[t];
    input->AddElement(QORMshElementIndex(static_cast<int>(t) + 1), 3, 1, {f[0] + 1, f[1] + 1, f[2] + 1});
  }

  Timeline timeline;
  QORIMshKYTCore<0> mesher;
  mesher.SetMessageCallback(&Timeline::Receive, &timeline);
  if (mesher.Init() != 0) return 1;
  kyt::kernel::Bridge& k = kyt::bench::QuietMaster(mesher);
  QORIMshKYTCore<0>::helper& helper = *kyt::api::MesherAccess::OwnHelper(mesher);
  if (QORIMshKYTCore<0>::helper::ImportMeshWork(k, input.get()) != 1) return 1;
  k.params.numericalResolution.Set(diagonal * 1e-6);
  k.params.volumeMinSize.Set(diagonal / 1000);
  k.params.volumeMaxSize.Set(diagonal / 20);
  mesher.SetMetric(QORMshKYTMetricAnisotropic);
  mesher.SetMetricPropagation(QORMshKYTMetricPropagationTowardIsotropic);
  // Orientation 2: the layers grow on the side opposite to the outward normals.
  if (mesher.AddBoundaryLayerUniformConstraint(1, static_cast<QORMshElement::Orientation>(2), height, 3, false) != 0) {
    std::fprintf(stderr, "boundary_layer_bench: the layer constraint was refused\n");
    return 1;
  }

  const Clock::time_point start = Clock::now();
  const QORMshStatus status = helper.CreateMesh([&] {
    helper.DispatchCADAlgorithms();
    helper.DispatchVertexAlgorithms();
    helper.DispatchSurfaceAlgorithms();
    helper.DispatchVolumeAlgorithms();
  });
  const Clock::time_point end = Clock::now();
  namespace KM = kyt::kernel::KernelMesh;
  int prisms = 0, uninserted = 0;
  for (int c = 1; c <= KM::ComplexCount(k); ++c) {
    if (KM::IsComplexDeleted(k, c)) continue;
    if (KM::GetFirstTetraOfComplex(k, c) == 0) {
      ++uninserted;
    } else if (KM::GetComplexKind(k, c) == 2) {
      ++prisms;
    }
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  Clock::time_point layerEnd;
  {
    const std::lock_guard<std::mutex> lock(timeline.mutex);
    layerEnd = timeline.inLayers || timeline.layerEnd == Clock::time_point{} ? end : timeline.layerEnd;
  }
  const double layers =
      timeline.layerStart == Clock::time_point{} ? 0.0 : std::chrono::duration<double>(layerEnd - timeline.layerStart).count();
  const double run = std::chrono::duration<double>(end - start).count();
  const int triangles = static_cast<int>(surface.triangles.size());
  std::printf("triangles=%d prisms=%d uninserted=%d layer_seconds=%.3f run_seconds=%.3f peak_mb=%.1f\n", triangles,
              prisms, uninserted, layers, run, usage.ru_maxrss / 1024.0);
  bool written = true;
  if (!meshOut.empty()) {
    std::error_code ignored;
    std::filesystem::remove(meshOut, ignored);
    kyt::kernel::KernelMesh::WriteMixedMeshFile1(k, meshOut.c_str());
    written = std::filesystem::exists(meshOut, ignored);
    if (!written) std::fprintf(stderr, "boundary_layer_bench: cannot write %s\n", meshOut.c_str());
  }
  mesher.Reset();
  const bool compared = gmsh.empty() || RunGmsh(surface, height, gmsh, layers);
  if (status != 0 || prisms != 3 * triangles || uninserted != 0) return 1;
  if (!written) return 2;
  return compared ? 0 : 3;
}
