#pragma once
// The mesh-level mesher of the library, as the host application sees it.
//
// The host builds a QORIMshKYTCore<0>, installs its callbacks, calls Init, sets its
// parameters and imports its inputs, then runs a job with helper::CreateMesh. Every
// operation works on the mesher's private helper block, built by the constructor; a
// mesher whose construction failed has none, and then every operation fails in its own
// way (a failure status, a null result, false, an exception "QORIMshKYTCore is not
// initialized" for the operations that report by exception, nothing sent for the message
// operations) instead of touching the missing state.
#include <cstdint>
#include <functional>
#include <vector>

#include "QORMshKYTKernelVersion.h"
#include "QORMshKYTParameterEnums.h"
#include "host/mesh/callbacks.h"
#include "host/mesh/indices.h"
#include "host/mesh/mesher.h"
#include "host/mesh/records.h"
#include "host/mesh/status.h"

class QORBody;
class QOREdge;
class QORFace;
class QORGeoFactory;
class QORIMshMesh;
class QORListPtrQORFace;
class QORListPtrQORPolyFace;
class QORListValQORMshOrientation;
class QORListValQORMshTag;
class QORMshMessage;
class QORPolyBody;
class QORPolyBodyNaryObserver;
class QORPolyFace;
class QORPolyVolume;
class QORRawCollint;
class QORVertex;
class QORVolume;

// Marker export: tells a loader that this is the library's own build. Returns 1.
extern "C" int MERIDANT_OKRAVENT_ROQ2_INTERNAL_QORMshKYT();

namespace kyt::api {
struct MesherAccess;
}
namespace kyt::kernel {
class Bridge;
template <class T>
struct Handle;
}

template <int N>
class QORIMshKYTCore;

template <>
class QORIMshKYTCore<0> : public QORIMshMesher {
 public:
  class HelperBlock;

  // The operations of a mesher that are not part of its virtual table. A helper works on
  // the helper block of the mesher it was built on; the mesher owns one for itself, and
  // the host may build its own on any mesher.
  class helper {
   public:
    explicit helper(QORIMshKYTCore& mesher);

    // Runs `f` (which plans the steps through the dispatch operations), then the workflow.
    // Returns QOR_S_OK, QOR_E_FAIL or QOR_E_OUTOFMEMORY; every failure is also sent as an
    // error message, and the workflow's queue is empty afterwards.
    QORMshStatus CreateMesh(std::function<void()> f);
    // Seconds taken by the last CreateMesh of this helper, failed or not (1.0 before).
    double GetCreateMeshDuration() const { return createMeshSeconds_; }

    // Plan one step each, from inside the function given to CreateMesh: register the
    // step's algorithms and queue those that the parameters, the constraints and the
    // imports call for. A step can be dispatched once between two Resets (again: "Key
    // already set in factory"). They catch nothing.
    void DispatchCADAlgorithms();
    void DispatchVertexAlgorithms();
    void DispatchSurfaceAlgorithms();
    void DispatchVolumeAlgorithms();

    // Step switches read by the surface and volume plans; true removes the step.
    void DebugDisableSurfaceInsertion(bool disable);
    void DebugDisableIdealization(bool disable);
    void DebugDisableSurfaceOptimization(bool disable);
    void DebugDisableVolume(bool disable);
    void DebugDisableBoundaryLayers(bool disable);
    void DebugDisableRegular(bool disable);
    void DebugDisableOptimization(bool disable);

    // Tests of the public kernel version v that GetKernelVersion answers, as signed
    // numbers: v == a, v >= a, v > a, and a <= v < b.
    bool ExecuteCodeAt(QORMshKYTKernelVersion a) const;
    bool ExecuteCodeFrom(QORMshKYTKernelVersion a) const;
    bool ExecuteCodeStrictlyFrom(QORMshKYTKernelVersion a) const;
    bool ExecuteCodeBetween(QORMshKYTKernelVersion a, QORMshKYTKernelVersion b);

