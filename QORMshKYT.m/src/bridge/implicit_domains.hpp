#pragma once
// Implicit domains: regions of space that the caller names by the faces (exact faces,
// polyhedral faces or mesh tags) bounding them, each with the side the region lies on.
// Every distinct region gets one handle, however often and in whatever order its faces
// are listed: two lists name the same domain when they hold the same pairs with the same
// multiplicities. The tables key an entry by the unsigned sum of the listed handles,
// which only narrows the search.
//
// The constraint recorders resolve a list with `create` set and then build its oriented
// description (the registries' ResolveOriented* and MakeOrientedDomain); the exports
// resolve with `create` clear, to find a domain that a constraint declared earlier. A
// failure leaves the tables as they were.
#include <cstdint>
#include <vector>

#include "bridge/descriptions.hpp"
#include "bridge/host_entities.hpp"
#include "foundation/kernel/handle.hpp"

namespace kyt::kernel {

class Bridge;

// The implicit domain bounded by `faces`, each on the side of the same position in
// `sides`. KernelException "QORFace and side sizes mismatch" and, when no such domain
// exists and `create` is clear, "Implicit domain not found"; BridgeException "Unknown
// face" for a null face and "QORFace not imported". A new domain draws its handle from
// the bridge's counter.
Handle<int> ResolveFaces(Bridge& bridge, const std::vector<QORFace*>& faces, const std::vector<std::int16_t>& sides,
                         bool create);
// The same over polyhedral faces: "QORPolyFace and side sizes mismatch", "Unknown
// PolyFace", "PolyFace not imported", "Implicit domain not found".
Handle<int> ResolvePolyFaces(Bridge& bridge, const std::vector<QORPolyFace*>& faces,
                             const std::vector<std::int16_t>& sides, bool create);
// The same over mesh tags with the host's orientations as given: "QORMshTag and
// orientation sizes mismatch", "Tag not imported", "Implicit domain not found".
Handle<int> ResolveTags(Bridge& bridge, const std::vector<MeshTagValue>& tags,
                        const std::vector<MeshOrientationValue>& orientations, bool create);

// The description of `domain`: each handle with its orientation, in the given order.
// UserConstraintsException "Internal error" when the lists differ in length, and
// "Orientation does not describe an implicit volume" for an orientation other than 1
// or -1.
DomainDescription MakeOrientedDomain(Handle<int> domain, const std::vector<Handle<int>>& handles,
                                     const std::vector<int>& orientations);

}  // namespace kyt::kernel
