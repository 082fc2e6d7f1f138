// The recording half of the replay record: the argument conversions, starting a record
// safely, appending instructions, and saving the imported containers and meshes.
#include "api/replay/replay_recorder.hpp"

#include <cmath>
#include <fstream>
#include <limits>
#include <string_view>
#include <system_error>

#include "host/geometry/geometry.h"
#include "host/mesh/mesh.h"

namespace fs = std::filesystem;

namespace kyt::api::replay {

unsigned int UnsignedFromJson(const nlohmann::json& value) {
  constexpr std::uint64_t kMax = 0xFFFFFFFFu;
  const char* const kOutOfRange = "uint argument out of range";
  if (value.is_boolean()) return value.get<bool>() ? 1u : 0u;
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    if (u > kMax) throw std::out_of_range(kOutOfRange);
    return static_cast<unsigned int>(u);
  }
  if (value.is_number_integer()) {
    const auto i = value.get<std::int64_t>();
    if (i < 0 || static_cast<std::uint64_t>(i) > kMax) throw std::out_of_range(kOutOfRange);
    return static_cast<unsigned int>(i);
  }
  if (value.is_number_float()) {
    const auto d = value.get<double>();
    // The negated test also refuses a not-a-number.
    if (!(d >= 0.0 && d <= static_cast<double>(kMax)) || std::floor(d) != d) throw std::out_of_range(kOutOfRange);
    return static_cast<unsigned int>(d);
  }
  return value.get<unsigned int>();  // not a number: the library's type error
}

int EnumeratorFromJson(const nlohmann::json& value) {
  const char* const kOutOfRange = "enumerator argument out of range";
  constexpr auto kLow = std::numeric_limits<int>::min();
  constexpr auto kHigh = std::numeric_limits<int>::max();
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(kHigh)) throw std::out_of_range(kOutOfRange);
    return static_cast<int>(u);
  }
  if (value.is_number_integer()) {
    const auto i = value.get<std::int64_t>();
    if (i < kLow || i > kHigh) throw std::out_of_range(kOutOfRange);
    return static_cast<int>(i);
  }
  if (value.is_number_float()) {
    const auto d = value.get<double>();
    if (!(d >= kLow && d <= kHigh) || std::floor(d) != d) throw std::out_of_range(kOutOfRange);
    return static_cast<int>(d);
  }
  // A boolean or any other value: the library's "type must be number" error.
  return static_cast<int>(value.get<double>());
}

double DoubleFromJson(const nlohmann::json& value) { return value.get<double>(); }

void ThrowArgsNotArray(const nlohmann::json& args) {
  throw nlohmann::json::type_error::create(302, std::string("type must be array, but is ") + args.type_name(), &args);
}

void ThrowArgumentCount(std::size_t expected, std::size_t given) {
  throw std::runtime_error("takes " + std::to_string(expected) + (expected == 1 ? " argument" : " arguments") +
                           ", the record gives " + std::to_string(given));
}

std::ifstream OpenRecordFile(const fs::path& path, std::ios::openmode mode) {
  const std::string name = "Record file " + path.filename().string();
  std::error_code ec;
  if (!fs::is_regular_file(fs::symlink_status(path, ec))) throw std::runtime_error(name + " is not a regular file");
  const std::uintmax_t bytes = fs::file_size(path, ec);
  if (ec) throw std::runtime_error(name + " is not a regular file");
  if (bytes > kMaxRecordFileBytes) throw std::runtime_error(name + " is larger than 256 MiB");
  return std::ifstream(path, mode);
}

}  // namespace kyt::api::replay

namespace {

constexpr const char* kRefusal = "Refusing to record into a directory that is not a QORIMshKYTCore record";

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }
bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The entries a record writes, and the only ones StartRecording removes.
bool IsRecordEntry(const std::string& name) {
  return name == "header.json" || name == "instructions.json" ||
         (StartsWith(name, "container_") && EndsWith(name, ".NVDN")) ||
         (StartsWith(name, "mesh_") && EndsWith(name, ".QORMshMesh"));
}

// Whether the regular file `header` names `toolkit` on one of its lines. A file that
// cannot be read, or a line that is no JSON, answers false.
bool HeaderNames(const fs::path& header, const std::string& toolkit) {
  std::ifstream in;
  try {
    in = kyt::api::replay::OpenRecordFile(header);
  } catch (const std::runtime_error&) {
    return false;
  }
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    const nlohmann::json value = nlohmann::json::parse(line, nullptr, false);
    if (value.is_discarded()) return false;
    if (value.is_object() && value.contains("toolkit")) {
      return value["toolkit"].is_string() && value["toolkit"].get<std::string>() == toolkit;
    }
  }
  return false;
}

bool SameDirectory(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  const bool same = fs::equivalent(a, b, ec);
  return !ec && same;
}

}  // namespace

QORMshReplay::~QORMshReplay() {
  for (auto& [mesh, index] : loadedMeshes_) {
    static_cast<void>(index);
    if (mesh != nullptr) mesh->Release();
  }
  for (QORGeoFactory* factory : loadedContainers_) {
    if (factory != nullptr) factory->Release();
  }
}

