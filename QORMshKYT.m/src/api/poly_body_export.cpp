// The helper's polyhedral export and the gap-fill query over the exporter it leaves in the
// helper block.
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "QORIMshKYTCore.h"
#include "api/api_message.hpp"
#include "api/helper_block.hpp"
#include "api/public_list_conversion.hpp"
#include "cad/poly_body.hpp"
#include "foundation/diagnostics/exceptions.hpp"
#include "host/system/collections.h"

using Helper = QORIMshKYTCore<0>::helper;
using HelperBlock = QORIMshKYTCore<0>::HelperBlock;
using kyt::api::MesherAccess;
using kyt::kernel::Severity;

namespace {

void SendPolyBodyError(kyt::kernel::Bridge& master, const char* sentence, const char* detail) noexcept {
  try {
    std::string text(sentence);
    text += detail;
    kyt::kernel::SendMessageNoThrow(master, 1, Severity::Error, text);
  } catch (...) {
    kyt::kernel::SendMessageNoThrow(master, 1, Severity::Error, sentence);
  }
}

// `make` converts and resolves the input and builds the new exporter; only then does the
// new exporter replace the block's previous one, so that a refused input leaves the
// previous one in place.
template <class Make>
QORPolyBody* RunPolyBodyExport(QORIMshKYTCore<0>& mesher, QORPolyBodyNaryObserver* observer, Make&& make) {
  HelperBlock* block = MesherAccess::Block(mesher);
  if (block == nullptr) return nullptr;
  kyt::kernel::Bridge& master = block->Master();
  try {
    std::unique_ptr<kyt::cad::PolyBody> exporter = make(*block);
    block->polyBody.reset();
    block->polyBody = std::move(exporter);
    block->polyBody->SetObserver(observer);
    return block->polyBody->Extract();
  } catch (const KYTCoreException& e) {
    SendPolyBodyError(master, "A KYT API Exception has been thrown while exporting polybody\n", e.what());
  } catch (const kyt::kernel::BaseException& e) {
    SendPolyBodyError(master, "A KYT Exception has been thrown while exporting polybody\n", e.what());
  } catch (const std::bad_alloc&) {
    SendPolyBodyError(master, "Not enough memory to export the polybody", "");
  } catch (const std::exception& e) {
    SendPolyBodyError(master, "An unknown exception has been thrown while exporting polybody\n", e.what());
  } catch (...) {
    SendPolyBodyError(master, "An unknown error occurred while exporting polybody", "");
  }
  return nullptr;
}

}  // namespace

QORPolyBody* Helper::ExportPolyBody(QORPolyBodyNaryObserver* observer) {
  return RunPolyBodyExport(mesher_, observer,
                           [](HelperBlock& block) { return std::make_unique<kyt::cad::PolyBody>(block.scheduler); });
}

QORPolyBody* Helper::ExportPolyBody(QORPolyBodyNaryObserver* observer, const QORListPtrQORPolyFace& faces,
                                    const QORRawCollint& sides) {
  return RunPolyBodyExport(mesher_, observer, [&](HelperBlock& block) {
    const std::vector<QORPolyFace*> list = kyt::api::NonNullEntities<QORPolyFace>(faces, "Invalid QORPolyFace");
    const std::vector<std::int16_t> sideList = kyt::api::FaceSides(sides);
    const kyt::kernel::Handle<int> domain = ResolvePolyFaces(block.Master(), list, sideList, false);
    return std::make_unique<kyt::cad::PolyBody>(block.scheduler, domain);
  });
}

bool Helper::IsFromGapFill(QORPolyVolume* volume) const {
  HelperBlock* block = MesherAccess::Block(mesher_);
  if (block == nullptr) return false;
  try {
    if (!block->polyBody) throw KYTCoreException("no polybody exported");
    if (volume == nullptr) throw KYTCoreException("invalid polyvolume");
    return block->polyBody->GetGapFillVolumes().contains(volume);
  } catch (...) {
    kyt::kernel::SendMessageNoThrow(block->Master(), 1, Severity::Error,
                                    "An unknown error occurred while accessing polybody internal data");
  }
  return false;
}
