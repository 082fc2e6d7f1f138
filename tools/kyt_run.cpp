// kyt_run: runs a meshing job from files, playing the part of the host application.
//
//   kyt_run record IN... -o STEM [--processes N] [--verbose minimal|normal|maximal]
//                  [--kernel-version V] [--surface-gradation G]
//       IN: a Gamma mesh (.mesh or .meshb), an OFF surface of triangles (.off) or a
//       geometry container (.NVDN). The inputs and the recorded setters are written by the
//       library's own replay recorder into STEM_core.KYTReplay/ (header.json,
//       instructions.json, mesh_k.QORMshMesh, container_k.NVDN). The mesh files are read
//       before the record is started, so that a refused one leaves no record behind.
//   kyt_run run DIR.KYTReplay --set NAME=VALUE... [--steps cad,vertex,surface,volume]
//                  -o OUT.meshb [--host-mesh OUT]
//       Replays the record, then sets what a record cannot hold (NumericalResolution,
//       VolumeMinSize and VolumeMaxSize at least), runs the steps, exports the whole mesh,
//       prints the seconds of each algorithm it ran ("step NAME seconds=S", from its
//       "Running algorithm" message to the next), the mesh's counts, one line per domain
//       and the quality of its tetrahedra (tools/volume_mesh_report.hpp, read through the
//       exported containers alone) and writes it as a Gamma file, each tetrahedron with its
//       domain's number as reference (tools/export_domains.hpp) (and, with --host-mesh, the
//       export as it is in the host's binary store).
//
// Exit status: 0 when every status was 0 and a mesh was written; 1 for a usage error or a
// refusal (an OFF face that is not a triangle, a "--set" value or a recorded call the
// library refused with an error message, before any mesh is made); 2 for a failure of the
// library or of a file it reads or writes.
//
// The environment variable KYT_RUN_INTERRUPT_FROM_CALL=k (a test hook, read only here)
// makes the interrupt callback ask to stop from its k-th call on, as SIGINT does.
#include <array>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "QORIMshKYTCore.h"
#include "host/gamma/gamma_mesh.h"
#include "host/gamma/off_mesh.h"
#include "host/geometry/geometry.h"
#include "host/mesh/mesh.h"
#include "host/mesh/message.h"
#include "host/system/env.h"
#include "tools/exported_mesh.hpp"
#include "tools/export_domains.hpp"
#include "tools/kyt_run_params.hpp"
#include "tools/volume_mesh_report.hpp"

namespace fs = std::filesystem;
using Core = QORIMshKYTCore<0>;

namespace {

constexpr int kOk = 0;
constexpr int kUsage = 1;
constexpr int kFailure = 2;
constexpr const char* kToolkit = "QORIMshKYTCore";

void Usage() {
  std::cerr << "usage:\n"
               "  kyt_run record IN... -o STEM [--processes N] [--verbose minimal|normal|maximal]\n"
               "                 [--kernel-version V] [--surface-gradation G]\n"
               "      IN: a Gamma mesh (.mesh or .meshb), an OFF surface of triangles (.off)\n"
               "          or a geometry container (.NVDN)\n"
               "  kyt_run run DIR.KYTReplay --set NAME=VALUE... [--steps cad,vertex,surface,volume]\n"
               "                 -o OUT.meshb [--host-mesh OUT]\n";
}

int UsageError(const std::string& text) {
  std::cerr << "kyt_run: " << text << '\n';
  Usage();
  return kUsage;
}

// 0 in decimal, any other status in hexadecimal (a QORMshStatus is a signed 32-bit value).
std::string StatusText(QORMshStatus status) {
  if (status == QOR_S_OK) return "0";
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(static_cast<std::uint32_t>(status)));
  return text;
}

// The error messages of the mesher so far. A setter returns nothing: the message stream
// is how it says that it refused a value.
// The algorithms the master ran, from its "Running algorithm <name> ..." lines, each with
// the time its line came.
struct MessageTally {
  using Clock = std::chrono::steady_clock;
  struct Step {
    std::string name;
    Clock::time_point start;
  };

  std::mutex mutex;
  long errors = 0;
  std::string lastError;
  std::vector<Step> steps;

