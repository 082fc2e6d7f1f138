#pragma once
// The store of validated user constraints: one list per constraint kind and addressing
// mode. A list maps a key (an entity handle, or a handle with a side) to an entry holding
// what resolving the key produced the first time and every record appended under that key,
// in call order. The recorders append; the steps read through the constraint generators.
// The store is a value member of every kernel: copyable, empty in a new or forked kernel.
// The records live with the kernel that holds them; the bridge's recorders fill them.
#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "foundation/kernel/handle.hpp"
#include "foundation/kernel/kernel_fwd.hpp"
#include "host/mesh/indices.h"
#include "host/mesh/records.h"

namespace kyt::kernel {

template <class T>
class Generator;
template <class Record>
struct LayerTriangle;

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

// The largest principal length of the record's metric taken from its diagonal: the
// largest 1/sqrt(m) over m11, m22 and m33, a term that is not positive giving 0.
double LargestDiagonalLength(const AnisoSizeRecord& r);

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
class QORFace;
class QOREdge;
class QORPolyVolume;
class QORPolyFace;
class QORIMshMesh;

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

  // --- recorders of boundary layers (bridge/boundary_layer_records.cpp). Face and tag
  // lists resolve their implicit domain before the values are checked, so a rejected
  // list constraint keeps the domain it registered; the other modes check first. Sides
  // are 1 or -1, orientations 1 (as stored) or 2 (reversed). A value that is not a number
  // passes the checks.
  using Faces = std::vector<QORFace*>;
  using Sides = std::vector<std::int16_t>;
  using Tags = std::vector<QORMshTag>;
  using Orientations = std::vector<QORMshElement::Orientation>;
  static void AddBoundaryLayerNullConstraint_FaceList(Bridge& bridge, const Faces& faces, const Sides& sides);
  static void AddBoundaryLayerNullConstraint_TagList(Bridge& bridge, const Tags& tags,
                                                     const Orientations& orientations);
  static void AddBoundaryLayerNullConstraint_Body(Bridge& bridge, QORBody* body);
  static void AddBoundaryLayerNullConstraint_Volume(Bridge& bridge, QORVolume* volume);
  static void AddBoundaryLayerNullConstraint_Face(Bridge& bridge, QORFace* face, std::int16_t side);
  static void AddBoundaryLayerNullConstraint_Tag(Bridge& bridge, QORMshTag tag, QORMshElement::Orientation orientation);

  static void AddBoundaryLayerUniformConstraint_FaceList(Bridge& bridge, const Faces& faces, const Sides& sides,
                                                         double height, std::int32_t count, bool relative);
  static void AddBoundaryLayerUniformConstraint_TagList(Bridge& bridge, const Tags& tags,
                                                        const Orientations& orientations, double height,
                                                        std::int32_t count, bool relative);
  static void AddBoundaryLayerUniformConstraint_Body(Bridge& bridge, QORBody* body, double height,
                                                     std::int32_t count, bool relative);
  static void AddBoundaryLayerUniformConstraint_Volume(Bridge& bridge, QORVolume* volume, double height,
                                                       std::int32_t count, bool relative);
  static void AddBoundaryLayerUniformConstraint_Face(Bridge& bridge, QORFace* face, std::int16_t side, double height,
                                                     std::int32_t count, bool relative);
  static void AddBoundaryLayerUniformConstraint_Tag(Bridge& bridge, QORMshTag tag,
                                                    QORMshElement::Orientation orientation, double height,
                                                    std::int32_t count, bool relative);

  // Arithmetic and geometric layers take (first height, first ratio, second ratio, first
  // count, second count, relative); the extended geometric forms add a fourth real and a
  // second flag after them.
  static void AddBoundaryLayerArithmeticConstraint_FaceList(Bridge& bridge, const Faces& faces, const Sides& sides,
                                                            double r1, double r2, double r3, std::int32_t n1,
                                                            std::int32_t n2, bool flag);
  static void AddBoundaryLayerArithmeticConstraint_TagList(Bridge& bridge, const Tags& tags,
                                                           const Orientations& orientations, double r1, double r2,
                                                           double r3, std::int32_t n1, std::int32_t n2, bool flag);
  static void AddBoundaryLayerArithmeticConstraint_Body(Bridge& bridge, QORBody* body, double r1, double r2,
                                                        double r3, std::int32_t n1, std::int32_t n2, bool flag);
  static void AddBoundaryLayerArithmeticConstraint_Volume(Bridge& bridge, QORVolume* volume, double r1, double r2,
                                                          double r3, std::int32_t n1, std::int32_t n2, bool flag);
  static void AddBoundaryLayerArithmeticConstraint_Face(Bridge& bridge, QORFace* face, std::int16_t side, double r1,
                                                        double r2, double r3, std::int32_t n1, std::int32_t n2,
                                                        bool flag);
  static void AddBoundaryLayerArithmeticConstraint_Tag(Bridge& bridge, QORMshTag tag,
                                                       QORMshElement::Orientation orientation, double r1, double r2,
                                                       double r3, std::int32_t n1, std::int32_t n2, bool flag);

