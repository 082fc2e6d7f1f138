/*
 * Reports a broken condition by throwing or by aborting the process, chosen by one process-wide
 * atomic flag that starts out on aborting.
 */
#include "host/system/fatal_error.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

std::atomic<bool> g_throws{false};

const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }

std::string Describe(const std::string& condition, const std::string& file, const std::string& line) {
  return "Fatal error: condition \"" + condition + "\" failed at " + file + ":" + line;
}

}  // namespace

// The base class is built before the members, so Describe still sees the texts that the moves then
// empty.
QORFatalError::QORFatalError(std::string condition, std::string file, std::string line, int code)
    : std::logic_error(Describe(condition, file, line)),
      condition_(std::move(condition)),
      file_(std::move(file)),
      line_(std::move(line)),
      code_(code) {}

bool QORSetFatalErrorThrows(bool throws) { return g_throws.exchange(throws); }

void QORFatalErrorSimple(const char* condition, const char* file, const char* line, int code) {
  if (g_throws.load()) throw QORFatalError(OrEmpty(condition), OrEmpty(file), OrEmpty(line), code);
  std::fprintf(stderr, "Fatal error: condition \"%s\" failed at %s:%s (%d)\n", OrEmpty(condition), OrEmpty(file),
               OrEmpty(line), code);
  // abort need not flush open streams, so the message is pushed out first.
  std::fflush(stderr);
  std::abort();
}
