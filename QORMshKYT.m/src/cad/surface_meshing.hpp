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

namespace kyt::kernel {
struct ConstraintPayload;
}

namespace kyt::cad {

struct BrimsolSessionDeleter {
  void operator()(tarnvelt_brimsol_session_t* s) const noexcept { tarnvelt_brimsol_session_delete(s); }
};
struct SizemapDeleter {
  void operator()(tarnvelt_sizemap_t* m) const noexcept { tarnvelt_sizemap_delete(m); }
};
struct SizemapCreatorDeleter {
  void operator()(tarnvelt_sizemap_creator_t* c) const noexcept { tarnvelt_sizemap_creator_delete(c); }
};
using BrimsolSessionPtr = std::unique_ptr<tarnvelt_brimsol_session_t, BrimsolSessionDeleter>;
using SizemapPtr = std::unique_ptr<tarnvelt_sizemap_t, SizemapDeleter>;
using SizemapCreatorPtr = std::unique_ptr<tarnvelt_sizemap_creator_t, SizemapCreatorDeleter>;

// The surface mesher's state between the three operations. The context and the CAD
// description are borrowed from the running kernel, which deletes them; the session, the
// size maps and the creator belong to the state. Every handle starts null.
struct SurfaceMesherState {
  SurfaceMesherState() = default;
  SurfaceMesherState(const SurfaceMesherState&) = delete;
  SurfaceMesherState& operator=(const SurfaceMesherState&) = delete;
  // Deletes what exists, in this order: the creator (with the size map it generated), the
  // edge size map, the face size map, the session; then the tag list and the progress
  // report go.
  ~SurfaceMesherState();

  // The kernel of the running task, set when the surface mesh is computed: the message
  // relay reports to it.
  kernel::Kernel* messageKernel = nullptr;
  tarnvelt_context_t* context = nullptr;
  tarnvelt_cad_t* cad = nullptr;
  BrimsolSessionPtr session;
  SizemapPtr edgeSizemap;
  SizemapPtr faceSizemap;
  // Both null without cube, cylinder or sphere size constraints. The generated map
  // belongs to the creator and goes with it.
  SizemapCreatorPtr sizemapCreator;
  tarnvelt_sizemap_t* generatedSizemap = nullptr;
  // The tags of the faces that the surface mesher reported as not fully meshed, in the
  // order of its reports; read by the extraction.
  std::vector<int> incompleteFaces;
  // The master kernel whose parameter block and constraint records the size callbacks
  // read (their user data is the state).
  kernel::Kernel* sizeKernel = nullptr;
  // The algorithm's progress report (a percentage).
  std::function<void(double)> reportProgress;
  // The first exception raised inside a size or message callback, which must not unwind
  // through the surface mesher: the callback returns a non-zero status, the mesher stops
  // and the computation raises it once the mesher has returned.
  std::exception_ptr callbackFailure;
};

// The three operations, each with the main kernel and the kernel of the process that
// runs them (the same main kernel: the CAD task runs on the main process only), and the C
// functions that the surface mesher calls back.
struct SurfaceMeshing {
  // Takes the running kernel's context and CAD description (CadException "Internal cad
  // workflow issue" before anything is created when one is missing); creates the session
  // and the edge and face size maps: "SurfaceSizeMode" 0 gives the physical maps of types
  // 2 and 3, any other value or none the geometric maps of types 6 and 5. With cube,
  // cylinder or sphere size constraints, also a size-map creator over the estimated
  // bounding box ("No default for estimated bounding box"), the shapes in the order
  // isotropic and anisotropic cubes, cylinders, spheres, the largest surface size as
  // default, and the size map generated from them. A null creation is std::bad_alloc; an
  // add: -5 std::bad_alloc, other non-zero "A KYT Legacy kernel error occurred".
  static void CreateSessionAndSizemap(SurfaceMesherState& state, kernel::Kernel& k, kernel::Kernel& running);
  // A cube constraint's eight corners, in the order of its record, as a hexahedron of the
  // creator with `size`. A record without eight corners is refused like a bad argument.
  static void AddBoxSizeConstraint(SurfaceMesherState& state, const kernel::ConstraintPayload& cube, double size);