bool QORMshReplay::IsRecording() const { return !directory_.empty() && fs::exists(directory_); }

void QORMshReplay::StopRecording() {
  directory_.clear();
  headerPath_.clear();
  instructionsPath_.clear();
  meshStem_.clear();
  containerStem_.clear();
}

void QORMshReplay::StartRecording(const std::string& stem, const char* extension) {
  StopRecording();
  const fs::path directory(stem + (extension != nullptr ? extension : ""));

  const fs::file_status status = fs::symlink_status(directory);
  if (fs::exists(status)) {
    if (fs::is_symlink(status) || !fs::is_directory(status)) throw std::runtime_error(kRefusal);
    if (!replayDirectory_.empty() && SameDirectory(directory, replayDirectory_)) throw std::runtime_error(kRefusal);
    if (!fs::is_empty(directory) && !HeaderNames(directory / "header.json", toolkit_)) {
      throw std::runtime_error(kRefusal);
    }
    // Collected first: removing entries while iterating leaves the iteration unspecified.
    std::vector<fs::path> own;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
      if (IsRecordEntry(entry.path().filename().string())) own.push_back(entry.path());
    }
    for (const fs::path& entry : own) fs::remove_all(entry);  // a symlink goes, not its target
  } else {
    fs::create_directories(directory);
  }

  containers_.clear();
  savedMeshes_ = 0;
  resetPending_ = false;
  const fs::path header = directory / "header.json";
  {
    std::ofstream out(header, std::ios::app);
    if (!out) throw std::runtime_error("Cannot open header file");
    out << nlohmann::json{{"toolkit", toolkit_}}.dump() << '\n';
    out.close();
    if (!out) throw std::runtime_error("Cannot open header file");
  }
  directory_ = directory;
  headerPath_ = header;
  instructionsPath_ = directory / "instructions.json";
  meshStem_ = directory / "mesh_";
  containerStem_ = directory / "container_";
}

void QORMshReplay::WriteInstruction(const std::string& signature, nlohmann::json args) {
  if (registry_.count(signature) == 0) throw std::runtime_error("could not find signature");
  nlohmann::json instruction = nlohmann::json::object();
  instruction["func"] = signature;
  instruction["args"] = std::move(args);
  const std::string line = instruction.dump();

  if (resetPending_) {
    resetPending_ = false;
    if (warn_) warn_("Recording continues after Reset; this record cannot be replayed as one run");
  }
  std::ofstream out(instructionsPath_, std::ios::app);
  if (!out) throw std::runtime_error("Cannot open record file");
  out << line << '\n';
  out.close();
  if (!out) throw std::runtime_error("Cannot open record file");
}

void QORMshReplay::RefuseUnreplayable(const std::string& name) {
  if (warn_) warn_((name + " is not recorded: its argument is not a finite number").c_str());
}

unsigned int QORMshReplay::SaveContainer(const QORGeoFactory* factory, const QORBody* body) {
  if (factory == nullptr || !IsRecording()) return 0;
  std::size_t slot = 0;
  while (slot < containers_.size() && containers_[slot].factory != factory) ++slot;
  if (slot == containers_.size()) {
    ContainerEntry entry;
    entry.factory = factory;
    containers_.push_back(std::move(entry));
  }
  const auto number = static_cast<unsigned int>(slot + 1);
  ContainerEntry& entry = containers_[slot];
  // The same container may have grown since its save, or another container may now sit
  // at the address of one that was freed: the saved file must hold the body imported now.
  const QORObject* object = body;
  if (entry.saved && entry.objectCount == factory->GetNbObjects() && entry.bodies.count(object) != 0) return number;

  entry.saved = false;
  fs::path path = containerStem_;
  path += std::to_string(number) + ".NVDN";
  if (QORVDNDebug::Save(factory, path.string().c_str(), 1, 999) != 0) throw std::runtime_error("Cannot save container");
  entry.bodies.clear();
  for (const QORObject* o = factory->Next(nullptr, 1); o != nullptr; o = factory->Next(o, 1)) {
    if (o->IsA(QORTypeBody)) entry.bodies.insert(o);
  }
  entry.objectCount = factory->GetNbObjects();
  entry.saved = true;
  return number;
}

unsigned int QORMshReplay::SaveMesh(const QORIMshMesh& mesh) {
  if (!IsRecording()) return 0;
  const unsigned int number = savedMeshes_ + 1;
  fs::path name = meshStem_;
  name += std::to_string(number);
  if (QORMshMesh::WriteQORMshMeshBinary(mesh, name.string().c_str()) != 0) {
    // A half-written entry would make the whole record unreadable.
    fs::path entry = name;
    entry += ".QORMshMesh";
    std::error_code ignored;
    fs::remove_all(entry, ignored);
    throw std::runtime_error("Cannot save mesh");
  }
  savedMeshes_ = number;
  return number;
}

void QORMshReplay::SetReplayDirectory(const fs::path& directory) {
  replayDirectory_ = directory;
  if (!directory.empty() && !directory_.empty() && SameDirectory(directory_, directory)) StopRecording();
}