    // Messages through the mesher's master kernel; none of them throws. Info is a level-1
    // line (dropped under minimal verbosity), Warning and Error are never filtered.
    void Info(const char* text) const;
    void Warning(const char* text) const;
    void Error(const char* text) const;
    // Hands the message unchanged to the master kernel's message sink.
    void Message(const QORMshMessage& message) const;

    // The debug settings that Init fixes; before Init they throw "No default for debug"
    // (or "debug deep", "debug prefix"). IsDebug is true in debug or deep-debug mode.
    bool IsDebug() const;
    bool IsDebugDeep() const;
    // Owned by the parameter block; valid until the prefix changes.
    const char* GetDebugPrefix() const;

    // --- the imports as the bridge keeps them; these catch nothing
    // The p-th imported body (1-based, import order); std::out_of_range outside 1..count.
    QORBody* GetImportedBody(unsigned position) const;
    unsigned GetNumberOfImportedBodies() const;
    // 1-based index of a factory among the imported bodies' factories, by address order;
    // BridgeException "factory was not imported". GetIndex of a factory is the same.
    unsigned GetFactoryIndex(QORGeoFactory* factory) const;
    unsigned GetIndex(QORGeoFactory* factory) const;
    // 1-based position of an imported mesh; BridgeException "QORIMshMesh was not found".
    unsigned GetIndex(QORIMshMesh* mesh) const;
    // The implicit domain bounded by faces (polyhedral faces, mesh tags) on the given sides
    // (orientations), created when `create` is set and none exists.
    static kyt::kernel::Handle<int> ResolveFaces(kyt::kernel::Bridge& bridge, const std::vector<QORFace*>& faces,
                                                 const std::vector<std::int16_t>& sides, bool create);
    static kyt::kernel::Handle<int> ResolvePolyFaces(kyt::kernel::Bridge& bridge,
                                                     const std::vector<QORPolyFace*>& faces,
                                                     const std::vector<std::int16_t>& sides, bool create);
    static kyt::kernel::Handle<int> ResolveTags(kyt::kernel::Bridge& bridge, const std::vector<QORMshTag>& tags,
                                                const std::vector<QORMshElement::Orientation>& orientations,
                                                bool create);

    // --- parameters set through the helper
    // The estimated bounding box of the model: six doubles, x low, x high, y low, y high,
    // z low, z high, kept in that order. A null pointer is ignored; a later box replaces
    // the earlier one.
    void SetEstimatedBoundingBox(double* box);
    // A numerical resolution suited to a model of size `length`: 0.01 x length.
    static double ComputeNumericalResolution(double length);

    // --- body import
    // Imports a host B-rep body into the master kernel `bridge`: registers it, its volumes,
    // faces, edges and vertices under new handles with their topology records, records
    // each volume as an explicit domain, and describes every face, edge, isolated vertex
    // and wire to the meshing library for the cad step (the library's context and CAD
    // object are made by the first import). In debug mode the discrete faces gathered so
    // far are written to "<debug prefix>_ph_<n>.meshb", n counting the dumps of the
    // process. Returns the body's 1-based position in import order. Throws on failure
    // and keeps what was done before it.
    static int ImportBodyWork(kyt::kernel::Bridge& bridge, QORBody* body);

