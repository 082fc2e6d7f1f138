/*
 * Collects the forced settings in optionals, so that an absent variable stays distinct from one
 * that asks for a value.
 */
#include "api/environment_overrides.hpp"

#include <cstring>
#include <stdexcept>

#include "host/system/env.h"

namespace kyt::kernel {

int TextToInt(const std::string& text) {
  try {
    return std::stoi(text, nullptr, 10);
  } catch (const std::invalid_argument&) {
    // The text of std::stoi differs between standard libraries; throwing anew keeps the type and
    // fixes the wording.
    throw std::invalid_argument("invalid stoi argument");
  } catch (const std::out_of_range&) {
    throw std::out_of_range("stoi argument out of range");
  }
}

EnvironmentOverrides EnvironmentOverrides::Read() {
  EnvironmentOverrides o;
  if (QORGetEnv("QORMshKYTCoreForceDebug") != nullptr) o.debug = true;
  if (QORGetEnv("QORMshKYTCoreForceDebugDeep") != nullptr) o.debugDeep = true;
  if (const char* prefix = QORGetEnv("QORMshKYTCoreForceDebugPrefix")) o.debugPrefix = prefix;
  // A text that does not convert throws out of Read, so the caller gets no overrides at all.
  if (const char* version = QORGetEnv("QORMshKYTCoreForceKernelVersion")) o.kernelVersion = TextToInt(version);
  if (const char* verbose = QORGetEnv("QORMshKYTCoreForceVerbose")) {
    // The comparison is case-sensitive: "Normal" matches none of the three.
    if (std::strcmp(verbose, "minimal") == 0) o.verbose = 0;
    if (std::strcmp(verbose, "normal") == 0) o.verbose = 1;
    if (std::strcmp(verbose, "maximal") == 0) o.verbose = 2;
  }
  if (QORGetEnv("QORMshKYTCoreNewWrap") != nullptr) o.newWrap = true;
  return o;
}

}  // namespace kyt::kernel
