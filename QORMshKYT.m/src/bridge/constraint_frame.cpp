#include "bridge/constraint_frame.hpp"

namespace kyt::kernel::ConstraintFrame {

ConstraintPayload PayloadOf(const DomainDescription& domain) {
  ConstraintPayload p;
  p.faces.reserve(domain.faces.size());
  p.sides.reserve(domain.faces.size());
  for (const SidedHandle& face : domain.faces) {
    p.faces.push_back(face.handle);
    p.sides.push_back(face.side);
  }
  return p;
}

ConstraintPayload PayloadOf(const BodyDescription& body) {
  ConstraintPayload p;
  p.volumes = body.parts;
  p.faces = body.faces;
  return p;
}

ConstraintPayload PayloadOf(const FaceDescription& face) {
  ConstraintPayload p;
  p.edges = face.edges;
  return p;
}

ConstraintPayload PayloadOf(const EdgeDescription& edge) {
  ConstraintPayload p;
  p.faces = edge.faces;
  return p;
}

}  // namespace kyt::kernel::ConstraintFrame
