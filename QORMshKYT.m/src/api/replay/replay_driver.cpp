// The replay half of the replay record: reading a record directory (its header, its
// instructions, its saved containers and meshes) and running its instructions through the
// registry of replayable calls.
#include <fstream>
#include <stdexcept>
#include <string>

#include "api/helper_block.hpp"
#include "api/replay/replay_recorder.hpp"
#include "foundation/diagnostics/log.hpp"
#include "host/geometry/geometry.h"
#include "host/mesh/mesh.h"

namespace fs = std::filesystem;

namespace {

// One line of a record file without the '\r' a record written with CRLF line ends keeps.
bool ReadRecordLine(std::istream& in, std::string& line) {
  if (!std::getline(in, line)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

// The number between `prefix` (which must open the name) and the last `extension`, as
// std::stoul reads it, limited to 32 bits. The failure texts are our own, the same on
// every platform.
unsigned int ParseIndex(const std::string& fileName, const std::string& prefix, const std::string& extension) {
  const std::size_t end = fileName.rfind(extension);
  if (fileName.find(prefix) != 0 || end == std::string::npos || end < prefix.size()) {
    throw std::runtime_error("Invalid file format");
  }
  const std::string digits = fileName.substr(prefix.size(), end - prefix.size());
  std::size_t used = 0;
  unsigned long value = 0;
  try {
    value = std::stoul(digits, &used, 10);
  } catch (const std::invalid_argument&) {
    throw std::invalid_argument("invalid stoul argument");
  } catch (const std::out_of_range&) {
    throw std::out_of_range("stoul argument out of range");
  }
  // std::stoul is 64 bits wide here; it also wraps a leading minus, which lands above.
  if (value > 0xFFFFFFFFul) throw std::out_of_range("stoul argument out of range");
  if (used != digits.size()) throw std::invalid_argument("Invalid index");
  return static_cast<unsigned int>(value);
}

// The deepest nesting of arrays and objects an instruction line may hold: a recorded
// instruction is an object holding the array of its arguments, which hold plain values.
// Deeper lines are refused while they are parsed, so that no later walk of the value (its
// log text among them) recurses without bound.
constexpr int kMaxInstructionDepth = 4;

std::string InstructionLabel(std::size_t number) { return "Replay instruction " + std::to_string(number) + ": "; }

nlohmann::json ParseInstruction(const std::string& line, std::size_t number) {
  const auto bounded = [number](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
    if ((event == nlohmann::json::parse_event_t::object_start || event == nlohmann::json::parse_event_t::array_start) &&
        depth >= kMaxInstructionDepth) {
      throw std::runtime_error(InstructionLabel(number) + "nested deeper than " +
                               std::to_string(kMaxInstructionDepth) + " levels");
    }
    return true;
  };
  return nlohmann::json::parse(line, bounded);  // exactly one value, nothing after it
}

// The members a recorded instruction holds, tested before anything else reads it.
void CheckInstructionShape(const nlohmann::json& instruction) {
  if (!instruction.is_object()) {
    throw nlohmann::json::type_error::create(
        305, std::string("cannot use operator[] with a string argument with ") + instruction.type_name(),
        &instruction);
  }
  if (!instruction.contains("func") || !instruction.contains("args")) {
    throw std::runtime_error("replay file is corrupted");
  }
  for (const auto& [key, value] : instruction.items()) {
    static_cast<void>(value);
    if (key != "func" && key != "args") {
      throw std::runtime_error("replay file is corrupted: unknown member \"" + key + "\"");
    }
  }
  if (!instruction["func"].is_string()) {
    throw nlohmann::json::type_error::create(
        302, std::string("type must be string, but is ") + instruction["func"].type_name(), &instruction["func"]);
  }
}

// A path in double quotes, each backslash or double quote inside preceded by a backslash.
std::string Quoted(const std::string& path) {
  std::string out = "\"";
  for (const char c : path) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

}  // namespace

std::string QORMshReplay::ReadToolkitName(const char* directory) {
  if (directory == nullptr) throw std::runtime_error("Failed to extract toolkit name from QORMshReplay");
  for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(directory))) {
    if (entry.path().filename() != "header.json") continue;
    std::ifstream in = kyt::api::replay::OpenRecordFile(entry.path());
    if (!in) throw std::runtime_error("Cannot open header file");
    std::string line;
    while (ReadRecordLine(in, line)) {
      if (line.empty()) continue;
      const nlohmann::json value = nlohmann::json::parse(line);
      if (value.is_object() && value.contains("toolkit")) return value["toolkit"].get<std::string>();
    }
  }
  throw std::runtime_error("Failed to extract toolkit name from QORMshReplay");
}

void QORMshReplay::Load(const std::string& directory, QORIMshKYTCore<0>& mesher) {
  const fs::path root(directory);
  const fs::path instructions = root / "instructions.json";
  if (!fs::exists(fs::symlink_status(instructions))) throw std::runtime_error("QORMshReplay is corrupted");
  {
    std::ifstream in = kyt::api::replay::OpenRecordFile(instructions);
    if (!in) throw std::runtime_error("Cannot open instructions file : " + instructions.string());
    std::string line;
    while (ReadRecordLine(in, line)) {
      if (line.empty()) continue;
      instructions_.push_back(ParseInstruction(line, instructions_.size() + 1));
    }
  }
  LogReplay(mesher, "found " + std::to_string(instructions_.size()) + " instructions to be replayed");

  for (const fs::directory_entry& entry : fs::directory_iterator(root)) {
    const fs::path name = entry.path().filename();
    const std::string extension = name.extension().string();
    // What a saved input leads to is read: it must be the record's own.
    if ((extension == ".NVDN" || extension == ".QORMshMesh") && entry.is_symlink()) {
      throw std::runtime_error("Record entry " + name.string() + " is a symbolic link");
    }
    if (extension == ".NVDN" && fs::is_regular_file(entry.status())) {
      LogReplay(mesher, "Reading container : " + name.string());
      LoadContainer(entry.path().string());
    } else if (extension == ".QORMshMesh") {
      const std::string path = (root / name).string();
      LogReplay(mesher, " Reading mesh : " + Quoted(path));
      LoadMesh(path);
    }
  }
}

void QORMshReplay::LoadContainer(const std::string& path) {
  const unsigned int index = ParseContainerIndex(fs::path(path).filename().string());
  loadedContainers_.reserve(loadedContainers_.size() + 1);  // so that the push below cannot throw
  std::ifstream in = kyt::api::replay::OpenRecordFile(path, std::ios::in | std::ios::binary);
  if (!in) throw std::runtime_error("Cannot open container file : " + path);
  QORGeoFactory* factory = QORLoadVDNContainer(in);
  if (factory == nullptr) throw std::runtime_error("Cannot load container file : " + path);
  loadedContainers_.push_back(factory);

  std::unordered_map<unsigned int, QORBody*>& bodies = loadedBodies_[index];
  for (QORObject* object = factory->Next(nullptr, 1); object != nullptr; object = factory->Next(object, 1)) {
    if (!object->IsA(QORTypeBody)) continue;
    // The first body met with a tag stays.
    bodies.emplace(object->GetPersistentTag(), dynamic_cast<QORBody*>(object));
  }
}

void QORMshReplay::LoadMesh(const std::string& path) {
  const unsigned int index = ParseMeshIndex(fs::path(path).filename().string());
  loadedMeshes_.reserve(loadedMeshes_.size() + 1);  // so that the emplace below cannot throw
  auto* mesh = new QORMshMesh((path + "/").c_str());
  loadedMeshes_.emplace_back(mesh, index);
}

unsigned int QORMshReplay::ParseContainerIndex(const std::string& fileName) {
  return ParseIndex(fileName, "container_", ".NVDN");
}

unsigned int QORMshReplay::ParseMeshIndex(const std::string& fileName) {
  return ParseIndex(fileName, "mesh_", ".QORMshMesh");
}

void QORMshReplay::Replay(QORIMshKYTCore<0>& mesher) {
  // By position: a replayed call never adds instructions, but it must not invalidate the
  // walk if it did.
  for (std::size_t i = 0; i < instructions_.size(); ++i) {
    const nlohmann::json& instruction = instructions_[i];
    const Entry* call = nullptr;
    try {
      CheckInstructionShape(instruction);
      const auto found = registry_.find(instruction["func"].get<std::string>());
      if (found == registry_.end()) throw std::runtime_error("replay file is corrupted");
      call = &found->second;
      call->check(instruction["args"]);
    } catch (const std::exception& e) {
      throw std::runtime_error(InstructionLabel(i + 1) + e.what());
    }
    LogReplay(mesher, instruction.dump());
    try {
      call->invoke(instruction["args"]);
    } catch (const std::exception& e) {
      throw std::runtime_error(InstructionLabel(i + 1) + e.what());
    }
  }
}

void QORMshReplay::LogReplay(QORIMshKYTCore<0>& mesher, const std::string& text) {
  kyt::kernel::Log(kyt::api::MesherAccess::Require(mesher).Master(), 1, "REPLAY " + text);
}

QORMshMesh* QORMshReplay::FindLoadedMesh(unsigned int index) const {
  for (const auto& [mesh, meshIndex] : loadedMeshes_) {
    if (meshIndex == index) return mesh;
  }
  throw std::out_of_range("Could not load corresponding mesh");
}

QORBody* QORMshReplay::FindLoadedBody(unsigned int containerIndex, unsigned int persistentTag) const {
  const auto bodies = loadedBodies_.find(containerIndex);
  if (bodies == loadedBodies_.end()) throw std::out_of_range("invalid map<K, T> key");
  const auto body = bodies->second.find(persistentTag);
  if (body == bodies->second.end()) throw std::runtime_error("Could not load corresponding body");
  return body->second;
}