  // One line per algorithm run: its seconds, from its line to the next one's (the last to
  // `end`).
  void PrintStepTimes(Clock::time_point end) {
    const std::lock_guard<std::mutex> lock(mutex);
    for (std::size_t i = 0; i < steps.size(); ++i) {
      const Clock::time_point stop = i + 1 < steps.size() ? steps[i + 1].start : end;
      char line[200];
      std::snprintf(line, sizeof line, "step %s seconds=%.3f", steps[i].name.c_str(),
                    std::chrono::duration<double>(stop - steps[i].start).count());
      std::cout << line << '\n';
    }
  }

  long Errors() {
    const std::lock_guard<std::mutex> lock(mutex);
    return errors;
  }
  std::string LastError() {
    const std::lock_guard<std::mutex> lock(mutex);
    return lastError;
  }
};

// Every message of the mesher on the standard error stream, one whole line at a time
// (workers send theirs from their own threads); errors are counted in the tally given as
// user data, when there is one.
QORMshStatus PrintMessage(const QORMshMessage* message, void* user) {
  static std::mutex mutex;
  if (message == nullptr) return QOR_S_OK;
  const std::string description = message->GetDescription();
  if (user != nullptr) {
    auto* tally = static_cast<MessageTally*>(user);
    static const std::string kRunning = "pid - 1 : Running algorithm ";
    static const std::string kEllipsis = " ...";
    const std::lock_guard<std::mutex> lock(tally->mutex);
    if (message->GetSeverity() == QORMshMessage::kSeverityError) {
      ++tally->errors;
      tally->lastError = description;
    } else if (description.size() > kRunning.size() + kEllipsis.size() && description.rfind(kRunning, 0) == 0 &&
               description.compare(description.size() - kEllipsis.size(), kEllipsis.size(), kEllipsis) == 0) {
      tally->steps.push_back({description.substr(kRunning.size(), description.size() - kRunning.size() - kEllipsis.size()),
                              MessageTally::Clock::now()});
    }
  }
  const std::string line = description + "\n";
  const std::lock_guard<std::mutex> lock(mutex);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  return QOR_S_OK;
}

volatile std::sig_atomic_t interrupted = 0;
void OnInterrupt(int) { interrupted = 1; }

// Asks to stop once SIGINT was received, or from the k-th call on under the test hook.
struct InterruptState {
  long fromCall = 0;  // 0: no hook
  long calls = 0;
};

QORMshStatus AskInterrupt(std::int32_t& status, void* user) {
  auto* state = static_cast<InterruptState*>(user);
  ++state->calls;
  if (interrupted != 0 || (state->fromCall > 0 && state->calls >= state->fromCall)) status = 1;
  return QOR_S_OK;
}

// Whether `directory` may receive a record: missing, or a real directory that is empty or
// holds a header of this toolkit (the recorder refuses the same).
bool MayRecordInto(const fs::path& directory) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(directory, ec);
  if (!fs::exists(status)) return true;
  if (fs::is_symlink(status) || !fs::is_directory(status)) return false;
  if (fs::is_empty(directory, ec)) return !ec;
  // Only a small regular file can be a record's header (a link may lead to a device).
  constexpr std::uintmax_t kMaxHeaderBytes = 1 << 20;
  const fs::path headerPath = directory / "header.json";
  if (!fs::is_regular_file(fs::symlink_status(headerPath, ec))) return false;
  if (fs::file_size(headerPath, ec) > kMaxHeaderBytes || ec) return false;
  std::ifstream in(headerPath);
  std::string line;
  while (in && std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    const nlohmann::json header = nlohmann::json::parse(line, nullptr, false);
    if (header.is_object() && header.contains("toolkit")) {
      return header["toolkit"].is_string() && header["toolkit"].get<std::string>() == kToolkit;
    }
  }
  return false;
}

// The next argument of an option, or an empty text with a usage error noted.
bool TakeValue(const std::vector<std::string>& args, std::size_t& i, std::string& value) {
  if (i + 1 >= args.size()) return false;
  value = args[++i];
  return true;
}

std::string Extension(const std::string& path) { return fs::path(path).extension().string(); }

// ---- record

