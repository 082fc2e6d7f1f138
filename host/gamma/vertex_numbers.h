#pragma once
// The 1-based numbers of the vertices of a host vertex container, in container order, by
// vertex index: what a file writer or a reader of the container's elements looks up.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "host/mesh/container_walk.h"
#include "host/mesh/mesh_interface.h"

// 0 for an index the container does not hold. Dense indices (the usual case) are looked up
// in a table, others in a hash map.
namespace host_gamma {

class VertexNumbers {
 public:
  // False when the container breaks the container protocol. `visit(index, vertex)` sees each
  // vertex of the walk.
  template <class Visit>
  bool Read(const QORMshVerticesContainer& c, Visit&& visit) {
    *this = VertexNumbers{};
    std::vector<std::int32_t> order;
    order.reserve(static_cast<std::size_t>(std::clamp(c.Size(), 0, 1 << 26)));
    std::int64_t highest = 0;
    bool negative = false;
    const bool ok = QORMshWalkContainer(c, [&](QORMshVertexIndex index, const QORMshVertex& v) {
      order.push_back(index.Value());
      highest = std::max<std::int64_t>(highest, index.Value());
      negative = negative || index.Value() < 0;
      visit(index, v);
    });
    if (!ok) return false;
    count_ = static_cast<int>(order.size());
    // An index met twice keeps its later number.
    if (!negative && highest <= 2 * static_cast<std::int64_t>(order.size()) + 1024) {
      table_.assign(static_cast<std::size_t>(highest) + 1, 0);
      for (std::size_t i = 0; i < order.size(); ++i) table_[static_cast<std::size_t>(order[i])] = static_cast<int>(i) + 1;
    } else {
      for (std::size_t i = 0; i < order.size(); ++i) map_[order[i]] = static_cast<int>(i) + 1;
    }
    return true;
  }
  bool Read(const QORMshVerticesContainer& c) {
    return Read(c, [](QORMshVertexIndex, const QORMshVertex&) {});
  }
  int Count() const { return count_; }
  int Of(std::int32_t index) const {
    if (!map_.empty()) {
      const auto found = map_.find(index);
      return found != map_.end() ? found->second : 0;
    }
    return index >= 0 && static_cast<std::size_t>(index) < table_.size() ? table_[static_cast<std::size_t>(index)] : 0;
  }

 private:
  int count_ = 0;
  std::vector<int> table_;
  std::unordered_map<std::int32_t, int> map_;
};

}  // namespace host_gamma
