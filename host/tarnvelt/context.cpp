/*
 * Creates, frees and adjusts the context handle of a C interface; the setters check their
 * arguments first, then write into a settings object the context holds through a pointer.
 */
#include <new>
#include <utility>

#include "host/tarnvelt/mesh_store.h"

extern "C" {

tarnvelt_context_t* tarnvelt_context_new(void) {
  try {
    auto settings = std::make_shared<tarnvelt_detail::ContextSettings>();
    return new tarnvelt_context_t{std::move(settings)};
  } catch (...) {
    // No exception may cross the C boundary, so a failed allocation comes back as null.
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

int tarnvelt_context_set_banner(tarnvelt_context_t* context, int show) {
  if (context == nullptr || (show != 0 && show != 1)) return TARNVELT_STATUS_BAD_ARGUMENT;
  context->settings->banner = show == 1;
  return TARNVELT_STATUS_OK;
}

}  // extern "C"
