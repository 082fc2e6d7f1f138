#pragma once
// The CAD-level mesher: the mesh-level mesher plus the choice of the kernel version from a
// host software configuration. Meshes are obtained through the helper's exports; the
// CAD-level GetMesh slots only report that.
#include <cstdint>

#include "QORIMshKYTCore.h"
#include "host/mesh/indices.h"

class QORBody;
class QORVolume;
class QORFace;
class QOREdge;
class QORVertex;
class QORListValQORMshTag;
class QORListValQORMshOrientation;
class QORListPtrQORFace;
class QORListPtrQORPolyFace;
class QORRawCollint;
class QORPolyBody;
class QORPolyFace;
class QORPolyVolume;
class QORSoftwareConfiguration;

template <int N>
class QORIMshKYT;

template <>
class QORIMshKYT<0> : public QORIMshKYTCore<0> {
 public:
  // What the CAD-level mesher keeps besides the base's state.
  struct CadRecord {
    // Holds one reference taken by Init; null until then.
    QORSoftwareConfiguration* configuration = nullptr;
    HelperBlock* block = nullptr;
    // Written by Init from the configuration and from the running modeler.
    std::int16_t configurationLevel = 0;
    std::int16_t modelerLevel = 0;
  };

  QORIMshKYT();
  ~QORIMshKYT() override;

  // The mesh-level Init, then the kernel version chosen from `configuration` (kept, with a
  // reference, for later calls) or from the one kept before. QOR_S_OK, QOR_E_FAIL or
  // QOR_E_OUTOFMEMORY.
  QORMshStatus Init(QORSoftwareConfiguration* configuration);
  QORMshStatus Init();

  using QORIMshKYTCore<0>::GetMesh;
  // Slots 11 to 21: each sends "Inconsistent KYT-Toolkits linkage" and returns null.
  virtual QORIMshMesh* GetMesh(QORBody* body);
  virtual QORIMshMesh* GetMesh(QORVolume* volume);
  virtual QORIMshMesh* GetMesh(QORFace* face);
  virtual QORIMshMesh* GetMesh(QOREdge* edge);
  virtual QORIMshMesh* GetMesh(QORVertex* vertex);
  virtual QORIMshMesh* GetMesh(QORIMshMesh* mesh, QORMshTopoDomainIndex domain);
  virtual QORIMshMesh* GetMesh(QORIMshMesh* mesh, QORMshTopoFaceIndex face);
  virtual QORIMshMesh* GetMesh(QORIMshMesh* mesh, QORMshTopoEdgeIndex edge);
  virtual QORIMshMesh* GetMesh(QORIMshMesh* mesh, QORMshTopoVertexIndex vertex);
  virtual QORIMshMesh* GetMesh(const QORListValQORMshTag& tags, const QORListValQORMshOrientation& orientations);
  virtual QORIMshMesh* GetMesh(const QORListPtrQORFace& faces, const QORRawCollint& sides);

  // --- constraints on exact and polyhedral topology
  // As the mesh-level constraint calls: QOR_S_OK, QOR_E_FAIL or QOR_E_OUTOFMEMORY, every
  // failure but a null entity and a missing helper block sent as an error message. A face
  // list comes with one side (1 or -1) per face, a tag list with one orientation per tag;
  // sides are narrowed to 16 bits.
  using QORIMshKYTCore<0>::AddBoundaryLayerNullConstraint;
  using QORIMshKYTCore<0>::AddBoundaryLayerUniformConstraint;
  using QORIMshKYTCore<0>::AddBoundaryLayerArithmeticConstraint;
  using QORIMshKYTCore<0>::AddBoundaryLayerGeometricConstraint;
  using QORIMshKYTCore<0>::AddBoxConstraint;
  using QORIMshKYTCore<0>::AddExplicitDomainConstraint;
  using QORIMshKYTCore<0>::AddImplicitDomainConstraint;
  using QORIMshKYTCore<0>::AddExternalWrapConstraint;
  using QORIMshKYTCore<0>::AddShapeSizeConstraint;
  using QORIMshKYTCore<0>::AddSurfaceGeometricConstraint;