    // --- polyhedral-body and mesh import
    // Imports a polyhedral body into the master kernel `bridge` directly: its vertices
    // become kernel vertices, its edges chains of kernel edges along their polylines, the
    // triangles of its faces kernel triangles and its volumes topological domains, each
    // recorded as an explicit domain. Every cell is registered under a handle with its
    // topology record; cells of one cell tag share a tag handle and an imported-tag record.
    // In debug mode the body is first written to "<debug prefix>_input_polybody.poly".
    // Returns the body's 1-based position in import order. Throws on failure and keeps
    // what was done before it.
    static int ImportPolyBodyWork(kyt::kernel::Bridge& bridge, QORPolyBody* body);
    // Imports a host mesh into the master kernel `bridge`: vertices, edges, triangles,
    // quadrangles (two triangles and a surface complex each) and tetrahedra (kept as
    // imported-tetrahedron records for the volume step; the kernel keeps none), its
    // topological entities and tags as handles and topology records, and the domains it
    // declares as the side domains of their oriented triangles. The mesh's frame maps its
    // vertex and element indices to what they became. Hexahedra, prisms and pyramids are
    // refused. Returns the mesh's 1-based position in import order. Throws on failure and
    // keeps what was done before it.
    static int ImportMeshWork(kyt::kernel::Bridge& bridge, QORIMshMesh* mesh);

    // --- import and lookup entry points
    // Import a body, a mesh or a polyhedral body into the master kernel and return its
    // 1-based position in import order (positions count per kind). In debug mode the body
    // and mesh imports are recorded for replay; the polyhedral one is not. A failure is
    // sent as an error message and thrown as KYTCoreException "Could not import QORBody"
    // (QORIMshMesh, QORPolyBody); what the import did before it is kept. A body is
    // refused when it has no geometry factory.
    unsigned int ImportBody(const QORBody& body);
    unsigned int ImportMesh(const QORIMshMesh& mesh);
    unsigned int ImportPolyBody(QORPolyBody& body);
    // The imported entity with this persistent tag in the factory of this index (1-based,
    // GetIndex of the factory). Null, with an error message, when there is none; they
    // never throw.
    QORBody* FindQORBody(unsigned int factoryIndex, unsigned int persistentTag) const;
    QOREdge* FindQOREdge(unsigned int factoryIndex, unsigned int persistentTag) const;
    QORFace* FindQORFace(unsigned int factoryIndex, unsigned int persistentTag) const;
    QORVolume* FindQORVolume(unsigned int factoryIndex, unsigned int persistentTag) const;

    // --- results of a run
    // A new output mesh on the master kernel, which the caller owns and releases, or null.
    // The input is resolved to a kernel handle first: a null entity is a KYTCoreException
    // ("QOREdge is empty", "QORIMshMesh is empty", ...), an entity, index or list the
    // bridge does not hold a BridgeException ("QOREdge not imported", "DomainIndex not
    // imported", "Implicit domain not found", ...). Every failure is sent as one error
    // message (code 1) and gives null; nothing is thrown. In debug mode the exports of a
    // domain index, a volume and the whole model (and, in deep debug mode, of a face index
    // and a face) also write the new mesh to "<debug prefix>_export_..._<n>.meshb".
    // The implicit domain bounded by faces (polyhedral faces) on sides of which only the
    // low 16 bits are kept, or by tags with orientations (with the consolidation switch).
    QORIMshMesh* Export(const QORListPtrQORFace& faces, const QORRawCollint& sides);
    QORIMshMesh* Export(const QORListPtrQORPolyFace& faces, const QORRawCollint& sides);
    QORIMshMesh* Export(const QORListValQORMshTag& tags, const QORListValQORMshOrientation& orientations,
                        bool consolidate);
    // Only checks that the mesh was imported; null.
    QORIMshMesh* Export(QORIMshMesh* mesh);
    // A topological entity of an imported mesh, by the mesh's own index.
    QORIMshMesh* Export(QORIMshMesh* mesh, QORMshTopoDomainIndex domain);
    QORIMshMesh* Export(QORIMshMesh* mesh, QORMshTopoEdgeIndex edge);
    QORIMshMesh* Export(QORIMshMesh* mesh, QORMshTopoFaceIndex face);
    QORIMshMesh* Export(QORIMshMesh* mesh, QORMshTopoVertexIndex vertex);
    // Only checks that the body was imported; null.
    QORIMshMesh* Export(QORBody* body);
    // An imported CAD entity.
    QORIMshMesh* Export(QOREdge* edge);
    QORIMshMesh* Export(QORFace* face);
    QORIMshMesh* Export(QORVertex* vertex);
    QORIMshMesh* Export(QORVolume* volume);
    // The whole model. Only this form logs, in debug mode, the element generation rate of
    // the last CreateMesh of this helper.
    QORIMshMesh* Export();
    QORIMshMesh* Export(bool includeImplicit, bool includeInfinite, bool consolidate, unsigned int implicitFaceTag);
    // The body the exports share: runs `build` on the mesher's helper block, then, in debug
    // mode with a positive duration and a result, logs "Element generation : <rate>
    // elements per minute" (volume elements of the result per minute of `duration`
    // seconds). Every exception becomes the export's error message and a null result; a
    // result built before the failure is released. Null without a helper block.
    QORIMshMesh* ExportGuarded(const std::function<QORIMshMesh*(HelperBlock&)>& build, double duration);