  static void AddBoundaryLayerGeometricConstraint_FaceList(Bridge& bridge, const Faces& faces, const Sides& sides,
                                                           double r1, double r2, double r3, std::int32_t n1,
                                                           std::int32_t n2, bool flag);
  static void AddBoundaryLayerGeometricConstraint_FaceListExt(Bridge& bridge, const Faces& faces, const Sides& sides,
                                                              double r1, double r2, double r3, double r4,
                                                              std::int32_t n1, std::int32_t n2, bool flag1,
                                                              bool flag2);
  static void AddBoundaryLayerGeometricConstraint_TagList(Bridge& bridge, const Tags& tags,
                                                          const Orientations& orientations, double r1, double r2,
                                                          double r3, std::int32_t n1, std::int32_t n2, bool flag);
  static void AddBoundaryLayerGeometricConstraint_Body(Bridge& bridge, QORBody* body, double r1, double r2,
                                                       double r3, std::int32_t n1, std::int32_t n2, bool flag);
  static void AddBoundaryLayerGeometricConstraint_Volume(Bridge& bridge, QORVolume* volume, double r1, double r2,
                                                         double r3, std::int32_t n1, std::int32_t n2, bool flag);
  static void AddBoundaryLayerGeometricConstraint_VolumeExt(Bridge& bridge, QORVolume* volume, double r1, double r2,
                                                            double r3, double r4, std::int32_t n1, std::int32_t n2,
                                                            bool flag1, bool flag2);
  static void AddBoundaryLayerGeometricConstraint_Face(Bridge& bridge, QORFace* face, std::int16_t side, double r1,
                                                       double r2, double r3, std::int32_t n1, std::int32_t n2,
                                                       bool flag);
  static void AddBoundaryLayerGeometricConstraint_FaceExt(Bridge& bridge, QORFace* face, std::int16_t side,
                                                          double r1, double r2, double r3, double r4,
                                                          std::int32_t n1, std::int32_t n2, bool flag1, bool flag2);
  static void AddBoundaryLayerGeometricConstraint_Tag(Bridge& bridge, QORMshTag tag,
                                                      QORMshElement::Orientation orientation, double r1, double r2,
                                                      double r3, std::int32_t n1, std::int32_t n2, bool flag);

  // --- recorders of sizes and vertex morphing (bridge/size_records.cpp). Points are
  // (x, y, z) triples: eight for a cube, two for a cylinder, one centre for a sphere; a
  // metric is m11, m21, m22, m31, m32, m33. Each shape gets a fresh handle, drawn after
  // its check. A kernel vertex is resolved (its handle made) before the values are
  // checked, a mesh vertex after.
  using Points = std::vector<double>;
  using Metric = std::array<double, 6>;
  static void AddCubeSizeConstraint_Anisotropic(Bridge& bridge, const Points& corners, const Metric& metric);
  static void AddCubeSizeConstraint_Isotropic(Bridge& bridge, const Points& corners, double size);
  static void AddCylinderSizeConstraint_Anisotropic(Bridge& bridge, const Points& axis, double radius,
                                                    const Metric& metric);
  static void AddCylinderSizeConstraint_Isotropic(Bridge& bridge, const Points& axis, double radius, double size);
  static void AddSphereSizeConstraint_Anisotropic(Bridge& bridge, const Points& centre, double radius,
                                                  const Metric& metric);
  static void AddSphereSizeConstraint_Isotropic(Bridge& bridge, const Points& centre, double radius, double size);
  static void AddVertexSizeConstraint_MeshMetric(Bridge& bridge, QORIMshMesh* mesh, QORMshVertexIndex vertex,
                                                 const Metric& metric, bool flag);
  static void AddVertexSizeConstraint_Metric(Bridge& bridge, QORMshVertexIndex vertex, const Metric& metric,
                                             bool flag);
  static void AddVertexSizeConstraint_MeshSizeRadius(Bridge& bridge, QORIMshMesh* mesh, QORMshVertexIndex vertex,
                                                     double size, double radius, bool flag);
  static void AddVertexSizeConstraint_SizeRadius(Bridge& bridge, QORMshVertexIndex vertex, double size,
                                                 double radius, bool flag);
  static void AddVertexSizeConstraint_MeshSize(Bridge& bridge, QORIMshMesh* mesh, QORMshVertexIndex vertex,
                                               double size, bool flag);
  static void AddVertexSizeConstraint_Size(Bridge& bridge, QORMshVertexIndex vertex, double size, bool flag);
  static void AddVertexMorphingConstraint_MeshVertex(Bridge& bridge, QORIMshMesh* mesh, QORMshVertexIndex vertex,
                                                     const std::array<double, 3>& target);
  static void AddVertexMorphingConstraint_Vertex(Bridge& bridge, QORMshVertexIndex vertex,
                                                 const std::array<double, 3>& target);

