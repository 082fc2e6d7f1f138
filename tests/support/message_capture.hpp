#pragma once
// Records every message a kernel hands to its host callback (thread-safe, so that several
// forked kernels may share one capture), and a scratch directory for log files.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "foundation/kernel/single_kernel.hpp"
#include "host/mesh/message.h"

namespace kyt::test {

struct CapturedMessage {
  int code;
  int severity;
  int origin;
  std::string description;
  std::vector<std::int32_t> ints;  // the attached arrays, empty when none is attached
  std::vector<double> doubles;
  // Whether the record reported an array at all (a record without one reports count 0
  // and a null array).
  bool intsAttached = false;
  bool doublesAttached = false;
};

class MessageCapture {
 public:
  // Installs the capture as the kernel's message callback.
  void Attach(kernel::Kernel& k) {
    k.params.messageCallback = &MessageCapture::Receive;
    k.params.messageUserData = this;
  }

  std::vector<CapturedMessage> Messages() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
  }
  std::vector<std::string> Descriptions() const {
    std::vector<std::string> out;
    for (const CapturedMessage& m : Messages()) out.push_back(m.description);
    return out;
  }
  // How many messages have exactly this description.
  int Count(const std::string& description) const {
    const std::vector<std::string> all = Descriptions();
    return static_cast<int>(std::count(all.begin(), all.end(), description));
  }
  // The texts (after "pid - <pid> : ") of the messages of one process-id list, in order.
  std::vector<std::string> TextsOf(const std::string& pid) const {
    const std::string prefix = "pid - " + pid + " : ";
    std::vector<std::string> out;
    for (const std::string& d : Descriptions()) {
      if (d.compare(0, prefix.size(), prefix) == 0) out.push_back(d.substr(prefix.size()));
    }
    return out;
  }
  // The texts of every message, each without its "pid - <pid> : " prefix, in order.
  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (const std::string& d : Descriptions()) {
      const std::size_t at = d.find(" : ");
      out.push_back(at == std::string::npos ? d : d.substr(at + 3));
    }
    return out;
  }
  bool Has(const std::string& pid, const std::string& text) const {
    const std::vector<std::string> texts = TextsOf(pid);
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.clear();
  }

 private:
  static QORMshStatus Receive(const QORMshMessage* message, void* user) {
    auto* self = static_cast<MessageCapture*>(user);
    std::lock_guard<std::mutex> lock(self->mutex_);
    CapturedMessage captured{message->GetCode(), message->GetSeverity(), message->GetOrigin(),
                             message->GetDescription(), {}, {}, false, false};
    std::int32_t count = 0;
    const std::int32_t* ints = nullptr;
    message->GetAttachedData(count, ints);
    captured.intsAttached = ints != nullptr;
    if (ints != nullptr) captured.ints.assign(ints, ints + count);
    const double* doubles = nullptr;
    message->GetAttachedData(count, doubles);
    captured.doublesAttached = doubles != nullptr;
    if (doubles != nullptr) captured.doubles.assign(doubles, doubles + count);
    self->messages_.push_back(std::move(captured));
    return 0;
  }

  mutable std::mutex mutex_;
  std::vector<CapturedMessage> messages_;
};

// A fresh directory under the system temp directory, removed with the object.
class ScratchDirectory {
 public:
  explicit ScratchDirectory(const std::string& tag) {
    static int counter = 0;
    path_ = std::filesystem::temp_directory_path() /
            ("kyt_" + tag + "_" + std::to_string(::getpid()) + "_" + std::to_string(++counter));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }
  std::string Prefix(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Every line of a text file; empty when it does not exist.
std::vector<std::string> ReadLines(const std::filesystem::path& file);

}  // namespace kyt::test
