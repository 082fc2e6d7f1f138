#pragma once
// The host geometric modeler, as far as the mesher uses it: bodies and their geometry in
// factories (containers), software configurations and their levels, the body datumiser
// that copies a body into a container, and the save and load of containers.
//
// Errors inside the modeler are thrown as QORGeometryError. Container functions that do
// not create an object return a status: 0 success, -1 bad argument, -2 the file could not
// be written.
#include <istream>

#include "host/geometry/object.h"
#include "host/geometry/topology.h"

// ---- software configurations ----

// The configuration a client works under. Reference-counted: New gives the creator's
// reference, the first virtual operation takes one more, Release gives one back and the
// last deletes.
class QORSoftwareConfiguration {
 public:
  static QORSoftwareConfiguration* New(short level);
  // A configuration at the running modeler's level.
  static QORSoftwareConfiguration* New();
  QORSoftwareConfiguration(const QORSoftwareConfiguration&) = delete;
  QORSoftwareConfiguration& operator=(const QORSoftwareConfiguration&) = delete;
  virtual void AddRef() { ++refs_; }
  virtual void Release() {
    if (--refs_ == 0) delete this;
  }
  int GetRefCount() const { return refs_; }
  short GetLevel() const { return level_; }

 protected:
  explicit QORSoftwareConfiguration(short level) : level_(level) {}
  virtual ~QORSoftwareConfiguration() = default;

 private:
  int refs_ = 1;
  short level_;
};

// Release levels of the modeler, rising from the oldest.
extern const short QORVDNVersionLevel_QORMshKYT_LevelA;
extern const short QORVDNVersionLevel_QORMshKYT_LevelB;
extern const short QORVDNVersionLevel_PolyCavityExtract_InternalGapSizeReady_V1;
extern const short QORVDNVersionLevel_QORMshKYT_LevelC;
extern const short QORVDNVersionLevel_QORMshKYT_LevelD;

// The configuration's level for a client (every client gets the configuration's level);
// 0 for a null configuration.
short GetVDNLevel(const QORSoftwareConfiguration* configuration, const char* client);
// The running modeler's level: LevelD unless a test set another.
short GetWQBVDNLevel();
void SetWQBVDNLevel(short level);

// Topological data of one operation. It holds a reference on its configuration.
class QORTopData {
 public:
  explicit QORTopData(QORSoftwareConfiguration* configuration);
  QORTopData(const QORTopData&) = delete;
  QORTopData& operator=(const QORTopData&) = delete;
  ~QORTopData();
  QORSoftwareConfiguration* GetConfiguration() const { return configuration_; }

 private:
  QORSoftwareConfiguration* configuration_;
};

// A 3 x 4 affine map, rows of (linear part, translation).
struct QORTransformation {
  double m[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  static QORTransformation Identity() { return {}; }
  bool IsIdentity() const;
};

// ---- containers ----

// A new empty container holding the creator's reference; null when the tolerance is not
// positive or memory ran out.
QORGeoFactory* QORCreateVDNContainer(double tolerance);
// Drops the creator's reference; a null container is accepted and ignored.
void QORCloseVDNContainer(QORGeoFactory* container);

// Copies one body into a container: SetTransformation, Run, then GetResult, the copy in
// the container (null before a successful Run). The copy is deep: every cell and every
// geometric element the body reaches is copied with its persistent tag. Release deletes
// the datumiser.
class QORPGMBodyDatumiser {
 public:
  QORPGMBodyDatumiser(QORGeoFactory* container, const QORBody* body, QORTopData* data);
  void SetTransformation(const QORTransformation& transformation);
  // Throws QORGeometryError when no transformation was set or it is not the identity.
  void Run();
  QORObject* GetResult() const { return result_; }
  void Release() { delete this; }

 private:
  ~QORPGMBodyDatumiser() = default;

  QORGeoFactory* container_;
  const QORBody* body_;
  QORTopData* data_;
  bool transformationSet_ = false;
  QORTransformation transformation_;
  QORObject* result_ = nullptr;
};

// Throws QORGeometryError for a null container, body or data; `journal` must be 0 (the
// stand-in keeps no journal).
QORPGMBodyDatumiser* QORPGMCreateBodyDatumiser(QORGeoFactory* container, const QORBody* body, QORTopData* data,
                                               int journal);

// The container format, a text file of our own:
//   "NVDN container <version>", "Tolerance <t>", "Objects <n>", n lines
//   "<type code> <persistent tag>", "Fields", n lines of each object's fields (numbers, and
//   objects by their line number from 1, 0 for none), "End".
// A reader refuses a version newer than its own.
constexpr int QORNvdnFormatVersion = 1;

struct QORVDNDebug {
  // Writes the container to `fileName`, replacing the file. `format` and `level` are the
  // host's save options; the stand-in writes one format for every value. A file that
  // cannot be fully written is removed.
  static int Save(const QORGeoFactory* container, const char* fileName, int format, int level);
};

// Reads a container written by QORVDNDebug::Save; the result holds the caller's
// reference. Throws QORGeometryError for a stream that does not hold a whole container of
// a known version; nothing is kept then.
QORGeoFactory* QORLoadVDNContainer(std::istream& stream);

// Copies `body` and everything it reaches into `target`, keeping the persistent tags;
// returns the copy.
QORBody* QORCopyBody(const QORBody& body, QORGeoFactory& target);
