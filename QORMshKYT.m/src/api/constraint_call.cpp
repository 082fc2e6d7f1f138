/*
 * Turns the host's list arguments into vectors and runs a constraint recorder so that no exception
 * reaches the host. The conversions append to vectors the caller owns and throw on a null face, so
 * they belong inside the callback given to RunConstraintCall, whose handlers turn the throw into a
 * message and a status. Recorder and handlers use the same master kernel, which is why the helper
 * block is looked up before the guard begins.
 */
#include "api/constraint_call.hpp"

#include <exception>
#include <new>
#include <string>
#include <string_view>

#include "ListVOfQORMshTag.h"
#include "api/api_message.hpp"
#include "api/helper_block.hpp"
#include "foundation/errors/exceptions.hpp"
#include "host/system/collections.h"

namespace kyt::api {

namespace {

// Appends without clearing, so the caller passes empty vectors. A null face stops the conversion
// at once: with three faces and a null at position 2, faces holds one entry and sides none.
template <class Face>
void ConvertList(const qor_system_detail::OneBasedArray<Face*>& list, const QORRawCollint& sideList,
                 std::vector<Face*>& faces, std::vector<std::int16_t>& sides, const char* invalid) {
  faces.reserve(static_cast<std::size_t>(list.Size()));
  for (int i = 1; i <= list.Size(); ++i) {
    if (list[i] == nullptr) throw KYTCoreException(invalid);
    faces.push_back(list[i]);
  }
  sides.reserve(static_cast<std::size_t>(sideList.Size()));
  // Sides travel as 16-bit values; a wider int keeps its low 16 bits.
  for (int i = 1; i <= sideList.Size(); ++i) sides.push_back(static_cast<std::int16_t>(sideList[i]));
}

// One error message of the guard, text and detail joined; nothing leaves.
void SendFailure(kernel::Bridge& master, std::string_view text, std::string_view detail) noexcept {
  // Joining allocates and may throw, above all after a std::bad_alloc; leaving a noexcept function
  // that way would end the process.
  try {
    std::string joined(text);
    joined += detail;
    kernel::SendMessageNoThrow(master, 1, kernel::Severity::Error, joined);
  } catch (...) {
    // Not even the message could be built; the status still tells the caller.
  }
}

}  // namespace

void ConvertFaceList(const QORListPtrQORFace& list, const QORRawCollint& sideList, std::vector<QORFace*>& faces,
                     std::vector<std::int16_t>& sides) {
  ConvertList(list, sideList, faces, sides, "Invalid QORFace");
}

void ConvertPolyFaceList(const QORListPtrQORPolyFace& list, const QORRawCollint& sideList,
                         std::vector<QORPolyFace*>& faces, std::vector<std::int16_t>& sides) {
  ConvertList(list, sideList, faces, sides, "Invalid QORPolyFace");
}

// Tags and orientations are values, so there is no null test, and lists of different lengths pass
// through as they are.
void ConvertTagList(const QORListValQORMshTag& list, const QORListValQORMshOrientation& orientationList,
                    std::vector<QORMshTag>& tags, std::vector<QORMshElement::Orientation>& orientations) {
  tags.reserve(static_cast<std::size_t>(list.Size()));
  for (int i = 1; i <= list.Size(); ++i) tags.push_back(list[i]);
  orientations.reserve(static_cast<std::size_t>(orientationList.Size()));
  for (int i = 1; i <= orientationList.Size(); ++i) orientations.push_back(orientationList[i]);
}

QORMshStatus RunConstraintCall(const QORIMshKYTCore<0>& mesher, GuardedPart part, void* context) noexcept {
  QORIMshKYTCore<0>::HelperBlock* block = MesherAccess::Block(mesher);
  // The message is sent through the block's master, so without a block only the status can report
  // the failure.
  if (block == nullptr) return QOR_E_FAIL;
  kernel::Bridge& master = block->Master();
  try {
    // The call is synchronous, so context has to live only until it returns; ConstraintCall relies
    // on this when it passes the address of its argument.
    part(context, master);
    return QOR_S_OK;
  } catch (const KYTCoreException& e) {
    SendFailure(master, "A KYT API Exception has been thrown while adding constraint\n", e.what());
  } catch (const kernel::UserConstraintsException& e) {
    SendFailure(master, "A KYT UserConstraint Exception has been thrown while adding constraint\n", e.what());
  } catch (const kernel::BaseException& e) {
    SendFailure(master, "A KYT Exception has been thrown while adding constraint\n", e.what());
  } catch (const std::bad_alloc&) {
    // std::bad_alloc derives from std::exception, so this handler must stay ahead of the next one,
    // or the memory status would be lost.
    SendFailure(master, "Not enough memory to add constraint", "");
    return QOR_E_OUTOFMEMORY;
  } catch (const std::exception& e) {
    SendFailure(master, "An unknown exception has been thrown while adding constraint\n", e.what());
  } catch (...) {
    SendFailure(master, "An unknown error occurred while adding constraint", "");
  }
  return QOR_E_FAIL;
}

}  // namespace kyt::api
