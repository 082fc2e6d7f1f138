// The mesh-level constraint entry points: each runs one recorder of the constraint store
// on the master kernel inside the constraint frame.
#include <array>
#include <initializer_list>
#include <vector>

#include "QORIMshKYTCore.h"
#include "api/constraint_call.hpp"
#include "bridge/bridge.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/user_constraints.hpp"

using Core = QORIMshKYTCore<0>;
using kyt::api::ConstraintCall;
using kyt::kernel::Bridge;
using UC = kyt::kernel::UserConstraints;

namespace {

// The points one after the other, three coordinates each.
UC::Points Points(std::initializer_list<const double*> points) {
  UC::Points out;
  // Room for all coordinates at once: the eight corners of a cube need 24 values.
  out.reserve(3 * points.size());
  // Each pointer must lead to at least three doubles, because p + 3 is taken without a check. The
  // list order is kept, so point i fills positions 3i to 3i + 2.
  for (const double* p : points) out.insert(out.end(), p, p + 3);
  return out;
}

// The parameter is a reference to an array of exactly six, so an array of another length does not
// compile. The components are copied in the order given, with no check of their values.
UC::Metric MetricOf(const double (&m)[6]) { return {m[0], m[1], m[2], m[3], m[4], m[5]}; }

// Copies a fixed point of three coordinates into a value for the vertex morphing recorders; the
// size constraints use the flat list from Points instead.
std::array<double, 3> PointOf(const double (&p)[3]) { return {p[0], p[1], p[2]}; }

// The guarded test of the mesh forms that have no null test of their own.
void RequireMesh(const QORIMshMesh* mesh) {
  // To be called inside the ConstraintCall body, so that the exception arises within the
  // constraint frame and not straight out of the entry point.
  if (mesh == nullptr) throw KYTCoreException("Invalid mesh");
}

}  // namespace

QORMshStatus Core::AddBoundaryLayerNullConstraint(QORMshTag tag, QORMshElement::Orientation orientation) {
  // As in the other entry points, the body captures the arguments by reference. It must therefore
  // run before the entry point returns; keeping it for later would leave dangling references.
  return ConstraintCall(*this, [&](Bridge& b) { UC::AddBoundaryLayerNullConstraint_Tag(b, tag, orientation); });
}

QORMshStatus Core::AddBoundaryLayerUniformConstraint(QORMshTag tag, QORMshElement::Orientation orientation,
                                                     double height, int count, bool relative) {
  return ConstraintCall(*this, [&](Bridge& b) {
    // Height, count and the relative flag go on exactly as the host gave them; no range is tested
    // at this level.
    UC::AddBoundaryLayerUniformConstraint_Tag(b, tag, orientation, height, count, relative);
  });
}

QORMshStatus Core::AddBoundaryLayerArithmeticConstraint(QORMshTag tag, QORMshElement::Orientation orientation,
                                                        double r1, double r2, double r3, int n1, int n2, bool flag) {
  return ConstraintCall(*this, [&](Bridge& b) {
    // The arithmetic and geometric forms take identical argument lists and differ only in the
    // recorder they name, so exchanging the two would still compile. The order r1, r2, r3, n1, n2
    // must also be kept by hand, as neighbours share a type.
    UC::AddBoundaryLayerArithmeticConstraint_Tag(b, tag, orientation, r1, r2, r3, n1, n2, flag);
  });
}

QORMshStatus Core::AddBoundaryLayerGeometricConstraint(QORMshTag tag, QORMshElement::Orientation orientation,
                                                       double r1, double r2, double r3, int n1, int n2, bool flag) {
  return ConstraintCall(*this, [&](Bridge& b) {
    UC::AddBoundaryLayerGeometricConstraint_Tag(b, tag, orientation, r1, r2, r3, n1, n2, flag);
  });
}

QORMshStatus Core::AddBoxConstraint(QORIMshMesh* mesh) {
  // The null test comes before the frame: the host gets QOR_E_FAIL and ConstraintCall is never
  // entered, so no recorder runs.
  if (mesh == nullptr) return QOR_E_FAIL;
  return ConstraintCall(*this, [&](Bridge& b) { UC::AddBoxConstraint_Mesh(b, mesh); });
}

