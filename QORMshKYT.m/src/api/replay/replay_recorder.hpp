#pragma once
// The replay record of a mesher. In debug mode the mesher writes down the calls that
// prepare a run (Init, four setters, the body and mesh imports) with the inputs they were
// given, in a record directory "<prefix>_core.KYTReplay"; a later mesher replays that
// directory through InitWithReplay. The same object holds the registry of replayable calls
// (filled by the mesher's constructor) and what the replay driver loads from a record.
//
// The directory holds:
//   "header.json"        one line, {"toolkit":"<toolkit name>"};
//   "instructions.json"  one compact object per recorded call, {"args":[...],"func":"<sig>"},
//                        where the signature is the call name followed by ":" and the type
//                        name of each parameter ("uint", "double", "QORMshKYTKernelVersion",
//                        "QORMshKYTVerbose");
//   "container_<n>.NVDN" a geometry container of imported bodies, numbered by the record
//                        in the order it first met each container;
//   "mesh_<n>.QORMshMesh" an imported mesh, numbered by the record in save order.
// The numbers in the ImportBody and ImportMesh instructions are these file numbers, so a
// record stays consistent however the mesher itself numbers its imports.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "QORMshKYTKernelVersion.h"
#include "QORMshKYTParameterEnums.h"

class QORBody;
class QORGeoFactory;
class QORIMshMesh;
class QORMshMesh;
class QORObject;
template <int N>
class QORIMshKYTCore;

namespace kyt::api::replay {

// The type names of the four parameter types of replayable calls.
template <class T>
struct ParamType;
template <>
struct ParamType<unsigned int> {
  static constexpr const char* kName = "uint";
};
template <>
struct ParamType<double> {
  static constexpr const char* kName = "double";
};
template <>
struct ParamType<QORMshKYTKernelVersion> {
  static constexpr const char* kName = "QORMshKYTKernelVersion";
};
template <>
struct ParamType<QORMshKYTVerbose> {
  static constexpr const char* kName = "QORMshKYTVerbose";
};

// An argument read back from a record. An unsigned parameter takes a non-negative integer
// up to 0xFFFFFFFF (a number without fraction written as a float included) or true / false
// as 1 / 0; any other number raises std::out_of_range "uint argument out of range". An
// enumeration takes an integer of the int range ("enumerator argument out of range"), a
// double any number. A value that is no number raises the JSON library's type error
// ("type must be number, but is ...").
unsigned int UnsignedFromJson(const nlohmann::json& value);
int EnumeratorFromJson(const nlohmann::json& value);
double DoubleFromJson(const nlohmann::json& value);

template <class T>
T ArgumentFromJson(const nlohmann::json& value) {
  if constexpr (std::is_same_v<T, unsigned int>) {
    return UnsignedFromJson(value);
  } else if constexpr (std::is_same_v<T, double>) {
    return DoubleFromJson(value);
  } else {
    static_assert(std::is_enum_v<T>, "a replayable call takes uint, double or one of its two enumerations");
    return static_cast<T>(EnumeratorFromJson(value));
  }
}

// The JSON form of an argument: an unsigned or signed integer, or a double (which keeps
// its ".0" when it has no fraction).
template <class T>
nlohmann::json ArgumentToJson(const T& value) {
  if constexpr (std::is_enum_v<T>) {
    return nlohmann::json(static_cast<int>(value));
  } else {
    return nlohmann::json(value);
  }
}

// The parameter types of a callable (a lambda, a function object with one call operator,
// a function or a function pointer).
template <class F>
struct CallableParams : CallableParams<decltype(&F::operator())> {};
template <class R, class... A>
struct CallableParams<R (*)(A...)> {
  using Types = std::tuple<std::decay_t<A>...>;
};
template <class R, class... A>
struct CallableParams<R(A...)> : CallableParams<R (*)(A...)> {};
template <class C, class R, class... A>
struct CallableParams<R (C::*)(A...)> : CallableParams<R (*)(A...)> {};
template <class C, class R, class... A>
struct CallableParams<R (C::*)(A...) const> : CallableParams<R (*)(A...)> {};

// The library's own type error for "args" that is not an array.
[[noreturn]] void ThrowArgsNotArray(const nlohmann::json& args);
// "takes <expected> argument(s), the record gives <given>".
[[noreturn]] void ThrowArgumentCount(std::size_t expected, std::size_t given);

// Whether every argument can be written so that a replay reads it back: a double must be
// finite, since JSON holds no not-a-number or infinity (the library writes them as null).
template <class T>
bool ReplayableArgument(const T& value) {
  if constexpr (std::is_floating_point_v<T>) {
    return std::isfinite(value);
  } else {
    static_cast<void>(value);
    return true;
  }
}

// The largest file a record reader opens (256 MiB): a record's header and instructions are
// a few lines, its containers a few bodies.
inline constexpr std::uintmax_t kMaxRecordFileBytes = std::uintmax_t{256} << 20;

// Opens `path` for reading when it is a regular file of the record directory itself (not a
// symbolic link, which may lead anywhere, a device or a pipe among them) of at most
// kMaxRecordFileBytes; otherwise raises std::runtime_error "Record file <name> is not a
// regular file" or "Record file <name> is larger than 256 MiB". An entry that does not
// exist gives "Record file <name> is not a regular file" too.
std::ifstream OpenRecordFile(const std::filesystem::path& path, std::ios::openmode mode = std::ios::in);

}  // namespace kyt::api::replay

