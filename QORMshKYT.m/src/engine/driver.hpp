#pragma once
// The thread driver: runs one meshing job on several processes at once. Process 1 is the
// host's calling thread with the master kernel (the bridge); processes 2 to n are worker
// threads, each with a kernel forked from the master. The driver starts the workers,
// hands them job names, waits until every worker has finished a job, carries the first
// failure of any process to all the others and back to the master, lets processes hand
// kernels to one another, and serialises the calls that must not run concurrently.
//
// Locking: the scheduler mutex guards the failure (index and exception), the posted job
// name, the done bits, the transfer table and the worker bookkeeping; every change of
// those is followed by a broadcast on the condition variable its waiters use. The
// serialising mutex guards only the calls made under it. The driver never holds both, and
// never calls a message sink (which reaches the host) while holding the scheduler mutex.
#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "bridge/bridge.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/kernel/process_ids.hpp"
#include "foundation/kernel/single_kernel.hpp"

namespace kyt::threads {

// The operations the algorithms reach through the scheduler, in their fixed order. Every
// function argument is taken by value and destroyed after the call, also when it throws.
template <class Traits>
class DriverInterface {
 public:
  using KernelType = kernel::SingleKernel<Traits>;

  virtual ~DriverInterface() = default;
  // True on process 1.
  virtual bool IsMaster() const = 0;
  virtual int NumberOfProcesses() const = 0;
  // Joins every worker thread in start order; a thread that is not joinable raises the
  // standard system error.
  virtual void JoinAll() = 0;
  // Posts a job name for the workers; it stays posted until the next synchronisation.
  virtual void PostJob(std::string name) = 0;
  // Runs `f` on the calling thread, then waits until every worker has finished the posted
  // job; rethrows the first failure of any process.
  virtual void RunAndSynchronise(std::function<void()> f) = 0;
  virtual void CallOnCurrentKernel(std::function<void(KernelType&)> f) = 0;
  virtual void CallSerialised(std::function<void()> f) = 0;
  virtual void CallSerialisedOnMaster(std::function<void(KernelType&)> f) = 0;
  // The kernel of `from`, once `from` has uploaded it to the calling process.
  virtual KernelType& Download(int from) = 0;
  // Announces the calling process's kernel to `to`.
  virtual void Upload(int to) = 0;
  // The same announcement; `own` (the caller's kernel) serves only for the log line.
  virtual void Upload(int to, KernelType& own) = 0;
  // Reserved; does nothing in the thread driver.
  virtual void Reserved() = 0;
};

template <class Traits>
class Driver : public DriverInterface<Traits> {
 public:
  using KernelType = typename DriverInterface<Traits>::KernelType;

  Driver() { kernel::KernelMesh::PushProcessId(master_, 1); }
  ~Driver() override { StopWorkers(); }
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  kernel::Bridge& Master() { return master_; }

  // The process number of the calling thread: 1 on every thread the driver did not start;
  // a worker thread sets its own number before its first job.
  static int& ThisProcess() {
    thread_local int process = 1;
    return process;
  }

  bool IsMaster() const override { return ThisProcess() == 1; }

  int NumberOfProcesses() const override {
    std::lock_guard<std::mutex> lock(schedulerMutex_);
    return static_cast<int>(workerKernels_.size()) + 1;
  }

  void JoinAll() override {
    for (std::thread& t : workerThreads_) t.join();
  }

  void PostJob(std::string name) override {
    {
      std::lock_guard<std::mutex> lock(schedulerMutex_);
      jobName_ = std::move(name);
    }
    jobCondition_.notify_all();
  }

  void RunAndSynchronise(std::function<void()> f) override {
    try {
      f();
    } catch (...) {
      StoreCurrentException();
    }
    f = nullptr;

    std::unique_lock<std::mutex> lock(schedulerMutex_);
    jobCondition_.wait(lock, [this] { return storedException_ || AllDone(); });
    if (storedException_) {
      const std::exception_ptr failure = storedException_;
      const int failing = failingProcess_;
      lock.unlock();
      kernel::LogLine(master_, 1, "Process ", failing, " had to interrupt");
      JoinAll();
      std::rethrow_exception(failure);
    }
    jobName_.clear();
    std::fill(doneBits_.begin(), doneBits_.end(), false);
    lock.unlock();
    kernel::LogLine(master_, 1, "Processes synchronised");
  }

  void CallOnCurrentKernel(std::function<void(KernelType&)> f) override { f(GetKernel(ThisProcess())); }

  void CallSerialised(std::function<void()> f) override {
    std::lock_guard<std::mutex> lock(serialMutex_);
    f();
  }

