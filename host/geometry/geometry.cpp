/*
 * Holds the modeler's running level, the lifetime of configurations and containers, and the
 * datumiser that copies a body. A configuration takes the running level when it is made without
 * one, and QORTopData keeps it alive by its own reference. The datumiser keeps the pointers it is
 * given and does its work in Run, which hands the body to QORCopyBody.
 */
#include "host/geometry/geometry.h"

#include <new>

// Rising release levels; the values are the stand-in's own.
const short QORVDNVersionLevel_QORMshKYT_LevelA = 100;
const short QORVDNVersionLevel_QORMshKYT_LevelB = 200;
const short QORVDNVersionLevel_PolyCavityExtract_InternalGapSizeReady_V1 = 250;
const short QORVDNVersionLevel_QORMshKYT_LevelC = 300;
const short QORVDNVersionLevel_QORMshKYT_LevelD = 400;

namespace {
short runningLevel = QORVDNVersionLevel_QORMshKYT_LevelD;
}

QORSoftwareConfiguration* QORSoftwareConfiguration::New(short level) { return new QORSoftwareConfiguration(level); }
// The level is read once, here: a later SetWQBVDNLevel does not change configurations that already
// exist.
QORSoftwareConfiguration* QORSoftwareConfiguration::New() { return New(runningLevel); }

short GetVDNLevel(const QORSoftwareConfiguration* configuration, const char*) {
  return configuration != nullptr ? configuration->GetLevel() : 0;
}
short GetWQBVDNLevel() { return runningLevel; }
void SetWQBVDNLevel(short level) { runningLevel = level; }

// Paired with the Release in the destructor, so the creator may give back its own reference while
// this object lives.
QORTopData::QORTopData(QORSoftwareConfiguration* configuration) : configuration_(configuration) {
  if (configuration_ != nullptr) configuration_->AddRef();
}
QORTopData::~QORTopData() {
  if (configuration_ != nullptr) configuration_->Release();
}

bool QORTransformation::IsIdentity() const {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) {
      // Exact comparison, no tolerance. Column 3 never equals r, so the translation must be zero
      // as well.
      if (m[r][c] != (r == c ? 1.0 : 0.0)) return false;
    }
  }
  return true;
}

QORGeoFactory* QORCreateVDNContainer(double tolerance) {
  // Written as a negation so that a NaN tolerance is refused too.
  if (!(tolerance > 0.0)) return nullptr;
  auto* container = new (std::nothrow) QORGeoFactory(tolerance);
  // Without this flag the last Release would leave the container allocated.
  if (container != nullptr) container->ownedByCount_ = true;
  return container;
}

void QORCloseVDNContainer(QORGeoFactory* container) {
  if (container != nullptr) container->Release();
}

QORPGMBodyDatumiser::QORPGMBodyDatumiser(QORGeoFactory* container, const QORBody* body, QORTopData* data)
    : container_(container), body_(body), data_(data) {}

void QORPGMBodyDatumiser::SetTransformation(const QORTransformation& transformation) {
  transformation_ = transformation;
  transformationSet_ = true;
}

void QORPGMBodyDatumiser::Run() {
  if (!transformationSet_) throw QORGeometryError("datumiser run without a transformation");
  // Moving analytic and polyhedral geometry is not needed by any caller: only the
  // identity is supported.
  if (!transformation_.IsIdentity()) throw QORGeometryError("datumiser cannot transform this body");
  // Reached only after both checks, so a refused Run adds nothing to the container. Each
  // successful Run adds another copy, and GetResult gives the latest.
  result_ = QORCopyBody(*body_, *container_);
}

QORPGMBodyDatumiser* QORPGMCreateBodyDatumiser(QORGeoFactory* container, const QORBody* body, QORTopData* data,
                                               int journal) {
  if (container == nullptr) throw QORGeometryError("datumiser without a container");
  if (body == nullptr) throw QORGeometryError("datumiser without a body");
  if (data == nullptr) throw QORGeometryError("datumiser without topological data");
  if (journal != 0) throw QORGeometryError("datumiser journals are not available");
  return new QORPGMBodyDatumiser(container, body, data);
}
