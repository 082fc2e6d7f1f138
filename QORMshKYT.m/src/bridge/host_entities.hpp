#pragma once
// The caller's entities as the bridge keeps them: pointers to host objects, which stay the
// caller's, and the 32-bit numbers by which a host mesh names its tags, orientations and
// indices. The bridge only stores and compares them; the imports reach the objects through
// the host libraries.
#include <cstdint>

class QORBody;
class QORVolume;
class QORFace;
class QOREdge;
class QORVertex;
class QORGeoFactory;
class QORPolyBody;
class QORPolyVolume;
class QORPolyFace;
class QORPolyEdge;
class QORPolyVertex;
class QORIMshMesh;

namespace kyt::kernel {

// A host mesh tag, and the orientation under which an element is listed.
using MeshTagValue = std::uint32_t;
using MeshOrientationValue = std::uint32_t;
// The host mesh's vertex, element and topological indices. Each is numbered per mesh, so
// the bridge keys them together with their mesh.
using MeshIndexValue = std::uint32_t;

}  // namespace kyt::kernel