  void CallSerialisedOnMaster(std::function<void(KernelType&)> f) override {
    std::lock_guard<std::mutex> lock(serialMutex_);
    f(master_);
  }

  KernelType& Download(int from) override {
    const int self = ThisProcess();
    if (from == self) throw DriverException("Cannot download on the same process");
    // A source outside the pool can never upload: fail now rather than wait for ever.
    KernelType& source = GetKernel(from);
    KernelType& own = GetKernel(self);
    {
      std::unique_lock<std::mutex> lock(schedulerMutex_);
      const TransferKey key{from, self};
      transferCondition_.wait(lock, [&] { return storedException_ || transfers_.count(key) != 0; });
      if (storedException_) {
        lock.unlock();
        ThrowIfInterrupted();
      }
      transfers_.erase(key);
    }
    kernel::LogLine(own, 1, "Downloading process ", from, " from process ", self, " ...");
    return source;
  }

  void Upload(int to) override { Upload(to, GetKernel(ThisProcess())); }

  void Upload(int to, KernelType& own) override {
    const int self = ThisProcess();
    if (to == self) throw DriverException("Cannot upload to the same process");
    kernel::LogLine(own, 1, "Uploading process ", self, " to process ", to, " ...");
    {
      std::lock_guard<std::mutex> lock(schedulerMutex_);
      transfers_[TransferKey{self, to}] = true;
    }
    transferCondition_.notify_all();
  }

  void Reserved() override {}

  // Sizes the pool to `n` processes before a run; `registry` is what the workers build
  // their algorithms from (anything with `Run(const std::string&)`). A live pool never
  // shrinks. A pool whose threads have all been joined (the previous run ended) is
  // discarded first, so the new workers are forked from the master as it is now and carry
  // the parameters and callbacks set between runs.
  template <class Registry>
  void Resize(Registry& registry, int n) {
    // The master is process 1: a pool of fewer has no meaning (and n - 1 must not wrap).
    if (n < 1) throw DriverException("Cannot resize processes to " + std::to_string(n));
    const bool joinedPool =
        !workerThreads_.empty() &&
        std::none_of(workerThreads_.begin(), workerThreads_.end(), [](const std::thread& t) { return t.joinable(); });
    if (joinedPool) {
      workerThreads_.clear();
      std::lock_guard<std::mutex> lock(schedulerMutex_);
      workerKernels_.clear();
      doneBits_.clear();
    }

    const int current = static_cast<int>(workerThreads_.size()) + 1;
    kernel::LogLine(master_, 1, "Resizing processes from ", current, " to ", n, " ...");
    {
      std::lock_guard<std::mutex> lock(schedulerMutex_);
      // One bit per live worker at least, since each of them writes its own.
      const std::size_t bits = static_cast<std::size_t>(std::max(n - 1, current - 1));
      doneBits_.resize(bits, false);
      storedException_ = nullptr;
      failingProcess_ = 0;
      // A run that failed left its last job posted and perhaps announcements nobody read;
      // new workers must not take them for this run's.
      jobName_.clear();
      transfers_.clear();
    }
    if (current >= n) return;

    for (int p = current + 1; p <= n; ++p) {
      std::unique_ptr<KernelType> child = master_.Fork();
      std::lock_guard<std::mutex> lock(schedulerMutex_);
      workerKernels_.push_back(std::move(child));
    }
    for (int p = current + 1; p <= n; ++p) {
      {
        std::lock_guard<std::mutex> lock(schedulerMutex_);
        ++runningWorkers_;
      }
      try {
        workerThreads_.emplace_back([this, &registry, p] { WorkerLoop(registry, p); });
      } catch (...) {
        // Kernels without a thread would be waited for at every synchronisation.
        std::lock_guard<std::mutex> lock(schedulerMutex_);
        --runningWorkers_;
        workerKernels_.resize(workerThreads_.size());
        doneBits_.resize(std::max(doneBits_.size(), workerThreads_.size()));
        throw;
      }
    }
  }

