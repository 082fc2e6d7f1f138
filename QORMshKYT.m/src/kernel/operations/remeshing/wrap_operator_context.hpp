#pragma once
// The lighter local-operator context of the newer wrapping engine: one ball bundle, one
// shell context and one cavity map, and a map of per-pair records that only the wrap
// engine fills and reads. Building it also (re)creates the kernel's three work sets,
// sized from the mesh.
#include <cstddef>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/connectivity/work_lists.hpp"
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

struct IndexMap;
struct ShellSwapper;

namespace NewWrap {

// Pairs of ints hash by their first int and compare both.
struct PairFirstHash {
  std::size_t operator()(const std::pair<int, int>& p) const noexcept { return std::hash<int>()(p.first); }
};

// What the wrap engine keeps per pair: two containers of its own.
struct OperatorRecord {
  std::vector<int> first;
  std::vector<int> second;
};

using OperatorRecordMap = std::unordered_map<std::pair<int, int>, OperatorRecord, PairFirstHash>;

class OperatorContext {
 public:
  static constexpr int kCapacity = 300;
  static constexpr std::size_t kMapBuckets = 8;

  // Releases the kernel's wrap working data, creates its work sets of vertex count / 100
  // + 10, edge count / 10 + 10 and triangle count / 100 + 10, and empties the map.
  // std::bad_alloc when memory runs out, KernelException "A KYT Legacy kernel error
  // occurred" for any other failure of the work sets.
  explicit OperatorContext(Kernel& kernel);
  ~OperatorContext();
  OperatorContext(const OperatorContext&) = delete;
  OperatorContext& operator=(const OperatorContext&) = delete;

  Kernel* kernel;
  int state = 0;  // the engine's; cleared after construction
  OperatorRecordMap records;
  KernelWorkLists bundle{};
  std::unique_ptr<ShellSwapper> shell;
  std::unique_ptr<IndexMap> cavity;

 private:
  // Releases the storage of the kernel's wrap working vectors. Nothing to release yet:
  // the wrap engine adds its vectors here when it gains them.
  static void ReleaseWrapWorkingData(Kernel& kernel);
};

}  // namespace NewWrap
}  // namespace kyt::kernel
