#pragma once
// Lazy walks over the constraint store of a kernel (see containers/generator.hpp for the
// protocol). Each value is a ConstraintEntry: a copy of an entry's key with the payload
// its first resolution kept, then a copy of one record stored under it.
//
// Full walks (TopoGenerator::Make1, Make2, the domain, priority, size and morphing walks):
// the entries in the iteration order of the list's hash map; within an entry its records
// in call order, one value per record, so a key with two records comes twice. Lookup
// walks (the box and surface-geometric walks of one edge or face): the records of the one
// entry whose key equals the given one (an edge by its handle alone, a face by handle and
// side; the box and surface-geometric recorders key faces with side 0), nothing when there
// is none. The walked list must not change while a walk over it is unfinished.
#include <cstdint>

#include "foundation/containers/generator.hpp"
#include "foundation/kernel/handle.hpp"
#include "foundation/kernel/kernel_fwd.hpp"
#include "foundation/kernel/user_constraints.hpp"

namespace kyt::kernel {

// A key of a list with the payload kept beside it: an edge with the faces that hold it, a
// face with its side and its edges, a domain with its (face, side) pairs, a shape's fresh
// handle with its points and radius. Equal when the keys are; the payload is carried.
template <class Key>
struct PayloadKey {
  Key key{};
  ConstraintPayload payload;

  friend bool operator==(const PayloadKey& a, const PayloadKey& b) { return a.key == b.key; }
};

using EdgeKey = PayloadKey<Handle<int>>;
using FaceKey = PayloadKey<SidedHandle>;
using DomainKey = PayloadKey<Handle<int>>;
using ShapeKey = PayloadKey<Handle<int>>;
using CubeKey = ShapeKey;
using CylinderKey = ShapeKey;
using SphereKey = ShapeKey;
using VertexKey = Handle<int>;

template <class Key, class Record>
struct ConstraintEntry {
  Key key;
  Record record;
};

namespace TopoGenerator {
// Surface geometric constraints on CAD edges, then on CAD faces.
Generator<ConstraintEntry<EdgeKey, SurfaceGeometricRecord>> Make1(const Kernel& k);
Generator<ConstraintEntry<FaceKey, SurfaceGeometricRecord>> Make2(const Kernel& k);
}  // namespace TopoGenerator

namespace ConstraintListGenerator {
// --- lookup walks
Generator<EmptyRecord> MakeEdgeBox(const Kernel& k, EdgeKey key);
Generator<EmptyRecord> MakeFaceBox(const Kernel& k, FaceKey key);
Generator<SurfaceGeometricRecord> MakeEdgeSurfaceGeometric(const Kernel& k, EdgeKey key);
Generator<SurfaceGeometricRecord> MakeFaceSurfaceGeometric(const Kernel& k, FaceKey key);

// --- full walks
Generator<ConstraintEntry<DomainKey, DomainFlags>> MakeExplicitDomain(const Kernel& k);
Generator<ConstraintEntry<DomainKey, DomainFlags>> MakeImplicitDomain(const Kernel& k);
// The third domain list, which the domain steps fill themselves.
Generator<ConstraintEntry<DomainKey, DomainFlags>> MakeAuxDomain(const Kernel& k);
Generator<ConstraintEntry<FaceKey, std::uint32_t>> MakeFacePriority(const Kernel& k);
Generator<ConstraintEntry<DomainKey, std::uint32_t>> MakeDomainPriority(const Kernel& k);

// Anisotropic shape sizes: cubes, cylinders, spheres.
Generator<ConstraintEntry<CubeKey, AnisoSizeRecord>> MakeA1(const Kernel& k);
Generator<ConstraintEntry<CylinderKey, AnisoSizeRecord>> MakeA2(const Kernel& k);
Generator<ConstraintEntry<SphereKey, AnisoSizeRecord>> MakeA3(const Kernel& k);
// Isotropic shape sizes: cubes, cylinders, spheres.
Generator<ConstraintEntry<CubeKey, IsoSizeRecord>> MakeB1(const Kernel& k);
Generator<ConstraintEntry<CylinderKey, IsoSizeRecord>> MakeB2(const Kernel& k);
Generator<ConstraintEntry<SphereKey, IsoSizeRecord>> MakeB3(const Kernel& k);
// Vertex sizes given as a metric, as a size; vertex morphings.
Generator<ConstraintEntry<VertexKey, AnisoSizeRecord>> MakeC(const Kernel& k);
Generator<ConstraintEntry<VertexKey, IsoSizeRecord>> MakeD(const Kernel& k);
Generator<ConstraintEntry<VertexKey, MorphTarget>> MakeE(const Kernel& k);
}  // namespace ConstraintListGenerator

}  // namespace kyt::kernel
