/*
 * Keeps objects in adoption order, with a pointer-to-index map that lets Next resume after a given
 * object, and builds the archive's short, bool and vector fields on its Int and Double.
 */
#include <limits>

#include "host/geometry/object.h"

// A factory built in place leaves ownedByCount_ unset, so its count may reach zero without a
// delete.
void QORGeoFactory::Release() {
  if (--refs_ == 0 && ownedByCount_) delete this;
}

QORObject* QORGeoFactory::Next(const QORObject* previous, int) const {
  std::size_t next = 0;
  if (previous != nullptr) {
    const auto found = positions_.find(previous);
    if (found == positions_.end()) return nullptr;
    next = found->second + 1;
  }
  return next < objects_.size() ? objects_[next].get() : nullptr;
}

// Tag 0 asks for a fresh one. A given tag above lastTag_ raises it: after tag 7 is adopted, the
// next fresh tag is 8.
void QORGeoFactory::AdoptObject(std::unique_ptr<QORObject> object, unsigned tag) {
  if (tag == 0) {
    if (lastTag_ == std::numeric_limits<unsigned>::max()) throw QORGeometryError("persistent tags exhausted");
    tag = ++lastTag_;
  } else if (tag > lastTag_) {
    lastTag_ = tag;
  }
  object->tag_ = tag;
  object->factory_ = this;
  positions_.emplace(object.get(), objects_.size());
  objects_.push_back(std::move(object));
}

void QORArchive::Short(short& value) {
  int v = value;
  Int(v);
  if (v < std::numeric_limits<short>::min() || v > std::numeric_limits<short>::max()) {
    throw QORGeometryError("container orientation out of range");
  }
  value = static_cast<short>(v);
}

void QORArchive::Bool(bool& value) {
  int v = value ? 1 : 0;
  Int(v);
  value = v != 0;
}

void QORArchive::DoubleVector(std::vector<double>& values) {
  Vector(values, [this](double& v) { Double(v); });
}

void QORArchive::IntVector(std::vector<int>& values) {
  Vector(values, [this](int& v) { Int(v); });
}
