#pragma once
// The three values of a sign: of an orientation or in-sphere determinant, of the
// direction in which an edge runs along a cycle or a face, of a comparison. A sign is
// not a result code: -1 here means "negative", never "failed".
namespace kyt::kernel {

inline constexpr int kNegativeSign = -1;
inline constexpr int kZeroSign = 0;
inline constexpr int kPositiveSign = 1;

}  // namespace kyt::kernel