    // A new polyhedral body of the whole model, or of the implicit domain bounded by the
    // polyhedral faces on the sides, carrying one reference for the caller; null, after an
    // error message, on failure. The helper block keeps the exporter of the last call (and
    // its own reference to the body) until the next call. `observer` may be null.
    QORPolyBody* ExportPolyBody(QORPolyBodyNaryObserver* observer);
    QORPolyBody* ExportPolyBody(QORPolyBodyNaryObserver* observer, const QORListPtrQORPolyFace& faces,
                                const QORRawCollint& sides);
    // Whether a volume of the last polyhedral export came from a gap-filling domain (by
    // pointer). False, after the error "An unknown error occurred while accessing polybody
    // internal data", before any polyhedral export or for a null volume.
    bool IsFromGapFill(QORPolyVolume* volume) const;

   private:
    QORIMshKYTCore& mesher_;
    double createMeshSeconds_ = 1.0;
  };

  QORIMshKYTCore();
  ~QORIMshKYTCore() override;
  QORIMshKYTCore(const QORIMshKYTCore&) = delete;
  QORIMshKYTCore& operator=(const QORIMshKYTCore&) = delete;

  // Slots 3 and 4: a null function is refused (QOR_E_FAIL) and the previous callback stays.
  QORMshStatus SetInterruptCallback(QORMshInterruptCallback callback, void* userData) override;
  QORMshStatus SetMessageCallback(QORMshMessageCallback callback, void* userData) override;
  // Slot 7: replays a recorded session from `directory` into this mesher. Failures are
  // written to the standard error stream.
  QORMshStatus InitWithReplay(const char* directory) override;
  // Slot 8 returns null and sends nothing; slots 9 and 10 report that the result must be
  // obtained through the helper's exports, and return null.
  QORIMshMesh* GetMesh(QORIMshMesh* mesh, QORMshTag tag, QORMshElement::Orientation orientation) override;
  QORIMshMesh* GetMesh(QORIMshMesh* mesh) override;
  QORIMshMesh* GetMesh(QORIMshMesh* mesh, QORMshTag tag) override;

  // Applies the environment overrides and the defaults (debug settings, public kernel
  // version 4 unless the environment forces one, verbosity, new wrap). QOR_S_OK or
  // QOR_E_FAIL; may be called again.
  QORMshStatus Init();

  // Where an input vertex or element of an imported mesh is now: the kernel vertex number,
  // or the element number counting the kernel's edges first, then its triangles; 0 when
  // no live entity carries it. A null mesh sends "Invalid mesh" and answers 0; an index
  // never imported with that mesh throws BridgeException "VertexIndex not imported"
  // ("ElementIndex not imported"). 0 without a helper block.
  QORMshElementIndex Track(QORIMshMesh* mesh, QORMshElementIndex index);
  QORMshVertexIndex Track(QORIMshMesh* mesh, QORMshVertexIndex index);

  // Empties the algorithm registry and the master kernel's imports; returns 0.
  QORMshStatus Reset();
  // Frees the rebuildable working memory of the master kernel.
  void Sleep();

