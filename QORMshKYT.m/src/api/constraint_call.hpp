#pragma once
// The frame of every constraint entry point: the recorder runs on the master kernel inside
// one guard that turns whatever it throws into one error message (code 1, severity 2, sent
// without throwing, so it reaches the host even before Init) and a status:
//   KYTCoreException                    "A KYT API Exception ..." + text        QOR_E_FAIL
//   UserConstraintsException            "A KYT UserConstraint Exception ..."    QOR_E_FAIL
//   any other kernel exception          "A KYT Exception ..." + text            QOR_E_FAIL
//   std::bad_alloc                      "Not enough memory to add constraint"   QOR_E_OUTOFMEMORY
//   any other standard exception        "An unknown exception ..." + text       QOR_E_FAIL
//   anything else                       "An unknown error occurred ..."         QOR_E_FAIL
// A mesher without helper block answers QOR_E_FAIL and sends nothing. The null tests of
// the entity arguments come before the frame, in each entry point, and are silent.
//
// The list conversions run inside the guarded part, so their refusals take the first row.
#include <cstdint>
#include <type_traits>
#include <vector>

#include "QORIMshKYTCore.h"
#include "host/mesh/status.h"

class QORFace;
class QORPolyFace;
class QORListPtrQORFace;
class QORListPtrQORPolyFace;
class QORRawCollint;
class QORListValQORMshTag;
class QORListValQORMshOrientation;

namespace kyt::kernel {
class Bridge;
}

namespace kyt::api {

// The faces of positions 1 to Size() in order; each side narrowed to a signed 16-bit value
// (65537 becomes 1). KYTCoreException "Invalid QORFace" for a null face. The two lengths
// are not compared: the resolution of the list does that.
void ConvertFaceList(const QORListPtrQORFace& list, const QORRawCollint& sideList, std::vector<QORFace*>& faces,
                     std::vector<std::int16_t>& sides);
// The same for polyhedral faces; KYTCoreException "Invalid QORPolyFace".
void ConvertPolyFaceList(const QORListPtrQORPolyFace& list, const QORRawCollint& sideList,
                         std::vector<QORPolyFace*>& faces, std::vector<std::int16_t>& sides);
void ConvertTagList(const QORListValQORMshTag& list, const QORListValQORMshOrientation& orientationList,
                    std::vector<QORMshTag>& tags, std::vector<QORMshElement::Orientation>& orientations);

// Runs `part(context, master)` under the guard above.
using GuardedPart = void (*)(void* context, kernel::Bridge& master);
QORMshStatus RunConstraintCall(const QORIMshKYTCore<0>& mesher, GuardedPart part, void* context) noexcept;

// Runs `guarded(master)` under the guard above; QOR_S_OK when it returns.
template <class Guarded>
QORMshStatus ConstraintCall(const QORIMshKYTCore<0>& mesher, Guarded&& guarded) noexcept {
  using G = std::remove_reference_t<Guarded>;
  return RunConstraintCall(
      mesher, [](void* context, kernel::Bridge& master) { (*static_cast<G*>(context))(master); },
      const_cast<void*>(static_cast<const void*>(&guarded)));
}

}  // namespace kyt::api
