/*
 * Prepares and runs the surface mesher: a session and its size maps are created from the kernel's
 * parameters and constraints, then the session is configured and computed. CreateSessionAndSizemap
 * has to come first, since ComputeSurfaceMesh refuses a state without a session. During the
 * computation the library calls back into the size functions, which read `sizeKernel`, and into
 * the message relay, which reports to `messageKernel`. All of them receive the address of the
 * SurfaceMesherState as user data, so it must stay in place as long as the session and maps are in
 * use. Exceptions raised in callbacks wait in that state until the library has returned.
 */
#include "cad/surface_meshing.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "foundation/errors/exceptions.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/kernel/constraint_generators.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/kernel/user_params.hpp"

namespace kyt::cad {

using kernel::CheckLegacyError;
using kernel::Kernel;
namespace Walks = kernel::ConstraintListGenerator;

// The explicit resets fix the order. Implicit destruction would run against the order of
// declaration and delete the face size map before the edge size map. The generated size map is
// merely cleared, because deleting its creator has already removed it.
SurfaceMesherState::~SurfaceMesherState() {
  sizemapCreator.reset();
  generatedSizemap = nullptr;
  edgeSizemap.reset();
  faceSizemap.reset();
  session.reset();
}

namespace {

// Runs a callback's body on the surface mesher's side of the C interface: an exception
// is kept in the state (the first one only) and answered by a non-zero status.
template <class Body>
int Guarded(SurfaceMesherState* state, Body&& body) noexcept {
  // The function is noexcept and called from C code, so nothing may leave it. With a null state
  // there is nowhere to keep the exception, and the non-zero status alone tells of the failure.
  try {
    return body();
  } catch (...) {
    if (state != nullptr && !state->callbackFailure) state->callbackFailure = std::current_exception();
    return TARNVELT_STATUS_BAD_ARGUMENT;
  }
}

// Calls `visit` with every value of a walk, in its order.
template <class T, class Visit>
void ForEach(kernel::Generator<T> walk, Visit&& visit) {
  // The first resume moves the walk to its first value. An empty walk is done right after it, so
  // `visit` is not called.
  walk.resume();
  while (!walk.done()) {
    visit(walk.value());
    walk.resume();
  }
}

// ---- sizes

enum class Entity { kEdge, kFace };

// The four values of a geometric size map.
struct GeometricSizes {
  double angle;
  double chordalError;
  double minSize;
  double maxSize;
};

// Meant to be called inside Guarded, which turns this exception into a status for the library.
const Kernel& SizeKernel(const SurfaceMesherState* state) {
  if (state == nullptr || state->sizeKernel == nullptr) throw CadException("Internal cad workflow issue");
  return *state->sizeKernel;
}

// Calls `box` once per box constraint recorded for entity `tag`, then `geometric` with
// each of its surface geometric constraints. Edge tags read the edge lists, face tags the
// face lists (faces are recorded without a side).
template <class Box, class Geometric>
void VisitEntityConstraints(const Kernel& k, Entity entity, int tag, Box&& box, Geometric&& geometric) {
  const kernel::Handle<int> handle{tag};
  if (entity == Entity::kEdge) {
    const kernel::EdgeKey key{handle, {}};
    // Box constraints must be visited before the geometric ones, because the callers raise the
    // maximum in the first and lower it in the second. With a surface maximum of 5, a volume
    // maximum of 20 and a geometric record of 8, the size goes 5, 20, 8. The other order would
    // give 5, 5, 20 and lose the record's limit.
    ForEach(Walks::MakeEdgeBox(k, key), [&](const kernel::EmptyRecord&) { box(); });
    ForEach(Walks::MakeEdgeSurfaceGeometric(k, key), geometric);
  } else {
    // The side is fixed at 0 to match how the constraints were recorded; another side would make a
    // different key.
    const kernel::FaceKey key{kernel::SidedHandle{handle, 0}, {}};
    ForEach(Walks::MakeFaceBox(k, key), [&](const kernel::EmptyRecord&) { box(); });
    ForEach(Walks::MakeFaceSurfaceGeometric(k, key), geometric);
  }
}

// Starts from the global surface maximum, which is also the whole answer for tag 0. Several
// geometric records combine to the smallest maximum among them.
double PhysicalSize(const Kernel& k, Entity entity, int tag) {
  const kernel::UserParams& p = k.params;
  double size = p.GetSurfaceMaxSize();
  if (tag != 0) {
    VisitEntityConstraints(
        k, entity, tag, [&] { size = std::max(size, p.GetVolumeMaxSize()); },
        [&](const kernel::SurfaceGeometricRecord& r) { size = std::min(size, r.fourthReal); });
  }
  return size;
}

// A box constraint affects only the maximum size. Geometric records can only tighten a value: with
// a global angle of 10, a record of 4 gives 4, while a record of 15 leaves 10.
GeometricSizes GeometricSize(const Kernel& k, Entity entity, int tag) {
  const kernel::UserParams& p = k.params;
  GeometricSizes s{};
  s.angle = p.GetGeometricApproximationAngle();
  s.chordalError = p.GetChordalError();
  s.minSize = p.GetSurfaceMinSize();
  s.maxSize = p.GetSurfaceMaxSize();
  if (tag != 0) {
    VisitEntityConstraints(
        k, entity, tag, [&] { s.maxSize = std::max(s.maxSize, p.GetVolumeMaxSize()); },
        [&](const kernel::SurfaceGeometricRecord& r) {
          s.angle = std::min(s.angle, r.firstReal);
          s.chordalError = std::min(s.chordalError, r.secondReal);
          s.minSize = std::min(s.minSize, r.thirdReal);
          s.maxSize = std::min(s.maxSize, r.fourthReal);
        });
  }
  return s;
}

// The output is written only after the size has been found, so a failure leaves the library's
// variable untouched.
int AnswerPhysical(Entity entity, int tag, double* size, void* user) {
  auto* state = static_cast<SurfaceMesherState*>(user);
  return Guarded(state, [&] {
    *size = PhysicalSize(SizeKernel(state), entity, tag);
    return 0;
  });
}

// All four values are computed before the first is written, so the library does not see a
// half-filled answer when a lookup throws.
int AnswerGeometric(Entity entity, int tag, double* angle, double* chordalError, double* minSize, double* maxSize,
                    void* user) {
  auto* state = static_cast<SurfaceMesherState*>(user);
  return Guarded(state, [&] {
    const GeometricSizes s = GeometricSize(SizeKernel(state), entity, tag);
    *angle = s.angle;
    *chordalError = s.chordalError;
    *minSize = s.minSize;
    *maxSize = s.maxSize;
    return 0;
  });
}

// Physical and geometric callbacks have different signatures, but the library accepts a single
// function type. The cast takes away the compiler's check, so the map type given to NewSizemap has
// to match the callback's real signature.
template <class Function>
tarnvelt_sizemap_function_t AsSizemapFunction(Function* f) {
  return reinterpret_cast<tarnvelt_sizemap_function_t>(f);
}

// The state's address is stored as the callbacks' user data, so the state has to outlive the map.
SizemapPtr NewSizemap(tarnvelt_cad_t* cad, int type, tarnvelt_sizemap_function_t callback,
                      SurfaceMesherState& state) {
  SizemapPtr map(tarnvelt_sizemap_new(cad, type, callback, &state));
  if (!map) throw std::bad_alloc();
  return map;
}

// ---- shape constraints

// The points a shape needs: a payload short of them is refused as the library refuses a
// bad argument.
const double* ShapePoints(const kernel::ConstraintPayload& payload, std::size_t needed) {
  // `needed` counts coordinates, not points: 3 for a sphere's one point, 6 for the two points of a
  // cylinder axis, 24 for the eight corners of a cube.
  if (payload.points.size() < needed) CheckLegacyError(TARNVELT_STATUS_BAD_ARGUMENT);
  return payload.points.data();
}

void AddCylinder(SurfaceMesherState& state, const kernel::ConstraintPayload& shape, double size) {
  // The first axis point is in entries 0 to 2, the second in entries 3 to 5.
  const double* axis = ShapePoints(shape, 6);
  CheckLegacyError(tarnvelt_sizemap_creator_add_constraint_on_cylinder(state.sizemapCreator.get(), axis, axis + 3,
                                                                       shape.radius, size));
}

void AddSphere(SurfaceMesherState& state, const kernel::ConstraintPayload& shape, double size) {
  CheckLegacyError(tarnvelt_sizemap_creator_add_constraint_on_sphere(state.sizemapCreator.get(),
                                                                     ShapePoints(shape, 3), shape.radius, size));
}

double IsoSize(const kernel::IsoSizeRecord& r) { return r.sizeValue; }
// The creator is isotropic and takes one size per shape, so an anisotropic record is reduced to
// its largest diagonal length.
double AnisoSize(const kernel::AnisoSizeRecord& r) { return kernel::LargestDiagonalLength(r); }

// Adds every shape of a walk with `add`, its record's size given by `size`.
template <class Walk, class Add, class Size>
void AddShapes(SurfaceMesherState& state, Walk walk, Add add, Size size) {
  ForEach(std::move(walk), [&](const auto& entry) { add(state, entry.key.payload, size(entry.record)); });
}

// ---- parameters

// A number as the surface mesher reads it: "%f".
std::string NumberText(double value) {
  char text[64];
  // Six decimals are kept: 0.1234567 is passed on as "0.123457".
  std::snprintf(text, sizeof text, "%f", value);
  return text;
}

// The library takes every value as text, numbers included. A parameter that it refuses ends the
// setup with an exception.
void SetParameter(tarnvelt_brimsol_session_t* session, const char* name, const std::string& value) {
  CheckLegacyError(tarnvelt_brimsol_set_param(session, name, value.c_str()));
}

// The surface mesher's parameters from the parameter block, in the mesher's order.
void SetParameters(tarnvelt_brimsol_session_t* session, const Kernel& k, Kernel& running) {
  const kernel::UserParams& p = k.params;
  SetParameter(session, "special_from_7qm_world", "1");
  SetParameter(session, "verbose", "1");
  SetParameter(session, "use_tessellation_on_missing_patch", "1");
  SetParameter(session, "discard_input_topology", "no");
  SetParameter(session, "process_3d_topology", "no");
  if (p.GetVersion() == 1 || p.IsVersionAtLeast(5)) SetParameter(session, "discard_input_2d_topology", "no");
  // An unset option counts as false, so surface intersections are corrected unless resilient
  // insertion is explicitly on.
  const bool resilient = p.resilientInsertion.isSet && p.resilientInsertion.value;
  SetParameter(session, "correct_surface_intersections", resilient ? "no" : "yes");
  SetParameter(session, "tags", "respect");
  SetParameter(session, "geometric_size_mode", "local");
  SetParameter(session, "physical_size_mode", "local");
  // -1 stands for an unset effort and matches neither case below, so the mesher then gets no
  // bad-element parameters at all.
  const int effort = p.surfaceOptimizationEffort.isSet ? p.surfaceOptimizationEffort.value : -1;
  if (effort == 2 || effort == 3) {
    SetParameter(session, "force_bad_surface_element_removal", "yes");
    // Effort 3 keeps this fixed ratio. Effort 2 replaces it in both branches: a sliver value of 50
    // gives "50.000000", and an unset, zero or negative one gives "1000.".
    std::string ratio = "10.";
    if (effort == 2) {
      if (p.surfaceOptimizationSliver.isSet && p.surfaceOptimizationSliver.value > 0.0) {
        ratio = NumberText(p.surfaceOptimizationSliver.value);
      } else {
        kernel::LogLine(running, 1, "Set bad surface element aspect ratio to default value");
        ratio = "1000.";
      }
    }
    SetParameter(session, "bad_surface_element_aspect_ratio", ratio);
  }
  double sizes[2] = {0.0, 0.0};
  // The minimum arrives in the first entry and the maximum in the second. CreateSessionAndSizemap
  // makes the same call for the creator's default, so both use the same maximum.
  kernel::UserParams::GetVolumeSizes(k, sizes, true);
  kernel::LogLine(running, 1, "Surface mesh with [", sizes[0], " ", sizes[1], "]");
  SetParameter(session, "min_size", NumberText(sizes[0]));
  SetParameter(session, "max_size", NumberText(sizes[1]));
  SetParameter(session, "gradation", NumberText(p.GetSurfaceGradation()));
  SetParameter(session, "volume_gradation", NumberText(p.GetVolumeGradation()));
  SetParameter(session, "preserve_manifoldness", "1");
}

// ---- messages

// The number's remainder modulo 1,000,000, with the number's sign.
int MessageCode(int number) { return number % 1000000; }

// The description with its last newline replaced by a blank.
std::string HostDescription(const char* text) {
  // A null description becomes an empty string. The last newline is replaced wherever it stands,
  // and earlier ones stay: "a\nb\n" becomes "a\nb " and "a\nb" becomes "a b".
  std::string description = text != nullptr ? text : "";
  const std::size_t last = description.rfind('\n');
  if (last != std::string::npos) description[last] = ' ';
  return description;
}

}  // namespace

void SurfaceMeshing::CreateSessionAndSizemap(SurfaceMesherState& state, Kernel& k, Kernel& running) {
  // Tested before the state is touched, so a refused call leaves it as it was.
  if (running.tarnveltContext == nullptr || running.tarnveltCad == nullptr) {
    throw CadException("Internal cad workflow issue");
  }
  state.context = running.tarnveltContext;
  state.cad = running.tarnveltCad;
  // The size callbacks fail without this pointer, so it is set before any map that could call them
  // exists.
  state.sizeKernel = &k;
  state.session.reset(tarnvelt_brimsol_session_new(state.context));
  if (!state.session) throw std::bad_alloc();

  const kernel::UserParams& p = k.params;
  if (p.surfaceSizeMode.isSet && p.surfaceSizeMode.value == 0) {
    state.edgeSizemap = NewSizemap(state.cad, TARNVELT_SIZEMAP_PHYSICAL_EDGE, AsSizemapFunction(&PhysicalEdgeSize), state);
    state.faceSizemap = NewSizemap(state.cad, TARNVELT_SIZEMAP_PHYSICAL_FACE, AsSizemapFunction(&PhysicalFaceSize), state);
  } else {
    state.edgeSizemap =
        NewSizemap(state.cad, TARNVELT_SIZEMAP_GEOMETRIC_EDGE, AsSizemapFunction(&GeometricEdgeSize), state);
    state.faceSizemap =
        NewSizemap(state.cad, TARNVELT_SIZEMAP_GEOMETRIC_FACE, AsSizemapFunction(&GeometricFaceSize), state);
  }
  // Leaving here keeps the creator and the generated map null, which ComputeSurfaceMesh takes to
  // mean that there are just the edge and face maps to install.
  if (!k.constraints.HasShapeSizeConstraints()) return;

  const std::array<double, 6>& box = p.GetEstimatedBoundingBox();
  // The box stores lower and upper bounds in turn for each axis. {0, 10, -1, 1, 2, 5} gives the
  // lower corner (0, -1, 2) and the upper corner (10, 1, 5).
  const double lower[3] = {box[0], box[2], box[4]};
  const double upper[3] = {box[1], box[3], box[5]};
  state.sizemapCreator.reset(
      tarnvelt_sizemap_creator_new(state.context, TARNVELT_SIZEMAP_CREATOR_ISOTROPIC, lower, upper));
  if (!state.sizemapCreator) throw std::bad_alloc();
  AddShapes(state, Walks::MakeB1(k), &SurfaceMeshing::AddBoxSizeConstraint, IsoSize);
  AddShapes(state, Walks::MakeA1(k), &SurfaceMeshing::AddBoxSizeConstraint, AnisoSize);
  AddShapes(state, Walks::MakeB2(k), AddCylinder, IsoSize);
  AddShapes(state, Walks::MakeA2(k), AddCylinder, AnisoSize);
  AddShapes(state, Walks::MakeB3(k), AddSphere, IsoSize);
  AddShapes(state, Walks::MakeA3(k), AddSphere, AnisoSize);
  double sizes[2] = {0.0, 0.0};
  kernel::UserParams::GetVolumeSizes(k, sizes, true);
  CheckLegacyError(tarnvelt_sizemap_creator_add_constraint_default(state.sizemapCreator.get(), sizes[1]));
  // Generated last, once the shapes and the default are in the creator. The result is a plain
  // pointer because the creator owns it; giving it a SizemapPtr would delete it twice.
  state.generatedSizemap = tarnvelt_sizemap_creator_generate_sizemap(state.sizemapCreator.get());
  if (state.generatedSizemap == nullptr) throw std::bad_alloc();
}

void SurfaceMeshing::AddBoxSizeConstraint(SurfaceMesherState& state, const kernel::ConstraintPayload& cube,
                                          double size) {
  CheckLegacyError(
      tarnvelt_sizemap_creator_add_constraint_on_hexahedron(state.sizemapCreator.get(), ShapePoints(cube, 24), size));
}

// The location is ignored: the size depends on the tag alone and is therefore constant along an
// edge.
int SurfaceMeshing::PhysicalEdgeSize(int tag, const double*, double* size, void* user) {
  return AnswerPhysical(Entity::kEdge, tag, size, user);
}

int SurfaceMeshing::PhysicalFaceSize(int tag, const double*, double* size, void* user) {
  return AnswerPhysical(Entity::kFace, tag, size, user);
}

int SurfaceMeshing::GeometricEdgeSize(int tag, double* angle, double* chordalError, double* minSize,
                                      double* maxSize, void* user) {
  return AnswerGeometric(Entity::kEdge, tag, angle, chordalError, minSize, maxSize, user);
}

int SurfaceMeshing::GeometricFaceSize(int tag, double* angle, double* chordalError, double* minSize,
                                      double* maxSize, void* user) {
  return AnswerGeometric(Entity::kFace, tag, angle, chordalError, minSize, maxSize, user);
}

void SurfaceMeshing::ComputeSurfaceMesh(SurfaceMesherState& state, Kernel& k, Kernel& running) {
  kernel::LogLine(running, 1, "Creating surface mesh from continuous geometry ...");
  if (!state.session) throw CadException("Internal cad workflow issue");
  // Set before the message callback is installed, because the relay throws on an ordinary message
  // when it has no kernel to report to.
  state.messageKernel = &running;
  tarnvelt_brimsol_session_t* session = state.session.get();
  CheckLegacyError(tarnvelt_brimsol_set_message_callback(session, &SurfaceMeshing::LibraryMessageCallback, &state));
  CheckLegacyError(tarnvelt_brimsol_set_cad(session, state.cad));
  CheckLegacyError(tarnvelt_brimsol_set_sizemap(session, state.edgeSizemap.get()));
  CheckLegacyError(tarnvelt_brimsol_set_sizemap(session, state.faceSizemap.get()));
  if (state.generatedSizemap != nullptr) CheckLegacyError(tarnvelt_brimsol_set_sizemap(session, state.generatedSizemap));
  SetParameters(session, k, running);

  // Cleared so that an exception kept from earlier is not raised as a failure of this computation.
  state.callbackFailure = nullptr;
  const int status = tarnvelt_brimsol_compute_mesh(session);
  // Looked at before the status, since the exception holds the actual cause while the status may
  // merely reflect the callback's refusal. The exchange empties the state before the throw, so the
  // same exception is not raised again later.
  if (state.callbackFailure) std::rethrow_exception(std::exchange(state.callbackFailure, nullptr));
  if (status == TARNVELT_BRIMSOL_FAILED) throw CadException("Failed generate surface mesh");
  // Counts as a success with a warning: the mesh can still be extracted, and the faces concerned
  // have been gathered in `incompleteFaces` by the relay.
  if (status == TARNVELT_BRIMSOL_NOT_FULLY_MESHED) {
    kernel::Message(running, 1, "Surface mesh may be not fully meshed");
  } else {
    // A result the surface mesher does not define is no success.
    CheckLegacyError(status);
  }
  kernel::LogLine(running, 1, "Surface mesh has been successfully created !");
}

int SurfaceMeshing::LibraryMessageCallback(tarnvelt_message_t* message, void* user) {
  auto* state = static_cast<SurfaceMesherState*>(user);
  return Guarded(state, [&] { return RelayLibraryMessage(message, state); });
}

int SurfaceMeshing::RelayLibraryMessage(const tarnvelt_message_t* message, SurfaceMesherState* state) {
  if (message == nullptr || state == nullptr) throw CadException("Internal message_t error");
  const char* text = nullptr;
  int number = 0, integerCount = 0, realCount = 0;
  CheckLegacyError(tarnvelt_message_get_description(message, &text));
  CheckLegacyError(tarnvelt_message_get_number(message, &number));
  CheckLegacyError(tarnvelt_message_get_integer_data_count(message, &integerCount));
  // A negative count gives an empty vector, and the loop below does not run for it either.
  std::vector<int> integers(static_cast<std::size_t>(std::max(integerCount, 0)));
  for (int i = 1; i <= integerCount; ++i) {
    CheckLegacyError(tarnvelt_message_get_integer_data(message, i, i, &integers[i - 1]));
  }
  CheckLegacyError(tarnvelt_message_get_real_data_count(message, &realCount));
  std::vector<double> reals(static_cast<std::size_t>(std::max(realCount, 0)));
  for (int i = 1; i <= realCount; ++i) CheckLegacyError(tarnvelt_message_get_real_data(message, i, i, &reals[i - 1]));

  // The number -3008001 gives code -8001, which becomes an error with code 8001.
  int code = MessageCode(number);
  kernel::Severity severity = kernel::Severity::Log;
  if (code < 0) {
    severity = kernel::Severity::Error;
    code = -code;
  } else if (code > 0) {
    severity = kernel::Severity::Warning;
  }
  // The comparisons with known codes come after the sign is dropped, so they match whatever the
  // severity. Progress returns before the kernel test below and thus needs no message kernel.
  if (code == TARNVELT_MESSAGE_PROGRESS) {
    // Calling an empty std::function would throw, so without a report function the progress is
    // dropped.
    if (!reals.empty() && state->reportProgress) state->reportProgress(reals.front());
    return 0;
  }
  // No return here: the message is also forwarded. Tags are added without a search for duplicates,
  // so a face reported twice appears twice.
  if (code == TARNVELT_MESSAGE_FACE_NOT_MESHED && !integers.empty()) state->incompleteFaces.push_back(integers.front());
  if (state->messageKernel == nullptr) throw CadException("Internal message_t error");
  kernel::SendAttachedValues(*state->messageKernel, code, severity, HostDescription(text), integers, reals);
  return 0;
}

}  // namespace kyt::cad
