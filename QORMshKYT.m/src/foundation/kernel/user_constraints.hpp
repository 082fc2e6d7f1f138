#pragma once
// The store of validated user constraints: one list per constraint kind and addressing
// mode. A list maps a key (an entity handle, or a handle with a side) to an entry holding
// what resolving the key produced the first time and every record appended under that key,
// in call order. The recorders append; the steps read through the constraint generators.
// The store is a value member of every kernel: copyable, empty in a new or forked kernel.
// The records live with the kernel that holds them; the bridge's recorders fill them.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "foundation/kernel/handle.hpp"
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

// A handle with a side (+1 / -1 for a face side or a tag orientation, 0 where no side is
// kept). Equal when both members are; hashed by the handle alone.
struct SidedHandle {
  Handle<int> handle;
  std::int32_t side = 0;

  friend bool operator==(const SidedHandle&, const SidedHandle&) = default;
};

struct SidedHandleHash {
  std::size_t operator()(const SidedHandle& k) const noexcept { return std::hash<Handle<int>>{}(k.handle); }
};

// What the first resolution of a key produced: the handles of a body's volumes and faces,
// of a face's edges, the faces and sides of a face list, the points and radius of a shape.
struct ConstraintPayload {
  std::vector<Handle<int>> volumes;
  std::vector<Handle<int>> faces;
  std::vector<Handle<int>> edges;
  std::vector<std::int32_t> sides;
  std::vector<double> points;
  double radius = 0.0;
};

template <class Record>
struct ConstraintSlot {
  using RecordType = Record;
  ConstraintPayload payload;
  std::vector<Record> records;
};

// --- records
struct EmptyRecord {};

struct BoundaryLayerUniformRecord {
  double firstReal;
  std::int32_t firstCount;
  bool firstFlag;
};

struct BoundaryLayerArithmeticRecord {
  double firstReal, secondReal, thirdReal;
  std::int32_t firstCount, secondCount;
  bool firstFlag;
};

struct BoundaryLayerGeometricRecord {
  double firstReal, secondReal, thirdReal, fourthReal;
  std::int32_t firstCount, secondCount;
  bool firstFlag, secondFlag;
};

struct IsoSizeRecord {
  bool sizeFlag;
  double sizeRadius;
  double sizeValue;
};

// Symmetric tensor m11, m21, m22, m31, m32, m33 as the caller gave it.
struct AnisoSizeRecord {
  bool sizeFlag;
  double sizeMetric[6];
};

struct DomainFlags {
  bool flagA, flagB, flagC;
};

// The wrapping steps extend it after the gap size.
struct WrapRecord {
  double gapSize;
};

struct SurfaceGeometricRecord {
  bool geometricFlag;
  double firstReal, secondReal, thirdReal, fourthReal;
};

struct MorphTarget {
  double point[3];
};

template <class Record>
using HandleList = std::unordered_map<Handle<int>, ConstraintSlot<Record>>;
template <class Record>
using SidedList = std::unordered_map<SidedHandle, ConstraintSlot<Record>, SidedHandleHash>;

// The five lists of one boundary-layer kind, by addressing mode.
template <class Record>
struct BoundaryLayerLists {
  SidedList<Record> byTag;             // (tag handle, orientation sign)
  HandleList<Record> byBody;
  HandleList<Record> byVolume;
  SidedList<Record> byFace;            // (face handle, side)
  HandleList<Record> byImplicitDomain;

  bool Empty() const {
    return byTag.empty() && byBody.empty() && byVolume.empty() && byFace.empty() && byImplicitDomain.empty();
  }
  void Clear() {
    byTag.clear();
    byBody.clear();
    byVolume.clear();
    byFace.clear();
    byImplicitDomain.clear();
  }
};

}  // namespace kyt::kernel

// The caller's entities that the recorders address; the bridge holds their definitions.
class QORBody;
class QORVolume;
class QORPolyVolume;
class QORIMshMesh;
class QORMshTopoDomainIndex;

