#pragma once
// The caller's entities as the bridge keeps them: pointers to host objects, which stay the
// caller's, and the 32-bit numbers by which a host mesh names its tags, orientations and
// indices. The bridge only stores and compares them; the imports reach the objects through
// the host libraries.
#include <cstdint>

#include "host/mesh/indices.h"
#include "host/mesh/records.h"

class QORBody;
class QORVolume;
class QORFace;
class QOREdge;
class QORVertex;
class QORCurve;
class QORPCurve;
class QORDomain;
class QORGeoFactory;
class QORPolyBody;
class QORPolyVolume;
class QORPolyFace;
class QORPolyEdge;
class QORPolyVertex;
class QORIMshMesh;

namespace kyt::kernel {

// A host mesh tag, and the orientation under which an element is listed. The host mesh's
// vertex, element and topological indices are its own index types (host/mesh/indices.h);
// each is numbered per mesh, so the bridge keys them together with their mesh.
using MeshTagValue = QORMshTag;
using MeshOrientationValue = QORMshElement::Orientation;

// The two numbers by which the caller names an exact entity again: the persistent tag the
// modeler gave it and the 1-based index of its geometry factory among the imported ones.
// Distinct types with explicit construction, since the lookups take them in different
// orders and two plain unsigned arguments would swap silently.
struct PersistentTag {
  constexpr explicit PersistentTag(std::uint32_t v) : value(v) {}
  std::uint32_t value;
};
struct FactoryIndex {
  constexpr explicit FactoryIndex(std::uint32_t v) : value(v) {}
  std::uint32_t value;
};

}  // namespace kyt::kernel
