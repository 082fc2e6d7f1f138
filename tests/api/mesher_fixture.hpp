#pragma once
// Shared pieces of the mesher tests: a host message log installed through the public
// callback setter, the removal of the environment overrides from the test process, and a
// child process with an environment of its own in which a mesher can be built.
#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "QORIMshKYTCore.h"
#include "api/helper_block.hpp"
#include "host/mesh/message.h"
#include "support/exec_self.hpp"

namespace kyt::test {

struct HostMessage {
  int code;
  int severity;
  std::string description;
  std::vector<double> doubles;
};

// Every message the mesher hands to the host's callback, from any thread.
class HostMessages {
 public:
  // Installs the log as the mesher's message callback.
  void Install(QORIMshKYTCore<0>& mesher);

  std::vector<HostMessage> Messages() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
  }
  std::vector<std::string> Descriptions() const;
  bool Has(const std::string& description) const;
  // Whether a message's description holds `text`.
  bool Mentions(const std::string& text) const;
  // The last n descriptions, one per line (to show why a run failed).
  std::string Tail(std::size_t n = 4) const;
  // Index of the first message with this description, or -1.
  int IndexOf(const std::string& description) const;
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.clear();
  }
  static QORMshStatus Receive(const QORMshMessage* message, void* user);

 private:
  mutable std::mutex mutex_;
  std::vector<HostMessage> messages_;
};

// The text of the exception `f` throws, or "no exception".
inline std::string ExceptionText(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "no exception";
}

// What `call` answered, or "throws " and the text of the exception it threw.
inline std::string OutcomeOf(const std::function<std::string()>& call) {
  try {
    return call();
  } catch (const std::exception& e) {
    return std::string("throws ") + e.what();
  }
}

// The master kernel's message text: "pid - 1 : " + text.
inline std::string Master(const std::string& text) { return "pid - 1 : " + text; }

// Unsets the six override variables in this process, so that a mesher built here sees
// none of them whatever the caller's environment holds.
void ClearOverrideEnvironment();

inline QORIMshKYTCore<0>::HelperBlock* BlockOf(const QORIMshKYTCore<0>& mesher) {
  return api::MesherAccess::Block(mesher);
}

struct ChildResult {
  int exitCode = -1;      // the child's exit status; -1 when it did not exit normally
  std::string report;     // what the body wrote
  std::string errorText;  // what the child wrote to its standard error stream
};

// Runs `body` in a forked child whose environment is the parent's without the override
// variables, changed by `env` (a value sets the variable, nullopt unsets it), and whose
// working directory is `directory` when it is not empty. The body writes what it observes
// to its stream; an exception leaving it is reported as "exception: <what>" with exit code
// 2. The child is killed after 60 seconds.
ChildResult RunInChild(const std::vector<EnvChange>& env, const std::string& directory,
                       const std::function<void(std::ostream&)>& body);

}  // namespace kyt::test
