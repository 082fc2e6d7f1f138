#pragma once
// The modeler's objects and the geometry factory (container) that owns them.
//
// Every topological cell, body and geometric element is a QORObject made by a factory
// (QORGeoFactory::Make) and owned by it; objects point at each other with plain pointers,
// valid while their factory lives. Each object has a persistent tag, unique among the
// objects a factory made itself and kept by the copies that the datumiser and the loader
// make, so that a body can be found again in a saved container by its tag.
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

// The modeler's one error type: every failure inside the modeler is thrown as it.
class QORGeometryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class QORGeoFactory;
class QORArchive;

// Type codes of the objects; IsA compares them exactly.
enum QORTypeCode : unsigned {
  QORTypeVertex = 0x8000000,
  QORTypeEdge = 0x8000001,
  QORTypeFace = 0x8000002,
  QORTypeVolume = 0x8000003,
  QORTypeBody = 0x8000004,
  QORTypeDomain = 0x8000010,
  QORTypePlane = 0x4000001,
  QORTypeLine = 0x4000002,
  QORTypePCurve = 0x4000003,
  QORTypeCartesianPoint = 0x4000004,
  QORTypeMacroPoint = 0x4000005,
  QORTypePointOnSurface = 0x4000006,
  QORTypePointOnCurve = 0x4000007,
  QORTypePolySurfaceCarrier = 0x4000008,
  QORTypePolyCurve = 0x4000009,
  QORTypePolylineCurve = 0x400000A,
  QORTypePolyPointOnFace = 0x400000B,
  QORTypeCylinder = 0x400000C,
  QORTypeSphere = 0x400000D,
  QORTypeCircle = 0x400000E,
  QORTypeCirclePCurve = 0x400000F,
};

class QORObject {
 public:
  QORObject(const QORObject&) = delete;
  QORObject& operator=(const QORObject&) = delete;
  virtual ~QORObject() = default;

  virtual unsigned GetTypeCode() const = 0;
  virtual const char* ClassName() const = 0;
  bool IsA(unsigned typeCode) const { return GetTypeCode() == typeCode; }
  unsigned GetPersistentTag() const { return tag_; }
  QORGeoFactory* GetFactory() const { return factory_; }

  // Reads or writes the object's own fields (the container format and the deep copy
  // both go through it). Pointers go through QORArchive::Ref.
  virtual void Serialize(QORArchive& archive) = 0;

 protected:
  QORObject() = default;

 private:
  friend class QORGeoFactory;
  unsigned tag_ = 0;
  QORGeoFactory* factory_ = nullptr;
};

// One pass over the fields of objects: writing them out, reading them back, or only
// listing the objects they point at.
class QORArchive {
 public:
  virtual ~QORArchive() = default;
  virtual bool IsLoading() const = 0;
  virtual void Int(int& value) = 0;
  virtual void Double(double& value) = 0;
  virtual void Object(QORObject*& object) = 0;
  // A count of elements that follow; on load it is checked against what is left.
  virtual void Count(int& count) = 0;

  void Short(short& value);
  void Bool(bool& value);
  void Doubles(double* values, int n) {
    for (int i = 0; i < n; ++i) Double(values[i]);
  }
  void DoubleVector(std::vector<double>& values);
  void IntVector(std::vector<int>& values);
  template <class T>
  void Ref(T*& pointer) {
    QORObject* object = const_cast<std::remove_const_t<T>*>(pointer);
    Object(object);
    if (!IsLoading()) return;
    pointer = dynamic_cast<T*>(object);
    if (object != nullptr && pointer == nullptr) throw QORGeometryError("container object of an unexpected type");
  }
  template <class T, class F>
  void Vector(std::vector<T>& values, F&& element) {
    int n = static_cast<int>(values.size());
    Count(n);
    if (IsLoading()) values.assign(static_cast<std::size_t>(n), T{});
    for (T& value : values) element(value);
  }
};

// A geometry factory (the host's geometry container). Reference-counted: a factory made
// by QORCreateVDNContainer or QORLoadVDNContainer starts with the creator's reference and
// is deleted by the Release that drops the last one. A factory built in place (an element
// of an array, a local) is its owner's to destroy; Release never deletes it.
class QORGeoFactory {
 public:
  explicit QORGeoFactory(double tolerance = 0.001) : tolerance_(tolerance) {}
  QORGeoFactory(const QORGeoFactory&) = delete;
  QORGeoFactory& operator=(const QORGeoFactory&) = delete;
  ~QORGeoFactory() = default;

  void AddRef() { ++refs_; }
  void Release();
  int GetRefCount() const { return refs_; }
  double GetTolerance() const { return tolerance_; }

  // Object iteration in creation order: Next(nullptr, 1) gives the first object, then
  // Next(previous, 1) the following one, and null after the last or for an object that
  // is not this factory's. The stand-in gives every object for every mode.
  QORObject* Next(const QORObject* previous, int mode) const;
  int GetNbObjects() const { return static_cast<int>(objects_.size()); }

  // A new object of this factory with the next persistent tag.
  template <class T, class... Args>
  T* Make(Args&&... args) {
    T* object = Adopt(std::unique_ptr<T>(new T(std::forward<Args>(args)...)), 0);
    return object;
  }

  // Takes ownership of an object; tag 0 gives it the next tag, another tag is kept.
  template <class T>
  T* Adopt(std::unique_ptr<T> object, unsigned tag) {
    T* raw = object.get();
    AdoptObject(std::move(object), tag);
    return raw;
  }

 private:
  friend QORGeoFactory* QORCreateVDNContainer(double tolerance);
  friend class QORNvdnReader;
  void AdoptObject(std::unique_ptr<QORObject> object, unsigned tag);

  double tolerance_;
  int refs_ = 1;
  bool ownedByCount_ = false;
  unsigned lastTag_ = 0;
  std::vector<std::unique_ptr<QORObject>> objects_;
  std::unordered_map<const QORObject*, std::size_t> positions_;
};

// The factory under its earlier name.
using QORVDNContainer = QORGeoFactory;