  // --- recorders of implicit domains, wraps, priorities, boxes, surface geometry, frozen
  // entities and trackers (bridge/domain_records.cpp).
  using PolyFaces = std::vector<QORPolyFace*>;
  static void AddImplicitDomainConstraint_FaceList(Bridge& bridge, const Faces& faces, const Sides& sides,
                                                   bool flag);
  static void AddImplicitDomainConstraint_TagList(Bridge& bridge, const Tags& tags, const Orientations& orientations,
                                                  bool flag);
  static void AddImplicitDomainConstraint_PolyFaceList(Bridge& bridge, const PolyFaces& faces, const Sides& sides,
                                                       bool first, bool second, bool third);
  static void AddExternalWrapConstraint_Body(Bridge& bridge, QORBody* body, double gapSize);
  static void AddExternalWrapConstraint_Mesh(Bridge& bridge, QORIMshMesh* mesh, double gapSize);
  static void AddInternalWrapConstraint_FaceList(Bridge& bridge, const Faces& faces, const Sides& sides,
                                                 double gapSize);
  static void AddInternalWrapConstraint_TagList(Bridge& bridge, const Tags& tags, const Orientations& orientations,
                                                double gapSize);
  static void AddPriorityConstraint_Volume(Bridge& bridge, QORVolume* volume, std::uint32_t priority);
  static void AddPriorityConstraint_MeshDomain(Bridge& bridge, QORIMshMesh* mesh, QORMshTopoDomainIndex index,
                                               std::uint32_t priority);
  static void AddPriorityConstraint_Face(Bridge& bridge, QORFace* face, std::uint32_t priority);
  static void AddPriorityConstraint_MeshTopoFace(Bridge& bridge, QORIMshMesh* mesh, QORMshTopoFaceIndex index,
                                                 std::uint32_t priority);
  static void AddPriorityConstraint_Body(Bridge& bridge, QORBody* body, std::uint32_t priority);
  static void AddBoxConstraint_Face(Bridge& bridge, QORFace* face);
  static void AddBoxConstraint_Mesh(Bridge& bridge, QORIMshMesh* mesh);
  static void AddBoxConstraint_Tag(Bridge& bridge, QORMshTag tag);
  static void AddSurfaceGeometricConstraint_Edge(Bridge& bridge, QOREdge* edge, double r1, double r2, double r3,
                                                 double r4);
  static void AddSurfaceGeometricConstraint_Face(Bridge& bridge, QORFace* face, double r1, double r2, double r3,
                                                 double r4);
  // Frozen entities are marked in the kernel mesh: bit kVertexFrozen of a vertex,
  // kEdgeFrozen of an edge, kTriangleFrozen of a triangle. Elements are numbered edges
  // first, then triangles, then tetrahedra; a tetrahedron gets a warning and no mark.
  // KernelException "Invalid kernel vertex index" / "Invalid glo element" for an index
  // outside the mesh.
  static void AddFrozenConstraint_Vertex(Bridge& bridge, QORMshVertexIndex vertex);
  static void AddFrozenConstraint_Element(Bridge& bridge, QORMshElementIndex element);
  static void AddFrozenConstraint_MeshVertex(Bridge& bridge, QORIMshMesh* mesh, QORMshVertexIndex vertex);
  static void AddFrozenConstraint_MeshElement(Bridge& bridge, QORIMshMesh* mesh, QORMshElementIndex element);
  // A tracked entity only gets its handle (made on first request).
  static void AddTrackerConstraint_Vertex(Bridge& bridge, QORMshVertexIndex vertex);
  static void AddTrackerConstraint_Element(Bridge& bridge, QORMshElementIndex element);
  static void AddTrackerConstraint_MeshVertex(Bridge& bridge, QORIMshMesh* mesh, QORMshVertexIndex vertex);
  static void AddTrackerConstraint_MeshElement(Bridge& bridge, QORIMshMesh* mesh, QORMshElementIndex element);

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
  // The triangles the boundary-layer constraints of one growth law cover, each with its
  // side and record (foundation/topology/layer_generators.hpp, which a caller includes).
  static Generator<LayerTriangle<BoundaryLayerArithmeticRecord>> ArithmeticLayerTriangles(const Kernel& k);
  static Generator<LayerTriangle<BoundaryLayerGeometricRecord>> GeometricLayerTriangles(const Kernel& k);
  static Generator<LayerTriangle<EmptyRecord>> NullLayerTriangles(const Kernel& k);
  static Generator<LayerTriangle<BoundaryLayerUniformRecord>> UniformLayerTriangles(const Kernel& k);

  void Clear() { *this = UserConstraints{}; }
};

}  // namespace kyt::kernel
