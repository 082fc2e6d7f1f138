#pragma once
// Shared pieces of the replay tests: the environment of a recording child process, the
// entries and texts of a record directory, and the inputs a record saves (a box body and
// the two-domain tetrahedral cube).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "api/mesher_fixture.hpp"
#include "host/gamma/gamma_mesh.h"
#include "host/geometry/builders.h"
#include "host/geometry/geometry.h"
#include "host/mesh/mesh.h"

namespace kyt::test {

// The environment under which a mesher records into "<prefix>_core.KYTReplay".
inline std::vector<EnvChange> RecordingEnvironment(const std::string& prefix) {
  return {{"QORMshKYTCoreForceDebug", ""}, {"QORMshKYTCoreForceDebugPrefix", prefix}};
}

inline std::filesystem::path RecordOf(const std::string& prefix) { return prefix + "_core.KYTReplay"; }

// The names of a directory's entries, sorted.
inline std::set<std::string> EntriesOf(const std::filesystem::path& directory) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(directory, ec)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

inline std::string FileText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteText(const std::filesystem::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary);
  out << text;
}

// Every file below `directory` with its content, by relative path: a picture of a tree
// to compare before and after.
inline std::vector<std::pair<std::string, std::string>> TreeOf(const std::filesystem::path& directory) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
    const std::string rel = std::filesystem::relative(entry.path(), directory).string();
    files.emplace_back(rel, entry.is_regular_file() ? FileText(entry.path()) : std::string("<dir>"));
  }
  std::sort(files.begin(), files.end());
  return files;
}

inline QORMshMesh* ReadTwoDomainCube() {
  return ReadGammaMesh(std::string(KYT_DATA_DIR) + "/gamma/two_domain_cube.mesh");
}

inline QORBody* MakeUnitBox(QORGeoFactory& factory, double offset = 0) {
  const double lo[3] = {offset, 0, 0}, hi[3] = {offset + 1, 1, 1};
  return QORGeoBuilders::MakeBox(factory, lo, hi);
}

// The instruction line of a call as the record writes it.
inline std::string Instruction(const std::string& args, const std::string& func) {
  return "{\"args\":[" + args + "],\"func\":\"QORIMshKYTCore::" + func + "\"}";
}

}  // namespace kyt::test
