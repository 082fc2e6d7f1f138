// Explicit domains: a volume, a polyhedral volume or a topological domain of a mesh that
// the caller names as a domain of the mesh to build, with three options.
#include "bridge/bridge.hpp"
#include "bridge/constraint_frame.hpp"
#include "bridge/registries.hpp"
#include "bridge/table_lookup.hpp"
#include "foundation/errors/exceptions.hpp"

namespace kyt::kernel {
namespace {

// Puts the caller's options into stored order, the same rotation as for implicit domains with
// three flags: (true, false, false) becomes (false, false, true).
DomainFlags Options(bool first, bool second, bool third) { return DomainFlags{second, third, first}; }

}  // namespace

// Works on the constraints object itself, hence the call through bridge.constraints in the volume
// methods. The flags must already be in stored order, as Options returns them; the handle serves
// as the key and the description as its payload.
void UserConstraints::AppendExplicitDomainOptions(const DomainDescription& domain, DomainFlags flags) {
  ConstraintFrame::Append(explicitDomains, domain.handle, ConstraintFrame::PayloadOf(domain), flags);
}

void UserConstraints::AddExplicitDomainConstraint_Volume(Bridge& bridge, QORVolume* volume, bool first, bool second,
                                                         bool third) {
  const DomainDescription domain = bridge.cad.DescribeVolume(volume);
  bridge.constraints.AppendExplicitDomainOptions(domain, Options(first, second, third));
}

void UserConstraints::AddExplicitDomainConstraint_PolyVolume(Bridge& bridge, QORPolyVolume* volume, bool first,
                                                             bool second, bool third) {
  const DomainDescription domain = bridge.poly.DescribePolyVolume(volume);
  bridge.constraints.AppendExplicitDomainOptions(domain, Options(first, second, third));
}

void UserConstraints::AddExplicitDomainConstraint_Body(Bridge& bridge, QORBody* body, bool first, bool second,
                                                       bool third) {
  // Only the volumes become domains; faces the body holds outside any volume are not read. A body
  // without volumes records nothing.
  const BodyDescription described = bridge.cad.DescribeBody(body);
  for (const Handle<int> handle : described.parts) {
    QORVolume* volume = LookupOrThrow(bridge.cad.handleVolumes, handle, "Handle not imported as QORVolume");
    // The options go on in the caller's order, because the volume method rotates them itself.
    // Applying Options here as well would rotate them twice.
    AddExplicitDomainConstraint_Volume(bridge, volume, first, second, third);
  }
}

void UserConstraints::AddExplicitDomainConstraint_MeshDomain(Bridge& bridge, QORIMshMesh* mesh,
                                                             QORMshTopoDomainIndex index, bool first, bool second,
                                                             bool third) {
  ConstraintFrame::Append(bridge.constraints.explicitDomains, ConstraintFrame::ResolveMeshDomain(bridge, mesh, index),
                          Options(first, second, third));
}

void UserConstraints::AddExplicitDomainConstraint_Mesh(Bridge& bridge, QORIMshMesh* mesh, bool first, bool second,
                                                       bool third) {
  // For a mesh, the parts are its registered topological domains, so a mesh with none registered
  // records nothing.
  const BodyDescription described = bridge.meshRegistry.DescribeMesh(mesh);
  for (const Handle<int> handle : described.parts) {
    // The handle leads back to the domain's index within its mesh, which ResolveMeshDomain takes
    // together with the mesh. A domain that cannot be mapped back throws, and those appended
    // before it stay.
    const TopoDomainIndexKey& key =
        LookupOrThrow(bridge.meshRegistry.handleDomains, handle, "Handle not imported as QORMshTopoDomainIndex");
    ConstraintFrame::Append(bridge.constraints.explicitDomains,
                            ConstraintFrame::ResolveMeshDomain(bridge, mesh, key.index), Options(first, second, third));
  }
}

}  // namespace kyt::kernel
