#pragma once
// The two numberings of the kernel version: the public enumeration the host passes, and
// the internal number the parameter block stores and the algorithms compare (newer
// releases have larger internal numbers).
//
//   public    0  1  2  3  4  5  6  7
//   internal  0  1  2  3  5  6  7  4
#include <unordered_map>

#include "QORMshKYTKernelVersion.h"

namespace kyt::kernel {

// Throws KYTCoreException "no match for QORMshKYTKernelVersion" outside 0 to 7.
int InternalKernelVersion(QORMshKYTKernelVersion version);
// Throws KYTCoreException "no match for kyt::kernel::Version" for a number without a
// public version.
QORMshKYTKernelVersion PublicKernelVersion(int internal);

// Fills the two identifier tables: the public versions 0, 2, 3, 7, 4, 5, 1, 6 receive the
// identifiers 1 to 8, in that order.
void FillKernelVersionIds(std::unordered_map<int, unsigned int>& versionToId,
                          std::unordered_map<unsigned int, int>& idToVersion);

}  // namespace kyt::kernel
