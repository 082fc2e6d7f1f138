#pragma once
// The int codes of the kernel routines. Every procedural routine of the kernel mesh and
// of the steps' kernel floors returns one of these (or, where its header says so, a count
// or an id); the floors above turn a code other than kOk into an exception with KYT_CHECK.
// The values are part of the logs and of the callers' tests: they never change.
//
// They are declared in the library's outer namespace, so that every subsystem's namespace
// (kyt::kernel, kyt::surface, kyt::vertex, ...) reads them unqualified.
namespace kyt {

inline constexpr int kOk = 0;
// A bad argument (a null pointer, an id out of range, a missing array the routine needs)
// or a request the routine cannot meet; the routine changed nothing it did not say.
inline constexpr int kFailed = -1;
// Memory ran out: an allocation of the kernel allocator failed.
inline constexpr int kNoMemory = -5;

namespace kernel {
using kyt::kFailed;
using kyt::kNoMemory;
using kyt::kOk;
}  // namespace kernel

}  // namespace kyt
