#pragma once
// The exception family of the class-based layers and the two mappings between exceptions
// and the integer codes of the procedural kernel (0 success, -1 bad argument, -5 out of
// memory, anything else a routine-specific failure).
#include <exception>
#include <new>
#include <string>
#include "foundation/errors/result_codes.hpp"

namespace kyt::kernel {

class BaseException : public std::exception {
 public:
  BaseException() = default;
  const char* what() const noexcept override { return message_.c_str(); }

 protected:
  std::string message_;
};

// Each kind derives from Exception<itself>; the kind supplies its tag as a static
// constexpr member `kTag`. The message is tag, " : ", text.
template <class Kind>
class Exception : public BaseException {
 public:
  Exception() = default;
  explicit Exception(const char* text) { BuildWhat(text); }
  explicit Exception(const std::string& text) { BuildWhat(text.c_str()); }

 protected:
  void BuildWhat(const char* text) {
    message_ += Kind::kTag;
    message_ += " : ";
    message_ += text ? text : "";
  }
};

#define KYT_DECLARE_EXCEPTION_KIND(Name, Tag)        \
  class Name : public ::kyt::kernel::Exception<Name> { \
   public:                                           \
    static constexpr const char* kTag = Tag;         \
    using ::kyt::kernel::Exception<Name>::Exception; \
  }

class KernelException : public Exception<KernelException> {
 public:
  static constexpr const char* kTag = "KYTKernel-Exception";
  using Exception<KernelException>::Exception;

  // The caught exception's text, "\n", then tag, " : ", context.
  static KernelException FromNested(const std::exception& caught, const char* context);
};

KYT_DECLARE_EXCEPTION_KIND(UserParamsException, "KYTKernelUserParams-Exception");
KYT_DECLARE_EXCEPTION_KIND(UserConstraintsException, "KYTKernelUserConstraints-Exception");
KYT_DECLARE_EXCEPTION_KIND(ImportException, "KYTKernelImport-Exception");
KYT_DECLARE_EXCEPTION_KIND(BridgeException, "KYTKernelBridge-Exception");

inline constexpr const char* kLegacyKernelErrorText = "A KYT Legacy kernel error occurred";

// 0 returns; -5 throws std::bad_alloc; anything else throws KernelException
// "A KYT Legacy kernel error occurred". The kernel argument only names the caller.
template <class AnyKernel>
inline void CheckLegacyError(const AnyKernel& /*kernel*/, int code) {
  if (code == 0) return;
  if (code == kNoMemory) throw std::bad_alloc();
  throw KernelException(kLegacyKernelErrorText);
}
void CheckLegacyError(int code);

// The reverse mapping at a kernel routine's boundary: run `body` (which returns an int
// code and may throw) and turn std::bad_alloc into -5 and any other exception into -1.
template <class Body>
int CatchToLegacyCode(Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  } catch (...) {
    return kFailed;
  }
}

}  // namespace kyt::kernel

namespace kyt::threads {
KYT_DECLARE_EXCEPTION_KIND(DriverException, "KYTDriverThreads-Exception");
}
namespace kyt::cad {
KYT_DECLARE_EXCEPTION_KIND(CadException, "KYTCad-Exception");
}
namespace kyt::surface {
KYT_DECLARE_EXCEPTION_KIND(SurfaceException, "KYTSurface-Exception");
KYT_DECLARE_EXCEPTION_KIND(WrapperException, "KYTWrapper-Exception");
}
namespace kyt::vertex {
KYT_DECLARE_EXCEPTION_KIND(VertexException, "KYTVertex-Exception");
}
namespace kyt::volume {
KYT_DECLARE_EXCEPTION_KIND(VolumeException, "KYTVolume-Exception");
}
KYT_DECLARE_EXCEPTION_KIND(KYTCoreException, "KYTCore-Exception");

// Propagates a non-zero kernel code from the enclosing kernel routine.
#define KYT_CHECK(expr)              \
  do {                               \
    const int kyt_rc_ = (expr);      \
    if (kyt_rc_ != 0) return kyt_rc_; \
  } while (0)