QORMshStatus Core::AddBoxConstraint(QORMshTag tag) {
  return ConstraintCall(*this, [&](Bridge& b) { UC::AddBoxConstraint_Tag(b, tag); });
}

QORMshStatus Core::AddCubeSizeConstraint(const Point& p1, const Point& p2, const Point& p3, const Point& p4,
                                         const Point& p5, const Point& p6, const Point& p7, const Point& p8,
                                         const Tensor& metric) {
  return ConstraintCall(*this, [&](Bridge& b) {
    // The eight corners become one list of 24 numbers, p1 first and p8 last. Nothing here sorts or
    // checks them, so the caller's corner order is what the recorder receives.
    UC::AddCubeSizeConstraint_Anisotropic(b, Points({p1, p2, p3, p4, p5, p6, p7, p8}), MetricOf(metric));
  });
}

QORMshStatus Core::AddCubeSizeConstraint(const Point& p1, const Point& p2, const Point& p3, const Point& p4,
                                         const Point& p5, const Point& p6, const Point& p7, const Point& p8,
                                         double size) {
  return ConstraintCall(*this, [&](Bridge& b) {
    // Same corners as the form above, with one size in place of the six metric components; the
    // type of the last argument selects the overload.
    UC::AddCubeSizeConstraint_Isotropic(b, Points({p1, p2, p3, p4, p5, p6, p7, p8}), size);
  });
}

QORMshStatus Core::AddCylinderSizeConstraint(const Point& a, const Point& bb, double radius, const Tensor& metric) {
  return ConstraintCall(*this, [&](Bridge& b) {
    // Inside the body `b` is the bridge and `bb` the second point. The list holds six numbers,
    // those of `a` in positions 0 to 2 and those of `bb` in 3 to 5.
    UC::AddCylinderSizeConstraint_Anisotropic(b, Points({a, bb}), radius, MetricOf(metric));
  });
}

QORMshStatus Core::AddCylinderSizeConstraint(const Point& a, const Point& bb, double radius, double size) {
  return ConstraintCall(*this, [&](Bridge& b) {
    // The last two arguments are both doubles, radius before size; swapping them would compile and
    // record another constraint.
    UC::AddCylinderSizeConstraint_Isotropic(b, Points({a, bb}), radius, size);
  });
}

QORMshStatus Core::AddSphereSizeConstraint(const Point& centre, double radius, const Tensor& metric) {
  return ConstraintCall(*this, [&](Bridge& b) {
    // A single point still goes through Points, giving a list of three numbers, so the sphere,
    // cylinder and cube recorders all take their points in the same form.
    UC::AddSphereSizeConstraint_Anisotropic(b, Points({centre}), radius, MetricOf(metric));
  });
}

QORMshStatus Core::AddSphereSizeConstraint(const Point& centre, double radius, double size) {
  return ConstraintCall(*this, [&](Bridge& b) {
    UC::AddSphereSizeConstraint_Isotropic(b, Points({centre}), radius, size);
  });
}

// This form and the four after it answer QOR_E_FAIL whatever the input. They do not enter the
// constraint frame, so the constraint store stays unchanged.
QORMshStatus Core::AddPointSizeConstraint(const Point&, const Tensor&) { return QOR_E_FAIL; }
QORMshStatus Core::AddPointSizeConstraint(const Point&, double) { return QOR_E_FAIL; }
QORMshStatus Core::AddShapeSizeConstraint(QORIMshMesh*, const Tensor&) { return QOR_E_FAIL; }
QORMshStatus Core::AddShapeSizeConstraint(QORIMshMesh*, double) { return QOR_E_FAIL; }
QORMshStatus Core::AddSurfaceGeometricConstraint(QORMshTag, double, double, double, double) { return QOR_E_FAIL; }

