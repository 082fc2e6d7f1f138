#pragma once
// The int codes of the kernel routines. Every procedural routine of the kernel mesh and
// of the steps' kernel floors returns one of these (or, where its header says so, a count
// or an id); the floors above turn a code other than kOk into an exception with KYT_CHECK.
// The values are part of the logs and of the callers' tests: they never change.
namespace kyt::kernel {

inline constexpr int kOk = 0;
// A bad argument (a null pointer, an id out of range, a missing array the routine needs)
// or a request the routine cannot meet; the routine changed nothing it did not say.
inline constexpr int kFailed = -1;
// Memory ran out: an allocation of the kernel allocator failed.
inline constexpr int kNoMemory = -5;

}  // namespace kyt::kernel
