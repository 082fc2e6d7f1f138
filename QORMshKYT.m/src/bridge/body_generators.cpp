// The bodies an entity belongs to, walked lazily up the registry: edge in face, face in
// volume, volume in body, and face in body outside any volume.
#include "bridge/bridge.hpp"
#include "bridge/registries.hpp"
#include "foundation/errors/exceptions.hpp"

namespace kyt::kernel {

Generator<QORBody*> Bridge::BodiesOfVolume(QORVolume* volume) const {
  const auto [first, last] = cad.volumeBodies.equal_range(volume);
  for (auto it = first; it != last; ++it) {
    QORBody* body = it->second;
    co_yield body;
  }
}

Generator<QORBody*> Bridge::BodiesOfFace(QORFace* face) const {
  const auto [first, last] = cad.faceVolumes.equal_range(face);
  for (auto it = first; it != last; ++it) {
    if (it->second == nullptr) throw BridgeException("corrupted bridge");
    Generator<QORBody*> inner = BodiesOfVolume(it->second);
    for (inner.resume(); !inner.done(); inner.resume()) {
      QORBody* body = inner.value();
      co_yield body;
    }
  }
  const auto [from, to] = cad.faceBodies.equal_range(face);
  for (auto it = from; it != to; ++it) {
    QORBody* body = it->second;
    co_yield body;
  }
}

Generator<QORBody*> Bridge::BodiesOfEdge(QOREdge* edge) const {
  const auto [first, last] = cad.edgeFaces.equal_range(edge);
  for (auto it = first; it != last; ++it) {
    if (it->second == nullptr) throw BridgeException("corrupted bridge");
    Generator<QORBody*> inner = BodiesOfFace(it->second);
    for (inner.resume(); !inner.done(); inner.resume()) {
      QORBody* body = inner.value();
      co_yield body;
    }
  }
}

Generator<QORBody*> Bridge::NoBodies(const void*) { co_return; }

}  // namespace kyt::kernel
