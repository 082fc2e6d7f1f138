/*
 * Gives API tests a recorder for mesher messages and ways to run code in a separate process.
 * HostMessages stores what the callback receives, and its queries search the stored descriptions.
 * RunInChild forks, applies the environment and directory in the child alone, and brings back the
 * report, the stderr text and the exit code. ExecSelf instead restarts the test executable under
 * the given environment and returns just its exit code.
 */
#include "api/mesher_fixture.hpp"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <exception>
#include <sstream>

namespace kyt::test {

namespace {

// ApplyEnvironment unsets all of these before making its own changes, so values inherited from the
// calling shell do not reach a child's test.
constexpr std::array<const char*, 6> kOverrideVariables = {
    "QORMshKYTCoreForceDebug",         "QORMshKYTCoreForceDebugDeep", "QORMshKYTCoreForceDebugPrefix",
    "QORMshKYTCoreForceKernelVersion", "QORMshKYTCoreForceVerbose",   "QORMshKYTCoreNewWrap"};

void ApplyEnvironment(const std::vector<EnvChange>& env) {
  // Clearing comes first, or it would wipe out the changes made below. An entry without a value
  // unsets its variable, and of two entries for one name the later wins.
  ClearOverrideEnvironment();
  for (const EnvChange& change : env) {
    if (change.second) {
      ::setenv(change.first.c_str(), change.second->c_str(), 1);
    } else {
      ::unsetenv(change.first.c_str());
    }
  }
}

void WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    // write may accept only part of the text, so the loop continues from the bytes already sent.
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

int ExitCodeOf(pid_t pid) {
  int status = 0;
  // A wait cut short by a signal returns -1 and is repeated.
  while (::waitpid(pid, &status, 0) < 0) {
  }
  // A child ended by a signal, such as the alarm after 60 seconds, has no exit code and gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// The mesher keeps a raw pointer to this object, which must therefore outlive any message it can
// still send.
void HostMessages::Install(QORIMshKYTCore<0>& mesher) { mesher.SetMessageCallback(&HostMessages::Receive, this); }

QORMshStatus HostMessages::Receive(const QORMshMessage* message, void* user) {
  auto* self = static_cast<HostMessages*>(user);
  HostMessage m{message->GetCode(), message->GetSeverity(), message->GetDescription(), {}};
  std::int32_t count = 0;
  const double* doubles = nullptr;
  message->GetAttachedData(count, doubles);
  // The values are copied, so the record does not depend on the mesher's array after the callback
  // returns.
  if (count > 0 && doubles != nullptr) m.doubles.assign(doubles, doubles + count);
  // Taken only for the append; the record is built before other senders are held up.
  std::lock_guard<std::mutex> lock(self->mutex_);
  self->messages_.push_back(std::move(m));
  return 0;
}

std::vector<std::string> HostMessages::Descriptions() const {
  std::vector<std::string> out;
  for (const HostMessage& m : Messages()) out.push_back(m.description);
  return out;
}

// Needs the whole description to match, while Mentions accepts a part of it.
bool HostMessages::Has(const std::string& description) const { return IndexOf(description) >= 0; }

bool HostMessages::Mentions(const std::string& text) const {
  const std::vector<std::string> all = Descriptions();
  return std::any_of(all.begin(), all.end(), [&](const std::string& d) { return d.find(text) != std::string::npos; });
}

std::string HostMessages::Tail(std::size_t n) const {
  const std::vector<std::string> all = Descriptions();
  std::string out;
  // The comparison keeps the unsigned subtraction from wrapping: 10 messages with n = 3 start at
  // 7, 3 messages with n = 5 start at 0.
  for (std::size_t i = all.size() > n ? all.size() - n : 0; i < all.size(); ++i) out += all[i] + "\n";
  return out;
}

int HostMessages::IndexOf(const std::string& description) const {
  const std::vector<std::string> all = Descriptions();
  const auto found = std::find(all.begin(), all.end(), description);
  return found == all.end() ? -1 : static_cast<int>(found - all.begin());
}

void ClearOverrideEnvironment() {
  for (const char* name : kOverrideVariables) ::unsetenv(name);
}

ChildResult RunInChild(const std::vector<EnvChange>& env, const std::string& directory,
                       const std::function<void(std::ostream&)>& body) {
  int reportPipe[2];
  int errorPipe[2];
  if (::pipe(reportPipe) != 0 || ::pipe(errorPipe) != 0) return {};
  const pid_t pid = ::fork();
  if (pid < 0) return {};
  if (pid == 0) {
    ::alarm(60);
    ::close(reportPipe[0]);
    ::close(errorPipe[0]);
    ::dup2(errorPipe[1], STDERR_FILENO);
    ApplyEnvironment(env);
    int code = 0;
    std::ostringstream report;
    try {
      // Inside the try, so a directory that cannot be entered is reported like an exception from
      // the body, with exit code 2.
      if (!directory.empty() && ::chdir(directory.c_str()) != 0) throw std::runtime_error("cannot enter " + directory);
      body(report);
    } catch (const std::exception& e) {
      report << "exception: " << e.what() << '\n';
      code = 2;
    } catch (...) {
      report << "exception: unknown\n";
      code = 2;
    }
    // The report is sent in one go after the body ends; a child killed earlier delivers none of
    // it, though stderr text already written still arrives.
    WriteAll(reportPipe[1], report.str());
    // _exit does not flush stdio, so it is done here. Exit handlers and static destructors copied
    // from the parent do not run in the child.
    std::fflush(stderr);
    ::_exit(code);
  }
  ::close(reportPipe[1]);
  ::close(errorPipe[1]);

  // Both pipes are drained together, so that a child filling one never waits on the other.
  ChildResult result;
  // End of file arrives only once every write end is closed, which is why the parent closed its
  // own copies above.
  std::array<pollfd, 2> fds = {pollfd{reportPipe[0], POLLIN, 0}, pollfd{errorPipe[0], POLLIN, 0}};
  std::array<std::string*, 2> sinks = {&result.report, &result.errorText};
  int open = 2;
  while (open > 0) {
    if (::poll(fds.data(), fds.size(), -1) < 0) break;
    for (std::size_t i = 0; i < fds.size(); ++i) {
      // An fd of -1 marks a finished pipe, which poll ignores. Any event counts, because a hang-up
      // is reported even though only POLLIN was asked for.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  // Waiting comes after draining: a child blocked on a full pipe would never exit.
  result.exitCode = ExitCodeOf(pid);
  return result;
}

int ExecSelf(const std::vector<EnvChange>& env) {
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    ::alarm(60);
    ApplyEnvironment(env);
    ::execl("/proc/self/exe", "test_api", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // 127 means the exec failed; the 60-second alarm stays armed across a successful one.
  return ExitCodeOf(pid);
}

}  // namespace kyt::test