int Record(const std::vector<std::string>& args) {
  std::vector<std::string> inputs;
  std::string stem, processes, verbose, version, gradation;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::string* target = nullptr;
    if (a == "-o") target = &stem;
    else if (a == "--processes") target = &processes;
    else if (a == "--verbose") target = &verbose;
    else if (a == "--kernel-version") target = &version;
    else if (a == "--surface-gradation") target = &gradation;
    else if (!a.empty() && a[0] == '-') return UsageError("unknown option " + a);
    else inputs.push_back(a);
    if (target != nullptr && !TakeValue(args, i, *target)) return UsageError(a + " needs a value");
  }
  if (inputs.empty()) return UsageError("record needs at least one input");
  if (stem.empty()) return UsageError("record needs -o STEM");
  for (const std::string& in : inputs) {
    const std::string ext = Extension(in);
    if (ext != ".mesh" && ext != ".meshb" && ext != ".off" && ext != ".NVDN") {
      return UsageError("unknown kind of input " + in);
    }
    if (!fs::is_regular_file(in)) return UsageError("no such file " + in);
  }
  long long processCount = 0;
  int versionValue = 0;
  double gradationValue = 0;
  if (!processes.empty() && !kyt::tools::ParseLong(processes, 1, QORMshKYTMaxNumberOfProcesses, processCount)) {
    return UsageError("--processes takes an integer from 1 to " + std::to_string(QORMshKYTMaxNumberOfProcesses));
  }
  static const std::map<std::string, QORMshKYTVerbose> kVerbose = {
      {"minimal", QORMshKYTVerboseMinimal}, {"normal", QORMshKYTVerboseNormal}, {"maximal", QORMshKYTVerboseMaximal}};
  if (!verbose.empty() && kVerbose.count(verbose) == 0) return UsageError("--verbose takes minimal, normal or maximal");
  if (!version.empty() && !kyt::tools::ParseInt(version, versionValue)) return UsageError("--kernel-version takes an integer");
  // A record holds finite numbers only (its recorder leaves any other out).
  if (!gradation.empty() && !(kyt::tools::ParseDouble(gradation, gradationValue) && std::isfinite(gradationValue))) {
    return UsageError("--surface-gradation takes a finite number");
  }

  const fs::path record = stem + "_core.KYTReplay";
  if (!MayRecordInto(record)) {
    std::cerr << "kyt_run: refusing to record into " << record.string() << ": not a " << kToolkit << " record\n";
    return kUsage;
  }
  // The mesh inputs, in their order (null for a container, imported when its turn comes).
  std::vector<QORMshMesh*> meshes;
  const auto releaseMeshes = [&meshes] {
    for (QORMshMesh* mesh : meshes) {
      if (mesh != nullptr) mesh->Release();
    }
  };
  for (const std::string& in : inputs) {
    const std::string ext = Extension(in);
    try {
      meshes.push_back(ext == ".off" ? ReadOffMesh(in) : ext == ".NVDN" ? nullptr : ReadGammaMesh(in));
    } catch (const OffFaceError& e) {
      std::cerr << "kyt_run: " << in << ": " << e.what() << " (only triangles are taken)\n";
      releaseMeshes();
      return kUsage;
    } catch (const std::exception& e) {
      std::cerr << "kyt_run: " << in << ": " << e.what() << '\n';
      releaseMeshes();
      return kFailure;
    }
  }

  // A record that fails, by a status or an exception, takes away the directory it made: a
  // half record (Init alone, say) would replay as a job without its inputs.
  struct MadeRecord {
    fs::path directory;  // empty once the record is complete, or when it was there before
    ~MadeRecord() {
      std::error_code ignored;
      if (!directory.empty()) fs::remove_all(directory, ignored);
    }
  } made;
  std::error_code probe;
  if (!fs::exists(fs::symlink_status(record, probe))) made.directory = record;

  // The mesher's constructor reads these.
  ::setenv("QORMshKYTCoreForceDebug", "1", 1);
  ::setenv("QORMshKYTCoreForceDebugPrefix", stem.c_str(), 1);

  std::vector<QORGeoFactory*> containers;
  int code = kOk;
  {
    auto mesher = std::make_unique<Core>();
    Core::helper helper(*mesher);
    mesher->SetMessageCallback(&PrintMessage, nullptr);
    const QORMshStatus init = mesher->Init();
    std::cout << "Init status=" << StatusText(init) << '\n';
    if (init != QOR_S_OK) code = kFailure;
    if (code == kOk) {
      if (!processes.empty()) mesher->SetMaxNumberOfProcesses(static_cast<unsigned int>(processCount));
      if (!verbose.empty()) mesher->SetVerbose(kVerbose.at(verbose));
      if (!version.empty()) mesher->SetKernelVersion(static_cast<QORMshKYTKernelVersion>(versionValue));
      if (!gradation.empty()) mesher->SetSurfaceGradation(gradationValue);
    }

    for (std::size_t i = 0; code == kOk && i < inputs.size(); ++i) {
      const std::string& in = inputs[i];
      try {
        if (meshes[i] == nullptr) {
          std::ifstream stream(in, std::ios::binary);
          QORGeoFactory* factory = QORLoadVDNContainer(stream);
          if (factory == nullptr) throw std::runtime_error("no container read from " + in);
          containers.push_back(factory);
          int bodies = 0;
          for (QORObject* o = factory->Next(nullptr, 1); o != nullptr; o = factory->Next(o, 1)) {
            auto* body = dynamic_cast<QORBody*>(o);
            if (body == nullptr) continue;
            const unsigned position = helper.ImportBody(*body);
            std::cout << "ImportBody " << in << " tag=" << body->GetPersistentTag() << " position=" << position << '\n';
            ++bodies;
          }
          if (bodies == 0) std::cout << "ImportBody " << in << ": no body in the container\n";
        } else {
          const unsigned position = helper.ImportMesh(*meshes[i]);
          std::cout << "ImportMesh " << in << " position=" << position << '\n';
        }
      } catch (const std::exception& e) {
        std::cerr << "kyt_run: " << in << ": " << e.what() << '\n';
        code = kFailure;
        break;
      }
    }
  }  // the mesher goes first: it holds the imported inputs
  releaseMeshes();
  for (QORGeoFactory* factory : containers) factory->Release();
  if (code == kOk) {
    made.directory.clear();
    std::cout << "record " << record.string() << '\n';
  }
  return code;
}

