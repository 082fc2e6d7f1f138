#include "cad/poly_body.hpp"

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

}  // namespace kyt::cad