QORMshStatus Core::AddExplicitDomainConstraint(QORIMshMesh* mesh, QORMshTopoDomainIndex domain, bool first,
                                               bool second, bool third) {
  // The domain index is passed on together with its mesh, so a null mesh is refused before the
  // frame is entered.
  if (mesh == nullptr) return QOR_E_FAIL;
  return ConstraintCall(*this, [&](Bridge& b) {
    // The three flags are neighbours of one type, so only their position tells them apart; they
    // must reach the recorder in the order received.
    UC::AddExplicitDomainConstraint_MeshDomain(b, mesh, domain, first, second, third);
  });
}

QORMshStatus Core::AddExplicitDomainConstraint(QORIMshMesh* mesh, bool first, bool second, bool third) {
  if (mesh == nullptr) return QOR_E_FAIL;
  return ConstraintCall(*this,
                        [&](Bridge& b) { UC::AddExplicitDomainConstraint_Mesh(b, mesh, first, second, third); });
}

// Records nothing, yet still enters the frame with an empty body, so the status is whatever
// ConstraintCall gives and not a fixed QOR_E_FAIL.
QORMshStatus Core::AddExplicitDomainConstraint(QORMshTag, QORMshElement::Orientation, bool, bool, bool) {
  // A tag names no domain of its own: the domains of a mesh are declared by the mesh.
  return ConstraintCall(*this, [](Bridge&) {});
}

QORMshStatus Core::AddImplicitDomainConstraint(QORMshTag tag, QORMshElement::Orientation orientation, bool flag) {
  return ConstraintCall(*this, [&](Bridge& b) {
    // The recorder takes lists, so the single tag and its orientation become two lists of one
    // element each. The lists run in parallel, entry 0 of one belonging to entry 0 of the other,
    // and must keep equal lengths.
    const UC::Tags tags{tag};
    const UC::Orientations orientations{orientation};
    UC::AddImplicitDomainConstraint_TagList(b, tags, orientations, flag);
  });
}

QORMshStatus Core::AddExternalWrapConstraint(QORIMshMesh* mesh, double gapSize) {
  return ConstraintCall(*this, [&](Bridge& b) { UC::AddExternalWrapConstraint_Mesh(b, mesh, gapSize); });
}

QORMshStatus Core::AddFrozenConstraint(QORIMshMesh* mesh, QORMshElementIndex element) {
  if (mesh == nullptr) return QOR_E_FAIL;
  // Element and vertex forms are overloads told apart by the index type alone, so a caller has to
  // pass the typed index and not a bare number.
  return ConstraintCall(*this, [&](Bridge& b) { UC::AddFrozenConstraint_MeshElement(b, mesh, element); });
}

QORMshStatus Core::AddFrozenConstraint(QORIMshMesh* mesh, QORMshVertexIndex vertex) {
  if (mesh == nullptr) return QOR_E_FAIL;
  return ConstraintCall(*this, [&](Bridge& b) { UC::AddFrozenConstraint_MeshVertex(b, mesh, vertex); });
}

QORMshStatus Core::AddFrozenConstraint(QORMshElementIndex element) {
  // With no mesh given there is no pointer to test, so the call goes straight to the frame; the
  // index reaches the recorder without a mesh to qualify it.
  return ConstraintCall(*this, [&](Bridge& b) { UC::AddFrozenConstraint_Element(b, element); });
}

QORMshStatus Core::AddFrozenConstraint(QORMshVertexIndex vertex) {
  return ConstraintCall(*this, [&](Bridge& b) { UC::AddFrozenConstraint_Vertex(b, vertex); });
}

QORMshStatus Core::AddTrackerConstraint(QORIMshMesh* mesh, QORMshElementIndex element) {
  if (mesh == nullptr) return QOR_E_FAIL;
  // Tracker constraints follow the same four-way pattern as the frozen ones: element or vertex,
  // with or without a mesh. A change to the null handling of one family should be weighed for the
  // other.
  return ConstraintCall(*this, [&](Bridge& b) { UC::AddTrackerConstraint_MeshElement(b, mesh, element); });
}

