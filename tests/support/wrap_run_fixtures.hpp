#pragma once
// A wrap grid ready for the class operations of one mode run: the operator arrays built,
// the kernel box set to the lattice, and a wrap context with its class arrays (all
// Unclassified) over it. Shapes are added to the kernel before the context is made.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/wrap_fixtures.hpp"
#include "surface/wrapping/model/wrap_context.hpp"

namespace kyt::test {

struct WrapRun {
  std::unique_ptr<kernel::Kernel> kernel;
  std::unique_ptr<kernel::NewWrap::WrapContext> context;

  kernel::Kernel& k() const { return *kernel; }
  kernel::NewWrap::WrapContext& w() const { return *context; }
  // Every live tetrahedron (centroid) inside `box` gets class c.
  void SetClassInside(const Box& box, int c) const;
  void SetAllClasses(int c) const;
};

// An nx x ny x nz wrap grid (NewWrapGrid) with the operator arrays and the kernel box of
// the lattice; `shape` adds the surface; then the context of `mode` on `domain`.
WrapRun NewWrapRun(int nx, int ny, int nz, kernel::NewWrapMode mode, int domain,
                   const std::function<void(kernel::Kernel&)>& shape = {});

// Debug mode with the kernel's debug files under `folder`.
void EnableWrapDebug(kernel::Kernel& k, const std::string& folder);

// The tetrahedra on the first and second side of live triangle f (FindTetrasOfTriangle).
std::pair<int, int> TetrasOfTriangle(kernel::Kernel& k, int f);

}  // namespace kyt::test
