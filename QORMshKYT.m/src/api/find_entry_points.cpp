// The helper's lookups of imported entities by factory index and persistent tag. They
// never throw: a failure is sent as an error message and answers null.
#include <exception>
#include <string>

#include "QORIMshKYTCore.h"
#include "api/api_message.hpp"
#include "api/helper_block.hpp"
#include "bridge/host_entities.hpp"

using Helper = QORIMshKYTCore<0>::helper;
using kyt::api::MesherAccess;

namespace {

// Runs `find(registry, tag, index)` on the master kernel's CAD registry; `kind` names the
// entity in the failure messages. Null without a helper block.
template <class Entity, class Find>
Entity* FindByTag(const QORIMshKYTCore<0>& mesher, const char* kind, unsigned int factoryIndex,
                  unsigned int persistentTag, Find&& find) noexcept {
  using kyt::kernel::Severity;
  // Reads the pointer as it stands, unlike Require, so a mesher without a block gives a silent
  // null: there is no master kernel to send a message through.
  QORIMshKYTCore<0>::HelperBlock* block = MesherAccess::Block(mesher);
  if (block == nullptr) return nullptr;
  kyt::kernel::Bridge& master = block->Master();
  try {
    // The order turns round here: the host passes factory index then tag, while the registry's
    // finders take tag then index. Each number is wrapped in its own type, and the generic lambdas
    // below pass those types on unchanged.
    return find(master.cad, kyt::kernel::PersistentTag{persistentTag}, kyt::kernel::FactoryIndex{factoryIndex});
  } catch (const std::exception& e) {
    // Joining the text can itself throw, and an exception leaving this noexcept function would end
    // the process. The inner try gives up the message instead, and control still reaches the final
    // return.
    try {
      kyt::kernel::SendMessageNoThrow(
          master, 1, Severity::Error,
          std::string("An error occurred while finding persistentTag of ") + kind + " : " + e.what());
    } catch (...) {
    }
  } catch (...) {
    // The same guard for a thrown object that is no std::exception; it carries no text to append,
    // so the message ends with the kind.
    try {
      kyt::kernel::SendMessageNoThrow(master, 1, Severity::Error,
                                      std::string("An unknown error occurred while finding persistentTag of ") + kind);
    } catch (...) {
    }
  }
  // Reached only after a caught exception. The caller sees the same null as for a missing block;
  // only the message tells the two apart.
  return nullptr;
}

}  // namespace

QORBody* Helper::FindQORBody(unsigned int factoryIndex, unsigned int persistentTag) const {
  return FindByTag<QORBody>(mesher_, "QORBody", factoryIndex, persistentTag,
                   [](const kyt::kernel::CadRegistry& cad, auto tag, auto index) { return cad.FindBody(tag, index); });
}

QOREdge* Helper::FindQOREdge(unsigned int factoryIndex, unsigned int persistentTag) const {
  return FindByTag<QOREdge>(mesher_, "QOREdge", factoryIndex, persistentTag,
                   [](const kyt::kernel::CadRegistry& cad, auto tag, auto index) { return cad.FindEdge(tag, index); });
}

QORFace* Helper::FindQORFace(unsigned int factoryIndex, unsigned int persistentTag) const {
  return FindByTag<QORFace>(mesher_, "QORFace", factoryIndex, persistentTag,
                   [](const kyt::kernel::CadRegistry& cad, auto tag, auto index) { return cad.FindFace(tag, index); });
}

QORVolume* Helper::FindQORVolume(unsigned int factoryIndex, unsigned int persistentTag) const {
  return FindByTag<QORVolume>(mesher_, "QORVolume", factoryIndex, persistentTag, [](const kyt::kernel::CadRegistry& cad, auto tag,
                                                                          auto index) { return cad.FindVolume(tag, index); });
}