// ---- run

bool SameEntry(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  const bool same = fs::equivalent(a, b, ec);
  return !ec && same;
}

// Prints the mesh's counts, one line per domain (its number, tetrahedra and volume) and
// the quality of its tetrahedra, read through its vertex and element containers alone;
// false when it has no container to read them from, or one that breaks the container
// protocol.
struct ReleaseHost {
  void operator()(const QORMshBase* object) const {
    if (object != nullptr) object->Release();
  }
};

// One tetrahedron into the quality tally and its domain's count and volume. Kept out of
// line: inlined into the container walk, the same work costs about a third more
// instructions.
// The domain entry of the last tetrahedron is kept: a walk meets each domain's tetrahedra
// mostly in a row.
struct DomainSums {
  std::map<std::int32_t, std::pair<long, long double>> byNumber;  // number -> tetrahedra, 6 x volume
  std::int32_t lastNumber = 0;
  std::pair<long, long double>* last = nullptr;

  std::pair<long, long double>& Of(std::int32_t number) {
    if (last == nullptr || number != lastNumber) {
      last = &byNumber[number];
      lastNumber = number;
    }
    return *last;
  }
};

[[gnu::noinline]] void TallyTetrahedron(const std::array<double, 3>* p[4], const std::int32_t* domain,
                                        kyt::tools::VolumeMeshQualityTally& quality, DomainSums& perDomain) {
  const long double volume6 = kyt::tools::volume_report_detail::Volume6(*p[0], *p[1], *p[2], *p[3]);
  quality.Add(p, volume6);
  if (domain == nullptr) return;
  auto& [count, sum6] = perDomain.Of(*domain);
  ++count;
  sum6 += volume6;
}

