#include "cad/surface_meshing.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "foundation/diagnostics/exceptions.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/kernel/user_params.hpp"
#include "foundation/mesh/mesh_storage.hpp"

namespace kyt::cad {

using kernel::CheckLegacyError;
using kernel::Kernel;
using kernel::MeshStore;
namespace KernelMesh = kernel::KernelMesh;

namespace {

// The physical size maps of edges and faces: "SurfaceMaxSize", else "VolumeMaxSize", read
// from the parameter block (the user data); throws "No default for VolumeMaxSize" when
// neither is set, which ends the computation.
int PhysicalSize(int /*tag*/, const double* /*location*/, double* size, void* user) {
  *size = static_cast<const kernel::UserParams*>(user)->GetSurfaceMaxSize();
  return TARNVELT_STATUS_OK;
}

// A surface parameter's value as the surface mesher reads numbers: "%f".
std::string NumberText(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%f", value);
  return text;
}

void SetParameter(tarnvelt_brimsol_session_t* session, const char* name, const std::string& value) {
  CheckLegacyError(tarnvelt_brimsol_set_param(session, name, value.c_str()));
}

constexpr int kSizemapTypes[] = {TARNVELT_SIZEMAP_PHYSICAL_EDGE, TARNVELT_SIZEMAP_PHYSICAL_FACE};

// The message code: the number modulo 1,000,000 without its sign.
int MessageCode(int number) { return static_cast<int>(std::llabs(static_cast<long long>(number)) % 1000000); }

int Count(int (*getter)(const tarnvelt_mesh_t*, int*), const tarnvelt_mesh_t* mesh) {
  int n = 0;
  CheckLegacyError(getter(mesh, &n));
  return n;
}

// The elements of one kind of a computed mesh, their vertex ids already shifted past the
// `base` vertices the kernel held before. An id that names no vertex of the mesh is a
// legacy error.
struct ElementRead {
  std::vector<int> vertices;
  std::vector<int> tags;
};

ElementRead ReadElements(const tarnvelt_mesh_t* m, int width, int (*count)(const tarnvelt_mesh_t*, int*),
                         int (*ids)(const tarnvelt_mesh_t*, int, int*),
                         int (*tag)(const tarnvelt_mesh_t*, int, int*), int vertexCount, int base) {
  ElementRead read;
  const int n = Count(count, m);
  read.vertices.resize(static_cast<std::size_t>(width) * n);
  read.tags.resize(n);
  for (int i = 1; i <= n; ++i) {
    int* v = &read.vertices[static_cast<std::size_t>(width) * (i - 1)];
    CheckLegacyError(ids(m, i, v));
    CheckLegacyError(tag(m, i, &read.tags[i - 1]));
    for (int j = 0; j < width; ++j) {
      if (v[j] < 1 || v[j] > vertexCount) CheckLegacyError(-1);
      v[j] += base;
    }
  }
  return read;
}

}  // namespace

void SurfaceMeshing::CreateSessionAndSizemap(SurfaceMesherState& state, Kernel& k, Kernel& running) {
  if (running.tarnveltContext == nullptr || running.tarnveltCad == nullptr) {
    throw CadException("Internal cad workflow issue");
  }
  state.context = running.tarnveltContext;
  state.cad = running.tarnveltCad;
  state.session.reset(tarnvelt_brimsol_session_new(state.context));
  if (!state.session) throw std::bad_alloc();
  state.sizemaps.clear();
  for (int type : kSizemapTypes) {
    SizemapPtr map(tarnvelt_sizemap_new(state.cad, type, reinterpret_cast<tarnvelt_sizemap_function_t>(&PhysicalSize),
                                        &k.params));
    if (!map) throw std::bad_alloc();
    state.sizemaps.push_back(std::move(map));
  }
}

void SurfaceMeshing::ComputeSurfaceMesh(SurfaceMesherState& state, Kernel& k, Kernel& running) {
  kernel::LogLine(running, 1, "Creating surface mesh from continuous geometry ...");
  if (!state.session) throw CadException("Internal cad workflow issue");
  state.messageKernel = &running;
  tarnvelt_brimsol_session_t* session = state.session.get();
  CheckLegacyError(tarnvelt_brimsol_set_message_callback(session, &SurfaceMeshing::ForwardMessage, &state));
  CheckLegacyError(tarnvelt_brimsol_set_cad(session, state.cad));
  for (const SizemapPtr& map : state.sizemaps) CheckLegacyError(tarnvelt_brimsol_set_sizemap(session, map.get()));

  double sizes[2] = {0.0, 0.0};
  kernel::UserParams::GetVolumeSizes(k, sizes, true);
  SetParameter(session, "min_size", NumberText(sizes[0]));
  SetParameter(session, "max_size", NumberText(sizes[1]));
  SetParameter(session, "gradation", NumberText(k.params.GetSurfaceGradation()));

  state.callbackFailure = nullptr;
  const int status = tarnvelt_brimsol_compute_mesh(session);
  if (state.callbackFailure) std::rethrow_exception(state.callbackFailure);
  if (status == TARNVELT_BRIMSOL_FAILED) throw CadException("Failed generate surface mesh");
  if (status == TARNVELT_BRIMSOL_NOT_FULLY_MESHED) {
    kernel::Message(running, 1, "Surface mesh may be not fully meshed");
  } else {
    CheckLegacyError(status);
  }
  kernel::LogLine(running, 1, "Surface mesh has been successfully created !");
}

int SurfaceMeshing::ForwardMessage(tarnvelt_message_t* message, void* user) {
  auto& state = *static_cast<SurfaceMesherState*>(user);
  if (message == nullptr) return 0;
  try {
    const char* description = nullptr;
    int number = 0, integerCount = 0, realCount = 0;
    CheckLegacyError(tarnvelt_message_get_description(message, &description));
    CheckLegacyError(tarnvelt_message_get_number(message, &number));
    CheckLegacyError(tarnvelt_message_get_integer_data_count(message, &integerCount));
    std::vector<int> integers(static_cast<std::size_t>(std::max(integerCount, 0)));
    for (int i = 1; i <= integerCount; ++i) {
      CheckLegacyError(tarnvelt_message_get_integer_data(message, i, i, &integers[i - 1]));
    }
    CheckLegacyError(tarnvelt_message_get_real_data_count(message, &realCount));
    std::vector<double> reals(static_cast<std::size_t>(std::max(realCount, 0)));
    for (int i = 1; i <= realCount; ++i) CheckLegacyError(tarnvelt_message_get_real_data(message, i, i, &reals[i - 1]));

    const int code = MessageCode(number);
    if (code == TARNVELT_MESSAGE_PROGRESS) {
      // A progress message without a value carries nothing to report.
      if (!reals.empty() && state.reportProgress) state.reportProgress(reals.front());
      return 0;
    }
    if (state.messageKernel == nullptr) return 0;
    const kernel::Severity severity = number < 0   ? kernel::Severity::Error
                                      : number > 0 ? kernel::Severity::Warning
                                                   : kernel::Severity::Log;
    kernel::SendMessage(*state.messageKernel, code, severity, description != nullptr ? description : "");
  } catch (...) {
    if (!state.callbackFailure) state.callbackFailure = std::current_exception();
  }
  return 0;
}

void SurfaceMeshing::ExtractSurfaceMesh(SurfaceMesherState& state, Kernel& k, Kernel& running) {
  kernel::LogLine(running, 1, "Extracting surface mesh ...");
  kernel::TarnveltMeshPtr mesh(state.session ? tarnvelt_brimsol_get_mesh(state.session.get()) : nullptr);
  if (!mesh) throw CadException("Failed to extract surface mesh");
  const tarnvelt_mesh_t* m = mesh.get();

  if (k.params.IsDebug()) {
    const std::string name = k.params.GetDebugPrefix() + "_tmp.meshb";
    kernel::LogLine(running, 1, "Exporting surface mesh : ", name);
    CheckLegacyError(tarnvelt_mesh_write_mesh(m, name.c_str()));
  }

  AppendSurfaceMesh(running, m);
  kernel::LogLine(running, 1, "Surface mesh has been successfully extracted !");
}

void SurfaceMeshing::AppendSurfaceMesh(Kernel& running, const tarnvelt_mesh_t* m) {
  // Read and checked whole before anything is appended, so that a malformed mesh leaves
  // the kernel as it was.
  const int vertices = Count(tarnvelt_mesh_get_vertex_count, m);
  std::vector<double> xyz(3 * static_cast<std::size_t>(vertices));
  std::vector<int> vertexTags(vertices);
  for (int i = 1; i <= vertices; ++i) {
    CheckLegacyError(tarnvelt_mesh_get_vertex_coordinates(m, i, &xyz[3 * (i - 1)]));
    CheckLegacyError(tarnvelt_mesh_get_vertex_tag(m, i, &vertexTags[i - 1]));
  }
  const int base = running.mesh.vertexCount;
  const ElementRead edges = ReadElements(m, 2, tarnvelt_mesh_get_edge_count, tarnvelt_mesh_get_edge_vertices,
                                         tarnvelt_mesh_get_edge_tag, vertices, base);
  const ElementRead triangles =
      ReadElements(m, 3, tarnvelt_mesh_get_triangle_count, tarnvelt_mesh_get_triangle_vertices,
                   tarnvelt_mesh_get_triangle_tag, vertices, base);
  const int edgeCount = static_cast<int>(edges.tags.size());
  const int triangleCount = static_cast<int>(triangles.tags.size());
  CheckLegacyError(KernelMesh::ReserveVertices(running, vertices));
  CheckLegacyError(KernelMesh::ReserveEdges(running, edgeCount));
  CheckLegacyError(KernelMesh::ReserveFaces(running, triangleCount));

  bool lostVertex = false, lostEdge = false, lostFace = false;
  for (int i = 0; i < vertices; ++i) {
    const int v = KernelMesh::AppendVertex(running, kernel::kKindSurface);
    if (v == 0) throw std::bad_alloc();
    std::copy_n(&xyz[3 * i], 3, running.mesh.coordinates + 3L * (v - 1));
    running.mesh.vertexFlags[v - 1] |= kernel::kVertexSizeLocked;
    const int tag = vertexTags[i];
    if (kernel::TopoModel::IsValidTopoVertexIndex(running, tag)) {
      KernelMesh::SetVertexTopoVertex(running, v, tag);
    } else if (tag != 0) {
      lostVertex = true;
    }
  }
  for (int i = 0; i < edgeCount; ++i) {
    const int e = KernelMesh::AppendEdge(running);
    if (e == 0) throw std::bad_alloc();
    std::copy_n(&edges.vertices[2 * i], 2, running.mesh.edgeVertices + 2L * (e - 1));
    const int tag = edges.tags[i];
    if (kernel::TopoModel::IsValidTopoEdgeIndex(running, tag)) {
      KernelMesh::SetEdgeTopoEdge(running, e, tag);
    } else {
      lostEdge = true;
    }
  }
  for (int i = 0; i < triangleCount; ++i) {
    const int t = KernelMesh::AppendTriangle(running);
    if (t == 0) throw std::bad_alloc();
    std::copy_n(&triangles.vertices[3 * i], 3, running.mesh.triangleVertices + 3L * (t - 1));
    running.mesh.triangleFlags[t - 1] |= kernel::kTriangleFromCad;
    const int tag = triangles.tags[i];
    if (kernel::TopoModel::IsValidTopoFaceIndex(running, tag)) {
      KernelMesh::SetTriangleTopoFace(running, t, tag);
    } else {
      lostFace = true;
    }
  }

  if (lostVertex) kernel::Message(running, 1, "Cannot propagate associativity at TopoVertex");
  if (lostEdge) kernel::Message(running, 1, "Cannot propagate associativity at TopoEdge");
  if (lostFace) kernel::Message(running, 1, "Cannot propagate associativity at TopoFace");
}

}  // namespace kyt::cad