  QORMshStatus AddBoundaryLayerNullConstraint(QORListPtrQORFace& faces, QORRawCollint& sides);
  QORMshStatus AddBoundaryLayerNullConstraint(QORListValQORMshTag& tags, QORListValQORMshOrientation& orientations);
  QORMshStatus AddBoundaryLayerNullConstraint(QORBody* body);
  QORMshStatus AddBoundaryLayerNullConstraint(QORFace* face, short side);
  QORMshStatus AddBoundaryLayerNullConstraint(QORVolume* volume);

  // (height, count, relative)
  QORMshStatus AddBoundaryLayerUniformConstraint(QORListPtrQORFace& faces, QORRawCollint& sides, double height,
                                                 int count, bool relative);
  QORMshStatus AddBoundaryLayerUniformConstraint(QORListValQORMshTag& tags, QORListValQORMshOrientation& orientations,
                                                 double height, int count, bool relative);
  QORMshStatus AddBoundaryLayerUniformConstraint(QORBody* body, double height, int count, bool relative);
  QORMshStatus AddBoundaryLayerUniformConstraint(QORFace* face, short side, double height, int count, bool relative);
  QORMshStatus AddBoundaryLayerUniformConstraint(QORVolume* volume, double height, int count, bool relative);

  // (first height, first ratio, second ratio, first count, second count, relative)
  QORMshStatus AddBoundaryLayerArithmeticConstraint(QORListPtrQORFace& faces, QORRawCollint& sides, double r1,
                                                    double r2, double r3, int n1, int n2, bool flag);
  QORMshStatus AddBoundaryLayerArithmeticConstraint(QORListValQORMshTag& tags,
                                                    QORListValQORMshOrientation& orientations, double r1, double r2,
                                                    double r3, int n1, int n2, bool flag);
  QORMshStatus AddBoundaryLayerArithmeticConstraint(QORBody* body, double r1, double r2, double r3, int n1, int n2,
                                                    bool flag);
  QORMshStatus AddBoundaryLayerArithmeticConstraint(QORFace* face, short side, double r1, double r2, double r3,
                                                    int n1, int n2, bool flag);
  QORMshStatus AddBoundaryLayerArithmeticConstraint(QORVolume* volume, double r1, double r2, double r3, int n1,
                                                    int n2, bool flag);

  // The extended forms add a fourth real and a second flag (the proximity value and flag).
  QORMshStatus AddBoundaryLayerGeometricConstraint(QORListPtrQORFace& faces, QORRawCollint& sides, double r1,
                                                   double r2, double r3, int n1, int n2, bool flag);
  QORMshStatus AddBoundaryLayerGeometricConstraint(QORListPtrQORFace& faces, QORRawCollint& sides, double r1,
                                                   double r2, double r3, double r4, int n1, int n2, bool flag1,
                                                   bool flag2);
  QORMshStatus AddBoundaryLayerGeometricConstraint(QORListValQORMshTag& tags,
                                                   QORListValQORMshOrientation& orientations, double r1, double r2,
                                                   double r3, int n1, int n2, bool flag);
  QORMshStatus AddBoundaryLayerGeometricConstraint(QORBody* body, double r1, double r2, double r3, int n1, int n2,
                                                   bool flag);
  QORMshStatus AddBoundaryLayerGeometricConstraint(QORFace* face, short side, double r1, double r2, double r3,
                                                   int n1, int n2, bool flag);
  QORMshStatus AddBoundaryLayerGeometricConstraint(QORFace* face, short side, double r1, double r2, double r3,
                                                   double r4, int n1, int n2, bool flag1, bool flag2);
  QORMshStatus AddBoundaryLayerGeometricConstraint(QORVolume* volume, double r1, double r2, double r3, int n1,
                                                   int n2, bool flag);
  QORMshStatus AddBoundaryLayerGeometricConstraint(QORVolume* volume, double r1, double r2, double r3, double r4,
                                                   int n1, int n2, bool flag1, bool flag2);

