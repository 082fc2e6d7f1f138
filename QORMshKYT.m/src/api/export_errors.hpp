#pragma once
// The catch clauses the export entry points share: whatever the export throws becomes one
// error message (code 1) through the master kernel, never an exception at the host.
#include <exception>
#include <new>
#include <string>

#include "QORIMshKYTCore.h"
#include "api/api_message.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::api {

// The sentences of one export, by kind of failure; the exception's text follows the
// first, second and fourth.
struct ExportErrorTexts {
  const char* apiException;
  const char* kernelException;
  const char* memory;
  const char* otherException;
  const char* unknown;
};

inline constexpr ExportErrorTexts kMeshExportErrors{
    "A KYT API Exception has been thrown while exporting mesh\n", "A KYT Exception has been thrown while exporting mesh\n",
    "Not enough memory to export the mesh", "An unknown exception has been thrown while exporting mesh\n",
    "An unknown error occurred while exporting mesh"};
inline constexpr ExportErrorTexts kPolyBodyExportErrors{
    "A KYT API Exception has been thrown while exporting polybody\n",
    "A KYT Exception has been thrown while exporting polybody\n", "Not enough memory to export the polybody",
    "An unknown exception has been thrown while exporting polybody\n",
    "An unknown error occurred while exporting polybody"};

// Sends sentence + detail as an error; the sentence alone when the text cannot be built.
inline void SendExportError(kernel::Kernel& master, const char* sentence, const char* detail) noexcept {
  try {
    std::string text(sentence);
    text += detail;
    kernel::SendMessageNoThrow(master, 1, kernel::Severity::Error, text);
  } catch (...) {
    kernel::SendMessageNoThrow(master, 1, kernel::Severity::Error, sentence);
  }
}

// The result of `work`, or nullptr after sending the message of what it threw.
template <class Work>
auto GuardExport(kernel::Kernel& master, const ExportErrorTexts& texts, Work&& work) noexcept -> decltype(work()) {
  try {
    return work();
  } catch (const KYTCoreException& e) {
    SendExportError(master, texts.apiException, e.what());
  } catch (const kernel::BaseException& e) {
    SendExportError(master, texts.kernelException, e.what());
  } catch (const std::bad_alloc&) {
    SendExportError(master, texts.memory, "");
  } catch (const std::exception& e) {
    SendExportError(master, texts.otherException, e.what());
  } catch (...) {
    SendExportError(master, texts.unknown, "");
  }
  return nullptr;
}

}  // namespace kyt::api
