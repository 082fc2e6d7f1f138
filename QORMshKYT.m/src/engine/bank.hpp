#pragma once
// The algorithm registry: every worker process rebuilds the algorithm of a posted job name
// from here and executes it on its own kernel, so that no algorithm object is shared
// between threads. Names compare byte for byte (case-sensitive).
//
// Filled by the master before a run and read, without a lock, by the workers during it;
// nothing registers or clears while workers run.
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

#include "engine/algorithm.hpp"
#include "foundation/errors/exceptions.hpp"

namespace kyt::kernel {

// A map from a name to the function that creates the named product.
template <class Creator>
class NamedFactory {
 public:
  virtual ~NamedFactory() = default;

  // Adds `name` unless it is already there; returns whether it was added (the first
  // creator of a name stays).
  bool Insert(const std::string& name, Creator creator) {
    return creators_.emplace(name, std::move(creator)).second;
  }
  bool Contains(const std::string& name) const { return creators_.count(name) != 0; }
  std::size_t Size() const { return creators_.size(); }
  void Clear() { creators_.clear(); }

 protected:
  // Null when the name is unknown.
  const Creator* Find(const std::string& name) const {
    const auto found = creators_.find(name);
    return found == creators_.end() ? nullptr : &found->second;
  }

  std::unordered_map<std::string, Creator> creators_;
};

template <class Sched>
class Bank;

template <class Sched>
using AlgorithmFactory = std::function<std::unique_ptr<Algorithm<Sched>>(Sched&, Bank<Sched>&)>;

template <class Sched>
class Bank : public NamedFactory<AlgorithmFactory<Sched>> {
 public:
  explicit Bank(Sched* scheduler) : scheduler_(scheduler) {}
  Bank(const Bank&) = delete;
  Bank& operator=(const Bank&) = delete;

  // Registers algorithm class `A` under its own name (read from an instance built on the
  // registry's scheduler with `args`); its factory builds a new `A` on the scheduler it is
  // given with copies of `args`. A name registered before throws "Key already set in
  // factory" and keeps its first factory; registering again needs a cleared registry.
  template <class A, class... Args>
  void LoadAlgo(const Args&... args) {
    const std::string name = A(scheduler_, args...).GetName();
    if (this->Contains(name)) throw KernelException("Key already set in factory");
    this->Insert(name, [args...](Sched& scheduler, Bank&) -> std::unique_ptr<Algorithm<Sched>> {
      return std::make_unique<A>(&scheduler, args...);
    });
  }

  // Builds the algorithm registered under `name` on the registry's scheduler, executes it
  // on the calling process without a progress callback, and destroys it.
  void Run(const std::string& name) {
    const AlgorithmFactory<Sched>* factory = this->Find(name);
    if (factory == nullptr) throw KernelException("Key does not match in factory");
    std::unique_ptr<Algorithm<Sched>> algorithm = (*factory)(*scheduler_, *this);
    algorithm->Execute();
  }

  Sched* GetScheduler() const { return scheduler_; }

 private:
  Sched* scheduler_;
};

}  // namespace kyt::kernel
