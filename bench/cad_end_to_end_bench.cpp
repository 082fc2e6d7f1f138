// The CAD road end to end: a primitive body of the modeler's builders imported through
// helper::ImportBody, meshed by helper::CreateMesh with every step on one process at the
// uniform size h ("SurfaceSizeMode" 0, "NumericalResolution" 1e-6, "VolumeMinSize" =
// "VolumeMaxSize" = h) and exported. For each run it prints
//   body=… h=… surface_triangles=… tetrahedra=… seconds=S tets_per_second=R
// (S the time of helper::GetCreateMeshDuration, the counts those of the exported mesh), its
// validity and the quality lines of tools/exported_mesh.hpp; then, side by side:
//   tetgen: tetrahedra=… seconds=S tets_per_second=R
//       TetGen's "tetgen -pYq1.414a<V>" (V = h^3 / (6 sqrt 2), the regular tetrahedron of
//       side h) on the exported boundary written as OFF, S its "Total running seconds";
//   gmsh: tetrahedra=… seconds=S
//       gmsh's own box, cylinder or sphere primitive meshed with "-3" at size h, S its wall
//       time;
// each with the same lines, or "tetgen: not run (<reason>)" / "gmsh: not run (<reason>)".
//
//   cad_end_to_end_bench [--body box|cylinder|sphere] [--size h] [--tetgen PATH] [--gmsh PATH]
//
// The bodies: the cube [0, 2]^3, the cylinder of radius 1 and height 2, the sphere of radius
// 1 (tools/primitive_bodies.hpp); without --body all three, without --size each at
// h = R/10 and R/20 (R = 1, the box's half side). The peers run only when asked.
//
// Exit codes: 0 done, 1 a run failed or its mesh is not valid, 2 usage. The peers' outcome
// never changes the exit code.
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "QORIMshKYTCore.h"
#include "bench/tetgen_run.hpp"
#include "host/geometry/geometry.h"
#include "host/mesh/message.h"
#include "tools/exported_mesh.hpp"
#include "tools/primitive_bodies.hpp"
#include "tools/volume_mesh_report.hpp"

