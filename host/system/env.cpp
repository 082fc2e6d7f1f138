/*
 * Looks up environment variables, treating an empty name like a null one.
 */
#include "host/system/env.h"

#include <cstdlib>

const char* QORGetEnv(const char* name) {
  if (name == nullptr || *name == '\0') return nullptr;
  return std::getenv(name);
}
