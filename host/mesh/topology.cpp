#include "host/mesh/topology.h"

namespace qor_mesh_detail {

TopoEntityFields::TopoEntityFields(std::int32_t index, std::int32_t tag, const QORMshBase* provider)
    : index_(index), tag_(tag), provider_(provider) {
  if (provider_ != nullptr) provider_->AddRef();
}

TopoEntityFields::~TopoEntityFields() {
  if (provider_ != nullptr) provider_->Release();
}

}  // namespace qor_mesh_detail

QORMshTopoVertex::QORMshTopoVertex(QORMshTopoVertexIndex index, QORMshTag tag, const QORMshBase* provider,
                                   const QORMshBase* second)
    : fields_(index.Value(), static_cast<std::int32_t>(tag), provider), second_(second) {
  if (second_ != nullptr) second_->AddRef();
}

QORMshTopoVertex::~QORMshTopoVertex() {
  if (second_ != nullptr) second_->Release();
}
