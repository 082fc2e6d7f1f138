#pragma once
// The public kernel versions. Each enumerator stands for one internal version number of
// the library (see QORIMshKYTCore<0>::SetKernelVersion); the numbering of the enumerators
// is not the order of the releases.
//
// Unscoped with an int underlying type, so that a value outside the list can be passed and
// is then rejected with a message rather than being unrepresentable.
enum QORMshKYTKernelVersion : int {
  QORMshKYTKernelVersion0 = 0,
  QORMshKYTKernelVersion1 = 1,
  QORMshKYTKernelVersion2 = 2,
  QORMshKYTKernelVersion3 = 3,
  QORMshKYTKernelVersion4 = 4,
  QORMshKYTKernelVersion5 = 5,
  QORMshKYTKernelVersion6 = 6,
  QORMshKYTKernelVersion7 = 7,
};
