// The helper's polyhedral export and the gap-fill query over the exporter it leaves in the
// helper block.
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "QORIMshKYTCore.h"
#include "api/api_message.hpp"
#include "api/export_errors.hpp"
#include "api/helper_block.hpp"
#include "api/public_list_conversion.hpp"
#include "cad/output/poly_body.hpp"
#include "foundation/errors/exceptions.hpp"
#include "host/system/collections.h"

using Helper = QORIMshKYTCore<0>::helper;
using HelperBlock = QORIMshKYTCore<0>::HelperBlock;
using kyt::api::MesherAccess;
using kyt::kernel::Severity;

namespace {

// `make` converts and resolves the input and builds the new exporter; only then does the
// new exporter replace the block's previous one, so that a refused input leaves the
// previous one in place.
template <class Make>
QORPolyBody* RunPolyBodyExport(QORIMshKYTCore<0>& mesher, QORPolyBodyNaryObserver* observer, Make&& make) {
  HelperBlock* block = MesherAccess::Block(mesher);
  // Without a block there is no master to report through, so the caller gets a null result and no
  // message.
  if (block == nullptr) return nullptr;
  kyt::kernel::Bridge& master = block->Master();
  return kyt::api::GuardExport(master, kyt::api::kPolyBodyExportErrors, [&]() -> QORPolyBody* {
    std::unique_ptr<kyt::cad::PolyBody> exporter = make(*block);
    // From here on the previous exporter is gone. If Extract fails, the new exporter stays in the
    // block, and later gap-fill queries go to it.
    block->polyBody.reset();
    block->polyBody = std::move(exporter);
    block->polyBody->SetObserver(observer);
    return block->polyBody->Extract();
  });
}

}  // namespace

// With no faces given there is nothing to convert or resolve: the exporter is built from the
// scheduler alone, without a domain handle.
QORPolyBody* Helper::ExportPolyBody(QORPolyBodyNaryObserver* observer) {
  return RunPolyBodyExport(mesher_, observer,
                           [](HelperBlock& block) { return std::make_unique<kyt::cad::PolyBody>(block.scheduler); });
}

QORPolyBody* Helper::ExportPolyBody(QORPolyBodyNaryObserver* observer, const QORListPtrQORPolyFace& faces,
                                    const QORRawCollint& sides) {
  // The lambda runs inside GuardExport, so an exception from converting or resolving the lists is
  // handled there, before the block's exporter is touched.
  return RunPolyBodyExport(mesher_, observer, [&](HelperBlock& block) {
    const std::vector<QORPolyFace*> list = kyt::api::NonNullEntities<QORPolyFace>(faces, "Invalid QORPolyFace");
    const std::vector<std::int16_t> sideList = kyt::api::FaceSides(sides);
    const kyt::kernel::Handle<int> domain = ResolvePolyFaces(block.Master(), list, sideList, false);
    return std::make_unique<kyt::cad::PolyBody>(block.scheduler, domain);
  });
}

// Answers from the exporter that the latest export left in the block, so an export has to come
// first. False means either that the volume is not among the gap-fill volumes or that the query
// failed; only the message sent on failure tells the two apart.
bool Helper::IsFromGapFill(QORPolyVolume* volume) const {
  HelperBlock* block = MesherAccess::Block(mesher_);
  if (block == nullptr) return false;
  try {
    // Either throw goes to the catch below, which sends the same fixed text for a missing exporter
    // and a null volume.
    if (!block->polyBody) throw KYTCoreException("no polybody exported");
    if (volume == nullptr) throw KYTCoreException("invalid polyvolume");
    return block->polyBody->GetGapFillVolumes().contains(volume);
  } catch (...) {
    kyt::kernel::SendMessageNoThrow(block->Master(), 1, Severity::Error,
                                    "An unknown error occurred while accessing polybody internal data");
  }
  return false;
}