QORMshStatus Core::AddTrackerConstraint(QORIMshMesh* mesh, QORMshVertexIndex vertex) {
  if (mesh == nullptr) return QOR_E_FAIL;
  return ConstraintCall(*this, [&](Bridge& b) { UC::AddTrackerConstraint_MeshVertex(b, mesh, vertex); });
}

QORMshStatus Core::AddTrackerConstraint(QORMshElementIndex element) {
  return ConstraintCall(*this, [&](Bridge& b) { UC::AddTrackerConstraint_Element(b, element); });
}

QORMshStatus Core::AddTrackerConstraint(QORMshVertexIndex vertex) {
  return ConstraintCall(*this, [&](Bridge& b) { UC::AddTrackerConstraint_Vertex(b, vertex); });
}

QORMshStatus Core::AddVertexMorphingConstraint(QORIMshMesh* mesh, QORMshVertexIndex vertex, const Point& target) {
  return ConstraintCall(*this, [&](Bridge& b) {
    // A null mesh is refused by an exception inside the frame, not by an early QOR_E_FAIL as in
    // the tracker forms. The test must precede the recorder call, which would otherwise receive
    // the null pointer.
    RequireMesh(mesh);
    UC::AddVertexMorphingConstraint_MeshVertex(b, mesh, vertex, PointOf(target));
  });
}

QORMshStatus Core::AddVertexMorphingConstraint(QORMshVertexIndex vertex, const Point& target) {
  return ConstraintCall(*this, [&](Bridge& b) { UC::AddVertexMorphingConstraint_Vertex(b, vertex, PointOf(target)); });
}

QORMshStatus Core::AddVertexSizeConstraint(QORIMshMesh* mesh, QORMshVertexIndex vertex, const Tensor& metric,
                                           bool flag) {
  return ConstraintCall(*this, [&](Bridge& b) {
    RequireMesh(mesh);
    // The metric is copied into a value before the recorder is called, so the recorder gets no
    // reference to the host's array.
    UC::AddVertexSizeConstraint_MeshMetric(b, mesh, vertex, MetricOf(metric), flag);
  });
}

QORMshStatus Core::AddVertexSizeConstraint(QORIMshMesh* mesh, QORMshVertexIndex vertex, double size, double radius,
                                           bool flag) {
  return ConstraintCall(*this, [&](Bridge& b) {
    RequireMesh(mesh);
    // Size comes before radius, both doubles. This form has a recorder of its own; the next one
    // passes no radius at all rather than a default.
    UC::AddVertexSizeConstraint_MeshSizeRadius(b, mesh, vertex, size, radius, flag);
  });
}

QORMshStatus Core::AddVertexSizeConstraint(QORIMshMesh* mesh, QORMshVertexIndex vertex, double size, bool flag) {
  return ConstraintCall(*this, [&](Bridge& b) {
    RequireMesh(mesh);
    UC::AddVertexSizeConstraint_MeshSize(b, mesh, vertex, size, flag);
  });
}

QORMshStatus Core::AddVertexSizeConstraint(QORMshVertexIndex vertex, const Tensor& metric, bool flag) {
  // The forms without a mesh mirror the three above, metric, size with radius, and size alone, but
  // have no pointer to test and so call no RequireMesh.
  return ConstraintCall(*this,
                        [&](Bridge& b) { UC::AddVertexSizeConstraint_Metric(b, vertex, MetricOf(metric), flag); });
}

QORMshStatus Core::AddVertexSizeConstraint(QORMshVertexIndex vertex, double size, double radius, bool flag) {
  return ConstraintCall(*this, [&](Bridge& b) { UC::AddVertexSizeConstraint_SizeRadius(b, vertex, size, radius, flag); });
}

QORMshStatus Core::AddVertexSizeConstraint(QORMshVertexIndex vertex, double size, bool flag) {
  // Neither the sign nor the range of the size is tested here; the value goes to the recorder as
  // given.
  return ConstraintCall(*this, [&](Bridge& b) { UC::AddVertexSizeConstraint_Size(b, vertex, size, flag); });
}