  // The body of worker thread `p`: waits for a job name, builds and executes the job's
  // algorithm from the registry on its own kernel, sets its done bit; leaves after "Stop"
  // or at the first failure (stored for the master, without setting the done bit).
  template <class Registry>
  void WorkerLoop(Registry& registry, int p) {
    try {
      ThisProcess() = p;
      KernelType& own = GetKernel(p);
      kernel::KernelMesh::PushProcessId(own, static_cast<std::uint64_t>(p));
      const std::size_t bit = static_cast<std::size_t>(p - 2);
      for (bool stopping = false; !stopping;) {
        kernel::LogLine(own, 1, "Waiting for job ...");
        std::string job;
        {
          std::unique_lock<std::mutex> lock(schedulerMutex_);
          jobCondition_.wait(lock, [&] { return storedException_ || (!jobName_.empty() && !doneBits_[bit]); });
          if (!storedException_) job = jobName_;
        }
        if (job.empty()) ThrowIfInterrupted();

        if (job == "Stop") {
          kernel::LogLine(own, 1, "Stop needed");
          stopping = true;
        } else {
          kernel::LogLine(own, 1, "New job received : ", job);
          registry.Run(job);
          kernel::LogLine(own, 1, "Job done");
        }
        {
          std::lock_guard<std::mutex> lock(schedulerMutex_);
          doneBits_[bit] = true;
        }
        jobCondition_.notify_all();
      }
    } catch (...) {
      StoreCurrentException();
    }
    {
      std::lock_guard<std::mutex> lock(schedulerMutex_);
      --runningWorkers_;
    }
    jobCondition_.notify_all();
  }

  // 1 gives the master kernel, 2 to n the worker kernels.
  KernelType& GetKernel(int process) {
    if (process == 1) return master_;
    std::lock_guard<std::mutex> lock(schedulerMutex_);
    if (process < 2 || process > static_cast<int>(workerKernels_.size()) + 1) {
      throw DriverException("Out of range kernel index");
    }
    return *workerKernels_[static_cast<std::size_t>(process - 2)];
  }

  // Inside a catch: stores the exception being handled with the caller's process index,
  // unless a failure is already stored (the first failure of a run wins), and wakes every
  // waiter.
  void StoreCurrentException() {
    const std::exception_ptr current = std::current_exception();
    {
      std::lock_guard<std::mutex> lock(schedulerMutex_);
      if (!storedException_ && current) {
        storedException_ = current;
        failingProcess_ = ThisProcess();
      }
    }
    jobCondition_.notify_all();
    transferCondition_.notify_all();
  }

  // When a failure is stored: reports "Interruption needed" on the caller's kernel and
  // throws an empty driver exception, which ends the caller's part of the run.
  void ThrowIfInterrupted() {
    {
      std::lock_guard<std::mutex> lock(schedulerMutex_);
      if (!storedException_) return;
    }
    kernel::ErrorLevel1(GetKernel(ThisProcess()), "Interruption needed");
    throw DriverException();
  }

  // Brings every worker to an end and joins it; never throws. Workers still waiting for a
  // job (a run that left between two synchronisations, or a driver destroyed before its
  // run stopped them) are sent "Stop" first, unless a failure is stored, in which case
  // they are already ending.
  void StopWorkers() noexcept {
    try {
      const bool live =
          std::any_of(workerThreads_.begin(), workerThreads_.end(), [](const std::thread& t) { return t.joinable(); });
      if (live) {
        std::unique_lock<std::mutex> lock(schedulerMutex_);
        if (!storedException_ && runningWorkers_ > 0) {
          jobName_ = "Stop";
          std::fill(doneBits_.begin(), doneBits_.end(), false);
          jobCondition_.notify_all();
          jobCondition_.wait(lock, [this] { return storedException_ || runningWorkers_ == 0; });
          jobName_.clear();
          std::fill(doneBits_.begin(), doneBits_.end(), false);
        }
      }
      for (std::thread& t : workerThreads_) {
        if (t.joinable()) t.join();
      }
    } catch (...) {
      // A failed join leaves nothing better to do here; the destructor must not throw.
    }
  }

 private:
  using TransferKey = std::pair<std::int64_t, std::int64_t>;

  // Under the scheduler mutex.
  bool AllDone() const { return std::all_of(doneBits_.begin(), doneBits_.end(), [](bool b) { return b; }); }

  kernel::Bridge master_;
  std::vector<std::unique_ptr<KernelType>> workerKernels_;  // process p uses element p - 2
  std::vector<std::thread> workerThreads_;                  // in start order
  mutable std::mutex schedulerMutex_;
  std::mutex serialMutex_;
  int failingProcess_ = 0;  // 0 while no failure is stored
  std::exception_ptr storedException_;
  std::condition_variable jobCondition_;
  std::string jobName_;  // empty while no job is posted
  std::vector<bool> doneBits_;  // bit p - 2 for process p
  std::condition_variable transferCondition_;
  std::map<TransferKey, bool> transfers_;  // (source, destination) announced
  int runningWorkers_ = 0;  // worker loops started and not yet left
};

}  // namespace kyt::threads
