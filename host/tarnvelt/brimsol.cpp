// The surface mesher. A CAD description holds no face yet (the CAD modules fill it), so
// a compute over it produces the empty surface mesh.
#include "host/tarnvelt/brimsol.h"

#include <map>
#include <new>
#include <string>
#include <vector>

#include "host/tarnvelt/mesh_store.h"

struct brimsol_session_t {
  std::shared_ptr<tarnvelt_detail::ContextSettings> settings;
  tarnvelt_cad_t* cad = nullptr;
  std::vector<brimsol_sizemap_t*> sizemaps;
  std::map<std::string, double> realParameters;
  std::map<std::string, int> intParameters;
  brimsol_message_callback_t messageCallback = nullptr;
  void* messageUserData = nullptr;
  tarnvelt_mesh_t* mesh = nullptr;
};

struct brimsol_sizemap_t {
  tarnvelt_cad_t* cad;
  brimsol_size_callback_t callback;
  void* userData;
};

namespace {

void SendProgress(const brimsol_session_t& s, double percent) {
  if (s.messageCallback == nullptr) return;
  const brimsol_message_t message = {BRIMSOL_MESSAGE_PROGRESS, "progress", 1, &percent};
  s.messageCallback(&message, s.messageUserData);
}

template <class Map, class Value>
int SetParameter(Map& map, const char* name, Value value) {
  if (name == nullptr) return TARNVELT_STATUS_BAD_ARGUMENT;
  try {
    map[name] = value;
  } catch (const std::bad_alloc&) {
    return TARNVELT_STATUS_OUT_OF_MEMORY;
  }
  return TARNVELT_STATUS_OK;
}

template <class Map, class Value>
int GetParameter(const Map& map, const char* name, Value* value) {
  if (name == nullptr || value == nullptr) return TARNVELT_STATUS_BAD_ARGUMENT;
  const auto it = map.find(name);
  if (it == map.end()) return TARNVELT_STATUS_BAD_ARGUMENT;
  *value = it->second;
  return TARNVELT_STATUS_OK;
}

}  // namespace

extern "C" {

brimsol_session_t* brimsol_session_new(tarnvelt_context_t* context) {
  if (context == nullptr) return nullptr;
  auto* session = new (std::nothrow) brimsol_session_t;
  if (session != nullptr) session->settings = context->settings;
  return session;
}

int brimsol_session_delete(brimsol_session_t* session) {
  if (session != nullptr) tarnvelt_mesh_delete(session->mesh);
  delete session;
  return TARNVELT_STATUS_OK;
}

brimsol_sizemap_t* brimsol_sizemap_new(tarnvelt_cad_t* cad, brimsol_size_callback_t callback, void* user_data) {
  if (cad == nullptr || callback == nullptr) return nullptr;
  return new (std::nothrow) brimsol_sizemap_t{cad, callback, user_data};
}

int brimsol_sizemap_delete(brimsol_sizemap_t* sizemap) {
  delete sizemap;
  return TARNVELT_STATUS_OK;
}

int brimsol_session_set_message_callback(brimsol_session_t* session, brimsol_message_callback_t callback,
                                         void* user_data) {
  if (session == nullptr) return TARNVELT_STATUS_BAD_ARGUMENT;
  session->messageCallback = callback;
  session->messageUserData = callback != nullptr ? user_data : nullptr;
  return TARNVELT_STATUS_OK;
}

int brimsol_session_set_cad(brimsol_session_t* session, tarnvelt_cad_t* cad) {
  if (session == nullptr || cad == nullptr) return TARNVELT_STATUS_BAD_ARGUMENT;
  session->cad = cad;
  return TARNVELT_STATUS_OK;
}

int brimsol_session_add_sizemap(brimsol_session_t* session, brimsol_sizemap_t* sizemap) {
  if (session == nullptr || sizemap == nullptr) return TARNVELT_STATUS_BAD_ARGUMENT;
  try {
    session->sizemaps.push_back(sizemap);
  } catch (const std::bad_alloc&) {
    return TARNVELT_STATUS_OUT_OF_MEMORY;
  }
  return TARNVELT_STATUS_OK;
}

int brimsol_session_set_real_parameter(brimsol_session_t* session, const char* name, double value) {
  return session != nullptr ? SetParameter(session->realParameters, name, value) : TARNVELT_STATUS_BAD_ARGUMENT;
}
int brimsol_session_set_int_parameter(brimsol_session_t* session, const char* name, int value) {
  return session != nullptr ? SetParameter(session->intParameters, name, value) : TARNVELT_STATUS_BAD_ARGUMENT;
}
int brimsol_session_get_real_parameter(const brimsol_session_t* session, const char* name, double* value) {
  return session != nullptr ? GetParameter(session->realParameters, name, value) : TARNVELT_STATUS_BAD_ARGUMENT;
}
int brimsol_session_get_int_parameter(const brimsol_session_t* session, const char* name, int* value) {
  return session != nullptr ? GetParameter(session->intParameters, name, value) : TARNVELT_STATUS_BAD_ARGUMENT;
}

int brimsol_session_compute(brimsol_session_t* session) {
  if (session == nullptr || session->cad == nullptr) return TARNVELT_STATUS_BAD_ARGUMENT;
  SendProgress(*session, 0.0);
  // The mesh is made on the session's own settings, so it may outlive the context.
  tarnvelt_context_t owner{session->settings};
  tarnvelt_mesh_t* mesh = tarnvelt_mesh_new_in_memory(&owner);
  if (mesh == nullptr) return TARNVELT_STATUS_OUT_OF_MEMORY;
  tarnvelt_mesh_delete(session->mesh);
  session->mesh = mesh;
  SendProgress(*session, 100.0);
  return TARNVELT_STATUS_OK;
}

tarnvelt_mesh_t* brimsol_session_take_mesh(brimsol_session_t* session) {
  if (session == nullptr) return nullptr;
  tarnvelt_mesh_t* mesh = session->mesh;
  session->mesh = nullptr;
  return mesh;
}

}  // extern "C"