  // Stores the internal number of a public version, unless the environment enforces one;
  // a value outside the enumeration is reported and changes nothing.
  void SetKernelVersion(QORMshKYTKernelVersion version);
  // Throws "No default for version" before Init; an internal number without a public
  // version (forced by the environment) is reported and answers 0.
  QORMshKYTKernelVersion GetKernelVersion() const;
  // The stable identifiers of the public versions, both ways. Unknown values are
  // reported and answer the identifier 1 and the version 0.
  unsigned int ConvertKernelVersionToUniqueID(QORMshKYTKernelVersion version) const;
  QORMshKYTKernelVersion ConvertUniqueIDToKernelVersion(unsigned int id) const;

  // --- meshing parameters
  // Each setter writes the parameter block of the master kernel and returns nothing. A
  // value outside the parameter's rule is reported (an error naming the parameter, or
  // "internal error" for an enumerator outside its enumeration) and leaves the parameter as
  // it was, so an unset parameter keeps its default. Without a helper block the setters do
  // nothing. Lengths are in model units.
  void SetSurfaceFrozen(bool frozen);
  // From 1 to QORMshKYTMaxNumberOfProcesses; the number of processes of the next run (1
  // when unset).
  void SetMaxNumberOfProcesses(unsigned int processes);
  // Stored only.
  void SetNumberOfSubdomains(unsigned int subdomains);
  void SetUnconstrainedDelaunay(bool unconstrained);
  void SetNonOriginalDomainsToKeep(bool keep);
  // Ignored, with a log line, when the environment enforces the verbosity.
  void SetVerbose(QORMshKYTVerbose verbose);
  void SetMetric(QORMshKYTMetric metric);
  void SetElementTarget(QORMshKYTElementTarget target);
  void SetElementGeneration(QORMshKYTElementGeneration generation);
  void SetMetricPropagation(QORMshKYTMetricPropagation propagation);
  void SetComputeComponents(QORMshKYTComponents components);
  void SetEnforceNumericalResolution(bool enforce);
  void SetNumericalResolution(double resolution);  // greater than 0
  void SetResilientInsertion(bool resilient);
  void SetResilientInsertionNewENR(bool resilient);
  void SetInternalPoints(bool internalPoints);
  void SetOverconstrainedElement(QORMshKYTOverConstrainedElement treatment);
  void SetLevel2ArmorAmplificationFactor(double factor);
  void SetTopologyInternalMissingEntities(bool allow);
  void SetTopologyNonOrientableFaces(bool allow);
  void SetTopologyNonManifoldVertexInFace(bool allow);
  void SetTopologyNonOrientableFanWithoutVertex(bool allow);
  void SetTopologyClosedEdges(bool allow);
  void SetSurfaceSizeMode(QORMshKYTSurfaceSizeMode mode);
  void SetSurfaceInsertionEffort(QORMshKYTSurfaceInsertionEffort effort);
  void SetGeometricApproximationAngle(double degrees);  // greater than 0
  void SetChordalError(double error);                   // greater than 0
  void SetSurfaceGradation(double gradation);           // greater than 1
  void SetSurfaceMinSize(double size);                  // greater than 0
  void SetSurfaceMaxSize(double size);                  // greater than 0
  void SetSurfaceMinEdgeLength(double length);          // at least 0
  void SetSurfaceMaxEdgeLength(double length);          // at least 0
  void SetSurfaceCornerAngle(double degrees);           // greater than 0
  void SetSurfaceRidgeAngle(double degrees);            // greater than 0
  void SetSurfaceProximityLayers(int layers);           // at least 0
  void SetVolumeGradation(double gradation);            // greater than 1
  void SetVolumeMinSize(double size);                   // greater than 0
  void SetVolumeMaxSize(double size);                   // greater than 0
  void SetVolumeMinEdgeLength(double length);           // at least 0
  void SetVolumeMaxEdgeLength(double length);           // at least 0
  void SetVolumeProximityLayers(double layers);         // at least 0
  void SetVolumeProximityMinSize(double size);          // at least 0
  void SetVolumeProximityMaxDistance(double distance);  // at least 0
  void SetVolumeSizeShock(double shock);
  void SetExternalGapSize(double size);                 // at least 0
  void SetInternalGapSize(double size);                 // at least 0
  void SetHoleSize(double size);                        // at least 0
  void SetWrapOptimizationEffort(double effort);        // at least 0
  void SetAvoidExternalSurfaces(bool avoid);
  void SetAvoidExternalSurfacesEffort(double effort);   // at least 0
  void SetEnforceGapFilling(bool enforce);
  void SetGapHitAngleCos(double cosine);                // from -1 to 1
  // Stored as a flag: true for any value but 0.0.
  void SetLegacySpikes(double legacy);
  void SetPenetrationDepth(double depth);               // at least 0
  void SetMinimumPenetrationDepth(double depth);        // at least 0
  // Stored as a flag: true for any value but 0.0.
  void SetPreserveSurfaceGenus(double preserve);
  void SetSmoothWrapSurface(bool smooth);
  void SetWrapSmoothSurfaceEffort(double effort);       // at least 0
  void SetWrapSmoothSurfaceAngle(double degrees);       // at least 0
  void SetVoxelSize(double size);                       // at least 0
  void SetCostFactorForBoundarySurfaceFace(double factor);  // greater than 0
  // Ignored, with a log line, when the environment enforces the newer wrapping.
  void SetNewWrap(bool newWrap);
  void SetWrapGuaranteeMaxHoleSizeClosures(bool guarantee);
  void SetWrapEnforceCavityExtraction(bool enforce);
  void SetNruExtractCavities(bool extract);
  void SetNruExtractCavitiesVolumeThreshold(double threshold);  // greater than 0
  void SetFilterArtifactsByVolumeRatio(bool filter);
  void SetIdealizationTolerance(double tolerance);      // greater than 0
  void SetIdealizationProcessExternalDomain(bool process);
  void SetIdealizationRegularizeInternalSurfaces(bool regularize);
  void SetSurfaceOptimizationEffort(QORMshKYTSurfaceOptimizationEffort effort);
  void SetSurfaceOptimizationSliver(double sliver);     // greater than 0
  void SetSurfaceOptimizationFlatAngle(double degrees);
  void SetSurfaceOptimizationDensity(bool density);
  void SetCrossSurfaceVolumeOptimization(bool cross);
  void SetSurfaceOptimizationENR(bool enr);
  void SetBoundaryLayerImprinting(bool imprint);
  void SetBoundaryLayersUncappedOnWideArea(double value);
  void SetUpdateBoundaryLayersSize(bool update);
  void SetInternalPointsRemovalEffort(QORMshKYTInternalPointsRemovalEffort effort);
  void SetOptimizationLevel(QORMshKYTOptimizationLevel level);
  void SetVolumeOptimizationPreventComplexSmoothing(bool prevent);
  // Any value; nothing is stored or sent.
  void SetMemoryTradeoff(QORMshKYTMemoryTradeoff tradeoff);
  void SetReproducibility(QORMshKYTReproducibility reproducibility);

