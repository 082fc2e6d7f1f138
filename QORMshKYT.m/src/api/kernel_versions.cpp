// The kernel version of a mesher: the mapping between public and internal numbers, the
// version setter and getter and the stable identifiers of the public versions.
#include "api/kernel_versions.hpp"

#include <array>
#include <string>

#include "api/api_message.hpp"
#include "api/helper_block.hpp"
#include "api/param_setters.hpp"
#include "foundation/errors/exceptions.hpp"

namespace kyt::kernel {

namespace {

// Internal number of each public version, indexed by the public value.
constexpr std::array<int, 8> kInternalOfPublic = {0, 1, 2, 3, 5, 6, 7, 4};
// The order in which the public versions receive their identifiers.
constexpr std::array<int, 8> kIdentifierOrder = {0, 2, 3, 7, 4, 5, 1, 6};

// Sends `sentence` followed by the exception's text for a KYTCoreException, and
// `unknown` for anything else; to be called inside a catch block.
void ReportVersionFailure(Kernel& master, const char* sentence, const char* unknown) noexcept {
  // Rethrows the exception the caller is handling, so that one function can sort it by type for
  // every catch (...) in the file. With no exception in flight, `throw;` would end the process,
  // hence the rule to call it only inside a handler.
  try {
    throw;
  } catch (const KYTCoreException& e) {
    // The concatenation allocates and may throw; in a noexcept function that must not escape, so
    // the message is dropped.
    try {
      SendMessageNoThrow(master, 1, Severity::Error, std::string(sentence) + e.what());
    } catch (...) {
    }
  } catch (...) {
    // A std::out_of_range from the table lookups below also lands here, since it is no
    // KYTCoreException: an unlisted version or identifier is reported with the `unknown` sentence.
    SendMessageNoThrow(master, 1, Severity::Error, unknown);
  }
}

}  // namespace

int InternalKernelVersion(QORMshKYTKernelVersion version) {
  const int v = static_cast<int>(version);
  // Both bounds are tested on the signed value, before the cast to std::size_t would turn -1 into
  // a huge index.
  if (v < 0 || v >= static_cast<int>(kInternalOfPublic.size())) {
    throw KYTCoreException("no match for QORMshKYTKernelVersion");
  }
  // Public 4 gives 5, and public 7 gives 4: the numberings agree only from 0 to 3.
  return kInternalOfPublic[static_cast<std::size_t>(v)];
}

QORMshKYTKernelVersion PublicKernelVersion(int internal) {
  // Searches the same table backwards, so the two directions cannot drift apart. The entries are
  // distinct, so at most one position matches: internal 4 is found at position 7, the public
  // value.
  for (std::size_t v = 0; v < kInternalOfPublic.size(); ++v) {
    if (kInternalOfPublic[v] == internal) return static_cast<QORMshKYTKernelVersion>(v);
  }
  throw KYTCoreException("no match for kyt::kernel::Version");
}

void FillKernelVersionIds(std::unordered_map<int, unsigned int>& versionToId,
                          std::unordered_map<unsigned int, int>& idToVersion) {
  for (const int version : kIdentifierOrder) {
    // The identifier is the table size before the insertion, plus one, so both tables must be
    // empty on entry: version 0 gets 1, version 7 gets 4 and version 6 gets 8. Reordering
    // kIdentifierOrder would change identifiers that callers may have kept.
    const unsigned int id = static_cast<unsigned int>(versionToId.size()) + 1;
    versionToId.emplace(version, id);
    idToVersion.emplace(id, version);
  }
}

}  // namespace kyt::kernel

using kyt::kernel::Severity;

void QORIMshKYTCore<0>::SetKernelVersion(QORMshKYTKernelVersion version) {
  HelperBlock* block = Block();
  // Without a block the setter returns silently, with nothing recorded or stored; the three
  // functions after it call RequireBlock instead.
  if (block == nullptr) return;
  kyt::kernel::Bridge& master = block->Master();
  kyt::kernel::RunRecordedSetter(block->recorder, "QORIMshKYTCore::SetKernelVersion", version, [&] {
    // The flag tells whether the environment overrides hold a kernel version. The store is handed
    // over as a callback, so SetEnforcedParam controls whether it runs.
    kyt::kernel::SetEnforcedParam(master, block->overrides.kernelVersion.has_value(), "SetKernelVersion",
                                  "kernelVersion", [&] {
      try {
        // The conversion runs before Set, so a public value outside 0 to 7 leaves the stored
        // version as it was and ends as a message.
        master.params.version.Set(kyt::kernel::InternalKernelVersion(version));
      } catch (...) {
        kyt::kernel::ReportVersionFailure(master, "A KYT API Exception has been thrown while setting kernel version\n",
                                          "An unknown error occurred while setting kernel version");
      }
    });
  });
}

QORMshKYTKernelVersion QORIMshKYTCore<0>::GetKernelVersion() const {
  HelperBlock& block = RequireBlock();
  kyt::kernel::Bridge& master = block.Master();
  const int internal = master.params.GetVersion();  // "No default for version" passes
  try {
    // Only this conversion is guarded. An internal number without a public version sends a message
    // and falls through to version 0.
    return kyt::kernel::PublicKernelVersion(internal);
  } catch (...) {
    kyt::kernel::ReportVersionFailure(master, "A KYT API Exception has been thrown while getting kernel version\n",
                                      "An unknown error occurred while getting kernel version");
  }
  return QORMshKYTKernelVersion0;
}

unsigned int QORIMshKYTCore<0>::ConvertKernelVersionToUniqueID(QORMshKYTKernelVersion version) const {
  HelperBlock& block = RequireBlock();
  try {
    return block.versionToId.at(static_cast<int>(version));
  } catch (...) {
    kyt::kernel::ReportVersionFailure(block.Master(),
                                      "A KYT API Exception has been thrown while converting kernel version to unique ID\n",
                                      "An unknown error occurred while converting kernel version to unique ID");
  }
  // After a failure the answer is the identifier of version 0, which FillKernelVersionIds sets to
  // 1; the literal 1 covers a table without that entry. find is used because at could throw again.
  const auto first = block.versionToId.find(0);
  return first != block.versionToId.end() ? first->second : 1u;
}

QORMshKYTKernelVersion QORIMshKYTCore<0>::ConvertUniqueIDToKernelVersion(unsigned int id) const {
  HelperBlock& block = RequireBlock();
  try {
    return static_cast<QORMshKYTKernelVersion>(block.idToVersion.at(id));
  } catch (...) {
    kyt::kernel::ReportVersionFailure(block.Master(),
                                      "A KYT API Exception has been thrown while converting unique ID to kernel version\n",
                                      "An unknown error occurred while converting unique ID to kernel version");
  }
  // Version 0 is also the proper answer for identifier 1, so the result alone does not reveal a
  // failure.
  return QORMshKYTKernelVersion0;
}
