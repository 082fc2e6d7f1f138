#include <new>
#include <utility>

#include "host/tarnvelt/mesh_store.h"

extern "C" {

tarnvelt_context_t* tarnvelt_context_new(void) {
  try {
    auto settings = std::make_shared<tarnvelt_detail::ContextSettings>();
    return new tarnvelt_context_t{std::move(settings)};
  } catch (...) {
    return nullptr;
  }
}

int tarnvelt_context_delete(tarnvelt_context_t* context) {
  delete context;
  return TARNVELT_STATUS_OK;
}

int tarnvelt_context_set_mesh_memory_limit(tarnvelt_context_t* context, size_t bytes) {
  if (context == nullptr) return TARNVELT_STATUS_BAD_ARGUMENT;
  context->settings->meshMemoryLimit = bytes;
  return TARNVELT_STATUS_OK;
}

tarnvelt_cad_t* tarnvelt_cad_new(tarnvelt_context_t* context) {
  if (context == nullptr) return nullptr;
  auto* cad = new (std::nothrow) tarnvelt_cad_t;
  if (cad != nullptr) cad->settings = context->settings;
  return cad;
}

int tarnvelt_cad_delete(tarnvelt_cad_t* cad) {
  delete cad;
  return TARNVELT_STATUS_OK;
}

}  // extern "C"
