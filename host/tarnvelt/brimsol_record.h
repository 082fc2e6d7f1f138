#pragma once
// Inside tarnvelt: how the surface mesher's objects log their calls in recording mode.
#include <initializer_list>
#include <string>

#include "host/tarnvelt/mesh_store.h"

namespace tarnvelt_brimsol {

// Appends the call to the recorder of `settings`, when there is one; false when memory
// ran out (nothing is appended then).
bool Record(const tarnvelt_detail::ContextSettings* settings, const char* function,
            std::initializer_list<std::string> arguments);
bool Recording(const tarnvelt_detail::ContextSettings* settings);
// The status that the recorder of `settings` scripts for `function` (0: none, and always
// 0 outside recording mode).
int ScriptedFailure(const tarnvelt_detail::ContextSettings* settings, const char* function);

// Numbers as text: integers in decimal, reals in their shortest form that reads back to
// the same double, a list of reals separated by single blanks.
std::string Text(int value);
std::string Text(double value);
std::string Text(const double* values, int count);

}  // namespace tarnvelt_brimsol

#include <functional>
#include <map>
#include <vector>

struct tarnvelt_message_t {
  int number = 0;
  std::string description;
  std::vector<int> integers;
  std::vector<double> reals;
  // Recording mode: the scripted failures of the getters, by name (null: none).
  const std::map<std::string, int, std::less<>>* failures = nullptr;
};

namespace tarnvelt_brimsol {

// Hands one message to the session's message callback; false when the callback asked to
// stop (a non-zero status).
using MessageSink = std::function<bool(const tarnvelt_message_t&)>;

}  // namespace tarnvelt_brimsol
