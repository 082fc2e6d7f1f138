// The helper's forms of the bridge's import lookups: each reaches the master kernel of its
// mesher (or fails with "QORIMshKYTCore is not initialized") and lets the lookup's own
// exceptions pass.
#include "QORIMshKYTCore.h"
#include "api/helper_block.hpp"
#include "bridge/implicit_domains.hpp"

using Helper = QORIMshKYTCore<0>::helper;
using kyt::api::MesherAccess;

// The position is passed on as given; this form adds no range check of its own.
QORBody* Helper::GetImportedBody(unsigned position) const {
  return MesherAccess::Require(mesher_).Master().cad.GetImportedBody(position);
}

unsigned Helper::GetNumberOfImportedBodies() const {
  return MesherAccess::Require(mesher_).Master().cad.GetNumberOfImportedBodies();
}

unsigned Helper::GetFactoryIndex(QORGeoFactory* factory) const {
  return MesherAccess::Require(mesher_).Master().cad.GetFactoryIndex(factory);
}

// Same number as GetFactoryIndex. The argument's type picks the overload, so a bare nullptr does
// not compile here: it fits the factory and the mesh form equally well.
unsigned Helper::GetIndex(QORGeoFactory* factory) const { return GetFactoryIndex(factory); }

unsigned Helper::GetIndex(QORIMshMesh* mesh) const {
  // Comes from the mesh registry, not from the CAD side that numbers the factories.
  return MesherAccess::Require(mesher_).Master().meshRegistry.GetMeshIndex(mesh);
}

kyt::kernel::Handle<int> Helper::ResolveFaces(kyt::kernel::Bridge& bridge, const std::vector<QORFace*>& faces,
                                              const std::vector<std::int16_t>& sides, bool create) {
  // Works on the bridge it is given, not on this mesher's master kernel, so it needs no helper
  // block. The full qualification matters: the bare name would find this member and call it again
  // without end.
  return kyt::kernel::ResolveFaces(bridge, faces, sides, create);
}

kyt::kernel::Handle<int> Helper::ResolvePolyFaces(kyt::kernel::Bridge& bridge, const std::vector<QORPolyFace*>& faces,
                                                  const std::vector<std::int16_t>& sides, bool create) {
  return kyt::kernel::ResolvePolyFaces(bridge, faces, sides, create);
}

kyt::kernel::Handle<int> Helper::ResolveTags(kyt::kernel::Bridge& bridge, const std::vector<QORMshTag>& tags,
                                             const std::vector<QORMshElement::Orientation>& orientations,
                                             bool create) {
  // Tags and orientations are handed over as two lists, with no check here that their lengths
  // agree.
  return kyt::kernel::ResolveTags(bridge, tags, orientations, create);
}
