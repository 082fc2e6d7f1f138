#pragma once
// What the lookups of the registries give for an entity and its parts: its handle and the
// handles of what it holds, each vector in the order the parts were registered. The
// constraint recorders keep these as the payload of a constraint's first resolution.
#include <array>
#include <cstdint>
#include <vector>

#include "foundation/kernel/handle.hpp"
#include "foundation/kernel/user_constraints.hpp"

namespace kyt::kernel {

// A body (its volumes, and the faces it holds outside any volume) or a mesh (its
// registered topological domains; `faces` stays empty).
struct BodyDescription {
  Handle<int> handle;
  std::vector<Handle<int>> parts;
  std::vector<Handle<int>> faces;
};

// A region bounded by faces, each with the side the region lies on: a volume or a
// polyhedral volume (the inside values of its faces), an implicit domain (+1 / -1 per
// listed face), or a mesh domain (no faces).
struct DomainDescription {
  Handle<int> handle;
  std::vector<SidedHandle> faces;
};

// An edge and the faces that hold it. The two middle handles are always 0.
struct EdgeDescription {
  Handle<int> handle;
  std::array<Handle<int>, 2> unused{};
  std::vector<Handle<int>> faces;
};

// A face seen from one side (as the caller passed it) and its edges.
struct FaceDescription {
  Handle<int> handle;
  std::uint32_t side = 0;
  std::vector<Handle<int>> edges;
};

}  // namespace kyt::kernel