class QORMshReplay {
 public:
  // Runs one recorded call from the JSON value of its "args".
  using Invoker = std::function<void(const nlohmann::json& args)>;
  // A registered call: `check` converts the arguments without running anything (raising
  // what the conversion raises), `invoke` converts them and runs the call.
  struct Entry {
    Invoker check;
    Invoker invoke;
  };
  // Where the record sends its warning (severity 1, code 1).
  using WarningSink = std::function<void(const char* text)>;

  explicit QORMshReplay(const char* toolkit) : toolkit_(toolkit) {}
  // Releases every loaded container and mesh.
  ~QORMshReplay();
  QORMshReplay(const QORMshReplay&) = delete;
  QORMshReplay& operator=(const QORMshReplay&) = delete;

  // Scope of one recorded entry point: owner when the busy flag was clear on entry, and
  // then the one that clears it on leaving (normally or by an exception). Only an owner's
  // call is written, so the calls a recorded call makes are not recorded again.
  class CallGuard {
   public:
    explicit CallGuard(QORMshReplay& record) : record_(&record), owner_(!record.busy_) { record.busy_ = true; }
    ~CallGuard() {
      if (owner_) record_->busy_ = false;
    }
    CallGuard(const CallGuard&) = delete;
    CallGuard& operator=(const CallGuard&) = delete;
    bool IsOwner() const { return owner_; }
    const QORMshReplay* Target() const { return record_; }

   private:
    QORMshReplay* record_;
    bool owner_;
  };

  const std::string& GetToolkitName() const { return toolkit_; }
  bool IsBusy() const { return busy_; }
  // Recording is on while the record directory exists. A file-system error other than
  // "not found" while testing it raises std::filesystem::filesystem_error.
  bool IsRecording() const;
  const std::filesystem::path& GetDirectory() const { return directory_; }

  // --- registry
  // ":" followed by the type name of each parameter, in order.
  template <class... Args>
  static std::string SignatureSuffix() {
    std::string suffix;
    ((suffix += ':', suffix += kyt::api::replay::ParamType<std::decay_t<Args>>::kName), ...);
    return suffix;
  }

  // Registers the callable `f` under `name` + the suffix of its parameter types; the
  // callable's result is dropped. "args" must be an array of exactly as many elements as
  // the call has parameters ("takes 1 argument, the record gives 2"); element i is
  // converted to the i-th parameter type (ArgumentFromJson). A signature already
  // registered fails with std::runtime_error "signature already registered" and leaves the
  // registry as it was.
  template <class F>
  void Register(const std::string& name, F f) {
    using Types = typename kyt::api::replay::CallableParams<F>::Types;
    RegisterWith(name, std::move(f), static_cast<Types*>(nullptr));
  }
  bool IsRegistered(const std::string& signature) const { return registry_.count(signature) != 0; }

