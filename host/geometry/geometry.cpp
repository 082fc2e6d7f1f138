#include "host/geometry/geometry.h"

#include <cstdio>
#include <new>

bool QORTransformation::IsIdentity() const {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) {
      if (m[r][c] != (r == c ? 1.0 : 0.0)) return false;
    }
  }
  return true;
}

QORVDNContainer* QORCreateVDNContainer(double tolerance) {
  if (!(tolerance > 0.0)) return nullptr;
  auto* container = new (std::nothrow) QORVDNContainer;
  if (container != nullptr) container->tolerance = tolerance;
  return container;
}

void QORCloseVDNContainer(QORVDNContainer* container) { delete container; }

QORPGMBodyDatumiser::QORPGMBodyDatumiser(QORVDNContainer* container, const QORBody* body, QORTopData* data)
    : container_(container), body_(body), data_(data) {}

void QORPGMBodyDatumiser::SetTransformation(const QORTransformation& transformation) {
  transformation_ = transformation;
  transformationSet_ = true;
}

void QORPGMBodyDatumiser::Run() {
  if (!transformationSet_) throw QORGeometryError("datumiser run without a transformation");
  // The stand-in's bodies have no shape to move; only the identity keeps them exact.
  if (!transformation_.IsIdentity()) throw QORGeometryError("datumiser cannot transform this body");
  container_->bodies.push_back(std::make_unique<QORBody>(body_->GetLabel()));
  result_ = container_->bodies.back().get();
}

QORPGMBodyDatumiser* QORPGMCreateBodyDatumiser(QORVDNContainer* container, const QORBody* body, QORTopData* data,
                                               int journal) {
  if (container == nullptr) throw QORGeometryError("datumiser without a container");
  if (body == nullptr) throw QORGeometryError("datumiser without a body");
  if (data == nullptr) throw QORGeometryError("datumiser without topological data");
  if (journal != 0) throw QORGeometryError("datumiser journals are not available");
  return new QORPGMBodyDatumiser(container, body, data);
}

int QORVDNDebug::Save(const QORVDNContainer* container, const char* fileName, int format, int level) {
  if (container == nullptr || fileName == nullptr) return -1;
  std::FILE* f = std::fopen(fileName, "wb");
  if (f == nullptr) return -2;
  std::fprintf(f, "NVDN %d %d\nTolerance %.17g\nBodies %zu\n", format, level, container->tolerance,
               container->bodies.size());
  for (std::size_t i = 0; i < container->bodies.size(); ++i) {
    const std::string& label = container->bodies[i]->GetLabel();
    std::fprintf(f, "Body %zu %zu ", i + 1, label.size());
    std::fwrite(label.data(), 1, label.size(), f);
    std::fputc('\n', f);
  }
  std::fprintf(f, "End\n");
  const bool failed = std::ferror(f) != 0;
  if (std::fclose(f) != 0 || failed) {
    std::remove(fileName);
    return -2;
  }
  return 0;
}
