#pragma once
// The settings a user can force through the environment of the host process, read once
// when a mesher is built and applied by Init. An unset value leaves the setting to the
// host's calls and to the defaults.
#include <optional>
#include <string>

namespace kyt::kernel {

struct EnvironmentOverrides {
  std::optional<bool> debug;
  std::optional<bool> debugDeep;
  std::optional<std::string> debugPrefix;
  std::optional<int> kernelVersion;  // an internal version number, taken unchecked
  std::optional<int> verbose;        // 0 minimal, 1 normal, 2 maximal
  std::optional<bool> newWrap;

  // Reads, in this order, "QORMshKYTCoreForceDebug", "QORMshKYTCoreForceDebugDeep",
  // "QORMshKYTCoreForceDebugPrefix", "QORMshKYTCoreForceKernelVersion",
  // "QORMshKYTCoreForceVerbose" and "QORMshKYTCoreNewWrap". The flags are forced by the
  // mere presence of their variable; the version is a base-10 int (TextToInt, whose
  // exceptions pass); the verbosity is one of "minimal", "normal", "maximal" exactly, any
  // other value leaving it unset.
  static EnvironmentOverrides Read();
};

// The standard text-to-int conversion (leading blanks and a sign accepted, the number ends
// at the first character that is not a digit), with fixed texts for its failures:
// std::invalid_argument "invalid stoi argument" when no digit starts the text and
// std::out_of_range "stoi argument out of range" when the number does not fit an int.
int TextToInt(const std::string& text);

}  // namespace kyt::kernel
