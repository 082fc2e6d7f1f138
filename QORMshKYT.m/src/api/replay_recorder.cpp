/*
 * Both operations that read a record throw std::runtime_error with one shared message, without
 * looking at the directory given.
 */
#include "api/replay_recorder.hpp"

#include <stdexcept>

namespace {
constexpr const char* kNoReplay = "QORMshReplay cannot read records in this build";
}  // namespace

std::string QORMshReplay::ReadToolkitName(const std::filesystem::path&) const { throw std::runtime_error(kNoReplay); }

void QORMshReplay::LoadAndReplay(const std::filesystem::path&) { throw std::runtime_error(kNoReplay); }