  // --- recording
  // Starts a new record in the directory `stem` + `extension`. The directory is created
  // when missing. An existing one must be a real directory (not a symlink), either empty
  // or holding a "header.json" that names this toolkit, and must not be the record that
  // a replay of this mesher is reading; otherwise std::runtime_error "Refusing to record
  // into a directory that is not a QORIMshKYTCore record" and nothing in it is touched.
  // The record's own entries ("header.json", "instructions.json", "container_*.NVDN",
  // "mesh_*.QORMshMesh") are then removed, without following symlinks, and the header is
  // written ("Cannot open header file" when it cannot be). The container and mesh
  // numbering starts again. Any failure leaves the record not recording.
  void StartRecording(const std::string& stem, const char* extension);

  // Appends the instruction of one call: its signature (the name and the suffix of the
  // argument types) and its arguments. Does nothing while not recording or for a guard
  // that is not the owner. Unregistered signature: "could not find signature"; a file that
  // cannot be opened or written: "Cannot open record file". The first call written after
  // a Reset of the mesher sends the warning of NoteReset.
  // A call with an argument no replay could read back (a not-a-number or an infinity) is
  // not written: the record sends the warning "<name> is not recorded: its argument is not
  // a finite number" and stays replayable; the call itself goes on and rejects the value.
  template <class... Args>
  void Record(const CallGuard& guard, const std::string& name, const Args&... args) {
    if (!guard.IsOwner() || guard.Target() != this || !IsRecording()) return;
    if (!(kyt::api::replay::ReplayableArgument(args) && ...)) {
      RefuseUnreplayable(name);
      return;
    }
    nlohmann::json array = nlohmann::json::array();
    (array.push_back(kyt::api::replay::ArgumentToJson(args)), ...);
    WriteInstruction(name + SignatureSuffix<Args...>(), std::move(array));
  }

  // Saves the container of an imported body and returns the number under which the record
  // keeps it (the file "container_<number>.NVDN"): the record numbers containers itself,
  // in the order it first meets them. A container is written again when `body` was not in
  // it when it was last saved. A save that fails raises std::runtime_error "Cannot save
  // container" and leaves the container unsaved. Returns 0 while not recording.
  unsigned int SaveContainer(const QORGeoFactory* factory, const QORBody* body);
  // Saves an imported mesh as "mesh_<number>" + ".QORMshMesh", numbered by the record in
  // save order, and returns the number; "Cannot save mesh" when it cannot be written.
  // Returns 0 while not recording.
  unsigned int SaveMesh(const QORIMshMesh& mesh);

  // A Reset of the mesher restarts its import positions while the record goes on: the
  // first call written afterwards sends "Recording continues after Reset; this record
  // cannot be replayed as one run", once.
  void NoteReset() { resetPending_ = true; }
  void SetWarningSink(WarningSink sink) { warn_ = std::move(sink); }

  // --- the replay driver
  // The toolkit named by the "header.json" of `directory`: the "toolkit" member of its
  // first line that holds one. "Cannot open header file"; "Failed to extract toolkit name
  // from QORMshReplay" when no regular "header.json" gives one.
  static std::string ReadToolkitName(const char* directory);
  // Reads the instructions of `directory` and loads its containers and meshes, logging
  // "REPLAY " lines through the mesher's master kernel.
  void Load(const std::string& directory, QORIMshKYTCore<0>& mesher);
  // Runs every loaded instruction in order through the registry. Each is checked before
  // it is logged or run: an object of exactly the members "func" (a registered signature)
  // and "args" (the call's arguments, each convertible to its parameter type). A failure,
  // of the check or of the call, raises std::runtime_error "Replay instruction <n>: "
  // followed by its text (n counts the instructions from 1).
  void Replay(QORIMshKYTCore<0>& mesher);
  void LoadContainer(const std::string& path);
  void LoadMesh(const std::string& path);
  // The number in "container_<n>.NVDN" and "mesh_<n>.QORMshMesh": "Invalid file format",
  // std::invalid_argument "invalid stoul argument" or "Invalid index", std::out_of_range
  // "stoul argument out of range" (above 0xFFFFFFFF).
  static unsigned int ParseContainerIndex(const std::string& fileName);
  static unsigned int ParseMeshIndex(const std::string& fileName);
  // One "REPLAY " + text line at level 1 through the mesher's master kernel.
  static void LogReplay(QORIMshKYTCore<0>& mesher, const std::string& text);

