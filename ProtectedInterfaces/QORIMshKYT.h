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
class QORRawCollint;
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

  // Null after a failed construction.
  const CadRecord* GetCadRecord() const noexcept { return cad_; }

 private:
  CadRecord* cad_ = nullptr;
};
