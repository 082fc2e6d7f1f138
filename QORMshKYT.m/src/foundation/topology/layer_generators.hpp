#pragma once
// The surface triangles that boundary-layer constraints cover, one walk per growth law
// (see containers/generator.hpp for the protocol). A constraint is recorded on an
// imported tag with an orientation, a body, a CAD face with a side, a face (or tag) list
// bounding an implicit domain, or a volume; each walk reads the five lists of its law in
// that order and yields every covered triangle with the side the layers grow on and a
// copy of the constraint's record:
//   - tag: the live triangles whose own topo face has the tag's imported index as `ref`
//     (parts are not searched), with the orientation's sign;
//   - body: the live triangles of every topo face carrying the body's handle as its tag
//     (itself or through a part), each twice: side +1, then side -1;
//   - face: the live triangles of every topo face whose tree (itself and its parts,
//     recursively) holds the face's record, with the face's side;
//   - face list and volume: the faces of the live tetrahedra of every inserted domain
//     whose tree holds the domain's record, when the three vertices of the face are
//     surface vertices of a stored triangle, with the side the tetrahedron gives it.
// Lists are read in their store order, the records of an entry in recorded order; repeats
// are not removed. Handles without a record, tags without a valid index and faces off
// the surface contribute nothing. An allocation failure leaves the resume as
// std::bad_alloc. The kernel's triangles, tetrahedra, topology records, imported tags and
// constraint lists must not change while a walk is unfinished.
#include "foundation/containers/generator.hpp"
#include "foundation/kernel/kernel_fwd.hpp"
#include "foundation/kernel/user_constraints.hpp"

namespace kyt::kernel {

template <class Record>
struct LayerTriangle {
  int triangle;  // 1-based id
  // +1: the layers grow on the side the stored order's normal points to; -1: the other.
  // 0 only for a tetrahedron face that lists the triangle's vertices in no cyclic order,
  // which the triangle lookup (any order) never gives.
  int side;
  Record record;
};

namespace LayerConstraintGenerator {
Generator<LayerTriangle<BoundaryLayerArithmeticRecord>> MakeArithmetic(const Kernel& k);
Generator<LayerTriangle<BoundaryLayerGeometricRecord>> MakeGeometric(const Kernel& k);
Generator<LayerTriangle<EmptyRecord>> MakeNull(const Kernel& k);
Generator<LayerTriangle<BoundaryLayerUniformRecord>> MakeUniform(const Kernel& k);
}  // namespace LayerConstraintGenerator

// The geometric walk under the name the volume proximity refinement reads it by: each
// covered triangle with its side and the constraint's record.
namespace GeometricLayerGenerator {
inline Generator<LayerTriangle<BoundaryLayerGeometricRecord>> Make(const Kernel& k) {
  return UserConstraints::GeometricLayerTriangles(k);
}
}  // namespace GeometricLayerGenerator

}  // namespace kyt::kernel
