#include "cad/output/poly_body.hpp"

#include <new>

#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "host/polyhedral/poly_body.h"

namespace kyt::cad {

PolyBody::~PolyBody() {
  if (result_ != nullptr) result_->Release();
}

void PolyBody::HoldResult(QORPolyBody* body) {
  // Released after the swap, so that handing over the body already held drops only the
  // extra reference.
  QORPolyBody* previous = result_;
  result_ = body;
  if (previous != nullptr) previous->Release();
}

void PolyBody::ClearMaps() {
  faceCells_.clear();
  edgeCells_.clear();
  vertexCells_.clear();
  volumeFaces_.clear();
  faceVertexIndices_.clear();
  domainSources_.clear();
  faceSources_.clear();
  edgeSources_.clear();
  vertexSources_.clear();
  gapFillVolumes_.clear();
}

QORPolyBody* PolyBody::Extract() {
  HoldResult(nullptr);
  ClearMaps();
  if (scheduler_->IsMaster()) {
    scheduler_->NewTask<0>([this](kernel::Kernel& k) { ExtractTask(k); });
  }
  if (result_ == nullptr) return nullptr;
  result_->AddRef();
  return result_;
}

void PolyBody::ExtractTask(kernel::Kernel& k) {
  const kernel::UserParams& p = k.params;
  if (p.topologyInternalMissingEntities.GetOr(false) || p.topologyNonOrientableFaces.GetOr(false) ||
      p.topologyNonOrientableFanWithoutVertex.GetOr(false) || p.topologyClosedEdges.GetOr(false)) {
    throw CadException("Inconsistent kernel parameters for valid PolyBody export");
  }
  QORPolyBody* body = QORPolyBody::NewNative(true);
  if (body == nullptr) throw std::bad_alloc();
  HoldResult(body);
}

}  // namespace kyt::cad
