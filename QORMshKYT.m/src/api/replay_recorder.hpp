#pragma once
// The replay recorder of a mesher: in debug mode it writes down the calls that prepare a
// run, so that a later mesher can replay them. This is its frame: the toolkit name, the
// nesting guard through which only the outermost recorded call records, and the points
// where Init and the recorded setters call it. Until recording is written, starting it
// and recording a call do nothing, and reading a record fails.
#include <filesystem>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

class QORGeoFactory;
class QORIMshMesh;

class QORMshReplay {
 public:
  explicit QORMshReplay(std::string toolkit) : toolkit_(std::move(toolkit)) {}
  QORMshReplay(const QORMshReplay&) = delete;
  QORMshReplay& operator=(const QORMshReplay&) = delete;

  // Scope of one recorded entry point: owner when the busy flag was clear on entry, and
  // then the one that clears it on leaving (normally or by an exception).
  class CallGuard {
   public:
    explicit CallGuard(QORMshReplay& record) : record_(&record), owner_(!record.busy_) { record.busy_ = true; }
    ~CallGuard() {
      if (owner_) record_->busy_ = false;
    }
    CallGuard(const CallGuard&) = delete;
    CallGuard& operator=(const CallGuard&) = delete;
    bool IsOwner() const { return owner_; }

   private:
    QORMshReplay* record_;
    bool owner_;
  };

  const std::string& GetToolkitName() const { return toolkit_; }
  bool IsBusy() const { return busy_; }

  // Starts recording into `directory` (the debug prefix + "_core" + ".KYTReplay").
  void StartRecording(const std::filesystem::path& directory) { static_cast<void>(directory); }
  // Appends one call: its signature and the JSON array of its arguments. Writes nothing
  // while recording has not started.
  void Record(const std::string& signature, const nlohmann::json& args) {
    static_cast<void>(signature);
    static_cast<void>(args);
  }
  // Save an imported body's geometry factory under its container index (once per index)
  // and an imported mesh under its import position, for the replay to import them again.
  // They do not consult the guard, and save nothing while recording has not started.
  void SaveContainer(const QORGeoFactory* factory, unsigned index) {
    static_cast<void>(factory);
    static_cast<void>(index);
  }
  void SaveMesh(const QORIMshMesh& mesh, unsigned index) {
    static_cast<void>(mesh);
    static_cast<void>(index);
  }
  // The toolkit named by the header of the record in `directory`. Throws
  // std::runtime_error while this build cannot read records.
  std::string ReadToolkitName(const std::filesystem::path& directory) const;
  // Loads the record of `directory` and replays its calls. Throws std::runtime_error while
  // this build cannot read records.
  void LoadAndReplay(const std::filesystem::path& directory);

 private:
  std::string toolkit_;
  bool busy_ = false;
};
