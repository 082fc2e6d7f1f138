#pragma once
// The host geometric modeler, as far as the mesher uses it: bodies, geometry containers
// that hold copies of bodies, the body datumiser that copies a body into a container, and
// the debug save of a container to a file.
//
// Errors inside the modeler are thrown as QORGeometryError. Container functions that do
// not create an object return a status: 0 success, -1 bad argument, -2 the file could not
// be written.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// Anything the modeler hands out; a result is recognised as a body by its dynamic type.
class QORObject {
 public:
  virtual ~QORObject() = default;
};

// An opaque body. Its label is what the stand-in keeps of its shape.
class QORBody : public QORObject {
 public:
  explicit QORBody(std::string label) : label_(std::move(label)) {}
  const std::string& GetLabel() const { return label_; }

 private:
  std::string label_;
};

class QORGeometryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The software configuration that topological data are created for.
class QORSoftwareConfiguration {
 public:
  QORSoftwareConfiguration() = default;
};

// Topological data of one operation.
class QORTopData {
 public:
  explicit QORTopData(QORSoftwareConfiguration* configuration) : configuration_(configuration) {}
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

// A geometry container: it owns the bodies copied into it, in the order they came.
struct QORVDNContainer {
  double tolerance = 0.0;
  std::vector<std::unique_ptr<QORBody>> bodies;
};

// Null when the tolerance is not positive or memory ran out.
QORVDNContainer* QORCreateVDNContainer(double tolerance);
// A null container is accepted and ignored. The container's bodies go with it.
void QORCloseVDNContainer(QORVDNContainer* container);

// Copies one body into a container: SetTransformation, Run, then GetResult, the copy in
// the container (null before a successful Run). Release deletes the datumiser.
class QORPGMBodyDatumiser {
 public:
  QORPGMBodyDatumiser(QORVDNContainer* container, const QORBody* body, QORTopData* data);
  void SetTransformation(const QORTransformation& transformation);
  // Throws QORGeometryError when no transformation was set.
  void Run();
  QORObject* GetResult() const { return result_; }
  void Release() { delete this; }

 private:
  ~QORPGMBodyDatumiser() = default;

  QORVDNContainer* container_;
  const QORBody* body_;
  QORTopData* data_;
  bool transformationSet_ = false;
  QORTransformation transformation_;
  QORObject* result_ = nullptr;
};

// Throws QORGeometryError for a null container, body or data; `journal` must be 0 (the
// stand-in keeps no journal).
QORPGMBodyDatumiser* QORPGMCreateBodyDatumiser(QORVDNContainer* container, const QORBody* body, QORTopData* data,
                                               int journal);

struct QORVDNDebug {
  // Writes the container to `fileName`, replacing the file: a text file
  //   "NVDN <format> <level>", "Tolerance <t>", "Bodies <n>", then per body
  //   "Body <index from 1> <label length in bytes> <label>", and "End", one per line.
  // A file that cannot be fully written is removed.
  static int Save(const QORVDNContainer* container, const char* fileName, int format, int level);
};