  // While a replay reads `directory`, no record may start there, and a record that was
  // already writing into it stops. An empty path ends the protection.
  void SetReplayDirectory(const std::filesystem::path& directory);

  // What a replay loaded.
  const std::vector<nlohmann::json>& GetInstructions() const { return instructions_; }
  // The first loaded mesh of this number; std::out_of_range "Could not load corresponding
  // mesh" when there is none.
  QORMshMesh* FindLoadedMesh(unsigned int index) const;
  // The body of this persistent tag in the loaded container of this number:
  // std::out_of_range "invalid map<K, T> key" for a number without container,
  // std::runtime_error "Could not load corresponding body" for a tag without body.
  QORBody* FindLoadedBody(unsigned int containerIndex, unsigned int persistentTag) const;
  std::size_t GetNumberOfLoadedContainers() const { return loadedContainers_.size(); }
  std::size_t GetNumberOfLoadedMeshes() const { return loadedMeshes_.size(); }

 private:
  // What the record knows of one container it has met.
  struct ContainerEntry {
    const QORGeoFactory* factory = nullptr;
    bool saved = false;
    int objectCount = 0;                          // the container's size at its last save
    std::unordered_set<const QORObject*> bodies;  // its bodies at its last save
  };

  template <class F, class... Args>
  void RegisterWith(const std::string& name, F f, std::tuple<Args...>*) {
    const std::string signature = name + SignatureSuffix<Args...>();
    if (registry_.count(signature) != 0) throw std::runtime_error("signature already registered");
    Entry entry;
    entry.check = [](const nlohmann::json& args) { static_cast<void>(Convert<Args...>(args)); };
    entry.invoke = [f = std::move(f)](const nlohmann::json& args) mutable {
      std::apply([&f](const Args&... a) { static_cast<void>(f(a...)); }, Convert<Args...>(args));
    };
    registry_.emplace(signature, std::move(entry));
  }
  template <class... Args>
  static std::tuple<Args...> Convert(const nlohmann::json& args) {
    if (!args.is_array()) kyt::api::replay::ThrowArgsNotArray(args);
    if (args.size() != sizeof...(Args)) kyt::api::replay::ThrowArgumentCount(sizeof...(Args), args.size());
    return ConvertEach<Args...>(args, std::index_sequence_for<Args...>{});
  }
  template <class... Args, std::size_t... I>
  static std::tuple<Args...> ConvertEach(const nlohmann::json& args, std::index_sequence<I...>) {
    static_cast<void>(args);  // unused by a call without parameters
    // A braced list converts the elements in order, so the first bad one is reported.
    return std::tuple<Args...>{kyt::api::replay::ArgumentFromJson<Args>(args[I])...};
  }
  void RefuseUnreplayable(const std::string& name);
  void WriteInstruction(const std::string& signature, nlohmann::json args);
  // Stops recording: the paths are cleared, so nothing more is written.
  void StopRecording();

  // 1. to 6.: the toolkit and the paths of the record being written.
  std::string toolkit_;
  std::filesystem::path directory_;
  std::filesystem::path headerPath_;
  std::filesystem::path instructionsPath_;
  std::filesystem::path meshStem_;
  std::filesystem::path containerStem_;
  // 7. The containers met by this record, numbered from 1 in first-seen order.
  std::vector<ContainerEntry> containers_;
  // 8. The replayable calls by signature.
  std::unordered_map<std::string, Entry> registry_;
  // 9. to 12.: what the replay driver loaded; the record owns the meshes and containers.
  std::vector<std::pair<QORMshMesh*, unsigned int>> loadedMeshes_;
  std::vector<QORGeoFactory*> loadedContainers_;
  std::map<unsigned int, std::unordered_map<unsigned int, QORBody*>> loadedBodies_;
  std::vector<nlohmann::json> instructions_;
  // 13. Set while a replayable entry point runs.
  bool busy_ = false;

  unsigned int savedMeshes_ = 0;  // the number of the last mesh saved in this record
  bool resetPending_ = false;
  WarningSink warn_;
  std::filesystem::path replayDirectory_;  // the record a replay is reading, if any
};
