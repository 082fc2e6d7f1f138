#pragma once
// Reading back what the surface mesher was given (C++ only), and its recording mode.
//
// The objects that brimsol.h creates are these structures; read them through const
// pointers. The evaluation members call the stored callback with the stored user data
// and return its status (-1 when the map has no callback of that kind); a callback's
// exception passes through them unchanged.
//
// Recording mode: while a context has a recorder (SetRecorder), its sessions, size maps and
// creators (those made before included) log every call into it, with its arguments as
// text, in call order. A
// recording session does not mesh: its compute sends the recorder's scripted messages to
// the message callback, in order and nothing else, then returns the scripted result; a
// result of 0 or 1 leaves a copy of the scripted mesh (an empty mesh without one) to be
// taken. A compute without a CAD description returns -1 as in meshing mode.
// A recorder can also script failures: a call named in `failures` fails.
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/tarnvelt/brimsol.h"
#include "host/tarnvelt/cad_query.h"

namespace tarnvelt_brimsol {

// One call: the function's name without the "tarnvelt_" prefix and its arguments as text
// (handles are not written; a size map is written as its type).
struct RecordedCall {
  std::string function;
  std::vector<std::string> arguments;
  bool operator==(const RecordedCall&) const = default;
};

struct ScriptedMessage {
  int number = 0;
  std::string description;
  std::vector<int> integers;
  std::vector<double> reals;
};

struct Recorder {
  // What a test scripts.
  std::vector<ScriptedMessage> script;
  int result = TARNVELT_BRIMSOL_DONE;
  // Calls that fail, by their recorded name ("sizemap_creator_new", "brimsol_set_param",
  // ...), with the status they return; a creating call returns null instead. A failing
  // call is still recorded and changes nothing. brimsol_compute_mesh answers `result`.
  // The message getters, named the same way ("message_get_number", ...), fail for every
  // scripted message (they record nothing).
  std::map<std::string, int, std::less<>> failures;
  // The scripted status of `function`: 0 when it does not fail.
  int FailureOf(const char* function) const;
  // The mesh each compute hands over (a copy of it); without one, an empty mesh. A copy
  // of `mesh` is kept (null clears it); false when memory ran out.
  bool SetMesh(const tarnvelt_mesh_t* mesh);
  const tarnvelt_mesh_t* Mesh() const { return mesh_.get(); }

  // What the objects of the context did.
  std::vector<RecordedCall> calls;
  // The size maps handed to sessions, in order (they live as long as their owners).
  std::vector<const tarnvelt_sizemap_t*> sizemaps;

  // The (name, value) pairs of the set_param calls, in order.
  std::vector<std::pair<std::string, std::string>> Parameters() const;

 private:
  // Made on settings of its own: a mesh of the recording context would keep the
  // recorder alive through the context's settings.
  tarnvelt_detail::OwnedMesh mesh_;
};

// The objects of `context` record into `recorder` (null: they mesh again).
void SetRecorder(tarnvelt_context_t* context, std::shared_ptr<Recorder> recorder);

}  // namespace tarnvelt_brimsol

// One constraint of a size-map creator.
struct tarnvelt_sizemap_constraint_t {
  enum Shape { kHexahedron, kCylinder, kSphere } shape = kSphere;
  std::vector<std::array<double, 3>> points;  // 8 corners; 2 axis ends; the centre
  double radius = 0.0;
  double size = 0.0;
  // Whether `xyz` lies in the shape (its boundary included).
  bool Contains(const double xyz[3]) const;
};

struct tarnvelt_sizemap_t {
  const tarnvelt_cad_t* cad = nullptr;  // null for a generated map
  int type = 0;                         // 2, 3, 5, 6; 0 for a generated map
  tarnvelt_sizemap_function_t callback = nullptr;
  void* userData = nullptr;
  const tarnvelt_sizemap_creator_t* creator = nullptr;  // the owner of a generated map
  // Generated maps: the constraints when the map was generated, and the default size.
  std::vector<tarnvelt_sizemap_constraint_t> constraints;
  bool hasDefault = false;
  double defaultSize = 0.0;

  bool IsPhysical() const { return type == TARNVELT_SIZEMAP_PHYSICAL_EDGE || type == TARNVELT_SIZEMAP_PHYSICAL_FACE; }
  bool IsGeometric() const {
    return type == TARNVELT_SIZEMAP_GEOMETRIC_EDGE || type == TARNVELT_SIZEMAP_GEOMETRIC_FACE;
  }
  bool ForEdges() const { return type == TARNVELT_SIZEMAP_PHYSICAL_EDGE || type == TARNVELT_SIZEMAP_GEOMETRIC_EDGE; }
  bool ForFaces() const { return type == TARNVELT_SIZEMAP_PHYSICAL_FACE || type == TARNVELT_SIZEMAP_GEOMETRIC_FACE; }
  int EvaluatePhysical(int tag, const double* location, double* size) const;
  int EvaluateGeometric(int tag, double* angle, double* chordalError, double* minSize, double* maxSize) const;
  // Generated maps: the size at `xyz`; false where no constraint and no default applies.
  bool SizeAt(const double xyz[3], double* size) const;
};

struct tarnvelt_sizemap_creator_t {
  std::shared_ptr<tarnvelt_detail::ContextSettings> settings;
  int type = TARNVELT_SIZEMAP_CREATOR_ISOTROPIC;
  std::array<double, 3> lower = {0, 0, 0};
  std::array<double, 3> upper = {0, 0, 0};
  std::vector<tarnvelt_sizemap_constraint_t> constraints;  // in the order they were added
  bool hasDefault = false;
  double defaultSize = 0.0;
  std::vector<std::unique_ptr<tarnvelt_sizemap_t>> generated;
};