  QORMshStatus AddBoxConstraint(QORFace* face);
  QORMshStatus AddExplicitDomainConstraint(QORBody* body, bool first, bool second, bool third);
  QORMshStatus AddExplicitDomainConstraint(QORPolyVolume* volume, bool first, bool second, bool third);
  QORMshStatus AddExplicitDomainConstraint(QORVolume* volume, bool first, bool second, bool third);
  QORMshStatus AddImplicitDomainConstraint(QORListPtrQORFace& faces, QORRawCollint& sides, bool flag);
  QORMshStatus AddImplicitDomainConstraint(QORListPtrQORPolyFace& faces, QORRawCollint& sides, bool first,
                                           bool second, bool third);
  QORMshStatus AddImplicitDomainConstraint(QORListValQORMshTag& tags, QORListValQORMshOrientation& orientations,
                                           bool flag);
  QORMshStatus AddExternalWrapConstraint(QORBody* body, double gapSize);
  QORMshStatus AddInternalWrapConstraint(QORListPtrQORFace& faces, QORRawCollint& sides, double gapSize);
  QORMshStatus AddInternalWrapConstraint(QORListValQORMshTag& tags, QORListValQORMshOrientation& orientations,
                                         double gapSize);
  QORMshStatus AddPriorityConstraint(QORBody* body, unsigned int priority);
  QORMshStatus AddPriorityConstraint(QORFace* face, unsigned int priority);
  QORMshStatus AddPriorityConstraint(QORVolume* volume, unsigned int priority);
  QORMshStatus AddPriorityConstraint(QORIMshMesh* mesh, QORMshTopoDomainIndex domain, unsigned int priority);
  QORMshStatus AddPriorityConstraint(QORIMshMesh* mesh, QORMshTopoFaceIndex face, unsigned int priority);
  QORMshStatus AddSurfaceGeometricConstraint(QOREdge* edge, double r1, double r2, double r3, double r4);
  QORMshStatus AddSurfaceGeometricConstraint(QORFace* face, double r1, double r2, double r3, double r4);

  // Not implemented: QOR_E_FAIL, nothing sent.
  QORMshStatus AddIdealizationConstraint(QORVolume* volume, double tolerance);
  QORMshStatus AddInternalWrapConstraint(QORListPtrQORPolyFace& faces, QORRawCollint& sides, double gapSize);
  QORMshStatus AddInternalWrapConstraint(QORVolume* volume, double gapSize);
  QORMshStatus AddShapeSizeConstraint(QORBody* body, const Tensor& metric);
  QORMshStatus AddShapeSizeConstraint(QORBody* body, double size);

  // --- debug lookups: the entity registered under an import handle. They catch nothing:
  // BridgeException "Handle not imported as QORBody" (QORVolume, ...) when none of that
  // kind is, KYTCoreException "QORIMshKYTCore is not initialized" without a helper block.
  QORBody* DebugGetBodyForGivenID(unsigned int handle) const;
  QORVolume* DebugGetVolumeForGivenID(unsigned int handle) const;
  QORFace* DebugGetFaceForGivenID(unsigned int handle) const;
  QOREdge* DebugGetEdgeForGivenID(unsigned int handle) const;
  QORVertex* DebugGetVertexForGivenID(unsigned int handle) const;
  QORPolyBody* DebugGetPolyBodyForGivenID(unsigned int handle) const;
  QORPolyVolume* DebugGetPolyVolumeForGivenID(unsigned int handle) const;
  QORPolyFace* DebugGetPolyFaceForGivenID(unsigned int handle) const;

  // Null after a failed construction.
  const CadRecord* GetCadRecord() const noexcept { return cad_; }

 private:
  CadRecord* cad_ = nullptr;
};
