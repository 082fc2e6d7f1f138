// The helper's import entry points: the import drivers, the replay record of the body and
// mesh imports, and the one way every failure leaves them (an error message, then a
// KYTCoreException naming the input's kind).
#include <new>
#include <stdexcept>
#include <string>

#include "QORIMshKYTCore.h"
#include "api/api_message.hpp"
#include "api/helper_block.hpp"
#include "foundation/errors/exceptions.hpp"
#include "host/geometry/topology.h"
#include "host/mesh/mesh.h"
#include "host/polyhedral/poly_body.h"

using Helper = QORIMshKYTCore<0>::helper;
using kyt::api::MesherAccess;

namespace {

// The messages of one import's catch clauses, in the order of the clauses; the first two
// and the fourth are followed by the exception's text.
struct ImportTexts {
  const char* coreException;
  const char* kernelException;
  const char* outOfMemory;
  const char* standardException;
  const char* unknown;
  const char* failure;
};

constexpr ImportTexts kBodyTexts = {
    "A KYT API Exception has been thrown while importing the QORBody\n",
    "A KYT Exception has been thrown while importing the QORBody\n",
    "Not enough memory to import the QORBody",
    "An unknwon exception has been thrown while importing the QORBody\n",
    "An unknwon error occurred while importing the QORBody",
    "Could not import QORBody",
};

constexpr ImportTexts kMeshTexts = {
    "A KYT API Exception has been thrown while importing the QORIMshMesh\n",
    "A KYT Exception has been thrown while importing the QORIMshMesh\n",
    "Not enough memory to import the QORIMshMesh",
    "An unknown exception has been throw while importing the QORIMshMesh\n",
    "An unknwon error occurred while importing the QORIMshMesh",
    "Could not import QORIMshMesh",
};

constexpr ImportTexts kPolyBodyTexts = {
    "A KYT API Exception has been thrown while importing the QORPolyBody\n",
    "A KYT Exception has been thrown while importing the QORPolyBody\n",
    "Not enough memory to import the QORPolyBody",
    "An unknwon exception has been thrown while importing the QORPolyBody\n",
    "An unknwon error occurred while importing the QORPolyBody",
    "Could not import QORPolyBody",
};

// Runs `import` on the master kernel; any failure is sent (code 1, severity 2) and replaced
// by KYTCoreException with the kind's failure text. Without a helper block it throws
// "QORIMshKYTCore is not initialized" before anything runs.
template <class Import>
unsigned int RunImport(QORIMshKYTCore<0>& mesher, const ImportTexts& texts, Import&& import) {
  using kyt::kernel::Severity;
  QORIMshKYTCore<0>::HelperBlock& block = MesherAccess::Require(mesher);
  kyt::kernel::Bridge& master = block.Master();
  const auto send = [&master](const char* text, const char* what) {
    try {
      std::string joined(text);
      joined += what;
      kyt::kernel::SendMessageNoThrow(master, 1, Severity::Error, joined);
    } catch (...) {
      // Not even the message could be built; the exception below still tells the caller.
    }
  };
  try {
    return import(block);
  } catch (const KYTCoreException& e) {
    send(texts.coreException, e.what());
  } catch (const kyt::kernel::BaseException& e) {
    send(texts.kernelException, e.what());
  } catch (const std::bad_alloc&) {
    send(texts.outOfMemory, "");
  } catch (const std::exception& e) {
    send(texts.standardException, e.what());
  } catch (...) {
    send(texts.unknown, "");
  }
  throw KYTCoreException(texts.failure);
}

}  // namespace

unsigned int Helper::ImportBody(const QORBody& body) {
  return RunImport(mesher_, kBodyTexts, [&body](HelperBlock& block) {
    // Held for the whole import, so that nothing the import calls is recorded on its own.
    const QORMshReplay::CallGuard guard(block.recorder);
    kyt::kernel::Bridge& master = block.Master();
    // The drivers take the host's objects as the host's own interfaces give them; they
    // change nothing of the input.
    QORBody* input = const_cast<QORBody*>(&body);
    const int position = ImportBodyWork(master, input);
    QORGeoFactory* factory = body.GetFactory();
    if (factory == nullptr) throw std::runtime_error("no factory found at body");
    // The record names the container by its own number, not by the bridge's factory
    // index, which shifts when a factory of lower address is imported later.
    const unsigned int container = block.recorder.SaveContainer(factory, &body);
    block.recorder.Record(guard, "QORIMshKYTCore::helper::ImportBody", body.GetPersistentTag(), container);
    return static_cast<unsigned int>(position);
  });
}

unsigned int Helper::ImportMesh(const QORIMshMesh& mesh) {
  return RunImport(mesher_, kMeshTexts, [&mesh](HelperBlock& block) {
    const QORMshReplay::CallGuard guard(block.recorder);
    QORIMshMesh* input = const_cast<QORIMshMesh*>(&mesh);
    const auto position = static_cast<unsigned int>(ImportMeshWork(block.Master(), input));
    // The record numbers its saved meshes itself: positions restart after a Reset.
    const unsigned int saved = block.recorder.SaveMesh(mesh);
    block.recorder.Record(guard, "QORIMshKYTCore::helper::ImportMesh", saved);
    return position;
  });
}

unsigned int Helper::ImportPolyBody(QORPolyBody& body) {
  return RunImport(mesher_, kPolyBodyTexts, [&body](HelperBlock& block) {
    return static_cast<unsigned int>(ImportPolyBodyWork(block.Master(), &body));
  });
}
