#pragma once
// A set of ints walked in the order its members were first inserted: passes that decide
// ties by the order they meet members in (the neighbours of a component, the domains it
// sees) then give the same result in every run and on every platform.
#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <unordered_set>
#include <vector>

namespace kyt::kernel {

class OrderedIntSet {
 public:
  OrderedIntSet() = default;
  OrderedIntSet(std::initializer_list<int> members) {
    for (const int x : members) insert(x);
  }

  // True when x was not a member yet (it is appended to the walk order).
  bool insert(int x) {
    if (!members_.insert(x).second) return false;
    order_.push_back(x);
    return true;
  }
  // True when x was a member (the others keep their order).
  bool erase(int x) {
    if (members_.erase(x) == 0) return false;
    order_.erase(std::find(order_.begin(), order_.end(), x));
    return true;
  }
  bool contains(int x) const { return members_.contains(x); }
  std::size_t size() const noexcept { return order_.size(); }
  bool empty() const noexcept { return order_.empty(); }
  void clear() noexcept {
    order_.clear();
    members_.clear();
  }

  std::vector<int>::const_iterator begin() const noexcept { return order_.begin(); }
  std::vector<int>::const_iterator end() const noexcept { return order_.end(); }
  // The members in insertion order.
  const std::vector<int>& InOrder() const noexcept { return order_; }

 private:
  std::vector<int> order_;
  std::unordered_set<int> members_;
};

}  // namespace kyt::kernel
