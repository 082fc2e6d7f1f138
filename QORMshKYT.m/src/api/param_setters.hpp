#pragma once
// The setter kinds of the parameter block, applied to the block of the master kernel; each
// exported setter binds its parameter to one of them. A setter either stores the value and
// raises the is-set flag in one step, or rejects it and leaves the block as it was (a
// parameter never set stays unset, so its default applies). No setter clears a flag, and
// none lets an exception out: rejections are reported through SendMessageNoThrow, so they
// reach the host even before Init has set "debug".
#include <cmath>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "api/replay/replay_recorder.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/kernel_fwd.hpp"
#include "foundation/kernel/user_params.hpp"

namespace kyt::kernel {

// --- plain setters
template <class T>
void SetPlainParam(OptionalValue<T>& field, std::type_identity_t<T> value) {
  field.Set(value);
}

// A double stored as a flag: true for any value other than 0.0, a not-a-number included.
inline void SetFlagFromDouble(OptionalValue<bool>& field, double value) { field.Set(value != 0.0); }

// --- validating setters
// The rules of the parameter table. Every rule rejects a floating value that is not a
// finite number (a not-a-number would pass each ordered comparison and an infinity would
// pass most, and neither is a length, a size or a gradation a run can use).
enum class ParamRule {
  GreaterThanZero,  // rejects v <= 0
  AtLeastZero,      // rejects v < 0
  GreaterThanOne,   // rejects v <= 1
  MinusOneToOne,    // rejects v < -1 or v > 1; both bounds are accepted
  NotZero,          // rejects v == 0
  Finite,           // rejects only what is not a finite number
};

template <class T>
constexpr bool RuleRejects(ParamRule rule, T value) {
  if constexpr (std::is_floating_point_v<T>) {
    if (!std::isfinite(value)) return true;
  }
  switch (rule) {
    case ParamRule::GreaterThanZero: return value <= T(0);
    case ParamRule::AtLeastZero: return value < T(0);
    case ParamRule::GreaterThanOne: return value <= T(1);
    case ParamRule::MinusOneToOne: return value < T(-1) || value > T(1);
    case ParamRule::NotZero: return value == T(0);
    case ParamRule::Finite: return false;
  }
  return false;
}

// "An error occurred while setting parameter.\n" + `what` + "\nOverwriting parameter with
// default value.", code 1, severity error.
void ReportRejectedParam(Kernel& master, std::string_view what) noexcept;
// The same for a failure that is not a rejection: "An unknown error occurred while setting
// parameter.\n" directly followed by "\nOverwriting parameter with default value.".
void ReportFailedParam(Kernel& master) noexcept;

// Stores `value` unless `rule` rejects it. A rejection throws UserParamsException built
// from `name` (the parameter's name as its messages spell it, which for one parameter is
// not its setter's name) and reports it; any other exception, from a custom rule for
// instance, is reported as an unknown error. `rule` is a ParamRule or a predicate that
// answers true for a value to reject.
template <class T, class Rule>
void SetValidatedParam(Kernel& master, OptionalValue<T>& field, const char* name,
                       std::type_identity_t<T> value, const Rule& rule) noexcept {
  try {
    bool rejected;
    if constexpr (std::is_same_v<Rule, ParamRule>) {
      rejected = RuleRejects(rule, value);
    } else {
      rejected = rule(std::as_const(value));
    }
    if (rejected) throw UserParamsException(name);
    field.Set(value);
  } catch (const UserParamsException& e) {
    ReportRejectedParam(master, e.what());
  } catch (...) {
    ReportFailedParam(master);
  }
}

// --- enumerated setters
// "internal error", code 1, severity error.
void ReportUnknownEnumerator(Kernel& master) noexcept;

// Stores the enumerator's own value when it is one of `accepted`; otherwise reports
// "internal error" and changes nothing.
template <class Enum>
void SetEnumeratedParam(Kernel& master, OptionalValue<int>& field, Enum value,
                        std::initializer_list<std::type_identity_t<Enum>> accepted) noexcept {
  for (const Enum candidate : accepted) {
    if (candidate == value) {
      field.Set(static_cast<int>(value));
      return;
    }
  }
  ReportUnknownEnumerator(master);
}

// --- setters the environment can enforce
// While `enforced` holds, logs "<setter> ignored : <key> is enforced" at level 1 (dropped
// under minimal verbosity) and changes nothing; otherwise runs `set`.
void ReportEnforcedParam(Kernel& master, std::string_view setter, std::string_view key) noexcept;

template <class Set>
void SetEnforcedParam(Kernel& master, bool enforced, std::string_view setter, std::string_view key,
                      Set&& set) {
  if (enforced) {
    ReportEnforcedParam(master, setter, key);
    return;
  }
  std::forward<Set>(set)();
}

// --- setters recorded for replay
// SetMaxNumberOfProcesses, SetSurfaceGradation, SetVerbose and SetKernelVersion run their
// work inside this hook. It takes the record's nesting guard (only the outermost recorded
// call records), records the call `name` with its one argument before the value is
// checked, so that a rejected or ignored call is recorded as passed, and releases the guard
// on leaving. A failure of the recording is not caught here, and the setter's work is then
// not done.
template <class Arg, class Set>
void RunRecordedSetter(QORMshReplay& record, const std::string& name, const Arg& argument, Set&& set) {
  const QORMshReplay::CallGuard guard(record);
  record.Record(guard, name, argument);
  std::forward<Set>(set)();
}

}  // namespace kyt::kernel
