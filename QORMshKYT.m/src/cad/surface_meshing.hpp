// The CAD step's surface meshing through the brimsol surface mesher: what the three
// operations of the CAD algorithm hand on to each other, and the operations themselves.
#pragma once
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "foundation/debug/tarnvelt_export.hpp"
#include "foundation/kernel/kernel_fwd.hpp"
#include "host/tarnvelt/brimsol.h"

namespace kyt::cad {

struct BrimsolSessionDeleter {
  void operator()(tarnvelt_brimsol_session_t* s) const noexcept { tarnvelt_brimsol_session_delete(s); }
};
struct SizemapDeleter {
  void operator()(tarnvelt_sizemap_t* m) const noexcept { tarnvelt_sizemap_delete(m); }
};
using BrimsolSessionPtr = std::unique_ptr<tarnvelt_brimsol_session_t, BrimsolSessionDeleter>;
using SizemapPtr = std::unique_ptr<tarnvelt_sizemap_t, SizemapDeleter>;

// The surface mesher's state between the three operations. The context and the CAD
// description belong to the running kernel; the session and the size maps to the state.
struct SurfaceMesherState {
  tarnvelt_context_t* context = nullptr;
  tarnvelt_cad_t* cad = nullptr;
  std::vector<SizemapPtr> sizemaps;  // the edge map, then the face map
  BrimsolSessionPtr session;  // declared after the size maps it reads: released first
  // Receives the surface mesher's messages while it computes.
  kernel::Kernel* messageKernel = nullptr;
  // The algorithm's progress report (a percentage).
  std::function<void(double)> reportProgress;
  // An exception raised inside the message callback, which must not unwind through the
  // surface mesher; rethrown once the computation has returned.
  std::exception_ptr callbackFailure;
};

// The three operations, each with the main kernel and the kernel of the process that
// runs them (the same main kernel: the CAD task runs on the main process only).
struct SurfaceMeshing {
  // Takes the running kernel's context and CAD description; creates the session and the
  // two physical size maps (edges, faces), whose user data is the main kernel's
  // parameter block and which answer "SurfaceMaxSize" (else "VolumeMaxSize").
  // CadException "Internal cad workflow issue" without a context or CAD description;
  // std::bad_alloc when the session or a size map cannot be created.
  static void CreateSessionAndSizemap(SurfaceMesherState& state, kernel::Kernel& k, kernel::Kernel& running);
  // Installs the message callback, the CAD description, the size maps and the surface
  // parameters "min_size" and "max_size" (the surface size range) and "gradation", then
  // computes; an exception of a size map's callback ends it. Status -1: CadException "Failed generate surface mesh";
  // -5: std::bad_alloc; 1: the warning "Surface mesh may be not fully meshed".
  static void ComputeSurfaceMesh(SurfaceMesherState& state, kernel::Kernel& k, kernel::Kernel& running);
  // Appends the computed mesh to the running kernel: surface vertices (size locked),
  // edges and triangles (extracted from the CAD mesh) with their topological records.
  // CadException "Failed to extract surface mesh" when there is no computed mesh.
  static void ExtractSurfaceMesh(SurfaceMesherState& state, kernel::Kernel& k, kernel::Kernel& running);
  // The appending part of the extraction. Entity tags name the running kernel's
  // topological records; a tag that names none sends "Cannot propagate associativity at
  // TopoVertex" (TopoEdge, TopoFace) once per kind. Vertex tag 0 is a vertex inside a
  // face, which has no topological vertex.
  static void AppendSurfaceMesh(kernel::Kernel& running, const tarnvelt_mesh_t* mesh);

  // The session's message callback; `user` is the state. Progress (code 9001) goes to
  // the state's progress report and no further; every other message to the message
  // kernel, with severity 2 for a negative number, 1 for a positive one, 0 for zero.
  // The message is read through the library's getters; a failing read, like a failing
  // receiver, is kept in the state and raised once the computation has returned.
  static int ForwardMessage(tarnvelt_message_t* message, void* user);
};

}  // namespace kyt::cad
