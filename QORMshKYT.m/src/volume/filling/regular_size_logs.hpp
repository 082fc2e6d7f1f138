#pragma once
// The logarithms of vertex sizes the regular fill has taken for its length tests.
#include <cstddef>
#include <vector>

#include "foundation/metric/metric_lengths.hpp"

namespace kyt::volume::Regular {

// Logs kept per vertex with the size each was taken of: a vertex whose size is not the
// kept one gets no log from here. The fill's length tests meet the same vertices many
// times.
class VertexSizeLogs {
 public:
  // Vertex v's size h, with its log when one is kept for v and h.
  kernel::IsoSize Of(int v, double h) const {
    const std::size_t i = static_cast<std::size_t>(v);  // entry 0 is never kept
    if (i < sizes_.size() && sizes_[i] == h) return kernel::IsoSize(h, logs_[i]);
    return kernel::IsoSize(h);
  }
  // Keeps the log of s (vertex v's size), when s has one. The callers keep the logs they
  // took, not those they were lent. A table that cannot grow keeps nothing new: the log
  // is only taken again.
  void Keep(int v, kernel::IsoSize s) noexcept {
    if (v < 1 || !s.HasLog()) return;
    const std::size_t i = static_cast<std::size_t>(v);
    if (i >= sizes_.size() && !Grow(i)) return;
    sizes_[i] = s.Value();
    logs_[i] = s.Log();
  }

 private:
  // Room for entry i; false when the table cannot grow.
  bool Grow(std::size_t i) noexcept;

  std::vector<double> sizes_;  // NaN: none kept (equal to no size)
  std::vector<double> logs_;
};

}  // namespace kyt::volume::Regular
