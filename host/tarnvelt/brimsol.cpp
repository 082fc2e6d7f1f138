// The surface-meshing session: its parameters, its messages, its recording mode, and the
// compute that hands the CAD description to the mesher (surface_mesher.h).
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "host/tarnvelt/brimsol_query.h"
#include "host/tarnvelt/brimsol_record.h"
#include "host/tarnvelt/mesh_store.h"
#include "host/tarnvelt/surface_mesher.h"

// What a client sets up before a compute, and the mesh of the last one until it is taken. The
// settings are shared with the context, so the session can outlive it. The CAD description and the
// size maps are only borrowed: the session does not delete them, and they must live as long as
// computes use them.
struct tarnvelt_brimsol_session_t {
  std::shared_ptr<tarnvelt_detail::ContextSettings> settings;
  tarnvelt_cad_t* cad = nullptr;
  std::vector<const tarnvelt_sizemap_t*> sizemaps;
  // Values are kept as the text given, already checked by ValidValue, and turned into numbers or
  // switches only when a compute starts.
  std::map<std::string, std::string> parameters;
  tarnvelt_message_callback_t messageCallback = nullptr;
  void* messageUserData = nullptr;
  tarnvelt_mesh_t* mesh = nullptr;
};

namespace tarnvelt_brimsol {

// Keeps the order of the calls and any repeats, so a parameter set twice appears twice. A call
// with a bad name or value is refused before it is recorded and is missing here, whereas one
// refused by a scripted failure is included.
std::vector<std::pair<std::string, std::string>> Recorder::Parameters() const {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const RecordedCall& call : calls) {
    if (call.function == "brimsol_set_param" && call.arguments.size() == 2) {
      pairs.emplace_back(call.arguments[0], call.arguments[1]);
    }
  }
  return pairs;
}

int Recorder::FailureOf(const char* function) const {
  const auto it = failures.find(function);
  return it != failures.end() ? it->second : TARNVELT_STATUS_OK;
}

// Keeps a copy, so the caller may change or delete its own mesh afterwards; null clears the stored
// one. The copy gets fresh settings because a context's settings can hold this recorder, and
// sharing them could make each keep the other alive. When memory runs out the result is false and
// the former mesh stays.
bool Recorder::SetMesh(const tarnvelt_mesh_t* mesh) {
  if (mesh == nullptr) {
    mesh_.reset();
    return true;
  }
  std::shared_ptr<tarnvelt_detail::ContextSettings> settings;
  try {
    settings = std::make_shared<tarnvelt_detail::ContextSettings>();
  } catch (const std::bad_alloc&) {
    return false;
  }
  tarnvelt_mesh_t* copy = tarnvelt_detail::CopyMesh(*mesh, std::move(settings));
  if (copy == nullptr) return false;
  mesh_.reset(copy);
  return true;
}

// The settings are shared, so sessions already made from this context are affected too. A null
// recorder turns recording off.
void SetRecorder(tarnvelt_context_t* context, std::shared_ptr<Recorder> recorder) {
  if (context != nullptr) context->settings->recorder = std::move(recorder);
}

bool Recording(const tarnvelt_detail::ContextSettings* settings) {
  return settings != nullptr && settings->recorder != nullptr;
}

int ScriptedFailure(const tarnvelt_detail::ContextSettings* settings, const char* function) {
  return Recording(settings) ? settings->recorder->FailureOf(function) : TARNVELT_STATUS_OK;
}