  // The parameters as the kernel reads them. An unset size without a fallback throws
  // KernelException "No default for <name>"; without a helper block every getter throws
  // KYTCoreException "QORIMshKYTCore is not initialized". They catch nothing.
  // ChordalError, else 0.1 x GetSurfaceMinSize.
  double GetChordalError() const;
  // Regular when unset or 0, Cartesian for 2, Orthogonal for any other value.
  QORMshKYTElementGeneration GetElementGeneration() const;
  double GetGeometricApproximationAngle() const;  // 10.0 when unset
  // Anisotropic when set and not 0.
  QORMshKYTMetric GetMetric() const;
  double GetNumericalResolution() const;
  bool GetResilientInsertion() const;
  bool GetSurfaceFrozen() const;
  // SurfaceGradation, else VolumeGradation, else 1.05.
  double GetSurfaceGradation() const;
  QORMshKYTSurfaceInsertionEffort GetSurfaceInsertionEffort() const;  // 2 when unset
  double GetSurfaceMaxEdgeLength() const;
  // SurfaceMaxSize, else VolumeMaxSize.
  double GetSurfaceMaxSize() const;
  double GetSurfaceMinEdgeLength() const;
  // SurfaceMinSize, else VolumeMinSize.
  double GetSurfaceMinSize() const;
  // Geometric when unset or not 0.
  QORMshKYTSurfaceSizeMode GetSurfaceSizeMode() const;
  // Normal when unset, maximal for any value but 0 and 1.
  QORMshKYTVerbose GetVerbose() const;
  double GetVolumeGradation() const;  // 1.05 when unset
  double GetVolumeMaxSize() const;
  double GetVolumeMinSize() const;