// The counts, each domain's tetrahedra and volume, and the quality of the exported mesh,
// read in one walk that keeps the points alone (no tetrahedron array).
bool PrintCountsAndQuality(const QORMshVerticesContainer& vertices, const QORMshElementsContainer& elements,
                           const kyt::tools::ExportDomains& domains) {
  kyt::tools::VolumeMeshArrays arrays;
  kyt::tools::ExportedMeshCounts counts;
  DomainSums perDomain;
  for (const std::int32_t d : domains.numbers) perDomain.byNumber[d];
  kyt::tools::VolumeMeshQualityTally quality;
  kyt::tools::DomainCursor domainOf(domains);
  long tetrahedra = 0;
  const bool read = kyt::tools::WalkExportedMesh(
      vertices, elements, arrays, counts, [&](std::int32_t index, const std::array<int, 4>& t) {
        ++tetrahedra;
        const std::array<double, 3>* p[4] = {&arrays.points[t[0]], &arrays.points[t[1]], &arrays.points[t[2]],
                                             &arrays.points[t[3]]};
        TallyTetrahedron(p, domainOf.Of(index), quality, perDomain);
      });
  if (!read) return false;
  std::cout << "vertices=" << counts.vertices << " elements=" << counts.elements << " tetrahedra=" << tetrahedra
            << " triangles=" << counts.triangles << " others=" << counts.others << '\n';
  if (!counts.known) std::cout << "Export: a tetrahedron names a vertex the vertex container does not hold\n";
  for (const auto& [number, entry] : perDomain.byNumber) {
    char line[160];
    std::snprintf(line, sizeof line, "domain=%d tetrahedra=%ld volume=%.17g", number, entry.first,
                  static_cast<double>(entry.second / 6));
    std::cout << line << '\n';
  }
  for (const std::string& line : kyt::tools::QualitySummaryLines(quality.Result())) {
    std::cout << line << '\n';
  }
  return counts.known;
}

