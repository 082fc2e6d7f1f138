// Size constraints on shapes (cube, cylinder, sphere) and on kernel vertices, and the
// targets of vertex morphing.
#include <algorithm>

#include "bridge/bridge.hpp"
#include "bridge/constraint_frame.hpp"
#include "foundation/errors/exceptions.hpp"

namespace kyt::kernel {
namespace {

using ConstraintFrame::Append;
using ConstraintFrame::RecordEntityMode;

// Negative values fail; zero and a value that is not a number pass.
void CheckMetric(const UserConstraints::Metric& m) {
  // Only entries 0, 2 and 5 are tested; a negative value in another entry goes into the record
  // unchanged.
  if (m[0] < 0.0 || m[2] < 0.0 || m[5] < 0.0) throw UserConstraintsException("Invalid aniso size");
}
void CheckSize(double size) {
  if (size < 0.0) throw UserConstraintsException("Invalid iso size");
}
void CheckRadius(double radius) {
  if (radius < 0.0) throw UserConstraintsException("Invalid iso radius");
}

// The record's metric array starts zeroed and then receives every entry of `m`, so it must be at
// least as long as the metric.
AnisoSizeRecord AnisoOf(const UserConstraints::Metric& m, bool flag) {
  AnisoSizeRecord r{flag, {}};
  std::copy(m.begin(), m.end(), r.sizeMetric);
  return r;
}

// A shape: the check, then a fresh handle carrying the shape's points and radius.
template <class List, class Check>
void RecordShape(Bridge& bridge, List& list, Check&& check, const UserConstraints::Points& points, double radius,
                 typename List::mapped_type::RecordType record) {
  // The resolver is passed as a callable, not as a finished value, so that the check can run
  // before it. Calling ResolveShape directly in the argument list would make the handle before a
  // bad size was refused. The record is already built by then, which has no effect outside this
  // call.
  RecordEntityMode(list, check, [&] { return ConstraintFrame::ResolveShape(bridge, points, radius); }, record);
}

}  // namespace

void UserConstraints::AddCubeSizeConstraint_Anisotropic(Bridge& bridge, const Points& corners, const Metric& metric) {
  // A cube is given by its corners alone, so the radius handed to the resolver is 0.0. The shape
  // functions take no flag from the caller and store false.
  RecordShape(bridge, bridge.constraints.cubeSizesAniso, [&] { CheckMetric(metric); }, corners, 0.0,
              AnisoOf(metric, false));
}

void UserConstraints::AddCubeSizeConstraint_Isotropic(Bridge& bridge, const Points& corners, double size) {
  RecordShape(bridge, bridge.constraints.cubeSizesIso, [&] { CheckSize(size); }, corners, 0.0,
              IsoSizeRecord{false, 0.0, size});
}

void UserConstraints::AddCylinderSizeConstraint_Anisotropic(Bridge& bridge, const Points& axis, double radius,
                                                            const Metric& metric) {
  RecordShape(bridge, bridge.constraints.cylinderSizesAniso, [&] { CheckMetric(metric); }, axis, radius,
              AnisoOf(metric, false));
}

void UserConstraints::AddCylinderSizeConstraint_Isotropic(Bridge& bridge, const Points& axis, double radius,
                                                          double size) {
  // Two radii are involved: the cylinder's own goes to the resolver with the axis points, while
  // the one inside the record stays 0.0. The size check covers `size` only.
  RecordShape(bridge, bridge.constraints.cylinderSizesIso, [&] { CheckSize(size); }, axis, radius,
              IsoSizeRecord{false, 0.0, size});
}

void UserConstraints::AddSphereSizeConstraint_Anisotropic(Bridge& bridge, const Points& centre, double radius,
                                                          const Metric& metric) {
  RecordShape(bridge, bridge.constraints.sphereSizesAniso, [&] { CheckMetric(metric); }, centre, radius,
              AnisoOf(metric, false));
}

void UserConstraints::AddSphereSizeConstraint_Isotropic(Bridge& bridge, const Points& centre, double radius,
                                                        double size) {
  // With radius 5 and size 0.2 the resolver receives 5 and the record holds {false, 0.0, 0.2};
  // swapping the last two record fields would compile without complaint, as both are doubles.
  RecordShape(bridge, bridge.constraints.sphereSizesIso, [&] { CheckSize(size); }, centre, radius,
              IsoSizeRecord{false, 0.0, size});
}

// --- vertices: a mesh vertex is checked, then resolved; a kernel vertex is resolved
// (its handle made) first, so the handle stays when the check fails.
void UserConstraints::AddVertexSizeConstraint_MeshMetric(Bridge& bridge, QORIMshMesh* mesh, QORMshVertexIndex vertex,
                                                         const Metric& metric, bool flag) {
  // Checking ahead of the Append statement means a refused metric leaves neither a resolved vertex
  // nor a list entry behind.
  CheckMetric(metric);
  Append(bridge.constraints.vertexSizesAniso, ConstraintFrame::ResolveMeshVertex(bridge, mesh, vertex),
         AnisoOf(metric, flag));
}

void UserConstraints::AddVertexSizeConstraint_Metric(Bridge& bridge, QORMshVertexIndex vertex, const Metric& metric,
                                                     bool flag) {
  // The result is held in a local so that resolving comes before the check. Folding this call into
  // Append, as the mesh form does, would reverse that order and change what remains after a
  // failure.
  auto resolved = ConstraintFrame::ResolveKernelVertex(bridge, vertex);
  CheckMetric(metric);
  Append(bridge.constraints.vertexSizesAniso, std::move(resolved), AnisoOf(metric, flag));
}

void UserConstraints::AddVertexSizeConstraint_MeshSizeRadius(Bridge& bridge, QORIMshMesh* mesh,
                                                             QORMshVertexIndex vertex, double size, double radius,
                                                             bool flag) {
  // The radius is tested before the size, so when both are negative the caller sees "Invalid iso
  // radius".
  CheckRadius(radius);
  CheckSize(size);
  Append(bridge.constraints.vertexSizesIso, ConstraintFrame::ResolveMeshVertex(bridge, mesh, vertex),
         IsoSizeRecord{flag, radius, size});
}

void UserConstraints::AddVertexSizeConstraint_SizeRadius(Bridge& bridge, QORMshVertexIndex vertex, double size,
                                                         double radius, bool flag) {
  // Resolve, radius, size is the fixed order here: with radius -1 the handle has been made, but
  // the exception comes before Append and no constraint is listed.
  auto resolved = ConstraintFrame::ResolveKernelVertex(bridge, vertex);
  CheckRadius(radius);
  CheckSize(size);
  Append(bridge.constraints.vertexSizesIso, std::move(resolved), IsoSizeRecord{flag, radius, size});
}

void UserConstraints::AddVertexSizeConstraint_MeshSize(Bridge& bridge, QORIMshMesh* mesh, QORMshVertexIndex vertex,
                                                       double size, bool flag) {
  CheckSize(size);
  // The record equals the one the radius form stores for a radius of 0.0, so the two cannot be
  // told apart in the list afterwards.
  Append(bridge.constraints.vertexSizesIso, ConstraintFrame::ResolveMeshVertex(bridge, mesh, vertex),
         IsoSizeRecord{flag, 0.0, size});
}

void UserConstraints::AddVertexSizeConstraint_Size(Bridge& bridge, QORMshVertexIndex vertex, double size,
                                                   bool flag) {
  // As in the other kernel vertex forms, the handle is made even if the size is then refused; only
  // the list entry depends on the check.
  auto resolved = ConstraintFrame::ResolveKernelVertex(bridge, vertex);
  CheckSize(size);
  Append(bridge.constraints.vertexSizesIso, std::move(resolved), IsoSizeRecord{flag, 0.0, size});
}

void UserConstraints::AddVertexMorphingConstraint_MeshVertex(Bridge& bridge, QORIMshMesh* mesh,
                                                             QORMshVertexIndex vertex,
                                                             const std::array<double, 3>& target) {
  // The target is a position, for which negative coordinates are valid, so no value check is made
  // and the three numbers are stored as given.
  Append(bridge.constraints.vertexMorphings, ConstraintFrame::ResolveMeshVertex(bridge, mesh, vertex),
         MorphTarget{{target[0], target[1], target[2]}});
}

void UserConstraints::AddVertexMorphingConstraint_Vertex(Bridge& bridge, QORMshVertexIndex vertex,
                                                         const std::array<double, 3>& target) {
  // With no check to order against, the kernel vertex can be resolved right in the argument list;
  // the local used by the size forms is not needed.
  Append(bridge.constraints.vertexMorphings, ConstraintFrame::ResolveKernelVertex(bridge, vertex),
         MorphTarget{{target[0], target[1], target[2]}});
}

}  // namespace kyt::kernel
