#pragma once
// Status values of the host mesh library and of every host-facing callback.
//
// A status is always 32 bits wide: the failure values are the Windows HRESULT bit patterns,
// and on LP64 platforms `long` would widen them into different (positive) numbers, so that
// a 0x80004005 returned by one side would no longer compare equal on the other.
#include <cstdint>

using QORMshStatus = std::int32_t;

inline constexpr QORMshStatus QOR_S_OK = 0;
// Generic failure (bit pattern 0x80004005, a negative value as a signed 32-bit int).
inline constexpr QORMshStatus QOR_E_FAIL = static_cast<QORMshStatus>(0x80004005u);
// Memory ran out (bit pattern 0x8007000E).
inline constexpr QORMshStatus QOR_E_OUTOFMEMORY = static_cast<QORMshStatus>(0x8007000Eu);