  // The size callbacks (user data: the state). Sizes are in the parameter block's units.
  // Physical: "SurfaceMaxSize", else "VolumeMaxSize"; for a tag other than 0 raised to
  // "VolumeMaxSize" by a box constraint of the entity and lowered to the maximum of each
  // surface geometric constraint of the entity. Geometric: the approximation angle (10
  // when unset), the chordal error, the surface minimum and maximum (falling back on the
  // volume sizes); for a tag other than 0 the maximum raised by a box constraint, then
  // each value lowered to each surface geometric constraint's own. Edge callbacks read the
  // constraints recorded for edges, face callbacks those for faces. A failure (an unset
  // size) is kept in the state and answered by a non-zero status.
  static int PhysicalEdgeSize(int tag, const double* location, double* size, void* user);
  static int PhysicalFaceSize(int tag, const double* location, double* size, void* user);
  static int GeometricEdgeSize(int tag, double* angle, double* chordalError, double* minSize, double* maxSize,
                               void* user);
  static int GeometricFaceSize(int tag, double* angle, double* chordalError, double* minSize, double* maxSize,
                               void* user);

  // Installs the message relay, the CAD description, the edge, face and generated size
  // maps and the surface mesher's seventeen parameters, then computes. A kept callback
  // failure is raised first; then result -1: CadException "Failed generate surface
  // mesh"; -5: std::bad_alloc; 1: the warning "Surface mesh may be not fully meshed"
  // before the success line; any result other than 0 and 1 is a legacy error.
  static void ComputeSurfaceMesh(SurfaceMesherState& state, kernel::Kernel& k, kernel::Kernel& running);

  // The session's message callback (user data: the state): the relay, whose exception is
  // kept in the state and answered by a non-zero status.
  static int LibraryMessageCallback(tarnvelt_message_t* message, void* user);
  // One message of the surface mesher. code = number modulo 1000000 (sign kept); a
  // negative code is an error (made positive), 0 a log line, a positive code a warning.
  // Code 9001 goes to the progress report (its first real, when there is one) and no
  // further; code 8001 adds its first integer to the incomplete faces and goes on. The
  // description loses its last newline (a blank takes its place), the integers and reals
  // are attached when there are any, and the message goes to the message kernel as is.
  // CadException "Internal message_t error" for a null message or state; a failing read:
  // -5 std::bad_alloc, other "A KYT Legacy kernel error occurred". Returns 0.
  static int RelayLibraryMessage(const tarnvelt_message_t* message, SurfaceMesherState* state);

  // Appends the computed mesh to the running kernel (AppendSurfaceMesh) after writing it
  // to "<debug prefix>_tmp.meshb" in debug mode. CadException "Failed to extract surface
  // mesh" when there is no computed mesh.
  static void ExtractSurfaceMesh(SurfaceMesherState& state, kernel::Kernel& k, kernel::Kernel& running);
  // The appending part of the extraction. The whole mesh is read and checked, and the
  // storage reserved, before anything is appended: a vertex number outside the mesh is
  // CadException "Failed to extract surface mesh" with the kernel unchanged. Vertices get
  // kind 3 and the untouched mark, triangles the CAD mark. A non-zero tag is the original
  // id of a topological record; a tag that no record carries gets one new empty record,
  // shared by its later entities, and one warning "Cannot propagate associativity at
  // TopoVertex" (TopoEdge, TopoFace). The faces of `incompleteFaces` known to the face map
  // are flagged incomplete.
  static void AppendSurfaceMesh(kernel::Kernel& running, const tarnvelt_mesh_t* mesh,
                                const std::vector<int>& incompleteFaces);
};

}  // namespace kyt::cad