namespace kyt::kernel {

class Bridge;
struct DomainDescription;

struct UserConstraints {
  // --- recorders of explicit domains (bridge/explicit_domain_records.cpp). The three
  // flags come as the caller gives them (first, second, third) and are stored as
  // DomainFlags{second, third, first}.
  static void AddExplicitDomainConstraint_Volume(Bridge& bridge, QORVolume* volume, bool first, bool second,
                                                 bool third);
  static void AddExplicitDomainConstraint_PolyVolume(Bridge& bridge, QORPolyVolume* volume, bool first, bool second,
                                                     bool third);
  static void AddExplicitDomainConstraint_Body(Bridge& bridge, QORBody* body, bool first, bool second, bool third);
  static void AddExplicitDomainConstraint_MeshDomain(Bridge& bridge, QORIMshMesh* mesh, QORMshTopoDomainIndex index,
                                                     bool first, bool second, bool third);
  static void AddExplicitDomainConstraint_Mesh(Bridge& bridge, QORIMshMesh* mesh, bool first, bool second,
                                               bool third);
  // Appends `flags` under the domain's handle in `explicitDomains`; a new key keeps the
  // domain's (face, side) pairs as its payload, a known one keeps the payload it has.
  void AppendExplicitDomainOptions(const DomainDescription& domain, DomainFlags flags);

  SidedList<EmptyRecord> boxByTag;
  HandleList<EmptyRecord> boxByMesh;
  HandleList<EmptyRecord> boxByEdge;
  SidedList<EmptyRecord> boxByFace;
  SidedList<SurfaceGeometricRecord> surfaceGeometricByFace;
  HandleList<SurfaceGeometricRecord> surfaceGeometricByEdge;
  HandleList<DomainFlags> explicitDomains;
  HandleList<DomainFlags> implicitDomains;
  HandleList<WrapRecord> externalWraps;
  HandleList<WrapRecord> internalWraps;
  BoundaryLayerLists<EmptyRecord> boundaryLayerNull;
  BoundaryLayerLists<BoundaryLayerUniformRecord> boundaryLayerUniform;
  BoundaryLayerLists<BoundaryLayerArithmeticRecord> boundaryLayerArithmetic;
  BoundaryLayerLists<BoundaryLayerGeometricRecord> boundaryLayerGeometric;
  HandleList<IsoSizeRecord> vertexSizesIso;
  HandleList<AnisoSizeRecord> vertexSizesAniso;
  HandleList<IsoSizeRecord> cubeSizesIso;
  HandleList<IsoSizeRecord> cylinderSizesIso;
  HandleList<IsoSizeRecord> sphereSizesIso;
  HandleList<AnisoSizeRecord> cubeSizesAniso;
  HandleList<AnisoSizeRecord> cylinderSizesAniso;
  HandleList<AnisoSizeRecord> sphereSizesAniso;
  HandleList<MorphTarget> vertexMorphings;
  HandleList<std::uint32_t> domainPriorities;
  SidedList<std::uint32_t> facePriorities;
  // Implicit domains made by the domain steps themselves; no recorder fills it.
  HandleList<DomainFlags> auxDomains;

  // --- predicates: each tests its lists in the order written and stops at the first
  // that holds something.
  // Geometric, arithmetic, uniform, then null; each by tag, body, volume, face, implicit
  // domain.
  bool HasBoundaryLayerConstraints() const {
    return !boundaryLayerGeometric.Empty() || !boundaryLayerArithmetic.Empty() || !boundaryLayerUniform.Empty() ||
           !boundaryLayerNull.Empty();
  }
  // `boxByEdge` is filled together with `boxByFace`, so it is not looked at.
  bool HasBoxConstraints() const { return !boxByTag.empty() || !boxByMesh.empty() || !boxByFace.empty(); }
  bool HasShapeSizeConstraints() const {
    return !cubeSizesIso.empty() || !cylinderSizesIso.empty() || !sphereSizesIso.empty() ||
           !cubeSizesAniso.empty() || !cylinderSizesAniso.empty() || !sphereSizesAniso.empty();
  }
  // A geometric layer given on a volume in its extended form, with the proximity flag
  // (`secondFlag`) and a positive proximity value (`fourthReal`); the short form records
  // false and 0 there.
  bool HasProximityLayerConstraints() const;
  bool HasMorphingConstraints() const { return !vertexMorphings.empty(); }
  bool HasVertexSizeConstraints() const { return !vertexSizesIso.empty() || !vertexSizesAniso.empty(); }
  // A live vertex of kernel `k`, of the surface kind (3) or of any other kind, whose handle
  // carries a vertex size constraint of the kernel's metric kind (the isotropic list when
  // the kernel's metric has one value per vertex, the anisotropic one otherwise). Read
  // from `k.constraints`.
  static bool HasSizedSurfaceVertices(const Kernel& k);
  static bool HasSizedNonSurfaceVertices(const Kernel& k);
  // Whether a walk over the explicit, implicit or third domain list yields a record
  // (foundation/kernel/constraint_generators.cpp).
  static bool HasDomainConstraints(const Kernel& k);

  void Clear() { *this = UserConstraints{}; }
};

}  // namespace kyt::kernel