  // --- constraints on imported meshes, tags, kernel entities and regions of space
  // Each validates its arguments and records the constraint in the master kernel at once
  // (nothing is written to the replay record). QOR_S_OK, QOR_E_FAIL (a null entity, an
  // argument or entity refused, no helper block) or QOR_E_OUTOFMEMORY; every failure but a
  // null entity and a missing helper block is also sent as an error message. Orientations
  // are 1 (as stored) or 2 (reversed). Points are (x, y, z); a metric is m11, m21, m22,
  // m31, m32, m33. Kernel element indices count edges first, then triangles, then
  // tetrahedra.
  QORMshStatus AddBoundaryLayerNullConstraint(QORMshTag tag, QORMshElement::Orientation orientation);
  // (height, count, relative)
  QORMshStatus AddBoundaryLayerUniformConstraint(QORMshTag tag, QORMshElement::Orientation orientation,
                                                 double height, int count, bool relative);
  // (first height, first ratio, second ratio, first count, second count, relative)
  QORMshStatus AddBoundaryLayerArithmeticConstraint(QORMshTag tag, QORMshElement::Orientation orientation, double r1,
                                                    double r2, double r3, int n1, int n2, bool flag);
  QORMshStatus AddBoundaryLayerGeometricConstraint(QORMshTag tag, QORMshElement::Orientation orientation, double r1,
                                                   double r2, double r3, int n1, int n2, bool flag);
  QORMshStatus AddBoxConstraint(QORIMshMesh* mesh);
  QORMshStatus AddBoxConstraint(QORMshTag tag);
  using Point = double[3];
  using Tensor = double[6];
  QORMshStatus AddCubeSizeConstraint(const Point& p1, const Point& p2, const Point& p3, const Point& p4,
                                     const Point& p5, const Point& p6, const Point& p7, const Point& p8,
                                     const Tensor& metric);
  QORMshStatus AddCubeSizeConstraint(const Point& p1, const Point& p2, const Point& p3, const Point& p4,
                                     const Point& p5, const Point& p6, const Point& p7, const Point& p8,
                                     double size);
  // The axis from `a` to `b`, then the radius.
  QORMshStatus AddCylinderSizeConstraint(const Point& a, const Point& b, double radius, const Tensor& metric);
  QORMshStatus AddCylinderSizeConstraint(const Point& a, const Point& b, double radius, double size);
  QORMshStatus AddSphereSizeConstraint(const Point& centre, double radius, const Tensor& metric);
  QORMshStatus AddSphereSizeConstraint(const Point& centre, double radius, double size);
  // Not implemented: QOR_E_FAIL, nothing sent.
  QORMshStatus AddPointSizeConstraint(const Point& point, const Tensor& metric);
  QORMshStatus AddPointSizeConstraint(const Point& point, double size);
  QORMshStatus AddShapeSizeConstraint(QORIMshMesh* mesh, const Tensor& metric);
  QORMshStatus AddShapeSizeConstraint(QORIMshMesh* mesh, double size);
  QORMshStatus AddSurfaceGeometricConstraint(QORMshTag tag, double r1, double r2, double r3, double r4);
  QORMshStatus AddExplicitDomainConstraint(QORIMshMesh* mesh, QORMshTopoDomainIndex domain, bool first, bool second,
                                           bool third);
  QORMshStatus AddExplicitDomainConstraint(QORIMshMesh* mesh, bool first, bool second, bool third);
  // Records nothing and answers QOR_S_OK.
  QORMshStatus AddExplicitDomainConstraint(QORMshTag tag, QORMshElement::Orientation orientation, bool first,
                                           bool second, bool third);
  // The implicit domain bounded by the one tag seen from `orientation`.
  QORMshStatus AddImplicitDomainConstraint(QORMshTag tag, QORMshElement::Orientation orientation, bool flag);
  // A null mesh is refused by its resolution, with a message.
  QORMshStatus AddExternalWrapConstraint(QORIMshMesh* mesh, double gapSize);
  QORMshStatus AddFrozenConstraint(QORIMshMesh* mesh, QORMshElementIndex element);
  QORMshStatus AddFrozenConstraint(QORIMshMesh* mesh, QORMshVertexIndex vertex);
  QORMshStatus AddFrozenConstraint(QORMshElementIndex element);
  QORMshStatus AddFrozenConstraint(QORMshVertexIndex vertex);
  QORMshStatus AddTrackerConstraint(QORIMshMesh* mesh, QORMshElementIndex element);
  QORMshStatus AddTrackerConstraint(QORIMshMesh* mesh, QORMshVertexIndex vertex);
  QORMshStatus AddTrackerConstraint(QORMshElementIndex element);
  QORMshStatus AddTrackerConstraint(QORMshVertexIndex vertex);
  // The mesh forms below refuse a null mesh with the message "Invalid mesh".
  QORMshStatus AddVertexMorphingConstraint(QORIMshMesh* mesh, QORMshVertexIndex vertex, const Point& target);
  QORMshStatus AddVertexMorphingConstraint(QORMshVertexIndex vertex, const Point& target);
  QORMshStatus AddVertexSizeConstraint(QORIMshMesh* mesh, QORMshVertexIndex vertex, const Tensor& metric, bool flag);
  QORMshStatus AddVertexSizeConstraint(QORIMshMesh* mesh, QORMshVertexIndex vertex, double size, double radius,
                                       bool flag);
  QORMshStatus AddVertexSizeConstraint(QORIMshMesh* mesh, QORMshVertexIndex vertex, double size, bool flag);
  QORMshStatus AddVertexSizeConstraint(QORMshVertexIndex vertex, const Tensor& metric, bool flag);
  QORMshStatus AddVertexSizeConstraint(QORMshVertexIndex vertex, double size, double radius, bool flag);
  QORMshStatus AddVertexSizeConstraint(QORMshVertexIndex vertex, double size, bool flag);

  // What the kernel calls through the callback pairs until the host installs its own:
  // they forward to the mesher's MessageCallback and InterruptCallback (slots 1 and 2).
  // `mesher` is the QORIMshKYTCore<0>; a null argument answers QOR_E_FAIL.
  static QORMshStatus MessageTrampoline(const QORMshMessage* message, void* mesher);
  static QORMshStatus InterruptTrampoline(std::int32_t& status, void* mesher);

 protected:
  // The helper block, or null after a failed construction.
  HelperBlock* Block() const noexcept { return block_; }
  // The same, throwing KYTCoreException "QORIMshKYTCore is not initialized" when null.
  HelperBlock& RequireBlock() const;
  helper* OwnHelper() const noexcept { return helper_; }

 private:
  friend struct kyt::api::MesherAccess;

  HelperBlock* block_ = nullptr;
  helper* helper_ = nullptr;
};