// False means only that memory ran out; without a recorder there is nothing to do and the answer
// is true. The session functions call it before they ask for a scripted failure, so a call that is
// made to fail is still in the list.
bool Record(const tarnvelt_detail::ContextSettings* settings, const char* function,
            std::initializer_list<std::string> arguments) {
  if (!Recording(settings)) return true;
  try {
    settings->recorder->calls.push_back(RecordedCall{function, std::vector<std::string>(arguments)});
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

std::string Text(int value) { return std::to_string(value); }

std::string Text(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string Text(const double* values, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += ' ';
    text += Text(values[i]);
  }
  return text;
}

}  // namespace tarnvelt_brimsol

namespace {

using tarnvelt_brimsol::Record;
using tarnvelt_brimsol::Recording;
using tarnvelt_brimsol::ScriptedFailure;
using tarnvelt_brimsol::Text;

// ---- parameters ----

// kOff: a switch the mesher implements only off.
enum class Kind { kSwitch, kOff, kInteger, kTags, kSizeMode, kNumber };

struct ParameterInfo {
  const char* name;
  Kind kind;
};

// The only names tarnvelt_brimsol_set_param accepts. A new entry makes a parameter valid but does
// not reach the mesher until Meshed copies it into the options, as it does for six of these.
constexpr ParameterInfo kParameters[] = {
    {"special_from_7qm_world", Kind::kSwitch},
    {"verbose", Kind::kInteger},
    {"use_tessellation_on_missing_patch", Kind::kSwitch},
    {"discard_input_topology", Kind::kOff},
    {"process_3d_topology", Kind::kOff},
    {"discard_input_2d_topology", Kind::kSwitch},
    {"correct_surface_intersections", Kind::kSwitch},
    {"tags", Kind::kTags},
    {"geometric_size_mode", Kind::kSizeMode},
    {"physical_size_mode", Kind::kSizeMode},
    {"force_bad_surface_element_removal", Kind::kSwitch},
    {"bad_surface_element_aspect_ratio", Kind::kNumber},
    {"min_size", Kind::kNumber},
    {"max_size", Kind::kNumber},
    {"gradation", Kind::kNumber},
    {"volume_gradation", Kind::kNumber},
    {"preserve_manifoldness", Kind::kSwitch},
};

// The whole text as a finite number (strtod's forms, "10." included); false otherwise.
bool ReadNumber(const std::string& text, double* value) {
  // On an empty text strtod stops where the text ends, which would pass the test below as a 0.
  if (text.empty()) return false;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // Refuses trailing characters, as in "1.5mm", as well as "inf", "nan" and an overflow such as
  // "1e999".
  if (end != text.c_str() + text.size() || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

bool ValidValue(Kind kind, const std::string& value) {
  switch (kind) {
    case Kind::kSwitch:
      return value == "yes" || value == "no" || value == "1" || value == "0";
    case Kind::kOff:
      return value == "no" || value == "0";
    case Kind::kInteger: {
      int v = 0;
      const auto r = std::from_chars(value.data(), value.data() + value.size(), v);
      // from_chars takes neither leading blanks nor a plus sign, so " 5" and "+5" are refused.
      // "12x" fails because r.ptr stops at the x, and a value too large for an int sets r.ec.
      return !value.empty() && r.ec == std::errc() && r.ptr == value.data() + value.size();
    }
    case Kind::kTags:
      return value == "respect";
    case Kind::kSizeMode:
      return value == "local";
    case Kind::kNumber: {
      double v = 0.0;
      return ReadNumber(value, &v) && v >= 0.0;
    }
  }
  return false;
}

const ParameterInfo* FindParameter(const char* name) {
  for (const ParameterInfo& p : kParameters) {
    if (std::strcmp(p.name, name) == 0) return &p;
  }
  return nullptr;
}

// Gives 0 for a parameter that is not set; ReadNumber writes `value` only when the whole text is a
// number.
double NumberParameter(const tarnvelt_brimsol_session_t& s, const char* name) {
  const auto it = s.parameters.find(name);
  double value = 0.0;
  if (it != s.parameters.end()) ReadNumber(it->second, &value);
  return value;
}

bool SwitchParameter(const tarnvelt_brimsol_session_t& s, const char* name) {
  const auto it = s.parameters.find(name);
  return it != s.parameters.end() && (it->second == "yes" || it->second == "1");
}

// The scripted failure of a message's getter (recording mode), else 0.
int GetterFailure(const tarnvelt_message_t& message, const char* getter) {
  if (message.failures == nullptr) return TARNVELT_STATUS_OK;
  const auto it = message.failures->find(getter);
  return it != message.failures->end() ? it->second : TARNVELT_STATUS_OK;
}

// ---- compute ----

// A mesh made on the session's own settings, so that it may outlive the context.
tarnvelt_mesh_t* NewMesh(const tarnvelt_brimsol_session_t& s) {
  tarnvelt_context_t owner{s.settings};
  return tarnvelt_mesh_new_in_memory(&owner);
}

// Stands in for the mesher in recording mode: sends the scripted messages in order, then answers
// with the scripted result. A callback that asks to stop ends the compute as failed, without a
// mesh.
int Recorded(tarnvelt_brimsol_session_t& s, const tarnvelt_brimsol::MessageSink& send) {
  tarnvelt_brimsol::Recorder& recorder = *s.settings->recorder;
  for (const tarnvelt_brimsol::ScriptedMessage& scripted : recorder.script) {
    tarnvelt_message_t message;
    message.number = scripted.number;
    message.description = scripted.description;
    message.integers = scripted.integers;
    message.reals = scripted.reals;
    message.failures = &recorder.failures;
    if (!send(message)) return TARNVELT_BRIMSOL_FAILED;
  }
  const int result = recorder.result;
  if (result == TARNVELT_BRIMSOL_DONE || result == TARNVELT_BRIMSOL_NOT_FULLY_MESHED) {
    const tarnvelt_mesh_t* scripted = recorder.Mesh();
    // Copying leaves the recorder's mesh in place for the next compute; with none scripted the
    // client gets a newly made mesh.
    tarnvelt_mesh_t* mesh = scripted != nullptr ? tarnvelt_detail::CopyMesh(*scripted, s.settings) : NewMesh(s);
    if (mesh == nullptr) return TARNVELT_BRIMSOL_OUT_OF_MEMORY;
    s.mesh = mesh;
  }
  return result;
}

int Meshed(tarnvelt_brimsol_session_t& s, const tarnvelt_brimsol::MessageSink& send) {
  tarnvelt_mesher::Options options;
  options.tessellateMissingFaces = SwitchParameter(s, "use_tessellation_on_missing_patch");
  options.minSize = NumberParameter(s, "min_size");
  options.maxSize = NumberParameter(s, "max_size");
  options.gradation = NumberParameter(s, "gradation");
  options.removeBadElements = SwitchParameter(s, "force_bad_surface_element_removal");
  options.badAspectRatio = NumberParameter(s, "bad_surface_element_aspect_ratio");
  tarnvelt_mesh_t* mesh = NewMesh(s);
  if (mesh == nullptr) return TARNVELT_BRIMSOL_OUT_OF_MEMORY;
  // Deletes the mesh on each early return and on an exception. Only the release below, for a
  // complete or partial result, passes it on to the session.
  tarnvelt_detail::OwnedMesh owned(mesh);
  if (s.settings->banner) {
    tarnvelt_message_t banner;
    banner.description = "brimsol surface mesher\n";
    if (!send(banner)) return TARNVELT_BRIMSOL_FAILED;
  }
  const int status = tarnvelt_mesher::MeshCad(*s.cad, s.sizemaps, options, send, mesh);
  if (status == TARNVELT_BRIMSOL_DONE || status == TARNVELT_BRIMSOL_NOT_FULLY_MESHED) s.mesh = owned.release();
  return status;
}

}  // namespace

extern "C" {

// ---- messages ----

int tarnvelt_message_get_description(const tarnvelt_message_t* message, const char** description) {
  // The text stays the message's own, so a callback that wants it after it has returned must copy
  // it.
  if (message == nullptr || description == nullptr) return TARNVELT_STATUS_BAD_ARGUMENT;
  if (const int failure = GetterFailure(*message, "message_get_description")) return failure;
  *description = message->description.c_str();
  return TARNVELT_STATUS_OK;
}

int tarnvelt_message_get_number(const tarnvelt_message_t* message, int* number) {
  if (message == nullptr || number == nullptr) return TARNVELT_STATUS_BAD_ARGUMENT;
  if (const int failure = GetterFailure(*message, "message_get_number")) return failure;
  *number = message->number;
  return TARNVELT_STATUS_OK;
}

int tarnvelt_message_get_integer_data_count(const tarnvelt_message_t* message, int* count) {
  if (message == nullptr || count == nullptr) return TARNVELT_STATUS_BAD_ARGUMENT;
  if (const int failure = GetterFailure(*message, "message_get_integer_data_count")) return failure;
  *count = static_cast<int>(message->integers.size());
  return TARNVELT_STATUS_OK;
}

int tarnvelt_message_get_real_data_count(const tarnvelt_message_t* message, int* count) {
  if (message == nullptr || count == nullptr) return TARNVELT_STATUS_BAD_ARGUMENT;
  if (const int failure = GetterFailure(*message, "message_get_real_data_count")) return failure;
  *count = static_cast<int>(message->reals.size());
  return TARNVELT_STATUS_OK;
}

}  // extern "C"

namespace {

// Copies the 1-based range first..last, both ends included, to the start of `data`, which needs
// last - first + 1 places. With values {10, 20, 30}, first 2 and last 3, data[0] gets values[1] =
// 20 and data[1] gets values[2] = 30. A bad range writes nothing, and an empty list has no valid
// range.
template <class T>
int CopyData(const std::vector<T>& values, int first, int last, T* data) {
  const int count = static_cast<int>(values.size());
  if (data == nullptr || first < 1 || last < first || last > count) return TARNVELT_STATUS_BAD_ARGUMENT;
  for (int i = first; i <= last; ++i) data[i - first] = values[i - 1];
  return TARNVELT_STATUS_OK;
}

}  // namespace

extern "C" {

int tarnvelt_message_get_integer_data(const tarnvelt_message_t* message, int first, int last, int* data) {
  if (message == nullptr) return TARNVELT_STATUS_BAD_ARGUMENT;
  if (const int failure = GetterFailure(*message, "message_get_integer_data")) return failure;
  return CopyData(message->integers, first, last, data);
}

int tarnvelt_message_get_real_data(const tarnvelt_message_t* message, int first, int last, double* data) {
  if (message == nullptr) return TARNVELT_STATUS_BAD_ARGUMENT;
  if (const int failure = GetterFailure(*message, "message_get_real_data")) return failure;
  return CopyData(message->reals, first, last, data);
}

// ---- session ----

tarnvelt_brimsol_session_t* tarnvelt_brimsol_session_new(tarnvelt_context_t* context) {
  if (context == nullptr) return nullptr;
  auto* session = new (std::nothrow) tarnvelt_brimsol_session_t;
  if (session == nullptr) return nullptr;
  session->settings = context->settings;
  if (!Record(session->settings.get(), "brimsol_session_new", {}) ||
      ScriptedFailure(session->settings.get(), "brimsol_session_new") != 0) {
    delete session;
    return nullptr;
  }
  return session;
}

// Null is accepted. Record's answer is ignored because the session must go even when the call
// cannot be noted. A mesh that was not taken is deleted with it.
int tarnvelt_brimsol_session_delete(tarnvelt_brimsol_session_t* session) {
  if (session == nullptr) return TARNVELT_STATUS_OK;
  Record(session->settings.get(), "brimsol_session_delete", {});
  tarnvelt_mesh_delete(session->mesh);
  delete session;
  return TARNVELT_STATUS_OK;
}

int tarnvelt_brimsol_set_message_callback(tarnvelt_brimsol_session_t* session, tarnvelt_message_callback_t callback,
                                          void* user_data) {
  if (session == nullptr) return TARNVELT_STATUS_BAD_ARGUMENT;
  if (!Record(session->settings.get(), "brimsol_set_message_callback", {callback != nullptr ? "set" : "none"})) {
    return TARNVELT_STATUS_OUT_OF_MEMORY;
  }
  if (const int failure = ScriptedFailure(session->settings.get(), "brimsol_set_message_callback")) return failure;
  session->messageCallback = callback;
  // Without a callback the user data is dropped, so no stale pointer stays behind.
  session->messageUserData = callback != nullptr ? user_data : nullptr;
  return TARNVELT_STATUS_OK;
}

int tarnvelt_brimsol_set_cad(tarnvelt_brimsol_session_t* session, tarnvelt_cad_t* cad) {
  if (session == nullptr || cad == nullptr) return TARNVELT_STATUS_BAD_ARGUMENT;
  if (!Record(session->settings.get(), "brimsol_set_cad", {})) return TARNVELT_STATUS_OUT_OF_MEMORY;
  if (const int failure = ScriptedFailure(session->settings.get(), "brimsol_set_cad")) return failure;
  session->cad = cad;
  return TARNVELT_STATUS_OK;
}

int tarnvelt_brimsol_set_sizemap(tarnvelt_brimsol_session_t* session, tarnvelt_sizemap_t* sizemap) {
  if (session == nullptr || sizemap == nullptr) return TARNVELT_STATUS_BAD_ARGUMENT;
  // A size map tied to one CAD description is refused by a session that uses another. The
  // comparison needs both pointers, so it applies only when both are set.
  if (sizemap->cad != nullptr && session->cad != nullptr && sizemap->cad != session->cad) {
    return TARNVELT_STATUS_BAD_ARGUMENT;
  }
  try {
    // Room is made in both lists before the call is recorded, so that one list cannot get the size
    // map while the other runs out of memory.
    session->sizemaps.reserve(session->sizemaps.size() + 1);
    if (Recording(session->settings.get())) session->settings->recorder->sizemaps.reserve(
        session->settings->recorder->sizemaps.size() + 1);
  } catch (const std::bad_alloc&) {
    return TARNVELT_STATUS_OUT_OF_MEMORY;
  }
  if (!Record(session->settings.get(), "brimsol_set_sizemap", {Text(sizemap->type)})) {
    return TARNVELT_STATUS_OUT_OF_MEMORY;
  }
  if (const int failure = ScriptedFailure(session->settings.get(), "brimsol_set_sizemap")) return failure;
  session->sizemaps.push_back(sizemap);  // neither push can throw after the reserves
  if (Recording(session->settings.get())) session->settings->recorder->sizemaps.push_back(sizemap);
  return TARNVELT_STATUS_OK;
}

int tarnvelt_brimsol_set_param(tarnvelt_brimsol_session_t* session, const char* name, const char* value) {
  if (session == nullptr || name == nullptr || value == nullptr) return TARNVELT_STATUS_BAD_ARGUMENT;
  const ParameterInfo* info = FindParameter(name);
  if (info == nullptr || !ValidValue(info->kind, value)) return TARNVELT_STATUS_BAD_ARGUMENT;
  try {
    // The slot is made before the call is recorded, so running out of memory here leaves no record
    // of a call that stored nothing.
    auto [slot, inserted] = session->parameters.try_emplace(name);
    if (!Record(session->settings.get(), "brimsol_set_param", {name, value})) {
      if (inserted) session->parameters.erase(slot);
      return TARNVELT_STATUS_OUT_OF_MEMORY;
    }
    if (const int failure = ScriptedFailure(session->settings.get(), "brimsol_set_param")) {
      // Only a slot made by this call is removed. If max_size was "5" and setting "8" is scripted
      // to fail, the "5" stays.
      if (inserted) session->parameters.erase(slot);
      return failure;
    }
    slot->second = value;
  } catch (const std::bad_alloc&) {
    return TARNVELT_STATUS_OUT_OF_MEMORY;
  }
  return TARNVELT_STATUS_OK;
}

// Deletes the mesh of an earlier compute first, so after a failure tarnvelt_brimsol_get_mesh gives
// null and not an old result. The parameters, size maps and CAD description stay set for a further
// compute.
int tarnvelt_brimsol_compute_mesh(tarnvelt_brimsol_session_t* session) {
  if (session == nullptr) return TARNVELT_BRIMSOL_FAILED;
  if (!Record(session->settings.get(), "brimsol_compute_mesh", {})) return TARNVELT_BRIMSOL_OUT_OF_MEMORY;
  tarnvelt_mesh_delete(session->mesh);
  session->mesh = nullptr;
  if (session->cad == nullptr) return TARNVELT_BRIMSOL_FAILED;
  // Turns the C callback into the sink that both kinds of compute use: an answer of 0 means go on
  // and becomes true, any other value stops the compute. Without a callback each message counts as
  // accepted. The cast is needed because the callback takes a non-const message.
  const tarnvelt_brimsol::MessageSink send = [session](const tarnvelt_message_t& message) {
    if (session->messageCallback == nullptr) return true;
    return session->messageCallback(const_cast<tarnvelt_message_t*>(&message), session->messageUserData) == 0;
  };
  try {
    return Recording(session->settings.get()) ? Recorded(*session, send) : Meshed(*session, send);
  } catch (const std::bad_alloc&) {
    tarnvelt_mesh_delete(session->mesh);
    session->mesh = nullptr;
    return TARNVELT_BRIMSOL_OUT_OF_MEMORY;
  }
}

// Hands the mesh over to the caller, who must then delete it. The session forgets it, so a second
// call gives null until another compute leaves a mesh. Record's answer is ignored, as a failure to
// note the call must not keep the mesh from the caller.
tarnvelt_mesh_t* tarnvelt_brimsol_get_mesh(tarnvelt_brimsol_session_t* session) {
  if (session == nullptr) return nullptr;
  Record(session->settings.get(), "brimsol_get_mesh", {});
  tarnvelt_mesh_t* mesh = session->mesh;
  session->mesh = nullptr;
  return mesh;
}

}  // extern "C"