int Run(const std::vector<std::string>& args) {
  std::string directory, output, hostMesh, steps = "cad,vertex,surface,volume";
  std::vector<std::pair<std::string, std::string>> sets;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::string value;
    if (a == "-o" || a == "--host-mesh" || a == "--steps" || a == "--set") {
      if (!TakeValue(args, i, value)) return UsageError(a + " needs a value");
      if (a == "-o") output = value;
      else if (a == "--host-mesh") hostMesh = value;
      else if (a == "--steps") steps = value;
      else {
        const std::size_t eq = value.find('=');
        if (eq == std::string::npos || eq == 0) return UsageError("--set takes NAME=VALUE");
        sets.emplace_back(value.substr(0, eq), value.substr(eq + 1));
      }
    } else if (!a.empty() && a[0] == '-') {
      return UsageError("unknown option " + a);
    } else if (directory.empty()) {
      directory = a;
    } else {
      return UsageError("run takes one record directory");
    }
  }
  if (directory.empty()) return UsageError("run needs a record directory");
  if (output.empty()) return UsageError("run needs -o OUT.meshb");

  std::set<std::string> stepSet;
  {
    std::istringstream list(steps);
    for (std::string s; std::getline(list, s, ',');) {
      if (s != "cad" && s != "vertex" && s != "surface" && s != "volume") return UsageError("unknown step " + s);
      stepSet.insert(s);
    }
  }
  const auto& table = kyt::tools::ParamSetters();
  std::set<std::string> named;
  for (const auto& [name, value] : sets) {
    if (table.count(name) == 0) return UsageError("unknown parameter " + name);
    named.insert(name);
  }
  for (const char* needed : {"NumericalResolution", "VolumeMinSize", "VolumeMaxSize"}) {
    if (named.count(needed) == 0) return UsageError(std::string("run needs --set ") + needed + "=VALUE");
  }

  // A replayed Init under a forced debug prefix that names the record would record into it.
  const char* forced = QORGetEnv("QORMshKYTCoreForceDebug");
  const char* forcedDeep = QORGetEnv("QORMshKYTCoreForceDebugDeep");
  if (forced != nullptr || forcedDeep != nullptr) {
    const char* prefix = QORGetEnv("QORMshKYTCoreForceDebugPrefix");
    const fs::path own = std::string(prefix != nullptr ? prefix : "undefined") + "_core.KYTReplay";
    if (SameEntry(own, directory)) {
      std::cerr << "kyt_run: the forced debug prefix names the record " << directory
                << "; a replayed Init would record into it\n";
      return kUsage;
    }
  }

  InterruptState interrupt;
  if (const char* hook = QORGetEnv("KYT_RUN_INTERRUPT_FROM_CALL")) {
    long long k = 0;
    if (!kyt::tools::ParseLong(hook, 1, 1000000000ll, k)) return UsageError("KYT_RUN_INTERRUPT_FROM_CALL takes a positive integer");
    interrupt.fromCall = static_cast<long>(k);
  }
  std::signal(SIGINT, &OnInterrupt);

  int code = kOk;
  {
    MessageTally tally;
    auto mesher = std::make_unique<Core>();
    Core::helper helper(*mesher);
    mesher->SetMessageCallback(&PrintMessage, &tally);
    mesher->SetInterruptCallback(&AskInterrupt, &interrupt);

    const QORMshStatus replay = mesher->InitWithReplay(directory.c_str());
    std::cout << "InitWithReplay status=" << StatusText(replay) << '\n';
    if (replay != QOR_S_OK) return kFailure;
    if (tally.Errors() != 0) {
      std::cerr << "kyt_run: the record " << directory << " holds a call the library refused:\n"
                << tally.LastError() << '\n';
      return kUsage;
    }

    // After the replay, so that these win over replayed setters.
    for (const auto& [name, value] : sets) {
      if (!table.at(name)(*mesher, value)) {
        std::cerr << "kyt_run: " << value << " is not a value of " << name << '\n';
        return kUsage;
      }
      if (tally.Errors() != 0) {
        std::cerr << "kyt_run: --set " << name << '=' << value << " was refused:\n" << tally.LastError() << '\n';
        return kUsage;
      }
    }

    const QORMshStatus created = helper.CreateMesh([&] {
      if (stepSet.count("cad") != 0) helper.DispatchCADAlgorithms();
      if (stepSet.count("vertex") != 0) helper.DispatchVertexAlgorithms();
      if (stepSet.count("surface") != 0) helper.DispatchSurfaceAlgorithms();
      if (stepSet.count("volume") != 0) helper.DispatchVolumeAlgorithms();
    });
    tally.PrintStepTimes(MessageTally::Clock::now());
    std::cout << "CreateMesh status=" << StatusText(created) << " seconds=" << helper.GetCreateMeshDuration() << '\n';
    if (created != QOR_S_OK) return kFailure;

    QORIMshMesh* mesh = helper.Export();
    if (mesh == nullptr) {
      std::cout << "Export: no mesh\n";
      return kFailure;
    }
    // The written file tells the domains apart: each tetrahedron carries its domain's number.
    // The containers are built once, for the counts and for the file.
    kyt::tools::ExportDomains domains;
    const std::unique_ptr<QORMshVerticesContainer, ReleaseHost> vertices(mesh->NewVerticesContainer());
    const std::unique_ptr<QORMshElementsContainer, ReleaseHost> elements(mesh->NewElementsContainer());
    if (vertices == nullptr || elements == nullptr || !kyt::tools::ReadExportDomains(*mesh, domains) ||
        !PrintCountsAndQuality(*vertices, *elements, domains)) {
      std::cout << "Export: the exported mesh cannot be read (no vertex, element or domain container, or a broken one)\n";
      mesh->Release();
      return kFailure;
    }
    kyt::tools::DomainCursor domainOf(domains);
    const int written = WriteGammaMesh(*vertices, *elements, output, [&](std::int32_t index, const QORMshElement& e) {
      return kyt::tools::DomainTag(domainOf, index, e);
    });
    std::cout << "WriteGammaMesh " << output << " status=" << StatusText(written) << '\n';
    if (written != 0) code = kFailure;
    if (code == kOk && !hostMesh.empty()) {
      const int stored = QORMshMesh::WriteQORMshMeshBinary(*mesh, hostMesh.c_str());
      std::cout << "WriteQORMshMeshBinary " << hostMesh << " status=" << StatusText(stored) << '\n';
      if (stored != 0) code = kFailure;
    }
    mesh->Release();
  }  // the mesher's workers are stopped and joined here
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "-h" || args[0] == "--help") {
    Usage();
    return args.empty() ? kUsage : kOk;
  }
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  try {
    if (args[0] == "record") return Record(rest);
    if (args[0] == "run") return Run(rest);
  } catch (const std::exception& e) {
    std::cerr << "kyt_run: " << e.what() << '\n';
    return kFailure;
  }
  return UsageError("unknown command " + args[0]);
}