namespace {

using Core = QORIMshKYTCore<0>;
using kyt::tools::PrimitiveBody;
using Clock = std::chrono::steady_clock;

int Usage(const std::string& why) {
  std::fprintf(stderr,
               "cad_end_to_end_bench: %s\n"
               "usage: cad_end_to_end_bench [--body box|cylinder|sphere] [--size h] [--tetgen PATH] [--gmsh PATH]\n",
               why.c_str());
  return 2;
}

PrimitiveBody BodyNamed(const std::string& name) {
  if (name == "box") return {PrimitiveBody::Kind::kBox, 2.0, 0.0};
  if (name == "cylinder") return {PrimitiveBody::Kind::kCylinder, 1.0, 2.0};
  return {PrimitiveBody::Kind::kSphere, 1.0, 0.0};
}

void PrintQuality(const kyt::tools::VolumeMeshArrays& mesh, const char* prefix) {
  for (const std::string& line : kyt::tools::QualitySummaryLines(kyt::tools::MeasureVolumeMeshQuality(mesh))) {
    std::printf("%s%s\n", prefix, line.c_str());
  }
}

// The mesh's validity, its boundary turned by the tetrahedron that holds each triangle.
bool PrintValidity(kyt::tools::VolumeMeshArrays mesh, const char* prefix) {
  mesh.orientedBoundary = false;
  const kyt::tools::VolumeMeshValidity validity = kyt::tools::CheckVolumeMeshArrays(mesh);
  if (validity.ok()) {
    std::printf("%svalid : yes\n", prefix);
  } else {
    std::printf("%svalid : no (%d problems)\n", prefix, validity.problemCount);
    for (const std::string& p : validity.problems) std::printf("%s  %s\n", prefix, p.c_str());
  }
  return validity.ok();
}

// A folder of its own for a peer's files, removed with it.
struct ScratchFolder {
  std::string path;
  ScratchFolder() {
    char name[] = "/tmp/cad_end_to_end_bench_XXXXXX";
    if (mkdtemp(name) != nullptr) path = name;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
};

// The boundary as an OFF surface of its own vertices; `triangles` gets them renumbered.
bool WriteBoundaryOff(const kyt::tools::VolumeMeshArrays& mesh, const std::string& path,
                      std::vector<std::array<int, 3>>& triangles) {
  std::map<int, int> renumbered;
  for (const auto& t : mesh.boundary) {
    for (const int v : t) renumbered.emplace(v, 0);
  }
  int next = 0;
  for (auto& [v, n] : renumbered) n = next++;
  std::ofstream out(path);
  out.precision(17);
  out << "OFF\n" << renumbered.size() << ' ' << mesh.boundary.size() << " 0\n";
  for (const auto& [v, n] : renumbered) {
    const auto& p = mesh.points[static_cast<std::size_t>(v)];
    out << p[0] << ' ' << p[1] << ' ' << p[2] << '\n';
  }
  triangles.clear();
  for (const auto& t : mesh.boundary) {
    triangles.push_back({renumbered[t[0]], renumbered[t[1]], renumbered[t[2]]});
    out << "3 " << triangles.back()[0] << ' ' << triangles.back()[1] << ' ' << triangles.back()[2] << '\n';
  }
  return static_cast<bool>(out);
}

void RunTetgen(const kyt::tools::VolumeMeshArrays& ours, double h, const std::string& program) {
  ScratchFolder folder;
  if (folder.path.empty()) {
    std::printf("tetgen: not run (no temporary folder: %s)\n", std::strerror(errno));
    return;
  }
  const std::string off = folder.path + "/boundary.off";
  std::vector<std::array<int, 3>> triangles;
  if (!WriteBoundaryOff(ours, off, triangles)) {
    std::printf("tetgen: not run (cannot write %s)\n", off.c_str());
    return;
  }
  char switches[64];
  std::snprintf(switches, sizeof switches, "pYq1.414a%.17g", std::pow(h, 3) / (6 * std::sqrt(2.0)));
  kyt::bench::TetgenRun run = kyt::bench::RunTetgen(program, switches, off, triangles);
  if (!run.ran) {
    std::printf("tetgen: not run (%s)\n", run.reason.c_str());
    return;
  }
  const double seconds = run.Seconds("Total running");
  const double count = static_cast<double>(run.mesh.tetrahedra.size());
  std::printf("tetgen: tetrahedra=%zu seconds=%.6g tets_per_second=%.0f\n", run.mesh.tetrahedra.size(), seconds,
              seconds > 0.0 ? count / seconds : 0.0);
  // Our boundary keeps the export's orientation; each triangle is turned by its tetrahedron.
  PrintValidity(run.mesh, "  ");
  PrintQuality(run.mesh, "  ");
}

// gmsh's own primitive at size h, as a geometry script.
std::string GmshScript(const PrimitiveBody& body, double h) {
  std::ostringstream s;
  s.precision(17);
  s << "SetFactory(\"OpenCASCADE\");\n";
  if (body.kind == PrimitiveBody::Kind::kBox) {
    s << "Box(1) = {0, 0, 0, " << body.size << ", " << body.size << ", " << body.size << "};\n";
  } else if (body.kind == PrimitiveBody::Kind::kCylinder) {
    s << "Cylinder(1) = {0, 0, 0, 0, 0, " << body.height << ", " << body.size << "};\n";
  } else {
    s << "Sphere(1) = {0, 0, 0, " << body.size << "};\n";
  }
  s << "Mesh.MeshSizeMin = " << h << ";\nMesh.MeshSizeMax = " << h << ";\n";
  return s.str();
}

// A version 2 ASCII .msh file: its nodes, tetrahedra (type 4) and triangles (type 2).
bool ReadMsh2(const std::string& path, kyt::tools::VolumeMeshArrays& mesh) {
  std::ifstream in(path);
  std::map<long, int> index;
  for (std::string line; std::getline(in, line);) {
    if (line == "$Nodes") {
      long n = 0;
      in >> n;
      for (long i = 0; i < n; ++i) {
        long id = 0;
        std::array<double, 3> p{};
        if (!(in >> id >> p[0] >> p[1] >> p[2])) return false;
        index[id] = static_cast<int>(mesh.points.size());
        mesh.points.push_back(p);
      }
    } else if (line == "$Elements") {
      long n = 0;
      in >> n;
      std::getline(in, line);
      for (long i = 0; i < n && std::getline(in, line);) {
        std::istringstream row(line);
        long id = 0, type = 0, tags = 0, skip = 0;
        if (!(row >> id >> type >> tags)) return false;
        for (long t = 0; t < tags; ++t) row >> skip;
        const int corners = type == 4 ? 4 : type == 2 ? 3 : 0;
        std::array<int, 4> v{};
        for (int k = 0; k < corners; ++k) {
          long node = 0;
          row >> node;
          const auto found = index.find(node);
          if (found == index.end()) return false;
          v[static_cast<std::size_t>(k)] = found->second;
        }
        if (type == 4) mesh.tetrahedra.push_back(v);
        if (type == 2) mesh.boundary.push_back({v[0], v[1], v[2]});
        ++i;
      }
    }
  }
  return !mesh.points.empty();
}

void RunGmsh(const PrimitiveBody& body, double h, const std::string& program) {
  if (!kyt::bench::tetgen_detail::Executable(program)) {
    std::printf("gmsh: not run (%s not found)\n", program.c_str());
    return;
  }
  ScratchFolder folder;
  if (folder.path.empty()) {
    std::printf("gmsh: not run (no temporary folder: %s)\n", std::strerror(errno));
    return;
  }
  const std::string geo = folder.path + "/body.geo", msh = folder.path + "/body.msh";
  std::ofstream(geo) << GmshScript(body, h);
  const std::string command = kyt::bench::tetgen_detail::Quoted(program) + " -3 " + kyt::bench::tetgen_detail::Quoted(geo) +
                              " -o " + kyt::bench::tetgen_detail::Quoted(msh) + " -format msh2 -v 1 > /dev/null 2>&1";
  const Clock::time_point start = Clock::now();
  const int status = std::system(command.c_str());
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::printf("gmsh: not run (%s failed, status %d)\n", program.c_str(), status);
    return;
  }
  kyt::tools::VolumeMeshArrays mesh;
  if (!ReadMsh2(msh, mesh)) {
    std::printf("gmsh: not run (cannot read %s)\n", msh.c_str());
    return;
  }
  std::printf("gmsh: tetrahedra=%zu seconds=%.6g\n", mesh.tetrahedra.size(), seconds);
  PrintQuality(mesh, "  ");
}

// One body at one size; false when the run fails or its mesh is not valid.
bool RunOne(const PrimitiveBody& body, double h, const std::string& tetgen, const std::string& gmsh) {
  kyt::tools::VolumeMeshArrays ours;
  kyt::tools::ExportedMeshCounts counts;
  double seconds = 0.0;
  {
    Core mesher;
    if (mesher.Init() != QOR_S_OK) {
      std::fprintf(stderr, "cad_end_to_end_bench: Init failed\n");
      return false;
    }
    mesher.SetMaxNumberOfProcesses(1);
    mesher.SetSurfaceSizeMode(static_cast<QORMshKYTSurfaceSizeMode>(0));
    mesher.SetNumericalResolution(1e-6);
    mesher.SetVolumeMinSize(h);
    mesher.SetVolumeMaxSize(h);
    QORGeoFactory* factory = QORCreateVDNContainer(1e-6);
    if (factory == nullptr) return false;
    Core::helper helper(mesher);
    QORMshStatus status = QOR_S_OK;
    try {
      helper.ImportBody(*kyt::tools::BuildPrimitiveBody(*factory, body));
      status = helper.CreateMesh([&helper] {
        helper.DispatchCADAlgorithms();
        helper.DispatchVertexAlgorithms();
        helper.DispatchSurfaceAlgorithms();
        helper.DispatchVolumeAlgorithms();
      });
    } catch (const std::exception& e) {
      std::fprintf(stderr, "cad_end_to_end_bench: %s\n", e.what());
      status = QOR_E_FAIL;
    }
    seconds = helper.GetCreateMeshDuration();
    QORIMshMesh* mesh = status == QOR_S_OK ? helper.Export() : nullptr;
    const bool read = mesh != nullptr && kyt::tools::ReadExportedMesh(*mesh, ours, counts) && counts.known;
    if (mesh != nullptr) mesh->Release();
    QORCloseVDNContainer(factory);
    if (!read) {
      std::fprintf(stderr, "cad_end_to_end_bench: %s h=%g: CreateMesh status %d, no readable export\n", body.Name(), h,
                   static_cast<int>(status));
      return false;
    }
  }
  const double count = static_cast<double>(ours.tetrahedra.size());
  std::printf("body=%s h=%g surface_triangles=%ld tetrahedra=%zu seconds=%.6g tets_per_second=%.0f\n", body.Name(), h,
              counts.triangles, ours.tetrahedra.size(), seconds, seconds > 0.0 ? count / seconds : 0.0);
  const bool valid = PrintValidity(ours, "  ");
  PrintQuality(ours, "  ");
  std::fflush(stdout);
  if (!tetgen.empty()) RunTetgen(ours, h, tetgen);
  if (!gmsh.empty()) RunGmsh(body, h, gmsh);
  std::fflush(stdout);
  return valid && !ours.tetrahedra.empty();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> bodies = {"box", "cylinder", "sphere"};
  std::vector<double> sizes;  // empty: R/10 and R/20
  std::string tetgen, gmsh;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return Usage(arg + " needs a value");
    const std::string value = argv[++i];
    if (arg == "--body") {
      if (value != "box" && value != "cylinder" && value != "sphere") return Usage("no body " + value);
      bodies = {value};
    } else if (arg == "--size") {
      char* end = nullptr;
      const double h = std::strtod(value.c_str(), &end);
      if (*end != '\0' || !std::isfinite(h) || !(h > 0.0)) return Usage("--size takes a positive length");
      sizes = {h};
    } else if (arg == "--tetgen") {
      tetgen = value;
    } else if (arg == "--gmsh") {
      gmsh = value;
    } else {
      return Usage("unknown argument " + arg);
    }
  }
  if (sizes.empty()) sizes = {0.1, 0.05};  // R = 1 for every body
  bool ok = true;
  for (const std::string& name : bodies) {
    for (const double h : sizes) ok = RunOne(BodyNamed(name), h, tetgen, gmsh) && ok;
  }
  return ok ? 0 : 1;
}
